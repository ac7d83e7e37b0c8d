// Cost of one transcript entry as the transcript grows: appending must not slow down with length.
#include "Bench.h"
#include "chat/Transcript.h"
#include "shell/ConsoleState.h"
#include "shell/Instance.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QWidget>
#include <algorithm>
#include <vector>

namespace vqv::bench {

namespace {

constexpr int Samples = 50;

QString entryText(int i)
{
    return QStringLiteral("Line %1 of the conversation {with braces} and a C:\\path\r\nsecond line")
        .arg(i);
}

// Median milliseconds of one append, events included, to a transcript of `entries` entries.
double medianAppendMs(int entries)
{
    QTemporaryDir dir;
    InstanceOptions options;
    options.installFolder = dir.path();
    options.headless = true;
    Instance instance({ QStringLiteral("-i") }, options);
    instance.state().profile.fullName = QStringLiteral("Ann");

    QWidget panel;
    panel.resize(640, 480);
    Transcript transcript(instance, &panel);
    transcript.txtChat()->setGeometry(0, 0, 600, 400);
    panel.show();

    const QString speakers[]
        = { QStringLiteral("Ann"), QStringLiteral("Bob"), QStringLiteral("System") };
    for (int i = 0; i < entries; ++i) {
        transcript.AppendTranscriptEntry(speakers[i % 3], QStringLiteral("12:00:00"), entryText(i),
            i % 7 == 0, QStringLiteral("Bob"));
        if (i % 200 == 0)
            QCoreApplication::processEvents();
    }
    QCoreApplication::processEvents();

    std::vector<double> times;
    times.reserve(Samples);
    for (int i = 0; i < Samples; ++i) {
        QElapsedTimer timer;
        timer.start();
        transcript.AppendTranscriptEntry(
            speakers[i % 3], QStringLiteral("12:00:00"), entryText(entries + i), false);
        // Layout and painting that the append leaves for the event loop count too.
        QCoreApplication::processEvents();
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::nth_element(times.begin(), times.begin() + Samples / 2, times.end());
    return times[Samples / 2];
}

} // namespace

void runTranscriptBench()
{
    report("transcript_append_100_ms", medianAppendMs(100), "ms");
    report("transcript_append_1000_ms", medianAppendMs(1000), "ms");
    report("transcript_append_10000_ms", medianAppendMs(10000), "ms");
}

} // namespace vqv::bench
