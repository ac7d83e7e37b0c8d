// startup_to_login_ms: from starting the program with "-i" to its login view being shown, as the
// program reports it ("ready: login") when VANTRELQV_REPORT_READY is set. Median of five starts.
#include "Bench.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <algorithm>
#include <vector>

namespace vqv::bench {

namespace {

// -1 when the program did not report ready within the limit.
double oneStart()
{
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VANTRELQV_REPORT_READY"), QStringLiteral("1"));
    if (!env.contains(QStringLiteral("QT_QPA_PLATFORM")))
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer timer;
    timer.start();
    program.start(QStringLiteral(VQV_PROGRAM), { QStringLiteral("-i") });
    double result = -1;
    QByteArray seen;
    // A plain program measuring another process: blocking reads are fine here.
    while (timer.elapsed() < 20000 && program.waitForReadyRead(20000)) {
        seen += program.readAllStandardOutput();
        if (seen.contains("ready: login")) {
            result = double(timer.nsecsElapsed()) / 1e6;
            break;
        }
    }
    program.kill();
    program.waitForFinished(5000);
    return result;
}

} // namespace

void runStartupBench()
{
    std::vector<double> times;
    for (int i = 0; i < 5; ++i) {
        const double ms = oneStart();
        if (ms >= 0)
            times.push_back(ms);
    }
    if (times.empty()) {
        std::fprintf(stderr, "startup: the program never reported ready\n");
        return;
    }
    std::sort(times.begin(), times.end());
    report("startup_to_login_ms", times[times.size() / 2], "ms");
}

} // namespace vqv::bench
