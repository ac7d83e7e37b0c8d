#pragma once

#include "contacts/OnlineList.h"

#include <QByteArray>
#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QStringList>
#include <optional>

class QCheckBox;
class QFrame;
class QListWidget;

namespace vqv {

class AddressBookPanel;
class ClockTimer;
class ConsoleView;
class Instance;

// Who of the buddies is online: every 15 seconds a short connection of `sck_Buddy` to each buddy
// carries a probe, and an acknowledgement or a probe from a buddy counts as a sign of life for
// 50 seconds. Shows the buddy list `lst_Buddies`, raises the buddy alerts and keeps the two
// buddy options. A child of the console.
class BuddyPresence : public QObject
{
    Q_OBJECT
public:
    // The two buddy options are built inside `optionsFrame`; `buddyList` shows the buddies.
    BuddyPresence(ConsoleView &console, AddressBookPanel &addressBook, QFrame *optionsFrame,
        QListWidget *buddyList);
    ~BuddyPresence() override;

    // One probe cycle (tick of `BuddyTimer`).
    void NotifyBuddies();
    // A probe that arrived on accepted connection `i` of `sck_Rcv`. True when it came from a
    // person of the address book for this user: the caller then closes the connection.
    bool ReceiveBuddyProbe(const QByteArray &frame, int i);
    void UpdateBuddyList(const QByteArray &tmpBuddyName, const QDateTime &tmpTimeStamp);
    void RedrawBuddyList();

    // The two options' boxes as the profile holds them.
    void showOptions();
    // The lines of the buddy list as shown, and the selected one.
    QStringList shownLines() const;
    std::optional<QString> selectedLine() const;
    // The "no" box of the notify option brought in line with the "yes" box.
    void settleNotifyOption();

    // Double-click of `lst_Buddies`.
    QCoro::Task<> BuddiesDblClick();
    // Click of `btn_Kill` while the buddy list is shown: the selected buddy's flag goes off.
    void KillBuddyClick();

    const OnlineList &onlineList() const { return m_online; }
    // Cycles begun so far.
    int cycles() const { return m_cycles; }

    ClockTimer *BuddyTimer = nullptr;
    ClockTimer *BuddyRefreshTimer = nullptr;
    ClockTimer *BuddyCheckTimer = nullptr;
    ClockTimer *BuddyUnloadTimer = nullptr;

private:
    void BuddyCheckTick();
    void BuddyUnloadTick();
    void onBuddyDataArrival(int index);
    void buildOptions(QFrame *frame);
    void wireOptions();

    ConsoleView &m_console;
    Instance &m_instance;
    AddressBookPanel &m_addressBook;
    QListWidget *m_list;
    QCheckBox *m_buddyYes = nullptr, *m_buddyNo = nullptr;
    QCheckBox *m_autoBuddyYes = nullptr, *m_autoBuddyNo = nullptr;
    OnlineList m_online;
    // Slot n of the cycle (element n + 1 of `sck_Buddy`): the probe it sends.
    QList<QByteArray> m_probes;
    // What has come so far on each probe connection.
    QHash<int, QByteArray> m_gathered;
    int m_nextStart = 0;
    int m_previousOnline = 0;
    int m_cycles = 0;
};

} // namespace vqv
