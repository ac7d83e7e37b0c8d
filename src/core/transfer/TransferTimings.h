#pragma once

#include <chrono>

namespace vqv {

// When each timed step of a transfer ran, for the benchmark: the pauses between steps are not
// work and do not count.
struct TransferTimings {
    using Clock = std::chrono::steady_clock;
    // Sender.
    Clock::time_point sendStarted {};
    double compressSeconds = 0.0;
    double encryptSeconds = 0.0;
    Clock::time_point helloSent {};
    Clock::time_point firstDataSent {};
    // Receiver.
    Clock::time_point headerAccepted {};
    Clock::time_point lastDataReceived {};
    double decryptSeconds = 0.0;
    double unpackSeconds = 0.0;
    Clock::time_point announced {};
};

// Seconds since `start`.
inline double secondsSince(TransferTimings::Clock::time_point start)
{
    return std::chrono::duration<double>(TransferTimings::Clock::now() - start).count();
}

} // namespace vqv
