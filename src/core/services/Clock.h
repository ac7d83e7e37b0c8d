#pragma once

#include <QDateTime>
#include <QElapsedTimer>
#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QString>
#include <coroutine>
#include <list>

class QTimer;

namespace vqv {

class Clock;

// What `co_await clock.pause(s)` yields: true when the pause ran its course, false when the clock
// was stopped (the instance is finishing) and the waiting handler must return at once.
class PauseAwaiter
{
public:
    PauseAwaiter(Clock *clock, int realMs)
        : m_clock(clock)
        , m_realMs(realMs)
    { }
    // A wait for work on another thread instead of a span of time.
    PauseAwaiter(Clock *clock, QFuture<void> work)
        : m_clock(clock)
        , m_realMs(0)
        , m_work(std::move(work))
        , m_waitsForWork(true)
    { }
    bool await_ready() const noexcept;
    void await_suspend(std::coroutine_handle<> handle);
    [[nodiscard]] bool await_resume() const noexcept { return m_result; }
    int realDurationMs() const { return m_realMs; }

private:
    friend class Clock;
    QPointer<Clock> m_clock;
    int m_realMs;
    QFuture<void> m_work;
    bool m_waitsForWork = false;
    mutable bool m_result = false;
};

// A timer whose interval is in the clock's time: at speed 10 a 1000 ms interval ticks every 100 ms.
class ClockTimer : public QObject
{
    Q_OBJECT
public:
    ClockTimer(Clock *clock, int intervalMs, QObject *parent);

    int interval() const { return m_intervalMs; }
    void setInterval(int ms);
    bool isActive() const;
    void start();
    void stop();
    // The "Enabled" switch of a form timer: true starts it, false stops it.
    void setEnabled(bool on) { on ? start() : stop(); }
    void setSingleShot(bool single);
    // A timer that waits on the network: its interval never runs shorter in real time than
    // min(interval, floorMs), however fast the clock runs.
    void keepRealFloor(int floorMs);

Q_SIGNALS:
    void timeout();

private:
    void applySpeed();

    QPointer<Clock> m_clock;
    QTimer *m_timer;
    int m_intervalMs;
    int m_floorMs = 0;
};

// The time service of one instance: wall and monotonic now, timers and pauses. Tests may run it
// faster (speed up to 10); network waits keep a real floor so that a slow machine, or a peer
// still busy in the same process, has the time it needs.
class Clock : public QObject
{
    Q_OBJECT
public:
    // A wait for a peer's bytes (a greeting, an answer, the rest of a frame, an acknowledgement)
    // never ends sooner in real time than its own length, up to this.
    static constexpr int NetworkFloorMs = 10000;
    // A wait for a connection to stand: connecting is decided at once on a local link, and its
    // event is handled before a timer that comes due at the same moment.
    static constexpr int ConnectFloorMs = 500;

    explicit Clock(QObject *parent = nullptr);
    ~Clock() override;

    double speed() const { return m_speed; }
    void setSpeed(double factor);

    QDateTime now() const;
    qint64 monotonicMs() const;

    // Real milliseconds since the clock started, whatever its speed.
    qint64 realElapsedMs() const;

    // Real milliseconds that a span of clock time takes at the current speed.
    int realMs(qint64 clockMs) const;
    // Real milliseconds of a span of clock time that waits on the network: never less than
    // min(clockMs, NetworkFloorMs).
    int networkRealMs(qint64 clockMs) const;

    // A pause of the clock's seconds while the event loop runs; 0 lets pending events run.
    [[nodiscard]] PauseAwaiter pause(double seconds);
    // A wait on the network: never shorter in real time than min(seconds, NetworkFloorMs).
    [[nodiscard]] PauseAwaiter networkPause(double seconds);
    // A wait for a connection to stand: never shorter in real time than min(seconds,
    // ConnectFloorMs).
    [[nodiscard]] PauseAwaiter connectPause(double seconds);

    // A wait for work done on another thread: true once it has finished, false when the clock was
    // stopped first. Work already finished goes on without a pass through the event loop.
    [[nodiscard]] PauseAwaiter finished(QFuture<void> work);

    ClockTimer *makeTimer(const QString &objectName, int intervalMs, QObject *parent);

    // Ends every pending pause with false; later pauses end at once with false.
    void stop();
    bool isStopped() const { return m_stopped; }
    int pendingPauses() const { return int(m_waiters.size()); }

Q_SIGNALS:
    void speedChanged();

private:
    friend class PauseAwaiter;
    struct Waiter {
        QObject *source; // the pause's timer or the work's watcher
        std::coroutine_handle<> handle;
        bool *result;
    };
    void addWaiter(PauseAwaiter *awaiter, std::coroutine_handle<> handle);

    double m_speed = 1.0;
    QElapsedTimer m_elapsed; // restarts with each change of speed
    QElapsedTimer m_realElapsed;
    QDateTime m_wallStart;
    qint64 m_monoBase = 0;
    bool m_stopped = false;
    std::list<Waiter> m_waiters;
};

} // namespace vqv
