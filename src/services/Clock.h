#pragma once

#include <QDateTime>
#include <QElapsedTimer>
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
    bool await_ready() const noexcept;
    void await_suspend(std::coroutine_handle<> handle);
    [[nodiscard]] bool await_resume() const noexcept { return m_result; }
    int realDurationMs() const { return m_realMs; }

private:
    friend class Clock;
    QPointer<Clock> m_clock;
    int m_realMs;
    bool m_result = false;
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

Q_SIGNALS:
    void timeout();

private:
    void applySpeed();

    QPointer<Clock> m_clock;
    QTimer *m_timer;
    int m_intervalMs;
};

// The time service of one instance: wall and monotonic now, timers and pauses. Tests may run it
// faster (speed up to 10); network waits keep a real floor so loopback traffic still has time.
class Clock : public QObject
{
    Q_OBJECT
public:
    static constexpr int NetworkFloorMs = 500;

    explicit Clock(QObject *parent = nullptr);
    ~Clock() override;

    double speed() const { return m_speed; }
    void setSpeed(double factor);

    QDateTime now() const;
    qint64 monotonicMs() const;

    // Real milliseconds that a span of clock time takes at the current speed.
    int realMs(qint64 clockMs) const;

    // A pause of the clock's seconds while the event loop runs; 0 lets pending events run.
    [[nodiscard]] PauseAwaiter pause(double seconds);
    // A wait on the network: never shorter in real time than min(seconds, NetworkFloorMs).
    [[nodiscard]] PauseAwaiter networkPause(double seconds);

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
        QTimer *timer;
        std::coroutine_handle<> handle;
        bool *result;
    };
    void addWaiter(PauseAwaiter *awaiter, std::coroutine_handle<> handle);

    double m_speed = 1.0;
    QElapsedTimer m_elapsed;
    QDateTime m_wallStart;
    qint64 m_monoBase = 0;
    bool m_stopped = false;
    std::list<Waiter> m_waiters;
};

} // namespace vqv
