#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QString>
#include <QStringList>
#include <cstdio>
#include <functional>

namespace vqv::bench {

// One figure per line: "name: value unit".
inline void report(const char *name, double value, const char *unit)
{
    std::printf("%s: %.3f %s\n", name, value, unit);
    std::fflush(stdout);
}

// Runs the event loop until `condition` holds; false when `ms` passed first.
inline bool waitUntil(const std::function<bool()> &condition, int ms = 60000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

struct Benchmark {
    const char *name;
    std::function<void()> run;
};

void runCipherBench();
void runTranscriptBench();
void runStartupBench();
void runChatBench();
// login_freeze_ms, handshake_freeze_ms and the time of one key derivation.
void runFreezeBench();
// "--input FILE" reaches it as VQV_BENCH_INPUT.
void runTransferBench();
// One copy driven through stdin and stdout ("vqv-bench --copy ADDRESS PORT USER").
int runCopyMode(const QStringList &args);
// VQV_BENCH_FLOOD_SECONDS shortens the flood (60 seconds by default).
void runListFloodBench();

} // namespace vqv::bench
