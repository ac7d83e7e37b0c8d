/*
 * Runs the buddy-presence cycle and keeps the buddy list. Every 15 s, NotifyBuddies picks targets
 * and connects sockets 1 to n of the buddy socket array. 1.5 s later, BuddyCheckTick sends each
 * connected socket its probe, and 2.5 s after that BuddyUnloadTick unloads the sockets.
 * Acknowledgements arriving in that window, and probes received through ReceiveBuddyProbe, mark
 * the sender online in m_online. A separate 15 s timer redraws the list from the book and
 * m_online. m_probes and m_gathered link these steps by index and are cleared when a cycle starts
 * and when it ends.
 */
#include "contacts/BuddyWatch.h"

#include "contacts/AddressBookKeeper.h"
#include "contacts/BuddyProbes.h"
#include "services/Clock.h"
#include "services/Engine.h"
#include "services/SocketArray.h"
#include "session/Frames.h"
#include "session/PeerSessions.h"

namespace vqv {

namespace {

constexpr int CycleMs = 15000;
constexpr int CheckMs = 1500;
constexpr int UnloadMs = 2500;
// More than this waiting on a probe connection is no acknowledgement and is not read.
constexpr qint64 LargestArrival = 2048;

} // namespace

BuddyWatch::BuddyWatch(Engine &engine, AddressBookKeeper &addressBook, QObject *parent)
    : QObject(parent)
    , m_engine(engine)
    , m_addressBook(addressBook)
{
    setObjectName(QStringLiteral("BuddyWatch"));
    Clock &clock = engine.clock();
    BuddyTimer = clock.makeTimer(QStringLiteral("BuddyTimer"), CycleMs, this);
    BuddyRefreshTimer = clock.makeTimer(QStringLiteral("BuddyRefreshTimer"), CycleMs, this);
    BuddyCheckTimer = clock.makeTimer(QStringLiteral("BuddyCheckTimer"), CheckMs, this);
    BuddyUnloadTimer = clock.makeTimer(QStringLiteral("BuddyUnloadTimer"), UnloadMs, this);
    // The probes' windows: for the connections to stand, and for the acknowledgements.
    BuddyCheckTimer->keepRealFloor(Clock::ConnectFloorMs);
    BuddyUnloadTimer->keepRealFloor(Clock::NetworkFloorMs);
    connect(BuddyTimer, &ClockTimer::timeout, this, &BuddyWatch::NotifyBuddies);
    connect(BuddyRefreshTimer, &ClockTimer::timeout, this, &BuddyWatch::RedrawBuddyList);
    connect(BuddyCheckTimer, &ClockTimer::timeout, this, &BuddyWatch::BuddyCheckTick);
    connect(BuddyUnloadTimer, &ClockTimer::timeout, this, &BuddyWatch::BuddyUnloadTick);
    connect(&engine.sckBuddy(), &SocketArray::DataArrival, this,
        [this](int index, qint64) { onBuddyDataArrival(index); });
}

BuddyWatch::~BuddyWatch()
{
    SocketArray &sockets = m_engine.sckBuddy();
    // Index 0 is left loaded; the probes use indexes from 1 on.
    for (const int index : sockets.loadedIndexes()) {
        if (index != 0)
            sockets.Unload(index);
    }
}

void BuddyWatch::setSessions(PeerSessions *sessions)
{
    m_sessions = sessions;
}

void BuddyWatch::start()
{
    // The refresh timer runs regardless of the notify setting; setNotifyBuddies starts and stops
    // only the probe timer.
    BuddyTimer->start();
    BuddyRefreshTimer->start();
}

void BuddyWatch::setNotifyBuddies(bool on)
{
    // The flag also decides whether ReceiveBuddyProbe answers with an acknowledgement.
    m_engine.state().profile.notifyBuddies = on;
    if (on)
        BuddyTimer->start();
    else
        BuddyTimer->stop();
}

void BuddyWatch::setAutoAddBuddies(bool on)
{
    m_engine.state().profile.autoAddBuddies = on;
}

// ---- The cycle ----

void BuddyWatch::NotifyBuddies()
{
    const EngineState &state = m_engine.state();
    const bool calling = m_sessions && m_sessions->callInProgress();
    // No cycle runs during a call, with notifying off, or when no one is logged in.
    if (calling || !state.profile.notifyBuddies || state.profile.userKey.isEmpty())
        return;
    // A cycle still under way on a slow machine keeps its sockets.
    if (BuddyCheckTimer->isActive() || BuddyUnloadTimer->isActive())
        return;
    ++m_cycles;
    const ProbeSelection selection
        = selectProbeTargets(m_addressBook.book(), state.profile.userKey, m_nextStart);
    m_nextStart = selection.nextStart;
    m_probes.clear();
    m_gathered.clear();
    SocketArray &sockets = m_engine.sckBuddy();
    for (int n = 0; n < selection.targets.size(); ++n) {
        const ProbeTarget &target = selection.targets.at(n);
        // Probe n goes on socket n+1 and into m_probes[n]; BuddyCheckTick and BuddyUnloadTick rely
        // on this pairing.
        const int index = n + 1;
        m_probes.append(target.probe);
        if (!sockets.isLoaded(index))
            sockets.Load(index);
        SocketElement *element = sockets.element(index);
        // The probe stays in m_probes even without a socket, so the indexes of later probes keep
        // lining up.
        if (!element)
            continue;
        // A socket left over from earlier use is closed before it gets a new host.
        if (element->State() != sckClosed)
            element->Close();
        // The tag carries the user key, so onBuddyDataArrival can credit an acknowledgement to
        // this buddy.
        element->Tag = QString::fromLatin1(target.userKey);
        // A port text that is not a number gives port 0.
        element->RemotePort = quint16(state.port.toUInt());
        element->RemoteHost = target.ip;
        // A target refused here keeps its tag and host but stays closed, so BuddyCheckTick sends
        // it nothing.
        if (shouldConnect(state.localIp, target.ip))
            element->Connect();
    }
    BuddyCheckTimer->setInterval(CheckMs);
    BuddyCheckTimer->start();
}

// A buddy that has not taken the connection by now gets no probe this cycle.
void BuddyWatch::BuddyCheckTick()
{
    // Stopped at once, so each cycle gives one check.
    BuddyCheckTimer->stop();
    SocketArray &sockets = m_engine.sckBuddy();
    const QString &ownIp = m_engine.state().localIp;
    for (int n = 0; n < m_probes.size(); ++n) {
        SocketElement *element = sockets.element(n + 1);
        if (element && element->RemoteHost != ownIp && element->State() == sckConnected)
            element->SendData(m_probes.at(n));
    }
    // A socket in error is unloaded now; BuddyUnloadTick unloads the rest.
    for (int n = 0; n < m_probes.size(); ++n) {
        SocketElement *element = sockets.element(n + 1);
        if (element && element->State() == sckError)
            sockets.Unload(n + 1);
    }
    BuddyUnloadTimer->setInterval(UnloadMs);
    BuddyUnloadTimer->start();
}

void BuddyWatch::BuddyUnloadTick()
{
    BuddyUnloadTimer->stop();
    SocketArray &sockets = m_engine.sckBuddy();
    for (int n = 0; n < m_probes.size(); ++n)
        sockets.Unload(n + 1);
    // The cycle is over, so late arrivals find no gathered bytes to build on.
    m_probes.clear();
    m_gathered.clear();
}

void BuddyWatch::onBuddyDataArrival(int index)
{
    SocketElement *element = m_engine.sckBuddy().element(index);
    // Once more than 2048 bytes have arrived on a socket, its data is left unread.
    if (!element || element->BytesReceived() > LargestArrival)
        return;
    // The first arrival on an index creates an empty buffer.
    QByteArray &gathered = m_gathered[index];
    if (gatherAcknowledgement(gathered, element->GetData()) != AckProgress::Complete)
        return;
    // This is the key NotifyBuddies put in the tag.
    const QByteArray userKey = element->Tag.toLatin1();
    if (userKey.isEmpty())
        return;
    UpdateBuddyList(userKey, m_engine.clock().now());
}

// ---- The other side ----

bool BuddyWatch::ReceiveBuddyProbe(const QByteArray &frame, int i)
{
    const EngineState &state = m_engine.state();
    const ProbeKeys keys = parseBuddyProbe(frame);
    // The probe must name this user as its receiver, and nothing is accepted while no one is
    // logged in.
    if (state.profile.userKey.isEmpty() || keys.receiver != state.profile.userKey)
        return false;
    const AddressBook &book = m_addressBook.book();
    const int entry = book.indexOfUserKey(keys.sender);
    // A sender that is not in the book is refused.
    if (entry < 0)
        return false;
    const bool buddy = book.entries().at(entry).buddy;
    const QDateTime seen = m_engine.clock().now();
    SocketElement *element = m_engine.sckRcv().element(i);
    // Only a buddy is acknowledged, and only with notifying on and the socket connected. Any
    // sender found in the book is still marked as seen.
    if (state.profile.notifyBuddies && buddy && element && element->State() == sckConnected)
        element->SendData(Wire::BuddyAcknowledgement.toByteArray());
    UpdateBuddyList(keys.sender, seen);
    return true;
}

void BuddyWatch::UpdateBuddyList(const QByteArray &tmpBuddyName, const QDateTime &tmpTimeStamp)
{
    m_online.UpdateBuddyList(tmpBuddyName, tmpTimeStamp);
}

// ---- The list ----

void BuddyWatch::RedrawBuddyList()
{
    const QDateTime now = m_engine.clock().now();
    // Stale entries are dropped first, so buddies not seen lately fall into the offline group.
    m_online.dropStale(now);
    const BuddyListLines view = composeBuddyList(m_addressBook.book(), m_online, now);
    m_lines = view.lines;
    Q_EMIT buddyListChanged(m_lines);
    const int before = m_previousOnline;
    m_previousOnline = view.online;
    // Compares only the totals: going from 2 to 3 online emits buddyCameOnline. If one buddy comes
    // and another goes, no signal is emitted.
    if (view.online > before)
        Q_EMIT buddyCameOnline();
    else if (view.online < before)
        Q_EMIT buddyWentOffline();
}

} // namespace vqv
