// startup_to_login_ms: from starting the program with "-i" to its login view being shown, as the
// program reports it ("ready: login") when VANTRELQV_REPORT_READY is set. Median of five starts.
// logged_in_mb: resident memory (VmRSS) of one logged-in copy in a process of its own
// ("vqv-bench --copy": the bench program, linked with the program's libraries), its console
// shown, read three seconds after it accepted calls and showed its welcome, when its event loop
// has gone idle.
#include "Bench.h"
#include "CopyProcess.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>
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
    } else {
        std::sort(times.begin(), times.end());
        report("startup_to_login_ms", times[times.size() / 2], "ms");
    }

    CopyProcess copy("startup", "logged in");
    if (!copy.start(QStringLiteral("127.0.0.2"), 24194, QStringLiteral("ann")))
        return;
    // What a copy does in its first moments (the welcome, the first timers) settles here.
    QThread::sleep(3);
    const std::optional<QByteArray> memory = copy.ask("memory?", "memory");
    if (memory)
        report("logged_in_mb", memory->split(' ').first().toDouble(), "MB");
}

} // namespace vqv::bench
