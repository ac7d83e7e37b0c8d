// PeerSessions: the participant lists that neighbours exchange, and the participants learned
// from them, which this copy reaches through the neighbour that told it.
#include "services/Clock.h"
#include "services/Engine.h"
#include "services/SocketArray.h"
#include "session/ParticipantList.h"
#include "session/PeerSessions.h"

#include <QPointer>

namespace vqv {

namespace {

// Frames sent in a row on one connection keep this gap, so each arrives on its own.
constexpr double ListSendPause = 0.2;
// Between the records of a list that arrived.
constexpr double ListRecordPause = 0.2;

// The key as the last session key selection left it.
QByteArray currentPassKey(const EngineState &state)
{
    return state.sessionPassKey.isEmpty() ? state.defaultPassKey : state.sessionPassKey;
}

// A neighbour that gets the list: a direct participant, remembered by its user key so that a
// connection taken over by someone else meanwhile does not get it.
struct ListTarget {
    int slot;
    QByteArray userKey;
    int socketIndex;
    bool incomingSide;
};

// The key of a notice about someone not held, with the connection it came on.
QByteArray noticedAbsentKey(const QByteArray &userKey, int i, bool incomingSide)
{
    return userKey + (incomingSide ? "|R" : "|S") + QByteArray::number(i);
}

} // namespace

class PeerSessions::ListWork
{
public:
    explicit ListWork(PeerSessions *sessions)
        : m_sessions(sessions)
    {
        ++sessions->m_listWork;
    }
    ~ListWork()
    {
        if (m_sessions)
            --m_sessions->m_listWork;
    }
    ListWork(const ListWork &) = delete;
    ListWork &operator=(const ListWork &) = delete;

private:
    QPointer<PeerSessions> m_sessions;
};

PeerSessions::ListTraffic PeerSessions::listTraffic() const
{
    const bool due = tmr_SendListOfClients->isActive() || tmr_ReSendListOfClients->isActive()
        || tmr_ListAfterReturn->isActive();
    return { m_listFramesSent, m_listFramesDealtWith, due || m_listWork > 0 };
}

int PeerSessions::relayedOn(int i, bool incomingSide) const
{
    int carried = 0;
    for (int slot = 1; slot <= m_table.highestUsedSlot(); ++slot) {
        const ParticipantRecord *record = m_table.at(slot);
        if (record->isParticipant() && record->relayed && record->socketIndex == i
            && record->incomingSide == incomingSide)
            ++carried;
    }
    return carried;
}

void PeerSessions::rememberDeparted(const ParticipantRecord &record)
{
    m_departed.insert(record.userKey, { m_engine.clock().realElapsedMs(), record.sessionToken });
}

void PeerSessions::rememberNoticedAbsent(const QByteArray &userKey, int i, bool incomingSide)
{
    forgetOldDepartures();
    // A departure already known (a notice comes twice) keeps its session token.
    if (m_departed.contains(userKey))
        return;
    const QByteArray key = noticedAbsentKey(userKey, i, incomingSide);
    if (m_noticedAbsent.size() < MaxNoticedAbsent || m_noticedAbsent.contains(key))
        m_noticedAbsent.insert(key, m_engine.clock().realElapsedMs());
}

void PeerSessions::forgetOldDepartures()
{
    const Clock &clock = m_engine.clock();
    const qint64 now = clock.realElapsedMs();
    const qint64 window = clock.networkRealMs(qint64(DepartedSeconds * 1000));
    m_departed.removeIf([&](const auto &entry) { return now - entry.value().when >= window; });
    m_noticedAbsent.removeIf([&](const auto &entry) { return now - entry.value() >= window; });
}

bool PeerSessions::departedLately(const ParticipantListEntry &entry, int i, bool incomingSide)
{
    forgetOldDepartures();
    // A token of its own marks someone who came back in a new session: not a list from before.
    if (const auto departure = m_departed.constFind(entry.userKey); departure != m_departed.cend()
        && (departure->sessionToken.isEmpty() || departure->sessionToken == entry.sessionToken))
        return true;
    return m_noticedAbsent.contains(noticedAbsentKey(entry.userKey, i, incomingSide));
}

void PeerSessions::listAgainAfterReturn(const QByteArray &userKey)
{
    forgetOldDepartures();
    const auto departure = m_departed.constFind(userKey);
    if (departure == m_departed.cend())
        return;
    // Only neighbours besides the one who came back can have skipped anyone.
    bool othersHere = false;
    for (int slot = 1; slot <= m_table.highestUsedSlot() && !othersHere; ++slot) {
        const ParticipantRecord *record = m_table.at(slot);
        othersHere = record->isParticipant() && !record->relayed && record->userKey != userKey;
    }
    if (!othersHere)
        return;
    const Clock &clock = m_engine.clock();
    const qint64 memoryEnds = departure->when + clock.networkRealMs(qint64(DepartedSeconds * 1000));
    const qint64 wait = memoryEnds - clock.realElapsedMs() + ReturnListMarginMs;
    restartTimer(tmr_ListAfterReturn, int(std::max<qint64>(wait, ReturnListMarginMs)));
}

QCoro::Task<int> PeerSessions::AddRelayedParticipant(
    ParticipantListEntry entry, int i, bool incomingSide)
{
    QPointer<PeerSessions> guard(this);
    const bool ran = co_await m_engine.clock().pause(0);
    if (!ran || !guard)
        co_return 0;
    // A record is reached through the neighbour that sent the list: it must still be here.
    const SocketElement *element = arrayOf(incomingSide).element(i);
    const LinkPtr link = linkOf(incomingSide, i);
    if (!element || !link || link->dropping || directParticipant(i, incomingSide) == 0)
        co_return 0;
    // One neighbour cannot fill the session with people only it vouches for, and a list on its
    // way before someone left cannot bring them back.
    if (relayedOn(i, incomingSide) >= MaxRelayedPerConnection
        || departedLately(entry, i, incomingSide))
        co_return 0;
    const EngineState &state = m_engine.state();
    // Judged and added with no pause between, so the same person from two lists is added once.
    if (judgeListRecord(entry, m_table, state.profile.userKey, state.localIp)
        != ListRecordVerdict::Add)
        co_return 0;

    addOwnLineIfNeeded();
    ParticipantRecord record;
    record.socketIndex = i;
    record.incomingSide = incomingSide;
    record.connectionAddress = entry.connectionAddress;
    record.reportedIp = entry.reportedIp;
    record.userKey = entry.userKey;
    record.remotePort = element->RemotePort;
    record.carrierAddress = element->RemoteHostIP();
    record.handshakeDone = true;
    record.relayed = true;
    record.active = true;
    record.fileTransfer = false;
    record.displayName = entry.displayName;
    record.phone = entry.phone;
    record.location = entry.location;
    record.eMail = entry.eMail;
    record.sessionToken = entry.sessionToken;
    const int slot = m_table.append(std::move(record));
    if (slot == 0)
        co_return 0;
    UpdateSessionTitle();

    const bool ran1 = co_await m_engine.clock().pause(0);
    if (!ran1 || !guard)
        co_return 0;
    if (const ParticipantRecord *added = m_table.at(slot);
        !added || !added->isParticipant() || added->userKey != entry.userKey)
        co_return 0; // its neighbour left meanwhile
    AddOrCheckPeer(entry.displayName, entry.userKey, entry.location, entry.reportedIp, entry.phone,
        entry.eMail);
    const bool ran2 = co_await m_engine.clock().pause(0);
    if (!ran2 || !guard)
        co_return 0;
    ParticipantRecord *added = m_table.at(slot);
    if (!added || !added->isParticipant() || added->userKey != entry.userKey)
        co_return 0;
    // A rebuild during the pauses has listed it already.
    if (added->listPosition == 0)
        addToLists(*added);
    Q_EMIT joined(entry.displayName);
    // Someone new: the neighbours hear of it from this copy's own list.
    restartTimer(tmr_ReSendListOfClients, 2500);
    co_return slot;
}

QCoro::Task<> PeerSessions::SendParticipantList()
{
    QPointer<PeerSessions> guard(this);
    const ListWork work(this);
    if (m_table.count() < 1)
        co_return;
    const QList<QByteArray> frames
        = BuildParticipantListFrames(m_engine.crypto1(), currentPassKey(m_engine.state()), m_table);

    // Direct participants only: incoming side first, then outgoing. File-transfer connections
    // and callers not yet answered get nothing.
    QList<ListTarget> targets;
    const bool sides[] = { true, false };
    for (const bool incomingSide : sides) {
        for (int slot = 1; slot <= m_table.highestUsedSlot(); ++slot) {
            const ParticipantRecord *record = m_table.at(slot);
            if (record->isParticipant() && !record->relayed && record->handshakeDone
                && record->incomingSide == incomingSide)
                targets.append({ slot, record->userKey, record->socketIndex, incomingSide });
        }
    }

    for (const QByteArray &frame : frames) {
        for (const ListTarget &target : targets) {
            // Looked up again: the table and the connections change during the pauses.
            const ParticipantRecord *record = m_table.at(target.slot);
            if (!record || !record->isParticipant() || record->userKey != target.userKey)
                continue;
            const LinkPtr link = linkOf(target.incomingSide, target.socketIndex);
            SocketElement *element = arrayOf(target.incomingSide).element(target.socketIndex);
            if (!link || link->dropping || !element)
                continue;
            // A failed send is ignored; the others still get the list.
            if (element->SendData(frame))
                ++m_listFramesSent;
            const bool ran = co_await m_engine.clock().pause(ListSendPause);
            if (!ran || !guard)
                co_return;
        }
    }
}

QCoro::Task<> PeerSessions::ReceiveParticipantList(QByteArray arrival, int i, bool incomingSide)
{
    QPointer<PeerSessions> guard(this);
    const ListWork work(this);
    const bool ran = co_await m_engine.clock().pause(0);
    if (!ran || !guard)
        co_return;
    // A list under another pass key reads as no records; the lists are rebuilt all the same.
    const QList<ParticipantListEntry> entries
        = ReadParticipantList(m_engine.crypto1(), currentPassKey(m_engine.state()), arrival);
    for (const ParticipantListEntry &entry : entries) {
        if (relayedOn(i, incomingSide) >= MaxRelayedPerConnection)
            break; // the rest is ignored
        const int slot = co_await AddRelayedParticipant(entry, i, incomingSide);
        if (!guard)
            co_return;
        // An ignored record costs no time.
        if (slot == 0)
            continue;
        const bool paused = co_await m_engine.clock().pause(ListRecordPause);
        if (!paused || !guard)
            co_return;
    }
    const bool ran1 = co_await m_engine.clock().pause(0);
    if (!ran1 || !guard)
        co_return;
    RebuildParticipantLists();
}

} // namespace vqv
