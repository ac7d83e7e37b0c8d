#pragma once

#include "contacts/OnlineList.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>

namespace vqv {

class AddressBookKeeper;
class ClockTimer;
class Engine;
class PeerSessions;

// Who of the buddies is online: every 15 seconds a short connection of `sck_Buddy` to each buddy
// carries a probe, and an acknowledgement or a probe from a buddy counts as a sign of life for
// 50 seconds. Says what the buddy list shows and when a buddy came or went; the front end shows
// it and raises the alerts.
class BuddyWatch : public QObject
{
    Q_OBJECT
public:
    BuddyWatch(Engine &engine, AddressBookKeeper &addressBook, QObject *parent = nullptr);
    ~BuddyWatch() override;

    // A call in progress holds the probes back.
    void setSessions(PeerSessions *sessions);
    // Starts the probe cycles and the list's refresh.
    void start();

    // One probe cycle (tick of `BuddyTimer`).
    void NotifyBuddies();
    // A probe that arrived on accepted connection `i` of `sck_Rcv`. True when it came from a
    // person of the address book for this user: the caller then closes the connection.
    bool ReceiveBuddyProbe(const QByteArray &frame, int i);
    void UpdateBuddyList(const QByteArray &tmpBuddyName, const QDateTime &tmpTimeStamp);
    // Forgets stale signs of life and tells the list as it stands now.
    void RedrawBuddyList();

    // The two buddy options of the profile; notifying starts or stops the cycles.
    void setNotifyBuddies(bool on);
    void setAutoAddBuddies(bool on);

    const OnlineList &onlineList() const { return m_online; }
    // The lines the buddy list showed last.
    const QStringList &lines() const { return m_lines; }
    // Cycles begun so far.
    int cycles() const { return m_cycles; }

    ClockTimer *BuddyTimer = nullptr;
    ClockTimer *BuddyRefreshTimer = nullptr;
    ClockTimer *BuddyCheckTimer = nullptr;
    ClockTimer *BuddyUnloadTimer = nullptr;

Q_SIGNALS:
    // The lines of the buddy list: headings, online buddies, offline buddies.
    void buddyListChanged(const QStringList &lines);
    // More, or fewer, buddies online than at the list before; after buddyListChanged.
    void buddyCameOnline();
    void buddyWentOffline();

private:
    void BuddyCheckTick();
    void BuddyUnloadTick();
    void onBuddyDataArrival(int index);

    Engine &m_engine;
    AddressBookKeeper &m_addressBook;
    QPointer<PeerSessions> m_sessions;
    OnlineList m_online;
    QStringList m_lines;
    // Slot n of the cycle (element n + 1 of `sck_Buddy`): the probe it sends.
    QList<QByteArray> m_probes;
    // What has come so far on each probe connection.
    QHash<int, QByteArray> m_gathered;
    int m_nextStart = 0;
    int m_previousOnline = 0;
    int m_cycles = 0;
};

} // namespace vqv
