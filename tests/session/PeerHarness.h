#pragma once

// Copies of the program that meet on loopback addresses, and a raw peer that speaks the wire by
// hand, for the tests of calls, handshakes and arrivals.
#include "alerts/MessageDialog.h"
#include "alerts/Sounds.h"
#include "chat/Transcript.h"
#include "platform/Platform.h"
#include "platform/SoundLayer.h"
#include "profiles/ProfilePassPhrase.h"
#include "services/Cipher.h"
#include "services/Clock.h"
#include "services/SocketArray.h"
#include "session/PeerSessions.h"
#include "shell/ConsoleView.h"
#include "support/TestSupport.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QTcpSocket>
#include <QTest>
#include <functional>
#include <memory>

namespace vqv::test {

// Generous bounds for waits on a busy machine; nothing is timed.
inline constexpr int Patience = 30000;

struct Person {
    QString user;
    QString fullName;
    QString ultraPassword; // empty: Secure mode
};

// A logged-in user, as the login leaves the instance.
inline void logInAs(Instance &instance, const Person &person)
{
    ConsoleState &state = instance.state();
    state.userName = person.user;
    state.profile.userKey = Cipher::KeyText(instance.crypto1().MakeRandomKey(128));
    state.profile.passPhrase = profilePassPhrase("secret1");
    state.profile.fullName = person.fullName;
    state.profile.location = QStringLiteral("Lisbon");
    state.profile.eMail = person.user + QStringLiteral("@example.org");
    state.profile.phone = QStringLiteral("555 0100");
    if (!person.ultraPassword.isEmpty()) {
        state.profile.securityMode = QStringLiteral("USEC");
        state.profile.ultraPassword = person.ultraPassword;
    }
}

// A copy on `address` that listens on the test port and accepts calls; null when it did not
// get that far.
inline std::unique_ptr<Instance> startCopy(const QString &address, const QTemporaryDir &dir,
    const Person &person, const QStringList &extraArgs = {}, double speed = 10.0)
{
    QStringList args { QStringLiteral("-p"), QString::number(testPort()) };
    args += extraArgs;
    auto instance = makeInstance(address, dir, args, speed);
    logInAs(*instance, person);
    instance->showConsole();
    const bool started = QTest::qWaitFor(
        [&] {
            const ConsoleState &state = instance->state();
            return instance->console()
                && instance->console()->transcript().plainText().contains(
                    QStringLiteral("Welcome to the VantrelQV"))
                && (state.acceptingCalls || state.outboundOnly);
        },
        Patience);
    return started ? std::move(instance) : nullptr;
}

inline PeerSessions &sessionsOf(Instance &instance)
{
    return instance.console()->sessions();
}

inline int participantCount(Instance &instance)
{
    return sessionsOf(instance).participants().count();
}

// Types `text` into the address box and clicks the call button.
inline void typeAndCall(Instance &caller, const QString &text)
{
    caller.console()->txt_IP->setText(text);
    sessionsOf(caller).CallGlowClick();
}

inline int linesWith(Instance &instance, const QString &text)
{
    return int(instance.console()->transcript().plainText().count(text));
}

inline QStringList listLines(const QListWidget *list)
{
    QStringList lines;
    for (int i = 0; i < list->count(); ++i)
        lines << list->item(i)->text();
    return lines;
}

inline QStringList comboLines(const QComboBox *combo)
{
    QStringList lines;
    for (int i = 0; i < combo->count(); ++i)
        lines << combo->itemText(i);
    return lines;
}

inline bool playedSound(Instance &instance, const char *waveFile)
{
    for (const SoundLayer::Request &request : instance.platform().sound().record()) {
        if (request.path.endsWith(QLatin1String(waveFile)))
            return true;
    }
    return false;
}

// Loaded elements besides element 0.
inline int connectionsOf(SocketArray &array)
{
    return int(array.loadedIndexes().size()) - 1;
}

// A record as a neighbour would have it, to fill a table up to its limit.
inline ParticipantRecord stranger(Instance &instance, int n)
{
    ParticipantRecord r;
    r.socketIndex = 100 + n;
    r.incomingSide = true;
    r.connectionAddress = r.carrierAddress = r.reportedIp = QStringLiteral("10.0.0.%1").arg(n);
    r.userKey = Cipher::KeyText(instance.crypto1().MakeRandomKey(128));
    r.handshakeDone = true;
    r.active = true;
    r.displayName = QStringLiteral("Stranger %1").arg(n);
    r.sessionToken = MakeSessionToken(instance.crypto1());
    return r;
}

// `copy` holds `other` as a direct participant that has been answered.
inline bool holdsDirectly(Instance &copy, Instance &other)
{
    const ParticipantTable &table = sessionsOf(copy).participants();
    const ParticipantRecord *record
        = table.at(table.findUserKey(other.state().profile.userKey, true));
    return record && !record->relayed && record->handshakeDone;
}

// Every copy holds each of the others as an active participant and lists them all.
inline bool knowEachOther(const QList<Instance *> &copies)
{
    for (Instance *copy : copies) {
        const ParticipantTable &table = sessionsOf(*copy).participants();
        if (table.count() != copies.size() - 1
            || copy->console()->lst_Connections->count() != copies.size())
            return false;
        for (Instance *other : copies) {
            if (other != copy && !table.findUserKey(other->state().profile.userKey, true))
                return false;
        }
    }
    return true;
}

// Neither list timer of `copy` runs: it has nothing more to tell its neighbours.
inline bool listsQuiet(Instance &copy)
{
    for (const char *name : { "tmr_SendListOfClients", "tmr_ReSendListOfClients" }) {
        const auto *timer = sessionsOf(copy).findChild<ClockTimer *>(QLatin1String(name));
        if (!timer || timer->isActive())
            return false;
    }
    return true;
}

// Each copy calls the next, one call at a time (A calls B, then B calls C, ...), and the
// participant lists make them one session in which everyone knows everyone. False when that
// does not happen in time.
inline bool formChain(const QList<Instance *> &copies)
{
    for (qsizetype k = 0; k + 1 < copies.size(); ++k) {
        Instance &caller = *copies[k];
        Instance &called = *copies[k + 1];
        typeAndCall(caller, called.state().localIp);
        if (!QTest::qWaitFor(
                [&] { return holdsDirectly(caller, called) && holdsDirectly(called, caller); },
                Patience))
            return false;
    }
    return QTest::qWaitFor([&] { return knowEachOther(copies); }, Patience);
}

// A peer that speaks the wire by hand over one plain socket.
struct RawPeer {
    std::unique_ptr<QTcpSocket> socket = std::make_unique<QTcpSocket>();
    QByteArray received;

    bool connectTo(const QString &from, const QString &to)
    {
        QObject::connect(socket.get(), &QTcpSocket::readyRead, socket.get(),
            [this] { received += socket->readAll(); });
        socket->bind(QHostAddress(from), 0);
        socket->connectToHost(QHostAddress(to), testPort());
        return QTest::qWaitFor(
            [this] { return socket->state() == QAbstractSocket::ConnectedState; }, Patience);
    }
    void send(const QByteArray &bytes)
    {
        socket->write(bytes);
        socket->flush();
    }
    bool closed() const { return socket->state() == QAbstractSocket::UnconnectedState; }
};

} // namespace vqv::test
