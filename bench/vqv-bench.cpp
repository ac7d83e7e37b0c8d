// Prints speed and memory figures as "name: value unit" lines. Without arguments every benchmark
// runs; given names, only those.
#include "Bench.h"

#include <QApplication>

#include <cstring>
#include <vector>

namespace vqv::bench {
} // namespace vqv::bench

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen"
                                                                   : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    using vqv::bench::Benchmark;
    const std::vector<Benchmark> benchmarks = {
        {"cipher", vqv::bench::runCipherBench},
        {"transcript", vqv::bench::runTranscriptBench},
        {"startup", vqv::bench::runStartupBench},
    };
    int unknown = 0;
    for (int i = 1; i < argc; ++i) {
        bool found = false;
        for (const Benchmark &b : benchmarks)
            found = found || std::strcmp(b.name, argv[i]) == 0;
        if (!found) {
            std::fprintf(stderr, "unknown benchmark: %s\n", argv[i]);
            ++unknown;
        }
    }
    if (unknown)
        return 2;
    for (const Benchmark &b : benchmarks) {
        bool wanted = argc == 1;
        for (int i = 1; i < argc; ++i)
            wanted = wanted || std::strcmp(b.name, argv[i]) == 0;
        if (wanted)
            b.run();
    }
    return 0;
}
