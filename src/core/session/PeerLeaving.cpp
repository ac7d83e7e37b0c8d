// PeerSessions: leaving a session. The hang-up, disconnecting one participant, and the leave
// notices that tell everyone else who left.
#include "alerts/SoundNames.h"
#include "services/Clock.h"
#include "services/Engine.h"
#include "services/PauseWithEvents.h"
#include "services/SocketArray.h"
#include "session/Frames.h"
#include "session/PeerSessions.h"
#include "session/SessionHooks.h"

#include <QPointer>
#include <array>

namespace vqv {

namespace {

const QString CrLf = QStringLiteral("\r\n");

// A notice goes round at most this often per arriving connection within the window: once for
// each of its sender's two passes.
constexpr int NoticeRelaysPerWindow = 2;
constexpr qint64 NoticeWindowMs = 10000;

// Incoming connections first, then outgoing ones.
constexpr std::array<bool, 2> BothSides { true, false };

QString hangUpQuestion(const QString &relayList)
{
    return QStringLiteral("Are you sure?  These people are connected through you.  If you "
                          "disconnect, they will be disconnected from each other:")
        + CrLf + CrLf + relayList;
}

QString relayedQuestion(const QString &names)
{
    return QStringLiteral("The person you are about to disconnect from is relayed through "
                          "another person.")
        + CrLf + CrLf
        + QStringLiteral("You cannot disconnect from this person without also disconnecting "
                         "from:")
        + CrLf + CrLf + names + CrLf + QStringLiteral("Continue?");
}

QString relayingQuestion(const QString &names)
{
    return QStringLiteral("The person you are about to disconnect from is currently connecting "
                          "you to other people. If you disconnect from this person, you will "
                          "also disconnect from the following relay clients:")
        + CrLf + CrLf + names + CrLf + QStringLiteral("Continue?");
}

} // namespace

bool PeerSessions::isJoinedConnection(const ParticipantRecord &record) const
{
    return record.isParticipant() && !record.relayed && record.handshakeDone;
}

QString PeerSessions::relayList(int *directCount) const
{
    QString list;
    int direct = 0;
    for (int slot = 1; slot <= m_table.highestUsedSlot(); ++slot) {
        const ParticipantRecord *carrier = m_table.at(slot);
        if (!carrier->isParticipant() || carrier->relayed)
            continue;
        ++direct;
        list += carrier->displayName + CrLf;
        for (int other = 1; other <= m_table.highestUsedSlot(); ++other) {
            const ParticipantRecord *relayed = m_table.at(other);
            if (relayed->isParticipant() && relayed->relayed
                && relayed->socketIndex == carrier->socketIndex
                && relayed->incomingSide == carrier->incomingSide
                && relayed->carrierAddress == carrier->connectionAddress)
                list += QLatin1String("    - ") + relayed->displayName
                    + QLatin1String("  ( Relay of ") + carrier->displayName + QLatin1String(" )")
                    + CrLf;
        }
    }
    if (directCount)
        *directCount = direct;
    return list;
}

// ---- Hang-up ----

void PeerSessions::hangUp()
{
    if (m_participantLines.isEmpty())
        m_table.empty();
    AreYouSure();
}

void PeerSessions::AreYouSure()
{
    int direct = 0;
    const QString list = relayList(&direct);
    if (direct < 2) {
        ActuallyHangUP();
        return;
    }
    Q_EMIT dialogWanted(Question::HangUp, hangUpQuestion(list));
}

QCoro::Task<> PeerSessions::hangUpConnection(bool incomingSide, int i)
{
    QPointer<PeerSessions> guard(this);
    if (i < 1)
        co_return; // element 0 of the incoming side is the listener
    SocketArray &array = arrayOf(incomingSide);
    const LinkPtr link = linkOf(incomingSide, i);
    if (link)
        link->dropping = true; // its close is this copy's own: no drop, no notices
    if (SocketElement *element = array.element(i))
        element->Close();
    const bool ran1 = co_await m_engine.clock().pause(0);
    if (!ran1 || !guard)
        co_return;
    if (!link || link->current)
        array.Unload(i);
    if (link)
        forgetLink(link);
    const bool ran2 = co_await m_engine.clock().pause(0);
    Q_UNUSED(ran2);
}

QCoro::Task<> PeerSessions::ActuallyHangUP()
{
    QPointer<PeerSessions> guard(this);
    if (m_participantLines.isEmpty()) {
        Q_EMIT systemLine(QStringLiteral("You are not currently in a chat session."));
        co_return;
    }
    const int highest = m_table.highestUsedSlot() == 0 ? 20 : m_table.highestUsedSlot();
    for (const bool incomingSide : BothSides) {
        for (int slot = 1; slot <= highest; ++slot) {
            const ParticipantRecord *record = m_table.at(slot);
            if (!record || !record->active || record->relayed
                || record->incomingSide != incomingSide)
                continue;
            const int i = record->socketIndex;
            // A file connection ends through its own close: the reception on it fails or
            // finishes now, and its record goes with it.
            if (record->fileTransfer && m_fileHooks) {
                co_await FileConnectionClose(i);
                if (!guard || m_engine.clock().isStopped())
                    co_return;
                continue;
            }
            co_await hangUpConnection(incomingSide, i);
            if (!guard || m_engine.clock().isStopped())
                co_return;
            // Look again: the table may have changed during the pauses.
            record = m_table.at(slot);
            if (record && record->active && !record->relayed && record->socketIndex == i
                && record->incomingSide == incomingSide)
                m_table.remove(slot);
            UpdateSessionTitle();
        }
    }
    SocketArray &fileSends = m_engine.sckFtSend();
    for (int i = 1; i <= 5; ++i) {
        for (int n = 0; n < 3; ++n) {
            if (SocketElement *element = fileSends.element(i))
                element->Close();
            const bool ran = co_await m_engine.clock().pause(0);
            if (!ran || !guard)
                co_return;
        }
    }
    if (m_fileHooks)
        m_fileHooks->CancelFileSend();
    m_table.empty();
    // Relayed participants were counted until now: the title follows the emptied table.
    UpdateSessionTitle();
    RebuildParticipantLists();
    if (m_hooks)
        m_hooks->SaveAddressBook();
    if (m_engine.state().profile.alert(AlertEvent::Leave, AlertKind::Sound))
        Q_EMIT soundWanted(QLatin1String(SoundFile::Leave));
    Q_EMIT systemLine(QStringLiteral("You are disconnected from the chat session."));
}

// ---- Disconnecting one participant ----

void PeerSessions::AreYouSureKill(int TmpKillIndex)
{
    const ParticipantRecord *chosen = m_table.at(m_table.findListPosition(TmpKillIndex));
    if (!chosen)
        return; // the own line
    const int index = chosen->socketIndex;
    const bool incomingSide = chosen->incomingSide;
    const bool relayed = chosen->relayed;
    // A relayed participant goes with the neighbour that relays it; a neighbour with everyone
    // reached through it.
    QString names;
    for (int slot = 1; slot <= m_table.highestUsedSlot(); ++slot) {
        const ParticipantRecord *record = m_table.at(slot);
        if (record->isParticipant() && record->socketIndex == index
            && record->incomingSide == incomingSide && record->relayed != relayed)
            names += record->displayName + CrLf;
    }
    if (names.isEmpty()) {
        ActuallyKill(index, incomingSide);
        return;
    }
    Q_EMIT dialogWanted(Question::Disconnect,
        relayed ? relayedQuestion(names) : relayingQuestion(names), index, incomingSide);
}

QCoro::Task<> PeerSessions::ActuallyKill(int IndexToKill, bool IsIncomingClient)
{
    QPointer<PeerSessions> guard(this);
    if (IndexToKill == 0)
        co_return;
    Q_EMIT busyChanged(true);
    if (SocketElement *element = arrayOf(IsIncomingClient).element(IndexToKill))
        element->Close();
    const bool ran = co_await m_engine.clock().pause(0);
    if (!ran || !guard)
        co_return;
    if (IsIncomingClient)
        co_await DropIncomingConnection(IndexToKill);
    else
        co_await DropOutgoingConnection(IndexToKill);
    if (guard)
        Q_EMIT busyChanged(false);
}

// ---- Leave notices ----

QCoro::Task<> PeerSessions::SendLeaveNotice(QByteArray userKey)
{
    QPointer<PeerSessions> guard(this);
    if (m_table.highestUsedSlot() == 0)
        co_return;
    const QByteArray frame = leaveNoticeFrame(userKey);
    Clock &clock = m_engine.clock();
    for (int pass = 0; pass < 2; ++pass) {
        if (pass > 0) {
            const bool ran = co_await PauseWithEvents(clock, 0.7);
            if (!ran || !guard)
                co_return;
        }
        for (const bool incomingSide : BothSides) {
            const int highest = m_table.highestUsedSlot();
            for (int slot = 1; slot <= highest; ++slot) {
                const ParticipantRecord *record = m_table.at(slot);
                if (!record || record->incomingSide != incomingSide || !isJoinedConnection(*record))
                    continue;
                // A connection that is gone takes nothing and needs no gap.
                if (!sendOn(incomingSide, record->socketIndex, frame))
                    continue;
                const bool ran = co_await PauseWithEvents(clock, 0.2);
                if (!ran || !guard)
                    co_return;
            }
        }
    }
}

QCoro::Task<> PeerSessions::RelayLeaveNotice(QByteArray frame, int i, bool incomingSide)
{
    QPointer<PeerSessions> guard(this);
    Clock &clock = m_engine.clock();
    const qint64 now = clock.monotonicMs();
    const QByteArray notice
        = leaveNoticeScrambledKey(frame) + (incomingSide ? "|R" : "|S") + QByteArray::number(i);
    // Forget what is out of the window, so the memory stays small.
    for (auto it = m_relayedNotices.begin(); it != m_relayedNotices.end();) {
        it->removeIf([now](qint64 when) { return now - when >= NoticeWindowMs; });
        it = it->isEmpty() ? m_relayedNotices.erase(it) : std::next(it);
    }
    QList<qint64> &relayed = m_relayedNotices[notice];
    if (relayed.size() >= NoticeRelaysPerWindow)
        co_return;
    relayed.append(now);

    for (const bool side : BothSides) {
        const int highest = m_table.highestUsedSlot();
        for (int slot = 1; slot <= highest; ++slot) {
            const ParticipantRecord *record = m_table.at(slot);
            if (!record || record->incomingSide != side || record->reportedIp.isEmpty()
                || !isJoinedConnection(*record))
                continue;
            if (side == incomingSide && record->socketIndex == i)
                continue;
            const int index = record->socketIndex;
            const bool ran1 = co_await clock.pause(0);
            if (!ran1 || !guard)
                co_return;
            if (!sendOn(side, index, frame))
                continue;
            const bool ran2 = co_await PauseWithEvents(clock, 0.2);
            if (!ran2 || !guard)
                co_return;
        }
    }
}

// In a session the connections form a tree, so a notice always comes from the side of the one
// who left: only a relayed record carried by the arriving connection is removed. A neighbour
// cannot talk this copy out of its own direct participants or those behind other neighbours.
QCoro::Task<> PeerSessions::ReceiveLeaveNotice(QByteArray frame, int i, bool incomingSide)
{
    const QByteArray userKey = leaveNoticeUserKey(frame);
    int slot = 0;
    for (int s = 1; s <= m_table.highestUsedSlot() && slot == 0 && !userKey.isEmpty(); ++s) {
        const ParticipantRecord *record = m_table.at(s);
        if (record->isParticipant() && record->relayed && record->socketIndex == i
            && record->incomingSide == incomingSide && record->userKey == userKey)
            slot = s;
    }
    if (slot == 0) {
        // The list that names them may still be on its way from that side.
        if (!userKey.isEmpty())
            rememberNoticedAbsent(userKey, i, incomingSide);
        RebuildParticipantLists();
        co_return;
    }
    const QString name = m_table.at(slot)->displayName;
    rememberDeparted(*m_table.at(slot));
    m_table.remove(slot);
    UpdateSessionTitle();
    Q_EMIT left(name);
    RebuildParticipantLists();
}

} // namespace vqv
