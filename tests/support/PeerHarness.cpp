/*
 * Drives running copies of the program in peer tests. startCopy builds an instance, fills its
 * profile through logInAs and waits until the console shows its welcome text and the copy takes
 * calls or is outbound-only. joinAndSettle, formChain and knowEachOther build sessions by typing
 * an address and pressing call, wait until every copy's list traffic has settled, and check who
 * knows whom. RawPeer is a bare socket for sending raw bytes to a copy's test port. Every wait is
 * bounded by Patience.
 */
#include "support/PeerHarness.h"

#include "chat/Transcript.h"
#include "platform/Platform.h"
#include "platform/SoundLayer.h"
#include "profiles/ProfilePassPhrase.h"
#include "services/Cipher.h"
#include "services/SocketArray.h"
#include "session/Handshake.h"
#include "session/ParticipantsPanel.h"
#include "session/PeerSessions.h"
#include "shell/ConsoleView.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTcpSocket>
#include <QTest>

namespace vqv::test {

void logInAs(Instance &instance, const Person &person)
{
    ConsoleState &state = instance.state();
    state.userName = person.user;
    // Each login gets a fresh random user key; startCopy may overwrite it afterwards.
    state.profile.userKey = Cipher::KeyText(instance.crypto1().MakeRandomKey(128));
    state.profile.passPhrase = profilePassPhrase("secret1");
    state.profile.fullName = person.fullName;
    state.profile.location = QStringLiteral("Lisbon");
    state.profile.eMail = person.user + QStringLiteral("@example.org");
    state.profile.phone = QStringLiteral("555 0100");
    // Only a nonempty ultra password switches the profile's security mode.
    if (!person.ultraPassword.isEmpty()) {
        state.profile.securityMode = QStringLiteral("USEC");
        state.profile.ultraPassword = person.ultraPassword;
    }
}

std::unique_ptr<Instance> startCopy(const QString &address, const QTemporaryDir &dir,
    const Person &person, const QStringList &extraArgs, double speed, int keyRounds,
    const QByteArray &userKey)
{
    QStringList args { QStringLiteral("-p"), QString::number(testPort()) };
    args += extraArgs;
    auto instance = makeInstance(address, dir, args, speed, keyRounds);
    logInAs(*instance, person);
    // Overwritten after logInAs so that a copy started again can keep its earlier key.
    if (!userKey.isEmpty())
        instance->state().profile.userKey = userKey;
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
    // A copy that never finished starting is destroyed here, and the caller gets nullptr.
    return started ? std::move(instance) : nullptr;
}

bool closeCopy(std::unique_ptr<Instance> &instance)
{
    instance->console()->requestClose();
    const bool ended = QTest::qWaitFor([&] { return instance->isFinishing(); }, Patience);
    // The instance is reset even on timeout, so the caller's pointer always ends up empty.
    instance.reset();
    return ended;
}

PeerSessions &sessionsOf(Instance &instance)
{
    return instance.console()->sessions();
}

int participantCount(Instance &instance)
{
    return sessionsOf(instance).participants().count();
}

void typeAndCall(Instance &caller, const QString &text)
{
    widgetIn<QLineEdit>(caller.console(), "txt_IP")->setText(text);
    caller.console()->participantsPanel().CallGlowClick();
}

namespace {

// What a copy shows, to tell a slow machine from a join that went wrong.
void describe(const char *role, Instance &copy)
{
    PeerSessions &sessions = sessionsOf(copy);
    const PeerSessions::ListTraffic lists = sessions.listTraffic();
    qWarning().noquote() << role << copy.state().localIp << "participants" << participantCount(copy)
                         << "call in progress" << sessions.callInProgress() << "send"
                         << copy.sckSend().loadedIndexes() << "rcv" << copy.sckRcv().loadedIndexes()
                         << "lists sent" << lists.sent << "dealt with" << lists.dealtWith
                         << "under way" << lists.underWay << "status"
                         << widgetIn<QLabel>(copy.console(), "txt_Status2")->text();
    qWarning().noquote() << role << "transcript:" << copy.console()->transcript().plainText();
}

} // namespace

bool joinAndSettle(
    Instance &caller, Instance &called, const QList<Instance *> &session, const QString &address)
{
    QList<Instance *> copies = session;
    // Caller and called are added if the session list lacks them, so the settle wait covers both.
    for (Instance *copy : { &caller, &called }) {
        if (!copies.contains(copy))
            copies.append(copy);
    }
    // An empty address means calling the called copy's own local IP.
    typeAndCall(caller, address.isEmpty() ? called.state().localIp : address);
    const bool joined = QTest::qWaitFor(
        [&] {
            // A join needs each side to hold the other directly with a finished handshake, and the
            // caller must no longer be in the middle of a call.
            return holdsDirectly(caller, called) && holdsDirectly(called, caller)
                && !sessionsOf(caller).callInProgress();
        },
        Patience);
    if (joined && settle(copies))
        return true;
    // Both copies' state is logged to tell a slow machine from a join that went wrong.
    qWarning() << (joined ? "joined, but the lists did not settle" : "no join");
    describe("caller", caller);
    describe("called", called);
    return false;
}

bool listsSettled(const QList<Instance *> &copies)
{
    quint64 sent = 0;
    quint64 dealtWith = 0;
    for (Instance *copy : copies) {
        const PeerSessions::ListTraffic lists = sessionsOf(*copy).listTraffic();
        if (lists.underWay)
            return false;
        sent += lists.sent;
        dealtWith += lists.dealtWith;
    }
    // Totals are compared across copies, since a list sent by one copy is dealt with by another.
    // For example, A sent 3 and dealt with 1 while B sent 0 and dealt with 2, giving 3 and 3,
    // which counts as settled. Any list still under way fails at once.
    return sent == dealtWith;
}

bool settle(const QList<Instance *> &copies)
{
    return QTest::qWaitFor([&] { return listsSettled(copies); }, Patience);
}

bool formChain(const QList<Instance *> &copies)
{
    for (qsizetype k = 0; k + 1 < copies.size(); ++k) {
        // Each copy calls the next one. With k = 0, copy 0 calls copy 1 in session [0, 1]; with k
        // = 1, copy 1 calls copy 2 and the settle wait covers [0, 1, 2].
        if (!joinAndSettle(*copies[k], *copies[k + 1], copies.mid(0, k + 2)))
            return false;
    }
    // The lists have settled: what the copies know now is all they learn.
    return knowEachOther(copies);
}

bool knowEachOther(const QList<Instance *> &copies)
{
    for (Instance *copy : copies) {
        const ParticipantTable &table = sessionsOf(*copy).participants();
        // Each table must hold exactly the other copies, and the connections list must have
        // exactly as many rows as there are copies.
        if (table.count() != copies.size() - 1
            || widgetIn<QListWidget>(copy->console(), "lst_Connections")->count() != copies.size())
            return false;
        for (Instance *other : copies) {
            if (other != copy && !table.findUserKey(other->state().profile.userKey, true))
                return false;
        }
    }
    return true;
}

bool holdsDirectly(Instance &copy, Instance &other)
{
    const ParticipantTable &table = sessionsOf(copy).participants();
    const ParticipantRecord *record
        = table.at(table.findUserKey(other.state().profile.userKey, true));
    // A relayed record, or one whose handshake has not finished, does not count as a direct hold.
    return record && !record->relayed && record->handshakeDone;
}

int linesWith(Instance &instance, const QString &text)
{
    // Counts occurrences rather than lines, so text appearing twice on one line counts twice.
    return int(instance.console()->transcript().plainText().count(text));
}

QStringList listLines(const QListWidget *list)
{
    QStringList lines;
    for (int i = 0; i < list->count(); ++i)
        lines << list->item(i)->text();
    return lines;
}

QStringList comboLines(const QComboBox *combo)
{
    QStringList lines;
    for (int i = 0; i < combo->count(); ++i)
        lines << combo->itemText(i);
    return lines;
}

bool playedSound(Instance &instance, const char *waveFile)
{
    // Recorded sound requests are matched by the ending of their path, so a bare wave file name is
    // enough.
    for (const SoundLayer::Request &request : instance.platform().sound().record()) {
        if (request.path.endsWith(QLatin1String(waveFile)))
            return true;
    }
    return false;
}

int connectionsOf(SocketArray &array)
{
    // One loaded index is left out of the count, so an array with a single loaded index reports 0.
    return int(array.loadedIndexes().size()) - 1;
}

ParticipantRecord stranger(Instance &instance, int n)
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

RawPeer::RawPeer()
    : socket(std::make_unique<QTcpSocket>())
{ }

RawPeer::~RawPeer() = default;

bool RawPeer::connectTo(const QString &from, const QString &to)
{
    // Every byte the copy sends back accumulates in received, and the handler is connected before
    // connecting.
    QObject::connect(socket.get(), &QTcpSocket::readyRead, socket.get(),
        [this] { received += socket->readAll(); });
    // Bound to the given local address on any port, so the copy sees that address as its peer.
    socket->bind(QHostAddress(from), 0);
    socket->connectToHost(QHostAddress(to), testPort());
    return QTest::qWaitFor(
        [this] { return socket->state() == QAbstractSocket::ConnectedState; }, Patience);
}

void RawPeer::send(const QByteArray &bytes)
{
    socket->write(bytes);
    socket->flush();
}

bool RawPeer::flushed()
{
    // A socket that has closed also ends the wait, so a copy dropping the connection does not hold
    // it for the whole Patience.
    return QTest::qWaitFor([this] { return socket->bytesToWrite() == 0 || closed(); }, Patience);
}

bool RawPeer::closed() const
{
    return socket->state() == QAbstractSocket::UnconnectedState;
}

} // namespace vqv::test
