/*
 * Checks how Clock turns clock time into real waits at a given speed, for plain, network and
 * connect pauses and for its timers, and how its awaitable pauses end. Two coroutine helpers await
 * pauses and write each boolean outcome, and a name, into lists the test owns. The lists show the
 * order in which pauses finished and whether each ran in full. A stopped or destroyed clock ends
 * its pauses with false.
 */
#include "services/Clock.h"
#include "support/TestWaits.h"

#include <QCoroTask>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <memory>

using vqv::test::Patience;

using vqv::Clock;

namespace {

QCoro::Task<> pauseThenRecord(
    Clock *clock, double seconds, QString name, QStringList *log, QList<bool> *results)
{
    // The result is false when the pause was cut short; it is appended before the name, so a name
    // in log means its result is already in results.
    const bool ran = co_await clock->pause(seconds);
    results->append(ran);
    log->append(name);
}

// Waits twice in a row, so after stop the second pause begins inside the first pause's wake-up.
QCoro::Task<> pauseTwice(Clock *clock, QList<bool> *results)
{
    results->append(co_await clock->pause(5));
    results->append(co_await clock->pause(5));
}

} // namespace

class TestClock : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void durations_data()
    {
        QTest::addColumn<double>("speed");
        QTest::addColumn<double>("seconds");
        QTest::addColumn<int>("pauseMs");
        QTest::addColumn<int>("networkMs");
        QTest::addColumn<int>("connectMs");
        // The rows fit one rule: a pause lasts seconds divided by speed, with speed held between 1
        // and 10; network and connect pauses take that scaled time but no less than a floor (10 s
        // and 0.5 s in these rows) and never more than the unscaled time. For 2.4 s at ten times:
        // pause 240 ms, network max(240, 10000) capped at 2400, connect max(240, 500) = 500.
        QTest::newRow("real time") << 1.0 << 2.4 << 2400 << 2400 << 2400;
        QTest::newRow("ten times") << 10.0 << 2.4 << 240 << 2400 << 500;
        QTest::newRow("a greeting wait keeps ten real seconds")
            << 10.0 << 30.0 << 3000 << 10000 << 3000;
        QTest::newRow("short network wait keeps its length") << 10.0 << 0.2 << 20 << 200 << 200;
        QTest::newRow("zero lets events run") << 10.0 << 0.0 << 0 << 0 << 0;
        QTest::newRow("speed clamped to ten") << 50.0 << 10.0 << 1000 << 10000 << 1000;
        QTest::newRow("speed never below one") << 0.1 << 1.0 << 1000 << 1000 << 1000;
    }
    void durations()
    {
        QFETCH(double, speed);
        QFETCH(double, seconds);
        QFETCH(int, pauseMs);
        QFETCH(int, networkMs);
        QFETCH(int, connectMs);
        Clock clock;
        clock.setSpeed(speed);
        QCOMPARE(clock.pause(seconds).realDurationMs(), pauseMs);
        QCOMPARE(clock.networkPause(seconds).realDurationMs(), networkMs);
        // networkRealMs takes milliseconds and must agree with networkPause.
        QCOMPARE(clock.networkRealMs(qint64(seconds * 1000)), networkMs);
        QCOMPARE(clock.connectPause(seconds).realDurationMs(), connectMs);
    }

    void networkTimerKeepsItsRealFloor()
    {
        Clock clock;
        clock.setSpeed(10);
        QObject owner;
        vqv::ClockTimer *timer = clock.makeTimer("tmr_Ack", 2500, &owner);
        // The ClockTimer runs on a child QTimer whose interval is the real one; it is found here
        // so that interval can be read.
        const auto *real = timer->findChild<QTimer *>();
        QVERIFY(real);
        // 2500 ms of clock time at ten times speed is 250 real ms.
        QCOMPARE(real->interval(), 250);
        timer->keepRealFloor(Clock::NetworkFloorMs);
        // With the floor kept, the real wait is raised toward the floor but never past the 2500 ms
        // clock interval.
        QCOMPARE(real->interval(), 2500);
        QCOMPARE(timer->interval(), 2500);
        // Longer than the floor: the floor, still shorter than the clock's own time.
        timer->setInterval(60000);
        QCOMPARE(real->interval(), Clock::NetworkFloorMs);
        // A speed change is reapplied to live timers: at speed 1 the real interval equals the
        // clock interval again.
        clock.setSpeed(1);
        QCOMPARE(real->interval(), 60000);
    }

    void zeroPauseLetsPendingEventsRun()
    {
        Clock clock;
        QStringList log;
        QList<bool> results;
        QMetaObject::invokeMethod(
            this, [&] { log.append("queued"); }, Qt::QueuedConnection);
        // The queued lambda must still run before the coroutine resumes, so even a zero pause
        // gives the event loop a turn.
        pauseThenRecord(&clock, 0, "resumed", &log, &results);
        QVERIFY(log.isEmpty()); // the handler is suspended, not run through
        QTRY_COMPARE_WITH_TIMEOUT(log, (QStringList { "queued", "resumed" }), Patience);
        QCOMPARE(results, QList<bool> { true });
    }

    void pausesOfTwoClocksOverlap()
    {
        // A long pause in one instance must not hold back a short one in another.
        Clock first, second;
        first.setSpeed(10);
        second.setSpeed(10);
        QStringList log;
        QList<bool> results;
        // At ten times, 3.0 s is 300 real ms and 0.5 s is 50 ms, so second must finish first.
        pauseThenRecord(&first, 3.0, "first", &log, &results);
        pauseThenRecord(&second, 0.5, "second", &log, &results);
        QCOMPARE(first.pendingPauses(), 1);
        QCOMPARE(second.pendingPauses(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(log, (QStringList { "second", "first" }), Patience);
        QCOMPARE(results, (QList<bool> { true, true }));
    }

    void stopEndsPausesWithFalse()
    {
        auto clock = std::make_unique<Clock>();
        QList<bool> results;
        pauseTwice(clock.get(), &results);
        QCOMPARE(clock->pendingPauses(), 1);
        // stop wakes pending pauses synchronously: both results are in place before stop returns.
        clock->stop();
        // The woken handler pauses again: that pause ends at once, also with false.
        QCOMPARE(results, (QList<bool> { false, false }));
        QCOMPARE(clock->pendingPauses(), 0);

        QStringList log;
        QList<bool> later;
        // After stop, a new pause completes at once with false, before pauseThenRecord returns.
        pauseThenRecord(clock.get(), 1, "after stop", &log, &later);
        QCOMPARE(later, QList<bool> { false });
        clock.reset(); // no pause left to wake
    }

    void destroyedClockWakesItsPauses()
    {
        auto clock = std::make_unique<Clock>();
        QList<bool> results;
        QStringList log;
        pauseThenRecord(clock.get(), 60, "woken", &log, &results);
        // Destroying the clock resumes its waiting coroutine with false during reset, so results
        // is filled by the next line.
        clock.reset();
        QCOMPARE(results, QList<bool> { false });
    }

    void fasterClockAdvancesNow()
    {
        Clock clock;
        clock.setSpeed(10);
        const qint64 mono = clock.monotonicMs();
        const QDateTime wall = clock.now();
        QStringList log;
        QList<bool> results;
        // 2.0 s of clock time is about 200 real ms here, yet the clock's monotonic and wall
        // readings must both move by at least 2000 ms.
        pauseThenRecord(&clock, 2.0, "done", &log, &results);
        QTRY_COMPARE_WITH_TIMEOUT(log.size(), 1, Patience);
        QVERIFY(clock.monotonicMs() - mono >= 2000);
        QVERIFY(wall.msecsTo(clock.now()) >= 2000);
    }

    void timerKeepsItsIntervalInClockTime()
    {
        Clock clock;
        clock.setSpeed(10);
        QObject owner;
        vqv::ClockTimer *timer = clock.makeTimer("tmr_Test", 1000, &owner);
        QCOMPARE(timer->objectName(), QString("tmr_Test"));
        // interval() reports clock time, 1000, while the timer fires about every 100 real ms, so
        // three ticks come quickly.
        QCOMPARE(timer->interval(), 1000);
        QSignalSpy ticks(timer, &vqv::ClockTimer::timeout);
        timer->setEnabled(true);
        QVERIFY(timer->isActive());
        QTRY_VERIFY_WITH_TIMEOUT(ticks.count() >= 3, Patience);
        timer->setEnabled(false);
        QVERIFY(!timer->isActive());
        clock.stop();
        timer->start(); // a stopped clock starts no timer
        QVERIFY(!timer->isActive());
    }
};

QTEST_GUILESS_MAIN(TestClock)
#include "tst_Clock.moc"
