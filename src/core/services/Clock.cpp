/*
 * Runs one instance's time at a chosen speed and turns coroutine pauses into Qt timers or future
 * watchers. Clock scales elapsed real time by its speed to give now() and monotonicMs(), and
 * converts clock spans back into real milliseconds for ClockTimer intervals and pause lengths. A
 * co_await on a PauseAwaiter either goes on at once or registers a Waiter through addWaiter, whose
 * timer or watcher later resumes the coroutine with true. stop() resumes every pending waiter with
 * false and makes each later pause ready at once.
 */
#include "services/Clock.h"

#include <QFutureWatcher>
#include <QTimer>
#include <algorithm>
#include <cmath>

namespace vqv {

bool PauseAwaiter::await_ready() const noexcept
{
    // A stopped or vanished clock never suspends, and m_result stays false so the handler sees the
    // pause as cut short.
    if (!m_clock || m_clock->isStopped())
        return true;
    if (m_waitsForWork && m_work.isFinished()) {
        m_result = true;
        return true;
    }
    return false;
}

void PauseAwaiter::await_suspend(std::coroutine_handle<> handle)
{
    m_clock->addWaiter(this, handle);
}

ClockTimer::ClockTimer(Clock *clock, int intervalMs, QObject *parent)
    : QObject(parent)
    , m_clock(clock)
    , m_timer(new QTimer(this))
    , m_intervalMs(intervalMs)
{
    applySpeed();
    connect(m_timer, &QTimer::timeout, this, &ClockTimer::timeout);
    connect(clock, &Clock::speedChanged, this, &ClockTimer::applySpeed);
}

void ClockTimer::setInterval(int ms)
{
    m_intervalMs = ms;
    applySpeed();
}

bool ClockTimer::isActive() const
{
    return m_timer->isActive();
}

void ClockTimer::start()
{
    if (m_clock && m_clock->isStopped())
        return;
    m_timer->start();
}

void ClockTimer::stop()
{
    m_timer->stop();
}

void ClockTimer::setSingleShot(bool single)
{
    m_timer->setSingleShot(single);
}

void ClockTimer::keepRealFloor(int floorMs)
{
    m_floorMs = std::max(0, floorMs);
    applySpeed();
}

void ClockTimer::applySpeed()
{
    const int real = m_clock ? m_clock->realMs(m_intervalMs) : m_intervalMs;
    // The floor applies only up to the interval itself: interval 1000 at speed 10 with floor 500
    // gives max(100, 500) = 500 ms.
    m_timer->setInterval(std::max(real, std::min(m_intervalMs, m_floorMs)));
}

Clock::Clock(QObject *parent)
    : QObject(parent)
    , m_wallStart(QDateTime::currentDateTime())
{
    m_elapsed.start();
    m_realElapsed.start();
}

Clock::~Clock()
{
    stop();
}

void Clock::setSpeed(double factor)
{
    // Keep "now" continuous across the change.
    const QDateTime wall = now();
    // Rebasing both origins at the old speed before m_speed changes keeps now() and monotonicMs()
    // from jumping.
    m_monoBase = monotonicMs();
    m_speed = std::clamp(factor, 1.0, 10.0);
    m_wallStart = wall;
    m_elapsed.restart();
    Q_EMIT speedChanged();
}

QDateTime Clock::now() const
{
    return m_wallStart.addMSecs(qint64(std::llround(double(m_elapsed.elapsed()) * m_speed)));
}

qint64 Clock::monotonicMs() const
{
    return m_monoBase + qint64(std::llround(double(m_elapsed.elapsed()) * m_speed));
}

qint64 Clock::realElapsedMs() const
{
    return m_realElapsed.elapsed();
}

int Clock::realMs(qint64 clockMs) const
{
    if (clockMs <= 0)
        return 0;
    // A positive span never rounds to zero: 3 clock ms at speed 10 gives llround(0.3) = 0, raised
    // to 1.
    return int(std::max<qint64>(1, std::llround(double(clockMs) / m_speed)));
}

namespace {

qint64 clockMsOf(double seconds)
{
    return qint64(std::llround(std::max(0.0, seconds) * 1000.0));
}

} // namespace

int Clock::networkRealMs(qint64 clockMs) const
{
    // 30000 clock ms at speed 10 is 3000 real ms, raised to the 10000 ms floor.
    return std::max(realMs(clockMs), int(std::clamp<qint64>(clockMs, 0, NetworkFloorMs)));
}

PauseAwaiter Clock::pause(double seconds)
{
    return PauseAwaiter(this, realMs(clockMsOf(seconds)));
}

PauseAwaiter Clock::networkPause(double seconds)
{
    return PauseAwaiter(this, networkRealMs(clockMsOf(seconds)));
}

PauseAwaiter Clock::connectPause(double seconds)
{
    const qint64 ms = clockMsOf(seconds);
    return PauseAwaiter(this, std::max(realMs(ms), int(std::min<qint64>(ms, ConnectFloorMs))));
}

PauseAwaiter Clock::finished(QFuture<void> work)
{
    return PauseAwaiter(this, std::move(work));
}

ClockTimer *Clock::makeTimer(const QString &objectName, int intervalMs, QObject *parent)
{
    auto *timer = new ClockTimer(this, intervalMs, parent);
    timer->setObjectName(objectName);
    return timer;
}

void Clock::addWaiter(PauseAwaiter *awaiter, std::coroutine_handle<> handle)
{
    QObject *source = nullptr;
    QTimer *timer = nullptr;
    QFutureWatcher<void> *watcher = nullptr;
    if (awaiter->m_waitsForWork) {
        watcher = new QFutureWatcher<void>(this);
        source = watcher;
    } else {
        timer = new QTimer(this);
        timer->setSingleShot(true);
        source = timer;
    }
    m_waiters.push_back(Waiter { source, handle, &awaiter->m_result });
    // A std::list iterator stays valid while other waiters are added or erased, so the lambda can
    // find its own entry later.
    auto it = std::prev(m_waiters.end());
    auto done = [this, it] {
        // Copied first because erase destroys the entry the iterator points at.
        Waiter w = *it;
        m_waiters.erase(it);
        // Disconnecting keeps a second signal from resuming a handle that has already run on.
        w.source->disconnect(this);
        w.source->deleteLater();
        *w.result = true;
        w.handle.resume();
    };
    if (watcher) {
        // Connected before setFuture so that a finished signal from work that ends quickly is not
        // missed.
        connect(watcher, &QFutureWatcherBase::finished, this, done);
        watcher->setFuture(awaiter->m_work);
    } else {
        connect(timer, &QTimer::timeout, this, done);
        timer->start(awaiter->m_realMs);
    }
}

void Clock::stop()
{
    // Set before resuming anyone, so that a handler that pauses again is ready at once and adds no
    // new waiter.
    m_stopped = true;
    // A resumed handler may pause again; those pauses end at once because the clock is stopped.
    while (!m_waiters.empty()) {
        Waiter w = m_waiters.front();
        // Removed before resume, since the resumed handler runs before this loop checks the list
        // again.
        m_waiters.pop_front();
        // Unfinished work may end after the instance: its watcher no longer resumes anyone.
        w.source->disconnect(this);
        w.source->deleteLater();
        *w.result = false;
        w.handle.resume();
    }
}

} // namespace vqv
