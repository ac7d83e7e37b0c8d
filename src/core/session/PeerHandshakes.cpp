// PeerSessions: the handshake on both sides, the refusals and the wait for an answer.
#include "services/Cipher.h"
#include "services/Clock.h"
#include "services/Engine.h"
#include "services/SocketArray.h"
#include "session/CallChecks.h"
#include "session/Frames.h"
#include "session/PeerSessions.h"

#include <QPointer>

namespace vqv {

HandshakeSelf PeerSessions::ownValues() const
{
    const EngineState &state = m_engine.state();
    // The same own values go into both the handshake and the answer.
    HandshakeSelf self;
    self.userKey = state.profile.userKey;
    self.sessionToken = m_sessionToken;
    self.localIp = state.localIp;
    self.displayName = state.profile.fullName;
    self.phone = state.profile.phone;
    self.eMail = state.profile.eMail;
    self.location = state.profile.location;
    return self;
}

void PeerSessions::MakeSessionToken()
{
    m_sessionToken = vqv::MakeSessionToken(m_engine.crypto1());
}

void PeerSessions::SendHandshake(int i)
{
    Q_EMIT messageFocusWanted();
    const QByteArray key = m_engine.selectSessionKey();
    // The first handshake of a session, with no participants counted, makes a fresh token; later
    // calls reuse it, so every participant sees the same one.
    if (m_table.count() < 1)
        MakeSessionToken();
    SocketElement *element = m_engine.sckSend().element(i);
    const LinkPtr link = linkOf(false, i);
    // If the element or link is gone, nothing is sent and no wait starts.
    if (!element || !link)
        return;
    element->SendData(BuildHandshake(m_engine.crypto1(), key, ownValues(), link->calleeUserKey));
    // handshakeSent is what lets receiveAnswer accept an answer on this link. awaitAnswer is
    // started without co_await, so SendHandshake returns at once.
    link->handshakeSent = true;
    awaitAnswer(link);
}

// A caller does not wait for ever: no answer, no refusal and no close in time ends the call.
QCoro::Task<> PeerSessions::awaitAnswer(std::weak_ptr<Link> weak)
{
    QPointer<PeerSessions> guard(this);
    const bool ran = co_await m_engine.clock().networkPause(GreetingSeconds);
    if (!ran || !guard)
        co_return;
    // A weak pointer, so the wait does not keep a forgotten link alive; lock then gives null.
    const LinkPtr link = weak.lock();
    // The wait ends quietly if the link was replaced or is being dropped, or if the answer already
    // made a direct participant.
    if (!link || !link->current || link->dropping || directParticipant(link->index, false) != 0)
        co_return;
    // The "no answer" line appears only when nothing came back. An answer that produced no
    // participant still ends the connection.
    if (!link->answered) {
        const SocketElement *element = m_engine.sckSend().element(link->index);
        Q_EMIT systemLine(NoAnswerLine(element ? element->RemoteHostIP() : QString()));
    }
    co_await DropOutgoingConnection(link->index);
}

// The called side: a handshake on an accepted connection that has no record yet.
QCoro::Task<> PeerSessions::receiveHandshake(QByteArray frame, LinkPtr link)
{
    QPointer<PeerSessions> guard(this);
    const int i = link->index;
    // Only the first handshake on a link is handled, and only while the connection has no record.
    if (!link->current || link->dropping || link->handshakeSeen || hasAnyRecord(i))
        co_return;
    link->handshakeSeen = true;
    // The keys come from a worker when the cache lacks them; the caller may go meanwhile, and
    // others may join.
    const bool keysReady = co_await m_engine.prepareSessionKeys();
    // Everything is checked again after the key wait, since the link or table may have changed.
    if (!keysReady || !guard || !link->current || link->dropping || hasAnyRecord(i))
        co_return;
    const EngineState &state = m_engine.state();
    // The limit is checked after the wait because others may have joined meanwhile.
    if (m_table.count() >= state.connectionLimit) {
        co_await refuse(link, limitFrame());
        co_return;
    }
    const SocketElement *element = m_engine.sckRcv().element(i);
    const QString ip = element ? element->RemoteHostIP() : QString();
    const QByteArray key = m_engine.selectSessionKey();
    const HandshakeCheck check
        = CheckHandshake(m_engine.crypto1(), key, frame, state.profile.userKey);
    // Only these two outcomes print a line; other rejections bounce silently.
    if (check.outcome == HandshakeOutcome::FailedAuthentication
        || check.outcome == HandshakeOutcome::InvalidValues)
        Q_EMIT systemLine(FailedAuthenticationLine(ip));
    // A valid handshake is also bounced while calls are not accepted.
    if (!check.accepted() || !state.acceptingCalls) {
        co_await refuse(link, bounceFrame());
        co_return;
    }
    const int slot = co_await AddCallerParticipant(i, check.peer);
    if (!guard)
        co_return;
    if (slot == 0) {
        // Already a participant: such a caller is not left hanging on an open connection.
        co_await releaseConnection(link);
        co_return;
    }
    const ParticipantRecord *record = m_table.at(slot);
    // A record that already has its handshake done gets no second answer.
    if (!link->current || !record || record->handshakeDone)
        co_return;
    SendHandshakeAnswer(i, check.peer);
    const bool ran = co_await m_engine.clock().pause(0);
    if (!ran || !guard)
        co_return;
    // The record is looked up again after the pause and must still be the same caller on the same
    // incoming element before it is marked done.
    ParticipantRecord *answered = m_table.at(slot);
    if (answered && answered->isParticipant() && answered->userKey == check.peer.userKey
        && answered->socketIndex == i && answered->incomingSide)
        answered->handshakeDone = true;
}

// The refusal word, then the connection closes.
QCoro::Task<> PeerSessions::refuse(LinkPtr link, QByteArray word)
{
    QPointer<PeerSessions> guard(this);
    if (!link->current || link->dropping)
        co_return;
    // Set first, so a second refusal or other handlers leave this link alone.
    link->dropping = true;
    SocketArray &rcv = m_engine.sckRcv();
    if (SocketElement *element = rcv.element(link->index))
        element->SendData(word);
    // The pause lets the word go out before the close.
    const bool ran1 = co_await m_engine.clock().pause(0);
    if (!ran1 || !guard)
        co_return;
    if (SocketElement *element = rcv.element(link->index))
        element->Close();
    const bool ran2 = co_await m_engine.clock().pause(0);
    if (!ran2 || !guard)
        co_return;
    // The element is unloaded only if the link is still current; otherwise the index may already
    // belong to a newer link.
    if (link->current) {
        rcv.Unload(link->index);
        forgetLink(link);
    }
    const bool ran3 = co_await m_engine.clock().pause(0);
    if (!ran3 || !guard)
        co_return;
}

void PeerSessions::SendHandshakeAnswer(int i, const PeerHandshake &caller)
{
    const QByteArray key = m_engine.selectSessionKey();
    if (SocketElement *element = m_engine.sckRcv().element(i)) {
        // The caller's key and token go back in the answer; the caller reads it with its own
        // token.
        element->SendData(EncryptReturnHandshake(
            m_engine.crypto1(), key, ownValues(), caller.userKey, caller.sessionToken));
    }
}

// The calling side: the answer on the connection that sent the handshake.
QCoro::Task<> PeerSessions::receiveAnswer(QByteArray frame, LinkPtr link)
{
    QPointer<PeerSessions> guard(this);
    const int i = link->index;
    // Only one answer per link, only after a handshake was sent, and not once the connection
    // carries a direct participant.
    if (!link->current || link->dropping || !link->handshakeSent || link->answered
        || directParticipant(i, false) != 0)
        co_return;
    // Set before decryption, so awaitAnswer prints no "no answer" line even when the answer fails
    // its check.
    link->answered = true;
    const SocketElement *element = m_engine.sckSend().element(i);
    const QString ip = element ? element->RemoteHostIP() : QString();
    const std::optional<PeerHandshake> peer = co_await DecryptReturnHandshake(frame, ip, i);
    if (!guard || !peer || !link->current)
        co_return;
    const int slot = co_await AddCalledParticipant(i, *peer);
    if (!guard)
        co_return;
    // The peer is known already by another way: this connection carries no one.
    if (slot == 0 && link->current)
        co_await DropOutgoingConnection(i);
}

QCoro::Task<std::optional<PeerHandshake>> PeerSessions::DecryptReturnHandshake(
    QByteArray Incoming, QString FromWhichIP, int SendSckIndex)
{
    QPointer<PeerSessions> guard(this);
    const bool ran = co_await m_engine.clock().pause(0);
    if (!ran || !guard)
        co_return std::nullopt;
    const bool keysReady = co_await m_engine.prepareSessionKeys();
    if (!keysReady || !guard)
        co_return std::nullopt;
    const QByteArray key = m_engine.selectSessionKey();
    const EngineState &state = m_engine.state();
    HandshakeCheck check = ReadReturnHandshake(
        m_engine.crypto1(), key, Incoming, state.profile.userKey, m_sessionToken);
    // A rejected answer prints the failure line and drops the connection; the caller gets nullopt
    // and adds no one.
    if (!check.accepted()) {
        Q_EMIT systemLine(FailedAuthenticationLine(FromWhichIP));
        co_await DropOutgoingConnection(SendSckIndex);
        co_return std::nullopt;
    }
    co_return std::move(check.peer);
}

} // namespace vqv
