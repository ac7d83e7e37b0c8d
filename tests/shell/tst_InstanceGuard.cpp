// The single-instance guard counts the same user's running copies of this program, known by its
// program file, and of the terminal program beside it, and nothing else: real processes named
// after the program do not count.
#include "platform/ProcessTableLayer.h"
#include "shell/ConsoleView.h"
#include "shell/InstanceGuard.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <unistd.h>

using namespace vqv;
using Process = ProcessTableLayer::Process;

namespace {

// A real program started under another file name.
class NamedProcess
{
public:
    // If the copy fails, the process is never started and the caller's waitForStarted check fails.
    // Owner-only read, write and execute permissions make the copied file runnable.
    NamedProcess(const QString &program, const QString &path, const QStringList &args)
    {
        if (!QFile::copy(program, path))
            return;
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        m_process.start(path, args);
    }
    // Killed and waited for, so the decoy does not outlive the test.
    ~NamedProcess()
    {
        m_process.kill();
        m_process.waitForFinished(10000);
    }
    QProcess &process() { return m_process; }

private:
    QProcess m_process;
};

// Output is kept in the caller's buffer because reading drains the process's buffer. A piece
// between newlines must equal line exactly to count.
bool printed(QProcess &process, QByteArray &output, const QByteArray &line)
{
    output += process.readAllStandardOutput();
    return output.split('\n').contains(line);
}

} // namespace

class TestInstanceGuard : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void copies_data();
    void copies();
    void realTableKnowsThisProgram();
    void programNamedLikeItDoesNotCount();
};

// Each row changes one field or more of a copy of self and says whether the guard counts it. The
// rows show the rule. The same user is required, so another or unknown uid never counts. A process
// counts when it runs the same file, by the same path or the same device and inode, or when it is
// vqv-term in the program's own folder. Name and program text alone decide nothing.
void TestInstanceGuard::copies_data()
{
    QTest::addColumn<Process>("other");
    QTest::addColumn<bool>("copy");
    const Process self { 10, "VantrelQV", "VantrelQV", 1000, "/opt/VantrelQV/VantrelQV", 8, 100 };
    // with() starts from self with pid 11, so every row is a different process, then applies the
    // row's change.
    auto with = [&self](auto change) {
        Process p = self;
        p.pid = 11;
        change(p);
        return p;
    };
    QTest::newRow("same file, same user") << with([](Process &) {}) << true;
    QTest::newRow("another user's copy") << with([](Process &p) { p.uid = 1001; }) << false;
    QTest::newRow("unknown owner") << with([](Process &p) { p.uid = -1; }) << false;
    QTest::newRow("same file by another path")
        << with([](Process &p) { p.executable = "/usr/local/bin/vqv"; }) << true;
    QTest::newRow("path of a replaced file") << with([](Process &p) { p.inode = 200; }) << true;
    QTest::newRow("launcher in the install folder") << with([](Process &p) {
        p.name = p.program = "Lumivex";
        p.executable = "/opt/VantrelQV/Lumivex";
        p.inode = 101;
    }) << false;
    QTest::newRow("editor with the folder open") << with([](Process &p) {
        p.name = p.program = "VantrelQV";
        p.executable = "/usr/bin/vim.basic";
        p.inode = 102;
    }) << false;
    QTest::newRow("second install elsewhere") << with([](Process &p) {
        p.executable = "/home/ann/VantrelQV/VantrelQV";
        p.inode = 103;
    }) << false;
    // The terminal program beside it reads and writes the same profiles.
    QTest::newRow("terminal program of the same install") << with([](Process &p) {
        p.name = p.program = "vqv-term";
        p.executable = "/opt/VantrelQV/vqv-term";
        p.inode = 104;
    }) << true;
    QTest::newRow("terminal program of another install") << with([](Process &p) {
        p.name = p.program = "vqv-term";
        p.executable = "/home/ann/VantrelQV/vqv-term";
        p.inode = 105;
    }) << false;
    // No path and zero device and inode must match nothing, and the owner differs anyway.
    QTest::newRow("another user's process, file unreadable") << with([](Process &p) {
        p.uid = 0;
        p.executable.clear();
        p.device = p.inode = 0;
    }) << false;
}

// countRunningCopies counts self too, so the total is 2 when the other process is a copy and 1
// when it is not.
void TestInstanceGuard::copies()
{
    QFETCH(Process, other);
    QFETCH(bool, copy);
    const Process self { 10, "VantrelQV", "VantrelQV", 1000, "/opt/VantrelQV/VantrelQV", 8, 100 };
    QCOMPARE(isCopyOf(other, self), copy);
    QCOMPARE(countRunningCopies({ self, other }, self), copy ? 2 : 1);
}

// The real process table must describe the test program itself by pid, user, canonical file path
// and a non-zero inode. It must find exactly one running copy, the test itself.
void TestInstanceGuard::realTableKnowsThisProgram()
{
    ProcessTableLayer table(false);
    const Process self = table.self();
    QCOMPARE(self.pid, QCoreApplication::applicationPid());
    QCOMPARE(self.uid, qint64(::getuid()));
    QCOMPARE(
        self.executable, QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath());
    QVERIFY(self.inode != 0);
    const QList<Process> running = table.processes();
    QCOMPARE(countRunningCopies(running, self), 1);
}

void TestInstanceGuard::programNamedLikeItDoesNotCount()
{
    // Another program running under this program's name, from a folder of that name.
    QTemporaryDir dir;
    // sleep is copied under the program's name into a folder also named after it, and "600" keeps
    // it alive for the whole test.
    QVERIFY(QDir(dir.path()).mkpath("VantrelQV"));
    const QString sleep = QStandardPaths::findExecutable("sleep");
    QVERIFY(!sleep.isEmpty());
    NamedProcess decoy(sleep, dir.filePath("VantrelQV/VantrelQV"), { "600" });
    QVERIFY(decoy.process().waitForStarted());

    ProcessTableLayer table(false);
    const QList<Process> running = table.processes();
    const qint64 decoyPid = decoy.process().processId();
    const auto listed = std::find_if(running.cbegin(), running.cend(),
        [decoyPid](const Process &p) { return p.pid == decoyPid; });
    // The decoy must appear in the table under the program's name, or the rest of the test would
    // prove nothing.
    QVERIFY(listed != running.cend());
    QCOMPARE(listed->name, QString("VantrelQV"));

    // The real program starts all the same, and a second copy of it is still refused.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("VANTRELQV_REPORT_READY", "1");
    QProcess copies[2];
    QByteArray outputs[2];
    const char *const addresses[] = { "127.0.0.2", "127.0.0.3" };
    const QByteArray outcomes[] = { "ready: login", "refused: already running" };
    // The copies start one after another, and each waits for its line. The second, using another
    // bind address, starts only once the first is ready, and it must be refused.
    for (int i = 0; i < 2; ++i) {
        copies[i].setProcessEnvironment(env);
        copies[i].start(QStringLiteral(VQV_PROGRAM), { "-i", "-b", addresses[i] });
        QVERIFY(copies[i].waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(printed(copies[i], outputs[i], outcomes[i]), 60000);
    }
    // The first copy must not also have been refused, by the decoy or otherwise.
    QVERIFY(!printed(copies[0], outputs[0], outcomes[1]));
    // Both copies are killed and waited for, so no copy outlives the test.
    for (QProcess &copy : copies) {
        copy.kill();
        copy.waitForFinished(10000);
    }
}

QTEST_GUILESS_MAIN(TestInstanceGuard)
#include "tst_InstanceGuard.moc"
