// Prints speed and memory figures as "name: value unit" lines. Without arguments every benchmark
// runs; given names, only those. "--copy ..." runs one copy for a benchmark that drives it from
// another process.
#include "Bench.h"

#include <QApplication>
#include <cstring>
#include <vector>

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM",
        qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    if (argc > 1 && std::strcmp(argv[1], "--copy") == 0)
        return vqv::bench::runCopyMode(app.arguments().mid(2));
    using vqv::bench::Benchmark;
    const std::vector<Benchmark> benchmarks = {
        { "cipher", vqv::bench::runCipherBench },
        { "transcript", vqv::bench::runTranscriptBench },
        { "startup", vqv::bench::runStartupBench },
        { "chat", vqv::bench::runChatBench },
        { "freeze", vqv::bench::runFreezeBench },
        { "transfer", vqv::bench::runTransferBench },
        { "list_flood", vqv::bench::runListFloodBench },
    };
    // "--input FILE" is an option of the benchmarks that read a file; the rest are names.
    std::vector<const char *> names;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--input") == 0 && i + 1 < argc)
            qputenv("VQV_BENCH_INPUT", QByteArray(argv[++i]));
        else
            names.push_back(argv[i]);
    }
    int unknown = 0;
    for (const char *name : names) {
        bool found = false;
        for (const Benchmark &b : benchmarks)
            found = found || std::strcmp(b.name, name) == 0;
        if (!found) {
            std::fprintf(stderr, "unknown benchmark: %s\n", name);
            ++unknown;
        }
    }
    if (unknown)
        return 2;
    for (const Benchmark &b : benchmarks) {
        bool wanted = names.empty();
        for (const char *name : names)
            wanted = wanted || std::strcmp(b.name, name) == 0;
        if (wanted)
            b.run();
    }
    return 0;
}
