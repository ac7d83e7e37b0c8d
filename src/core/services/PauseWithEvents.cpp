/*
 * Waits in slices: each clock.pause is asked for the time still left, and the deadline is measured
 * again after every wake, so an early wake simply waits again.
 */
#include "services/PauseWithEvents.h"

#include "services/Clock.h"

#include <QPointer>
#include <algorithm>
#include <cmath>

namespace vqv {

QCoro::Task<bool> PauseWithEvents(Clock &clock, double seconds)
{
    QPointer<Clock> guard(&clock);
    // Negative seconds count as 0; 1.5 gives an end 1500 ms after now.
    const qint64 end = clock.monotonicMs() + std::llround(std::max(0.0, seconds) * 1000.0);
    for (;;) {
        const qint64 left = end - clock.monotonicMs();
        const bool ran = co_await clock.pause(left > 0 ? double(left) / 1000.0 : 0.0);
        if (!ran || !guard)
            co_return false;
        if (clock.monotonicMs() >= end)
            co_return true;
    }
}

} // namespace vqv
