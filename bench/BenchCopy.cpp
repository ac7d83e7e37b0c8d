/*
 * Helpers shared by the benchmarks: starting a headless copy with a fresh profile, checks that the
 * wait loops poll until a copy is up, joined and quiet, and readers of a transcript and of the
 * process's memory figures.
 */
#include "BenchCopy.h"

#include "chat/Transcript.h"
#include "profiles/ProfilePassPhrase.h"
#include "services/Cipher.h"
#include "services/Clock.h"
#include "services/EngineState.h"
#include "session/PeerSessions.h"
#include "shell/ConsoleView.h"
#include "shell/Instance.h"

#include <QFile>
#include <QTextBlock>
#include <QTextDocument>

namespace vqv::bench {

std::unique_ptr<Instance> startInstance(const QString &address, quint16 port, const QString &folder,
    const QString &user, const QString &fullName)
{
    InstanceOptions options;
    options.installFolder = folder;
    options.headless = true;
    const QStringList args { QStringLiteral("-i"), QStringLiteral("-b"), address,
        QStringLiteral("-p"), QString::number(port) };
    auto instance = std::make_unique<Instance>(args, options);
    EngineState &state = instance->state();
    state.userName = user;
    // Each copy gets a new random key; that key text is what holds() and the settle command look
    // up in the participant table.
    state.profile.userKey = Cipher::KeyText(instance->crypto1().MakeRandomKey(128));
    state.profile.passPhrase = profilePassPhrase(QStringLiteral("bench-secret"));
    state.profile.fullName = fullName;
    state.profile.location = QStringLiteral("Loopback");
    instance->showConsole();
    return instance;
}

bool instanceUp(Instance &instance)
{
    // The console is tested first, since the other two checks go through it.
    return instance.console() && instance.state().acceptingCalls
        && instance.console()->transcript().plainText().contains(
            QStringLiteral("Welcome to the VantrelQV"));
}

bool holds(Instance &instance, const QByteArray &userKey)
{
    const ParticipantTable &table = instance.console()->sessions().participants();
    const ParticipantRecord *record = table.at(table.findUserKey(userKey, true));
    return record && record->handshakeDone;
}

bool listsQuiet(Instance &instance)
{
    for (const char *name : { "tmr_SendListOfClients", "tmr_ReSendListOfClients" }) {
        const auto *timer
            = instance.console()->sessions().findChild<ClockTimer *>(QLatin1String(name));
        // A timer that is not found counts as not quiet, the same as a running one.
        if (!timer || timer->isActive())
            return false;
    }
    return true;
}

QString newestLine(Transcript &transcript)
{
    QTextDocument *document = transcript.document();
    const int blocks = document->blockCount();
    // The last block is the blank one after the newest entry, so with 5 blocks the entry is block
    // 3; with fewer than 2 blocks the result is empty.
    return blocks >= 2 ? document->findBlockByNumber(blocks - 2).text() : QString();
}

double statusMegabytes(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray prefix = QByteArray(field) + ':';
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return -1;
}

void resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    // On Linux, writing 5 to clear_refs sets the peak (VmHWM) back to the current resident size; a
    // failed open does nothing.
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

} // namespace vqv::bench
