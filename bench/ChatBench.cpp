// Chat figures, over 1,000 lines each, every line timed from its send at A to the receiving copy's
// transcript showing it (the moment the engine hands it to the transcript), all consoles shown.
// - chat_direct_*: A and B joined directly; chat_relay3_*: A to D in a chain A-B-C-D, each line
//   passing B and C. Each copy runs in a process of its own ("vqv-bench --copy"), as on a real
//   network: each paints its own window. Both ends stamp their times with the one monotonic clock
//   of the machine.
// - *_oneprocess_*: the same with all four copies in this process on one thread, where each hop
//   also waits for the painting of the copies before it; chat_relay3_oneprocess_hidden_* with the
//   relays' windows hidden.
// - chat_relay3_cpu_*_ms: processor time per relayed line of the sender A, a relay (B) and the
//   receiver D, every thread of the copy's process: on a machine with fewer cores than copies,
//   each hop waits for the work of the others.
// - kdf_calls: the key derivations of the four copies in their own processes.
// Copies listen on loopback addresses 127.0.0.2 to .5, their clocks at real speed.
#include "Bench.h"
#include "BenchCopy.h"
#include "CopyProcess.h"
#include "chat/ChatLines.h"
#include "chat/Transcript.h"
#include "services/EngineState.h"
#include "session/ParticipantsPanel.h"
#include "shell/ConsoleView.h"
#include "shell/Instance.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTimer>
#include <algorithm>
#include <memory>
#include <vector>

namespace vqv::bench {

namespace {

constexpr int Lines = 1000;
constexpr quint16 OneProcessPort = 24190;
constexpr quint16 ProcessesPort = 24193;
const QStringList Addresses { "127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5" };
const QStringList Users { "ann", "ben", "cid", "dee" };

double percentile(std::vector<double> times, double p)
{
    std::sort(times.begin(), times.end());
    const size_t at = std::min(times.size() - 1, size_t(p * double(times.size())));
    return times[at];
}

// ---- Each copy in a process of its own ----

bool callApart(CopyProcess &caller, CopyProcess &called, const std::vector<CopyProcess *> &all)
{
    caller.tell("call " + called.address().toLatin1());
    return settle(all);
}

// Milliseconds from each send at `from` until `to` shows the line; empty when a line is lost.
std::vector<double> lineTimesApart(CopyProcess &from, CopyProcess &to, const QByteArray &tag)
{
    std::vector<double> times;
    times.reserve(Lines);
    to.tell("watch " + tag);
    for (int n = 0; n < Lines; ++n) {
        const QByteArray text = tag + QByteArray::number(n);
        const std::optional<QByteArray> sent = from.ask("say " + text, "sent");
        const std::optional<QByteArray> shown = to.await("shown", 10000, text);
        if (!sent || !shown)
            return {};
        times.push_back(double(shown->split(' ').first().toLongLong() - sent->toLongLong()) / 1e6);
    }
    return times;
}

void runApart()
{
    std::vector<std::unique_ptr<CopyProcess>> copies;
    for (const char *role : { "A", "B", "C", "D" }) {
        const int k = int(copies.size());
        copies.push_back(std::make_unique<CopyProcess>("chat", role));
        if (!copies.back()->start(Addresses[k], ProcessesPort, Users[k]))
            return;
    }
    CopyProcess &a = *copies[0], &b = *copies[1], &c = *copies[2], &d = *copies[3];
    if (!callApart(a, b, { &a, &b })) {
        std::fprintf(stderr, "chat: A and B did not join\n");
        return;
    }
    const std::vector<double> direct = lineTimesApart(a, b, "direct ");
    if (direct.empty()) {
        std::fprintf(stderr, "chat: a direct line was lost\n");
        return;
    }
    report("chat_direct_p50_ms", percentile(direct, 0.50), "ms");
    report("chat_direct_p99_ms", percentile(direct, 0.99), "ms");
    if (!callApart(b, c, { &b, &c }) || !callApart(c, d, { &a, &b, &c, &d })) {
        std::fprintf(stderr, "chat: the chain A-B-C-D did not form\n");
        return;
    }
    const auto cpuMs = [](CopyProcess &copy) {
        const std::optional<QByteArray> used = copy.ask("cpu?", "cpu");
        return used ? double(used->toLongLong()) / 1e6 : -1.0;
    };
    std::vector<double> cpuBefore;
    for (const auto &copy : copies)
        cpuBefore.push_back(cpuMs(*copy));
    const std::vector<double> relayed = lineTimesApart(a, d, "relayed ");
    std::vector<double> cpuPerLine;
    for (size_t k = 0; k < copies.size(); ++k)
        cpuPerLine.push_back((cpuMs(*copies[k]) - cpuBefore[k]) / Lines);
    if (relayed.empty()) {
        std::fprintf(stderr, "chat: a relayed line was lost\n");
        return;
    }
    report("chat_relay3_p50_ms", percentile(relayed, 0.50), "ms");
    report("chat_relay3_p99_ms", percentile(relayed, 0.99), "ms");
    report("chat_relay3_cpu_sender_ms", cpuPerLine[0], "ms");
    report("chat_relay3_cpu_relay_ms", cpuPerLine[1], "ms");
    report("chat_relay3_cpu_receiver_ms", cpuPerLine[3], "ms");
    int derivations = 0;
    for (const auto &copy : copies) {
        const std::optional<QByteArray> count = copy->ask("kdf?", "kdf");
        if (!count)
            return;
        derivations += count->toInt();
    }
    // Each copy derives the session pass key's two keys and its profile key once for the run.
    report("kdf_calls", derivations, "derivations");
}

// ---- All copies in this process ----

struct Copy {
    QTemporaryDir dir;
    std::unique_ptr<Instance> instance;
};

std::unique_ptr<Copy> startCopy(int k)
{
    auto copy = std::make_unique<Copy>();
    copy->instance = startInstance(
        Addresses[k], OneProcessPort, copy->dir.path(), Users[k], Users[k].toUpper());
    if (waitUntil([&] { return instanceUp(*copy->instance); }))
        return copy;
    // Which step it did not reach, for a start that fails only now and then.
    const Instance &instance = *copy->instance;
    std::fprintf(stderr, "chat: copy %s in this process: console %s, accepting calls %s\n",
        qPrintable(Users[k]), instance.console() ? "shown" : "missing",
        instance.state().acceptingCalls ? "yes" : "no");
    return nullptr;
}

bool holdsCopy(const Copy &copy, const Copy &other)
{
    return holds(*copy.instance, other.instance->state().profile.userKey);
}

bool settled(const std::vector<Copy *> &copies)
{
    return waitUntil([&] {
        for (Copy *copy : copies) {
            for (Copy *other : copies) {
                if (other != copy && !holdsCopy(*copy, *other))
                    return false;
            }
            if (!listsQuiet(*copy->instance))
                return false;
        }
        return true;
    });
}

bool call(Copy &caller, Copy &called)
{
    caller.instance->console()
        ->findChild<QLineEdit *>(QStringLiteral("txt_IP"))
        ->setText(called.instance->state().localIp);
    caller.instance->console()->participantsPanel().CallGlowClick();
    return waitUntil([&] { return holdsCopy(caller, called) && holdsCopy(called, caller); });
}

std::vector<double> lineTimes(Copy &from, Copy &to, const QString &tag)
{
    std::vector<double> times;
    times.reserve(Lines);
    ConsoleView *sender = from.instance->console();
    Transcript &transcript = to.instance->console()->transcript();
    sender->findChild<QComboBox *>(QStringLiteral("cmb_SendTo"))->setCurrentIndex(0);
    for (int n = 0; n < Lines; ++n) {
        const QString text = tag + QString::number(n);
        QEventLoop loop;
        QTimer limit;
        limit.setSingleShot(true);
        QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
        QObject::connect(&transcript, &Transcript::mirrorChanged, &loop, [&] {
            if (newestLine(transcript) == text)
                loop.quit();
        });
        sender->findChild<QTextEdit *>(QStringLiteral("txt_Message"))->setPlainText(text);
        QElapsedTimer timer;
        timer.start();
        sender->chatLines().SendGlowClick();
        limit.start(10000);
        if (newestLine(transcript) != text)
            loop.exec();
        if (newestLine(transcript) != text)
            return {};
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    return times;
}

void runTogether()
{
    std::vector<std::unique_ptr<Copy>> copies;
    for (int k = 0; k < 4; ++k) {
        copies.push_back(startCopy(k));
        if (!copies.back()) {
            std::fprintf(stderr, "chat: a copy did not start in this process\n");
            return;
        }
    }
    Copy &a = *copies[0], &b = *copies[1], &c = *copies[2], &d = *copies[3];
    if (!call(a, b) || !settled({ &a, &b })) {
        std::fprintf(stderr, "chat: A and B did not join in this process\n");
        return;
    }
    const std::vector<double> direct = lineTimes(a, b, QStringLiteral("direct "));
    if (direct.empty()) {
        std::fprintf(stderr, "chat: a direct line was lost in this process\n");
        return;
    }
    report("chat_direct_oneprocess_p50_ms", percentile(direct, 0.50), "ms");
    report("chat_direct_oneprocess_p99_ms", percentile(direct, 0.99), "ms");
    if (!call(b, c) || !call(c, d) || !settled({ &a, &b, &c, &d })) {
        std::fprintf(stderr, "chat: the chain A-B-C-D did not form in this process\n");
        return;
    }
    const std::vector<double> relayed = lineTimes(a, d, QStringLiteral("relayed "));
    if (relayed.empty()) {
        std::fprintf(stderr, "chat: a relayed line was lost in this process\n");
        return;
    }
    report("chat_relay3_oneprocess_p50_ms", percentile(relayed, 0.50), "ms");
    report("chat_relay3_oneprocess_p99_ms", percentile(relayed, 0.99), "ms");
    b.instance->console()->window()->hide();
    c.instance->console()->window()->hide();
    const std::vector<double> hidden = lineTimes(a, d, QStringLiteral("relayed hidden "));
    if (hidden.empty()) {
        std::fprintf(stderr, "chat: a relayed line was lost in this process\n");
        return;
    }
    report("chat_relay3_oneprocess_hidden_p50_ms", percentile(hidden, 0.50), "ms");
    report("chat_relay3_oneprocess_hidden_p99_ms", percentile(hidden, 0.99), "ms");
}

} // namespace

void runChatBench()
{
    runApart();
    runTogether();
}

} // namespace vqv::bench
