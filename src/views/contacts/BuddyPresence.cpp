#include "contacts/BuddyPresence.h"

#include "alerts/Alerts.h"
#include "alerts/Sounds.h"
#include "console/Picture.h"
#include "console/PlainText.h"
#include "contacts/AddressBookPanel.h"
#include "contacts/BuddyProbes.h"
#include "services/Clock.h"
#include "services/EngineState.h"
#include "services/SocketArray.h"
#include "session/Frames.h"
#include "session/ParticipantsPanel.h"
#include "session/PeerSessions.h"
#include "shell/ConsoleView.h"
#include "shell/Instance.h"

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QListWidget>

namespace vqv {

namespace {

constexpr int CycleMs = 15000;
constexpr int CheckMs = 1500;
constexpr int UnloadMs = 2500;
// More than this waiting on a probe connection is no acknowledgement and is not read.
constexpr qint64 LargestArrival = 2048;

} // namespace

BuddyPresence::BuddyPresence(ConsoleView &console, AddressBookPanel &addressBook,
    QFrame *optionsFrame, QListWidget *buddyList)
    : QObject(&console)
    , m_console(console)
    , m_instance(console.instance())
    , m_addressBook(addressBook)
    , m_list(buddyList)
{
    setObjectName(QStringLiteral("BuddyPresence"));
    Clock &clock = m_instance.clock();
    BuddyTimer = clock.makeTimer(QStringLiteral("BuddyTimer"), CycleMs, this);
    BuddyRefreshTimer = clock.makeTimer(QStringLiteral("BuddyRefreshTimer"), CycleMs, this);
    BuddyCheckTimer = clock.makeTimer(QStringLiteral("BuddyCheckTimer"), CheckMs, this);
    BuddyUnloadTimer = clock.makeTimer(QStringLiteral("BuddyUnloadTimer"), UnloadMs, this);
    // The probes' windows: for the connections to stand, and for the acknowledgements.
    BuddyCheckTimer->keepRealFloor(Clock::ConnectFloorMs);
    BuddyUnloadTimer->keepRealFloor(Clock::NetworkFloorMs);
    connect(BuddyTimer, &ClockTimer::timeout, this, &BuddyPresence::NotifyBuddies);
    connect(BuddyRefreshTimer, &ClockTimer::timeout, this, &BuddyPresence::RedrawBuddyList);
    connect(BuddyCheckTimer, &ClockTimer::timeout, this, &BuddyPresence::BuddyCheckTick);
    connect(BuddyUnloadTimer, &ClockTimer::timeout, this, &BuddyPresence::BuddyUnloadTick);
    connect(&m_instance.sckBuddy(), &SocketArray::DataArrival, this,
        [this](int index, qint64) { onBuddyDataArrival(index); });
    connect(m_list, &QListWidget::itemDoubleClicked, this,
        [this](QListWidgetItem *) { BuddiesDblClick(); });
    m_list->setToolTip(tr("Double-click buddy's name to place a call"));
    // One button under both lists: it disconnects a participant or removes a buddy, by the list
    // shown.
    if (auto *kill = m_console.findChild<Picture *>(QStringLiteral("btn_Kill"))) {
        connect(kill, &Picture::Click, this, [this] {
            if (!m_console.participantsPanel().participantListShown())
                KillBuddyClick();
            else
                m_console.participantsPanel().KillClick();
        });
    }
    buildOptions(optionsFrame);
    wireOptions();
    // Both run from the console's start; the notify option stops and starts the cycles.
    BuddyTimer->start();
    BuddyRefreshTimer->start();
}

BuddyPresence::~BuddyPresence()
{
    SocketArray &sockets = m_instance.sckBuddy();
    for (const int index : sockets.loadedIndexes()) {
        if (index != 0)
            sockets.Unload(index);
    }
}

void BuddyPresence::buildOptions(QFrame *frame)
{
    const auto caption = [frame](const QString &text, const QRect &geometry) {
        QLabel *label = plainLabel(frame, text);
        label->setGeometry(geometry);
        return label;
    };
    const auto check = [frame](const char *name, const QString &text, int y) {
        auto *box = new QCheckBox(text, frame);
        box->setObjectName(QLatin1String(name));
        box->setGeometry(40, y, 300, 22);
        return box;
    };
    caption(tr("Notify my buddies when I am online:"), QRect(20, 20, 400, 20));
    m_buddyYes = check("chk_BuddyYes", tr("Yes, notify my buddies"), 46);
    m_buddyNo = check("chk_BuddyNo", tr("No, do not notify my buddies"), 72);
    // The interval is fixed; the number stands between the two captions.
    caption(tr("Update my online status every"), QRect(40, 104, 210, 20))
        ->setObjectName(QStringLiteral("lbl_BuddyEvery"));
    caption(QStringLiteral("15"), QRect(250, 104, 24, 20))
        ->setObjectName(QStringLiteral("lbl_BuddyInterval"));
    caption(tr("seconds."), QRect(278, 104, 100, 20))
        ->setObjectName(QStringLiteral("lbl_BuddySeconds"));
    caption(tr("Automatically add buddies:"), QRect(20, 146, 400, 20));
    m_autoBuddyYes = check("chk_AutoBuddyYes", tr("Yes, automatically add buddies"), 172);
    m_autoBuddyNo = check("chk_AutoBuddyNo", tr("No, do not automatically add buddies"), 198);
}

void BuddyPresence::showOptions()
{
    const ProfileRecord &profile = m_instance.state().profile;
    m_buddyYes->setChecked(profile.notifyBuddies);
    m_buddyNo->setChecked(!profile.notifyBuddies);
    m_autoBuddyYes->setChecked(profile.autoAddBuddies);
    m_autoBuddyNo->setChecked(!profile.autoAddBuddies);
}

QStringList BuddyPresence::shownLines() const
{
    QStringList lines;
    for (int row = 0; row < m_list->count(); ++row)
        lines.append(m_list->item(row)->text());
    return lines;
}

std::optional<QString> BuddyPresence::selectedLine() const
{
    if (const QListWidgetItem *selected = m_list->currentItem())
        return selected->text();
    return std::nullopt;
}

void BuddyPresence::settleNotifyOption()
{
    m_buddyNo->setChecked(!m_buddyYes->isChecked());
}

// Each pair acts as two exclusive choices; setting one box from code runs the other's handler
// through its own change, as a user's click does.
void BuddyPresence::wireOptions()
{
    ProfileRecord &profile = m_instance.state().profile;
    connect(m_buddyYes, &QCheckBox::toggled, this, [this, &profile](bool on) {
        if (on) {
            profile.notifyBuddies = true;
            BuddyTimer->start();
            m_buddyNo->setChecked(false);
        } else {
            m_buddyNo->setChecked(true);
            BuddyTimer->stop();
        }
    });
    connect(m_buddyNo, &QCheckBox::toggled, this, [this, &profile](bool on) {
        if (on) {
            profile.notifyBuddies = false;
            m_buddyYes->setChecked(false);
        } else {
            m_buddyYes->setChecked(true);
        }
    });
    connect(m_autoBuddyYes, &QCheckBox::toggled, this, [this, &profile](bool on) {
        if (on) {
            profile.autoAddBuddies = true;
            m_autoBuddyNo->setChecked(false);
        } else {
            m_autoBuddyNo->setChecked(true);
            profile.autoAddBuddies = false;
        }
    });
    connect(m_autoBuddyNo, &QCheckBox::toggled, this, [this, &profile](bool on) {
        if (on) {
            profile.autoAddBuddies = false;
            m_autoBuddyYes->setChecked(false);
        } else {
            m_autoBuddyYes->setChecked(true);
            profile.autoAddBuddies = true;
        }
    });
}

// ---- The cycle ----

void BuddyPresence::NotifyBuddies()
{
    const EngineState &state = m_instance.state();
    if (m_console.sessions().callInProgress() || !state.profile.notifyBuddies
        || state.profile.userKey.isEmpty())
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
    SocketArray &sockets = m_instance.sckBuddy();
    for (int n = 0; n < selection.targets.size(); ++n) {
        const ProbeTarget &target = selection.targets.at(n);
        const int index = n + 1;
        m_probes.append(target.probe);
        if (!sockets.isLoaded(index))
            sockets.Load(index);
        SocketElement *element = sockets.element(index);
        if (!element)
            continue;
        if (element->State() != sckClosed)
            element->Close();
        element->Tag = QString::fromLatin1(target.userKey);
        element->RemotePort = quint16(state.port.toUInt());
        element->RemoteHost = target.ip;
        if (shouldConnect(state.localIp, target.ip))
            element->Connect();
    }
    BuddyCheckTimer->setInterval(CheckMs);
    BuddyCheckTimer->start();
}

// A buddy that has not taken the connection by now gets no probe this cycle.
void BuddyPresence::BuddyCheckTick()
{
    BuddyCheckTimer->stop();
    SocketArray &sockets = m_instance.sckBuddy();
    const QString &ownIp = m_instance.state().localIp;
    for (int n = 0; n < m_probes.size(); ++n) {
        SocketElement *element = sockets.element(n + 1);
        if (element && element->RemoteHost != ownIp && element->State() == sckConnected)
            element->SendData(m_probes.at(n));
    }
    for (int n = 0; n < m_probes.size(); ++n) {
        SocketElement *element = sockets.element(n + 1);
        if (element && element->State() == sckError)
            sockets.Unload(n + 1);
    }
    BuddyUnloadTimer->setInterval(UnloadMs);
    BuddyUnloadTimer->start();
}

void BuddyPresence::BuddyUnloadTick()
{
    BuddyUnloadTimer->stop();
    SocketArray &sockets = m_instance.sckBuddy();
    for (int n = 0; n < m_probes.size(); ++n)
        sockets.Unload(n + 1);
    m_probes.clear();
    m_gathered.clear();
}

void BuddyPresence::onBuddyDataArrival(int index)
{
    SocketElement *element = m_instance.sckBuddy().element(index);
    if (!element || element->BytesReceived() > LargestArrival)
        return;
    QByteArray &gathered = m_gathered[index];
    if (gatherAcknowledgement(gathered, element->GetData()) != AckProgress::Complete)
        return;
    const QByteArray userKey = element->Tag.toLatin1();
    if (userKey.isEmpty())
        return;
    UpdateBuddyList(userKey, m_instance.clock().now());
}

// ---- The other side ----

bool BuddyPresence::ReceiveBuddyProbe(const QByteArray &frame, int i)
{
    const EngineState &state = m_instance.state();
    const ProbeKeys keys = parseBuddyProbe(frame);
    if (state.profile.userKey.isEmpty() || keys.receiver != state.profile.userKey)
        return false;
    const int entry = m_addressBook.book().indexOfUserKey(keys.sender);
    if (entry < 0)
        return false;
    const bool buddy = m_addressBook.book().entries().at(entry).buddy;
    const QDateTime seen = m_instance.clock().now();
    SocketElement *element = m_instance.sckRcv().element(i);
    if (state.profile.notifyBuddies && buddy && element && element->State() == sckConnected)
        element->SendData(Wire::BuddyAcknowledgement.toByteArray());
    UpdateBuddyList(keys.sender, seen);
    return true;
}

void BuddyPresence::UpdateBuddyList(const QByteArray &tmpBuddyName, const QDateTime &tmpTimeStamp)
{
    m_online.UpdateBuddyList(tmpBuddyName, tmpTimeStamp);
}

// ---- The list ----

void BuddyPresence::RedrawBuddyList()
{
    QListWidget *list = m_list;
    const int remembered = list->currentRow();
    const QDateTime now = m_instance.clock().now();
    m_online.dropStale(now);
    const BuddyListLines view = composeBuddyList(m_addressBook.book(), m_online, now);
    {
        const QSignalBlocker quiet(list);
        list->clear();
        list->addItems(view.lines);
    }
    if (view.online > m_previousOnline)
        m_console.alerts().AlertBuddyOnline();
    else if (view.online < m_previousOnline)
        m_console.alerts().AlertBuddyGone();
    m_previousOnline = view.online;
    if (remembered >= 0 && remembered < list->count())
        list->setCurrentRow(remembered);
}

QCoro::Task<> BuddyPresence::BuddiesDblClick()
{
    PeerSessions &sessions = m_console.sessions();
    if (sessions.callInProgress())
        co_return;
    playClick(m_instance);
    const QListWidgetItem *selected = m_list->currentItem();
    const int i = selected ? m_addressBook.book().indexOfLine(selected->text()) : -1;
    if (i < 0)
        co_return;
    const AddressEntry entry = m_addressBook.book().entries().at(i);
    co_await sessions.ListCall(
        entry.ip, entry.fullName, entry.userKey, PeerSessions::CallSource::BuddyList);
}

void BuddyPresence::KillBuddyClick()
{
    const QListWidgetItem *selected = m_list->currentItem();
    const QString line = selected ? selected->text() : QString();
    if (isBuddyHeading(line))
        return;
    playClick(m_instance);
    if (line.isEmpty())
        return;
    const QByteArray userKey = userKeyOfLine(line);
    const int i = m_addressBook.book().indexOfUserKey(userKey);
    // The line may be older than a change in the address book: only a buddy loses its flag.
    if (i >= 0 && m_addressBook.book().entries().at(i).buddy)
        m_addressBook.ToggleBuddyFlag(fullNameOfLine(line), userKey);
    m_addressBook.ShowAddressDetails();
    m_addressBook.lst_AddressBook->update();
    RedrawBuddyList();
}

} // namespace vqv
