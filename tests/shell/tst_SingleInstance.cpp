/*
 * Runs two copies of the built program side by side, both offscreen and with ready reports turned
 * on, and checks that the second prints a refusal instead of reaching its login while the first
 * keeps running. RunningCopy starts its process when it is constructed and kills it when it is
 * destroyed, so a failing check never leaves a copy behind.
 */
#include "support/TestWaits.h"

#include <QProcess>
#include <QTest>
#include <memory>

using vqv::test::Patience;

namespace {

// A copy of the real program, killed when the test ends however it ends.
class RunningCopy
{
public:
    explicit RunningCopy(const QString &address)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("VANTRELQV_REPORT_READY"), QStringLiteral("1"));
        m_process.setProcessEnvironment(env);
        m_process.setProgram(QStringLiteral(VQV_PROGRAM));
        m_process.setArguments({ QStringLiteral("-i"), QStringLiteral("-b"), address });
        m_process.start();
    }
    ~RunningCopy()
    {
        m_process.kill();
        m_process.waitForFinished(10000);
    }

    QProcess &process() { return m_process; }
    // Everything the copy printed so far holds `line` as a whole line.
    bool printed(const QByteArray &line)
    {
        // readAllStandardOutput drains what it returns, so the output is kept across calls and a
        // line printed before an earlier check is still found.
        m_output += m_process.readAllStandardOutput();
        return m_output.split('\n').contains(line);
    }

private:
    QProcess m_process;
    QByteArray m_output;
};

} // namespace

class TestSingleInstance : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void secondCopyIsRefused()
    {
        RunningCopy first(QStringLiteral("127.0.0.2"));
        QVERIFY(first.process().waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(first.printed("ready: login"), 2 * Patience);

        RunningCopy second(QStringLiteral("127.0.0.3"));
        QVERIFY(second.process().waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(second.printed("refused: already running"), 2 * Patience);
        // Checked after the refusal has been seen: the refused copy must never reach its login.
        QVERIFY(!second.printed("ready: login"));
        // The first copy is not disturbed.
        QCOMPARE(first.process().state(), QProcess::Running);
    }
};

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_SingleInstance.moc"
