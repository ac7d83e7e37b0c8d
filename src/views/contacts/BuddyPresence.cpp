/*
 * Links the buddy watch to the console's buddy list, its alerts and the two buddy options. The
 * watch's buddyListChanged fills the list, and its online and offline signals raise the console's
 * alerts. Boxes built in the options frame pass each change back to the watch. A double-click
 * calls the selected buddy through PeerSessions, and the shared btn_Kill picture clears a buddy's
 * flag through the keeper. The constructor builds and wires the options before it starts the
 * watch.
 */
#include "contacts/BuddyPresence.h"

#include "alerts/Alerts.h"
#include "alerts/Sounds.h"
#include "console/Picture.h"
#include "console/PlainText.h"
#include "contacts/AddressBookKeeper.h"
#include "contacts/AddressBookPanel.h"
#include "contacts/BuddyProbes.h"
#include "contacts/BuddyWatch.h"
#include "services/EngineState.h"
#include "session/ParticipantsPanel.h"
#include "session/PeerSessions.h"
#include "shell/ConsoleView.h"
#include "shell/Instance.h"

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QListWidget>

namespace vqv {

// `buddyList` is used at once and must not be null.
BuddyPresence::BuddyPresence(ConsoleView &console, BuddyWatch &watch, AddressBookKeeper &keeper,
    AddressBookPanel &addressBook, QFrame *optionsFrame, QListWidget *buddyList)
    : QObject(&console)
    , m_console(console)
    , m_instance(console.instance())
    , m_watch(watch)
    , m_keeper(keeper)
    , m_addressBook(addressBook)
    , m_list(buddyList)
{
    setObjectName(QStringLiteral("BuddyPresence"));
    connect(&m_watch, &BuddyWatch::buddyListChanged, this, &BuddyPresence::showLines);
    connect(&m_watch, &BuddyWatch::buddyCameOnline, this,
        [this] { m_console.alerts().AlertBuddyOnline(); });
    connect(&m_watch, &BuddyWatch::buddyWentOffline, this,
        [this] { m_console.alerts().AlertBuddyGone(); });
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
    // Options are built, then wired, then the watch is started, so any box change made after this
    // point reaches the watch.
    buildOptions(optionsFrame);
    wireOptions();
    // Both run from the console's start; the notify option stops and starts the cycles.
    m_watch.start();
}

// Layout: the notify caption is at y 20 with its boxes at 46 and 72, the interval row is at 104,
// and the auto-add caption is at 146 with its boxes at 172 and 198. All boxes sit at x 40 and are
// 300 wide.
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
    // Setting the boxes fires their toggled handlers, so showing the profile also passes its two
    // values to the watch.
    const ProfileRecord &profile = m_instance.state().profile;
    m_buddyYes->setChecked(profile.notifyBuddies);
    m_buddyNo->setChecked(!profile.notifyBuddies);
    m_autoBuddyYes->setChecked(profile.autoAddBuddies);
    m_autoBuddyNo->setChecked(!profile.autoAddBuddies);
}

QStringList BuddyPresence::shownLines() const
{
    QStringList lines;
    // Every row's text is returned, in list order, heading lines included.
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
    // Only the "no" box is set; if it changes, its handler runs and settles the watch and the
    // "yes" box.
    m_buddyNo->setChecked(!m_buddyYes->isChecked());
}

// Each pair acts as two exclusive choices; setting one box from code runs the other's handler
// through its own change, as a user's click does.
void BuddyPresence::wireOptions()
{
    // Example: the user unchecks "yes". "No" is set on, and its handler calls
    // setNotifyBuddies(false) and sets "yes" off, which is already off and emits nothing. Back
    // here, setNotifyBuddies(false) runs a second time.
    connect(m_buddyYes, &QCheckBox::toggled, this, [this](bool on) {
        if (on) {
            m_watch.setNotifyBuddies(true);
            m_buddyNo->setChecked(false);
        } else {
            m_buddyNo->setChecked(true);
            m_watch.setNotifyBuddies(false);
        }
    });
    connect(m_buddyNo, &QCheckBox::toggled, this, [this](bool on) {
        if (on) {
            m_watch.setNotifyBuddies(false);
            m_buddyYes->setChecked(false);
        } else {
            m_buddyYes->setChecked(true);
        }
    });
    // Each box passes the same value to the watch and flips its partner. The chain stops because
    // setting a box to the state it already has emits no toggled.
    connect(m_autoBuddyYes, &QCheckBox::toggled, this, [this](bool on) {
        m_watch.setAutoAddBuddies(on);
        m_autoBuddyNo->setChecked(!on);
    });
    connect(m_autoBuddyNo, &QCheckBox::toggled, this, [this](bool on) {
        m_watch.setAutoAddBuddies(!on);
        m_autoBuddyYes->setChecked(!on);
    });
}

// ---- The list ----

void BuddyPresence::showLines(const QStringList &lines)
{
    // The row number is restored, not the buddy: after the rebuild the same row may hold another
    // line. A row past the new end leaves no selection.
    const int remembered = m_list->currentRow();
    {
        // Blocked so that clearing and refilling fire no selection signals.
        const QSignalBlocker quiet(m_list);
        m_list->clear();
        m_list->addItems(lines);
    }
    if (remembered >= 0 && remembered < m_list->count())
        m_list->setCurrentRow(remembered);
}

QCoro::Task<> BuddyPresence::BuddiesDblClick()
{
    PeerSessions &sessions = m_console.sessions();
    // While a call is in progress nothing happens, not even the click sound.
    if (sessions.callInProgress())
        co_return;
    playClick(m_instance);
    const QListWidgetItem *selected = m_list->currentItem();
    const int i = selected ? m_keeper.book().indexOfLine(selected->text()) : -1;
    if (i < 0)
        co_return;
    // A copy, so the fields stay valid across the await.
    const AddressEntry entry = m_keeper.book().entries().at(i);
    co_await sessions.ListCall(
        entry.ip, entry.fullName, entry.userKey, PeerSessions::CallSource::BuddyList);
}

void BuddyPresence::KillBuddyClick()
{
    const QListWidgetItem *selected = m_list->currentItem();
    const QString line = selected ? selected->text() : QString();
    // A heading line is ignored without a sound; an empty line plays the sound and then stops.
    if (isBuddyHeading(line))
        return;
    playClick(m_instance);
    if (line.isEmpty())
        return;
    const QByteArray userKey = userKeyOfLine(line);
    const int i = m_keeper.book().indexOfUserKey(userKey);
    // The line may be older than a change in the address book: only a buddy loses its flag.
    if (i >= 0 && m_keeper.book().entries().at(i).buddy)
        m_keeper.ToggleBuddyFlag(fullNameOfLine(line), userKey);
    // The address book's details and list are refreshed so its buddy box shows the new flag, and
    // the watch redraws the buddy list.
    m_addressBook.ShowAddressDetails();
    m_addressBook.lst_AddressBook->update();
    m_watch.RedrawBuddyList();
}

} // namespace vqv
