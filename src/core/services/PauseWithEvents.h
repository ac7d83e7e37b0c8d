#pragma once

#include <QCoroTask>

namespace vqv {

class Clock;

// Lets events run until `seconds` have passed on the clock's monotonic time. False when the clock
// stopped meanwhile (the instance is finishing): the caller returns at once.
QCoro::Task<bool> PauseWithEvents(Clock &clock, double seconds);

} // namespace vqv
