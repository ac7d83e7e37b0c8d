// PeerSessions: adding direct participants, the lists on screen, the window title and the
// participant-list timers.
#include "services/Clock.h"
#include "services/Engine.h"
#include "services/SocketArray.h"
#include "session/PeerSessions.h"
#include "session/SessionTexts.h"

#include <QPointer>

namespace vqv {

QCoro::Task<int> PeerSessions::AddCalledParticipant(int i, PeerHandshake peer)
{
    // The called copy sits on the outgoing side, so this passes false; AddCallerParticipant passes
    // true for a caller on the incoming side.
    co_return co_await addDirectParticipant(i, false, std::move(peer));
}

QCoro::Task<int> PeerSessions::AddCallerParticipant(int i, PeerHandshake peer)
{
    co_return co_await addDirectParticipant(i, true, std::move(peer));
}

// The called copy is added on the outgoing side once its answer passed; a caller on the incoming
// side before it is answered. The values come straight from the check of that handshake.
QCoro::Task<int> PeerSessions::addDirectParticipant(int i, bool incomingSide, PeerHandshake peer)
{
    QPointer<PeerSessions> guard(this);
    // The first caller into an empty table gets a fresh session token before its record is made.
    if (incomingSide && m_table.count() < 1)
        MakeSessionToken();
    // A user key already in the table refuses the newcomer with 0, so one person never holds two
    // direct records.
    if (m_table.findUserKey(peer.userKey, false) != 0)
        co_return 0;
    const SocketElement *element = arrayOf(incomingSide).element(i);
    if (!element)
        co_return 0;
    addOwnLineIfNeeded();
    // The count is read before the append, so sessionStarted fires only for the first participant.
    if (m_table.count() == 0)
        Q_EMIT sessionStarted(m_engine.clock().now());

    ParticipantRecord record;
    record.socketIndex = i;
    record.connectionAddress = element->RemoteHostIP();
    record.carrierAddress = element->RemoteHostIP();
    record.remotePort = element->RemotePort;
    record.reportedIp = peer.reportedIp;
    record.incomingSide = incomingSide;
    record.userKey = peer.userKey;
    record.handshakeDone = !incomingSide; // a caller is done once it has its answer
    record.relayed = false;
    record.active = true;
    record.fileTransfer = false;
    record.displayName = peer.displayName;
    record.phone = peer.phone;
    record.location = peer.location;
    record.eMail = peer.eMail;
    record.sessionToken = peer.sessionToken;
    const int slot = m_table.append(std::move(record));
    if (slot == 0)
        co_return 0;
    UpdateSessionTitle();
    // Handlers run during the pause and may drop the connection and reuse the slot, so the record
    // is found again by slot and checked against the user key.
    const bool ran = co_await m_engine.clock().pause(0);
    if (!ran || !guard)
        co_return 0;

    ParticipantRecord *added = m_table.at(slot);
    if (!added || !added->isParticipant() || added->userKey != peer.userKey)
        co_return 0; // its connection ended meanwhile
    // A rebuild during the pause has listed it already.
    if (added->listPosition == 0)
        addToLists(*added);
    AddOrCheckPeer(
        peer.displayName, peer.userKey, peer.location, peer.reportedIp, peer.phone, peer.eMail);
    // If this user left lately, the list is scheduled again once other copies have forgotten that
    // departure.
    listAgainAfterReturn(peer.userKey);
    if (incomingSide) {
        // Restarting the 1.7 s timer on every join means several joins close together cause one
        // list send.
        restartTimer(tmr_SendListOfClients, 1700);
        Q_EMIT joined(peer.displayName);
        m_calleeUserKey = peer.userKey;
    } else {
        Q_EMIT joined(peer.displayName);
        restartTimer(tmr_SendListOfClients, 1700);
    }
    co_return slot;
}

int PeerSessions::directParticipant(int socketIndex, bool incomingSide) const
{
    return m_table.findConnection(socketIndex, incomingSide);
}

void PeerSessions::addOwnLineIfNeeded()
{
    // The own line is added once, before any participant line, so it always sits at position 0.
    if (!m_participantLines.isEmpty())
        return;
    const QString line = ownParticipantLine(m_engine.state().profile.fullName);
    m_participantLines.append(line);
    Q_EMIT participantLineAdded(line, false);
}

void PeerSessions::addToLists(ParticipantRecord &record)
{
    m_participantLines.append(record.displayName);
    // Positions count from the own line at 0, so the first participant gets 1; that is why a
    // listPosition of 0 means not listed yet.
    record.listPosition = int(m_participantLines.size()) - 1;
    Q_EMIT participantLineAdded(record.displayName, true);
}

void PeerSessions::RebuildParticipantLists()
{
    m_participantLines.clear();
    // With nobody in the table the lines stay empty, even without the own line, and the session is
    // reported as stopped.
    if (m_table.count() < 1) {
        m_table.empty();
        Q_EMIT participantListsRebuilt();
        Q_EMIT sessionRunning(false);
        return;
    }
    m_participantLines.append(ownParticipantLine(m_engine.state().profile.fullName));
    for (int slot = 1; slot <= m_table.highestUsedSlot(); ++slot) {
        ParticipantRecord *record = m_table.at(slot);
        // File-transfer records and records without a user key get no line, and their listPosition
        // is left as it was.
        if (!record->isParticipant() || record->userKey.isEmpty())
            continue;
        m_participantLines.append(record->displayName);
        record->listPosition = int(m_participantLines.size()) - 1;
    }
    Q_EMIT participantListsRebuilt();
    Q_EMIT sessionRunning(true);
}

void PeerSessions::UpdateSessionTitle()
{
    Q_EMIT titleChanged(sessionTitle(m_engine.state().profile.fullName, m_table.count()));
}

void PeerSessions::restartTimer(ClockTimer *timer, int intervalMs)
{
    // Stopping first makes the whole new interval run from now instead of the old timer's
    // remaining time.
    timer->stop();
    timer->setInterval(intervalMs);
    timer->start();
}

QCoro::Task<> PeerSessions::SendListOfClientsTick()
{
    QPointer<PeerSessions> guard(this);
    // Stopping first keeps the timer from firing again during the paced send; the rebuild and the
    // 3 s resend follow only if this object still exists.
    tmr_SendListOfClients->stop();
    co_await SendParticipantList();
    if (!guard)
        co_return;
    RebuildParticipantLists();
    restartTimer(tmr_ReSendListOfClients, 3000);
}

QCoro::Task<> PeerSessions::ReSendListOfClientsTick()
{
    // The resend is one-off: the timer is stopped and only a new join or send schedules it again.
    tmr_ReSendListOfClients->stop();
    co_await SendParticipantList();
}

} // namespace vqv
