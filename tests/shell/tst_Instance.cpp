/*
 * Checks Instance on its own: how it joins its arguments into a command line, finds switches and
 * reads the "-b" bind address, and that two instances made side by side keep separate clocks and
 * finish independently. waitAndLog is started without being awaited and records whether a pause
 * ran out or was stopped. The tests then compare the order of those records.
 */
#include "services/Clock.h"
#include "support/TestSupport.h"

#include <QCoroTask>
#include <QSignalSpy>
#include <QTest>

using vqv::test::Patience;

using vqv::Instance;

namespace {

// Writes "name:ran" when the pause ran its full time and "name:stopped" when it was cut short. The
// log must outlive the coroutine, which each test ensures by waiting for every entry before it
// returns.
QCoro::Task<> waitAndLog(Instance *instance, double seconds, QString name, QStringList *log)
{
    const bool ran = co_await instance->clock().pause(seconds);
    log->append(name + (ran ? ":ran" : ":stopped"));
}

} // namespace

class TestInstance : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Arguments are joined with single blanks, and an argument's own blanks are kept as they are.
    // Switch lookup is case-sensitive.
    void commandLineJoinsArguments()
    {
        Instance instance(
            { "-p", "25000", "-o", "x  y" }, { .installFolder = "/tmp", .headless = true });
        QCOMPARE(instance.commandLine(), QString("-p 25000 -o x  y"));
        QVERIFY(instance.hasSwitch("-o"));
        QVERIFY(!instance.hasSwitch("-O"));
        QCOMPARE(instance.installFolder(), QString("/tmp"));
    }

    // Only a full dotted IPv4 address set off from "-b" by a blank is taken. Anything else gives
    // an empty bind address, and the instance then still finds a local IP of its own.
    void bindAddress_data()
    {
        QTest::addColumn<QString>("commandLine");
        QTest::addColumn<QString>("address");
        QTest::newRow("alone") << "-b 127.0.0.2"
                               << "127.0.0.2";
        QTest::newRow("among switches") << "-i -b 127.0.0.3 -s"
                                        << "127.0.0.3";
        QTest::newRow("no blank after switch") << "-b127.0.0.2"
                                               << "";
        QTest::newRow("short form refused") << "-b 127.1"
                                            << "";
        QTest::newRow("out of range") << "-b 256.0.0.1"
                                      << "";
        QTest::newRow("IPv6 refused") << "-b ::1"
                                      << "";
        QTest::newRow("missing address") << "-i -b"
                                         << "";
        QTest::newRow("none") << "-i -s"
                              << "";
    }
    void bindAddress()
    {
        QFETCH(QString, commandLine);
        QFETCH(QString, address);
        QCOMPARE(Instance::parseBindAddress(commandLine), address);
        Instance instance(commandLine.split(' '), { .installFolder = "/tmp", .headless = true });
        QCOMPARE(instance.bindAddress(), address);
        if (!address.isEmpty())
            QCOMPARE(instance.localIp(), address);
        else
            QVERIFY(!instance.localIp().isEmpty());
    }

    void instancesRunSideBySide()
    {
        QTemporaryDir dirA, dirB;
        auto a = vqv::test::makeInstance("127.0.0.2", dirA);
        auto b = vqv::test::makeInstance("127.0.0.3", dirB);
        QCOMPARE(a->localIp(), QString("127.0.0.2"));
        QCOMPARE(b->localIp(), QString("127.0.0.3"));
        QStringList log;
        // Each call returns at its first pause, and the log fills in later as the pauses end.
        waitAndLog(a.get(), 3.0, "a", &log);
        waitAndLog(b.get(), 0.5, "b", &log);
        // b's short pause ends while a's long one still runs: pauses do not hold each other up.
        QTRY_COMPARE_WITH_TIMEOUT(log, (QStringList { "b:ran", "a:ran" }), Patience);
    }

    void finishingEndsOneInstanceOnly()
    {
        QTemporaryDir dirA, dirB;
        auto a = vqv::test::makeInstance("127.0.0.2", dirA);
        auto b = vqv::test::makeInstance("127.0.0.3", dirB);
        QSignalSpy finished(a.get(), &Instance::finished);
        QStringList log;
        waitAndLog(a.get(), 60, "a", &log);
        waitAndLog(b.get(), 0.5, "b", &log);
        a->finish(3);
        // The paused handler of the finishing instance wakes at once, told to stop.
        QCOMPARE(log, QStringList { "a:stopped" });
        QVERIFY(a->isFinishing());
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, Patience);
        QCOMPARE(finished.at(0).at(0).toInt(), 3);
        a->finish(5); // a second finish changes nothing
        QCOMPARE(a->exitCode(), 3);
        // Destroying a must not disturb b, whose pause still runs to its end.
        a.reset();
        QTRY_COMPARE_WITH_TIMEOUT(log, (QStringList { "a:stopped", "b:ran" }), Patience);
        QVERIFY(!b->isFinishing());
    }
};

QTEST_MAIN(TestInstance)
#include "tst_Instance.moc"
