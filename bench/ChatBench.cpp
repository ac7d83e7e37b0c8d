// chat_direct_*: from the send at A to the line shown in B's transcript, A and B joined directly,
// over 1,000 lines with the Chat panel shown. chat_relay3_*: the same from A to D in a chain
// A-B-C-D, each line passing B and C. Four copies in this process on loopback addresses, their
// clocks at real speed. The relays' windows are hidden for chat_relay3_*: on a real network each
// relay paints in its own process, while here its painting would hold up the one thread that
// all four share. chat_relay3_shown_p50_ms keeps all four windows painting on that thread.
#include "Bench.h"
#include "chat/ChatLines.h"
#include "chat/Transcript.h"
#include "profiles/ProfilePassPhrase.h"
#include "services/Cipher.h"
#include "services/Clock.h"
#include "services/EngineState.h"
#include "session/ParticipantsPanel.h"
#include "session/PeerSessions.h"
#include "shell/ConsoleView.h"
#include "shell/Instance.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace vqv::bench {

namespace {

constexpr int Lines = 1000;
constexpr quint16 BenchPort = 24190;

struct Copy {
    QTemporaryDir dir;
    std::unique_ptr<Instance> instance;
    PeerSessions &sessions() const { return instance->console()->sessions(); }
};

std::unique_ptr<Copy> startCopy(const QString &address, const QString &user, const QString &name)
{
    auto copy = std::make_unique<Copy>();
    InstanceOptions options;
    options.installFolder = copy->dir.path();
    options.headless = true;
    copy->instance = std::make_unique<Instance>(
        QStringList { QStringLiteral("-i"), QStringLiteral("-b"), address, QStringLiteral("-p"),
            QString::number(BenchPort) },
        options);
    Instance &instance = *copy->instance;
    EngineState &state = instance.state();
    state.userName = user;
    state.profile.userKey = Cipher::KeyText(instance.crypto1().MakeRandomKey(128));
    state.profile.passPhrase = profilePassPhrase(QStringLiteral("secret1"));
    state.profile.fullName = name;
    state.profile.location = QStringLiteral("Lisbon");
    instance.showConsole();
    const bool started = waitUntil([&] {
        return instance.console() && instance.state().acceptingCalls
            && instance.console()->transcript().plainText().contains(
                QStringLiteral("Welcome to the VantrelQV"));
    });
    return started ? std::move(copy) : nullptr;
}

bool holds(const Copy &copy, const Copy &other)
{
    const ParticipantTable &table = copy.sessions().participants();
    const ParticipantRecord *record
        = table.at(table.findUserKey(other.instance->state().profile.userKey, true));
    return record && record->handshakeDone;
}

bool call(Copy &caller, Copy &called)
{
    caller.instance->console()
        ->findChild<QLineEdit *>(QStringLiteral("txt_IP"))
        ->setText(called.instance->state().localIp);
    caller.instance->console()->participantsPanel().CallGlowClick();
    return waitUntil([&] { return holds(caller, called) && holds(called, caller); });
}

// Everyone knows everyone and the participant lists have stopped going round.
bool settled(const std::vector<Copy *> &copies)
{
    return waitUntil([&] {
        for (Copy *copy : copies) {
            for (Copy *other : copies) {
                if (other != copy && !holds(*copy, *other))
                    return false;
            }
            for (const char *name : { "tmr_SendListOfClients", "tmr_ReSendListOfClients" }) {
                const auto *timer = copy->sessions().findChild<ClockTimer *>(QLatin1String(name));
                if (!timer || timer->isActive())
                    return false;
            }
        }
        return true;
    });
}

// The text of the newest entry of a transcript (its last line before the blank one).
QString newestLine(Transcript &transcript)
{
    QTextDocument *document = transcript.document();
    const int blocks = document->blockCount();
    return blocks >= 2 ? document->findBlockByNumber(blocks - 2).text() : QString();
}

// Milliseconds from each send at `from` until `to` shows the line; empty when a line is lost.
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

double percentile(std::vector<double> times, double p)
{
    std::sort(times.begin(), times.end());
    const size_t at = std::min(times.size() - 1, size_t(p * double(times.size())));
    return times[at];
}

} // namespace

void runChatBench()
{
    const QStringList addresses { "127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5" };
    const QStringList users { "ann", "ben", "cid", "dee" };
    std::vector<std::unique_ptr<Copy>> copies;
    for (int k = 0; k < 4; ++k) {
        copies.push_back(startCopy(addresses[k], users[k], users[k].toUpper()));
        if (!copies.back()) {
            std::fprintf(stderr, "chat: a copy did not start\n");
            return;
        }
    }
    Copy &a = *copies[0];
    Copy &b = *copies[1];
    Copy &c = *copies[2];
    Copy &d = *copies[3];

    if (!call(a, b) || !settled({ &a, &b })) {
        std::fprintf(stderr, "chat: A and B did not join\n");
        return;
    }
    const std::vector<double> direct = lineTimes(a, b, QStringLiteral("direct "));
    if (direct.empty()) {
        std::fprintf(stderr, "chat: a direct line was lost\n");
        return;
    }
    report("chat_direct_p50_ms", percentile(direct, 0.50), "ms");
    report("chat_direct_p99_ms", percentile(direct, 0.99), "ms");

    if (!call(b, c) || !call(c, d) || !settled({ &a, &b, &c, &d })) {
        std::fprintf(stderr, "chat: the chain A-B-C-D did not form\n");
        return;
    }
    const std::vector<double> relayed = lineTimes(a, d, QStringLiteral("relayed "));
    if (relayed.empty()) {
        std::fprintf(stderr, "chat: a relayed line was lost\n");
        return;
    }
    report("chat_relay3_shown_p50_ms", percentile(relayed, 0.50), "ms");
    b.instance->console()->window()->hide();
    c.instance->console()->window()->hide();
    const std::vector<double> hidden = lineTimes(a, d, QStringLiteral("relayed hidden "));
    if (hidden.empty()) {
        std::fprintf(stderr, "chat: a relayed line was lost\n");
        return;
    }
    report("chat_relay3_p50_ms", percentile(hidden, 0.50), "ms");
    report("chat_relay3_p99_ms", percentile(hidden, 0.99), "ms");
    // Each copy derives the session pass key's two keys and its profile key once for the run.
    const std::vector<Instance *> all { a.instance.get(), b.instance.get(), c.instance.get(),
        d.instance.get() };
    report("kdf_calls", keyDerivationsOf(all), "derivations");
}

} // namespace vqv::bench
