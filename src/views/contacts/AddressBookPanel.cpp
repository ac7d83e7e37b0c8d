/*
 * Builds the address book panel over the console and keeps its list and detail labels in step with
 * the keeper's book. The panel is hidden until AddressBookGlowClick shows it. The constructor and
 * each bookChanged signal from the keeper rebuild the list at row 0. A change of selection runs
 * ShowAddressDetails, which looks the selected line up in the book with indexOfLine. Removing an
 * entry and toggling the buddy box are asked of the keeper. A double-click places a call through
 * PeerSessions, and a click on the e-mail label hands a mailto target to the platform shell.
 */
#include "contacts/AddressBookPanel.h"

#include "alerts/Sounds.h"
#include "console/Artwork.h"
#include "console/Picture.h"
#include "console/PlainText.h"
#include "contacts/AddressBookKeeper.h"
#include "platform/Platform.h"
#include "platform/ShellLayer.h"
#include "profiles/SecurityModes.h"
#include "session/CallChecks.h"
#include "session/PeerSessions.h"
#include "shell/ConsoleView.h"
#include "shell/Instance.h"

#include <QCheckBox>
#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QUrl>

namespace vqv {

namespace {

// A value label of the details: its text cannot be selected or clicked into. Clicks on the e-mail
// value are handled by eventFilter instead.
QLabel *detailLabel(QWidget *parent, const char *name, const QRect &geometry)
{
    auto *label = plainLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setGeometry(geometry);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    return label;
}

// A caption in the palette's muted colour. It is returned so that the Email caption can be named
// and given the same tooltip as its value.
QLabel *captionLabel(QWidget *parent, const QString &text, const QRect &geometry)
{
    auto *label = plainLabel(parent, text);
    label->setGeometry(geometry);
    label->setStyleSheet(QStringLiteral("color: %1;").arg(art::palette().muted.name()));
    return label;
}

} // namespace

// buildPanel must run before the connection and the first refresh, because RefreshAddressBookList
// uses lst_AddressBook and lbl_NAT.
AddressBookPanel::AddressBookPanel(ConsoleView &console, AddressBookKeeper &keeper)
    : QObject(&console)
    , m_console(console)
    , m_instance(console.instance())
    , m_keeper(keeper)
{
    setObjectName(QStringLiteral("AddressBook"));
    buildPanel();
    connect(
        &m_keeper, &AddressBookKeeper::bookChanged, this, [this] { RefreshAddressBookList(0); });
    RefreshAddressBookList(0);
}

const AddressBook &AddressBookPanel::book() const
{
    return m_keeper.book();
}

std::optional<QString> AddressBookPanel::textToSave() const
{
    return m_keeper.textToSave();
}

void AddressBookPanel::buildPanel()
{
    const art::Palette &colours = art::palette();
    // The frame is a child of the console widget, since this object is only a QObject. It sits at
    // 235,72 and measures 490 by 420.
    frame_AddressBook = new QFrame(&m_console);
    frame_AddressBook->setObjectName(QStringLiteral("frame_AddressBook"));
    frame_AddressBook->setGeometry(235, 72, 490, 420);
    frame_AddressBook->setStyleSheet(
        QStringLiteral("QFrame#frame_AddressBook { background: %1; border: 1px solid %2;"
                       " border-radius: 8px; }")
            .arg(colours.panel.name(), colours.panelEdge.name()));

    auto *title = plainLabel(frame_AddressBook, tr("Address Book"));
    title->setGeometry(16, 10, 300, 24);
    QFont titleFont = title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.25);
    titleFont.setBold(true);
    title->setFont(titleFont);

    btn_AddressClose2 = new Picture(frame_AddressBook, QStringLiteral("btn_AddressClose2"));
    btn_AddressClose2->setGeometry(452, 8, 28, 28);
    btn_AddressClose2->setPixmap(
        art::badgePicture(QChar(0x00D7), colours.panelEdge, QSize(28, 28)));
    btn_AddressClose2->setToolTip(tr("Close the Address Book"));
    // This picture and btn_AddressClose both run AddressCloseClick.
    connect(btn_AddressClose2, &Picture::Click, this, &AddressBookPanel::AddressCloseClick);

    lst_AddressBook = new QListWidget(frame_AddressBook);
    lst_AddressBook->setObjectName(QStringLiteral("lst_AddressBook"));
    lst_AddressBook->setGeometry(16, 42, 458, 210);
    lst_AddressBook->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    lst_AddressBook->setTextElideMode(Qt::ElideNone);
    // A click and a change of the current row both refresh the details, so moving through the list
    // with the keyboard shows each entry as well.
    connect(lst_AddressBook, &QListWidget::itemClicked, this,
        [this](QListWidgetItem *) { ShowAddressDetails(); });
    connect(lst_AddressBook, &QListWidget::currentRowChanged, this,
        [this](int) { ShowAddressDetails(); });
    connect(lst_AddressBook, &QListWidget::itemDoubleClicked, this,
        [this](QListWidgetItem *) { AddressBookDblClick(); });

    // Detail rows step down by 24: Phone at y 264, Email at 288, IP Address at 312, Location at
    // 336.
    const int captionX = 16, valueX = 112, rowHeight = 24;
    int y = 264;
    captionLabel(frame_AddressBook, tr("Phone:"), QRect(captionX, y, 90, 20));
    lbl_Add_Phone = detailLabel(frame_AddressBook, "lbl_Add_Phone", QRect(valueX, y, 360, 20));
    y += rowHeight;
    // The Email caption is kept as a member because ShowAddressDetails gives it the same tooltip
    // as the address.
    lbl_Email = captionLabel(frame_AddressBook, tr("Email:"), QRect(captionX, y, 90, 20));
    lbl_Email->setObjectName(QStringLiteral("lbl_Email"));
    lbl_Add_Email = detailLabel(frame_AddressBook, "lbl_Add_Email", QRect(valueX, y, 360, 20));
    lbl_Add_Email->setCursor(Qt::PointingHandCursor);
    lbl_Add_Email->setStyleSheet(
        QStringLiteral("color: %1; text-decoration: underline;").arg(colours.accent.name()));
    // Routes the e-mail label's events through eventFilter, which turns a left-button release into
    // EmailClick.
    lbl_Add_Email->installEventFilter(this);
    y += rowHeight;
    captionLabel(frame_AddressBook, tr("IP Address:"), QRect(captionX, y, 90, 20));
    lbl_Add_IPAddress
        = detailLabel(frame_AddressBook, "lbl_Add_IPAddress", QRect(valueX, y, 200, 20));
    // The private-address marker sits beside the IP value at x 322. It stays hidden until
    // ShowAddressDetails finds a private IP.
    lbl_NAT = detailLabel(frame_AddressBook, "lbl_NAT", QRect(valueX + 210, y, 100, 20));
    lbl_NAT->setText(tr("(Private)"));
    lbl_NAT->setStyleSheet(QStringLiteral("color: %1;").arg(colours.warning.name()));
    lbl_NAT->hide();
    y += rowHeight;
    captionLabel(frame_AddressBook, tr("Location:"), QRect(captionX, y, 90, 20));
    lbl_Add_Location
        = detailLabel(frame_AddressBook, "lbl_Add_Location", QRect(valueX, y, 360, 20));

    chk_BuddyList = new QCheckBox(tr("Add to Buddy List"), frame_AddressBook);
    chk_BuddyList->setObjectName(QStringLiteral("chk_BuddyList"));
    chk_BuddyList->setGeometry(captionX, 374, 200, 24);
    // clicked fires only on a user's click, not on setChecked. So ShowAddressDetails can set the
    // box without toggling the buddy flag.
    connect(chk_BuddyList, &QCheckBox::clicked, this, [this] { BuddyListMouseDown(); });

    btn_RemoveAddress = new QPushButton(tr("Remove"), frame_AddressBook);
    btn_RemoveAddress->setObjectName(QStringLiteral("btn_RemoveAddress"));
    btn_RemoveAddress->setToolTip(tr("Remove From  Address Book"));
    btn_RemoveAddress->setGeometry(232, 372, 116, 30);
    connect(btn_RemoveAddress, &QPushButton::clicked, this, &AddressBookPanel::RemoveAddressClick);
    btn_AddressClose = new QPushButton(tr("Close"), frame_AddressBook);
    btn_AddressClose->setObjectName(QStringLiteral("btn_AddressClose"));
    btn_AddressClose->setToolTip(tr("Close the Address Book"));
    btn_AddressClose->setGeometry(358, 372, 116, 30);
    connect(btn_AddressClose, &QPushButton::clicked, this, &AddressBookPanel::AddressCloseClick);

    // Hidden until AddressBookGlowClick raises and shows it.
    frame_AddressBook->hide();
}

bool AddressBookPanel::eventFilter(QObject *watched, QEvent *event)
{
    // A left-button release on the e-mail value is consumed here and runs EmailClick. Every other
    // event passes on unchanged.
    if (watched == lbl_Add_Email && event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        EmailClick();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

// ---- The list and its details ----

void AddressBookPanel::RefreshAddressBookList(int index)
{
    // With the list's signals blocked, clear, addItems and setCurrentRow fire no
    // currentRowChanged, and ShowAddressDetails runs once at the end instead.
    const QSignalBlocker quiet(lst_AddressBook);
    lst_AddressBook->clear();
    if (book().isEmpty()) {
        // A notice, not an entry: it cannot be chosen.
        auto *notice = new QListWidgetItem(QLatin1String(AddressLine::Empty), lst_AddressBook);
        notice->setFlags(Qt::ItemIsEnabled);
        lbl_NAT->hide();
        lst_AddressBook->setToolTip(
            tr("Users will be automatically added to your Address Book as you connect to them"));
        return;
    }
    lst_AddressBook->setToolTip(tr("Double-click a name to place a call"));
    lst_AddressBook->addItems(book().sortedLines());
    // Row 0 is chosen first and then replaced by `index` only when that row exists. For example,
    // index 5 on a three-line list, or -1, leaves row 0 selected.
    lst_AddressBook->setCurrentRow(0);
    if (index >= 0 && index < lst_AddressBook->count())
        lst_AddressBook->setCurrentRow(index);
    ShowAddressDetails();
}

void AddressBookPanel::clearDetails()
{
    // Only the four value labels are cleared. The private marker, the buddy box and the tooltips
    // keep their state.
    for (QLabel *label : { lbl_Add_Phone, lbl_Add_Email, lbl_Add_IPAddress, lbl_Add_Location })
        label->clear();
}

void AddressBookPanel::ShowAddressDetails()
{
    const QListWidgetItem *selected = lst_AddressBook->currentItem();
    const QString line = selected ? selected->text() : QString();
    // With no selection the line is empty and the labels are cleared. The lookup below then
    // decides whether anything is shown.
    if (line.isEmpty() || lst_AddressBook->count() == 0)
        clearDetails();
    const int i = book().indexOfLine(line);
    if (i < 0)
        return; // the labels keep what they showed
    const AddressEntry &entry = book().entries().at(i);
    lbl_Add_Phone->setText(entry.phone);
    lbl_Add_Email->setText(entry.eMail);
    lbl_Add_IPAddress->setText(entry.ip);
    lbl_Add_Location->setText(entry.location);
    chk_BuddyList->setChecked(entry.buddy);
    // The "(Private)" marker follows whether the entry's IP is a private address.
    lbl_NAT->setVisible(IsPrivateAddress(entry.ip));
    const QString tip
        = plainToolTip(tr("Send an email to: ") + entry.eMail.section(QLatin1Char('\r'), 0, 0));
    lbl_Add_Email->setToolTip(tip);
    lbl_Email->setToolTip(tip);
    chk_BuddyList->update();
}

void AddressBookPanel::RemoveFromAddressBook()
{
    const QListWidgetItem *selected = lst_AddressBook->currentItem();
    const QString line = selected ? selected->text() : QString();
    // The line names the entry by its user key: another person with the same name and location
    // stays.
    if (book().indexOfLine(line) >= 0)
        m_keeper.RemoveFromAddressBook(userKeyOfLine(line));
    if (book().isEmpty())
        clearDetails();
    ShowAddressDetails();
    chk_BuddyList->update();
}

// ---- Widget events ----

void AddressBookPanel::AddressBookGlowClick()
{
    playClick(m_instance);
    // The security mode guard runs before the panel is raised and shown.
    m_console.securityModes().securityModeGuard();
    frame_AddressBook->raise();
    frame_AddressBook->show();
    // If row 0 is already current, no row change fires and the details stay as they were.
    if (lst_AddressBook->count() > 0)
        lst_AddressBook->setCurrentRow(0);
}

void AddressBookPanel::AddressCloseClick()
{
    playClick(m_instance);
    frame_AddressBook->hide();
}

void AddressBookPanel::RemoveAddressClick()
{
    playClick(m_instance);
    RemoveFromAddressBook();
}

void AddressBookPanel::BuddyListMouseDown()
{
    // Runs after the user's click has already flipped the box.
    const QListWidgetItem *selected = lst_AddressBook->currentItem();
    const QString line = selected ? selected->text() : QString();
    const int i = book().indexOfLine(line);
    // For the notice, an empty line or a line missing from the book, the box is set back to the
    // entry's flag, or to unchecked when there is no entry (i is -1). The keeper is not asked for
    // anything.
    if (line.isEmpty() || line == QLatin1String(AddressLine::Empty) || i < 0) {
        chk_BuddyList->setChecked(i >= 0 && book().entries().at(i).buddy);
        return;
    }
    m_keeper.ToggleBuddyFlag(fullNameOfLine(line), userKeyOfLine(line));
    // Box and flag always agree afterwards, whatever the box showed before.
    chk_BuddyList->setChecked(book().entries().at(i).buddy);
    // The console redraws the buddy list so that it shows the new flag.
    m_console.RedrawBuddyList();
}

QCoro::Task<> AddressBookPanel::AddressBookDblClick()
{
    PeerSessions &sessions = m_console.sessions();
    // While a call is in progress the double-click does nothing, not even the click sound.
    if (sessions.callInProgress())
        co_return;
    playClick(m_instance);
    const QListWidgetItem *selected = lst_AddressBook->currentItem();
    const QString line = selected ? selected->text() : QString();
    if (line.isEmpty())
        co_return;
    const int i = book().indexOfLine(line);
    if (i < 0)
        co_return;
    // The entry is copied, so its fields stay valid across the await even if the book changes
    // meanwhile.
    const AddressEntry entry = book().entries().at(i);
    co_await sessions.ListCall(
        entry.ip, entry.fullName, entry.userKey, PeerSessions::CallSource::AddressBook);
}

QString AddressBookPanel::mailtoTarget(const QString &eMail)
{
    for (const QChar c : eMail) {
        if (c == u'?' || c == u'&' || c == u'%' || c.isSpace()
            || c.category() == QChar::Other_Control || c.category() == QChar::Other_Format)
            return {};
    }
    QUrl url;
    url.setScheme(QStringLiteral("mailto"));
    url.setPath(eMail);
    return url.toString(QUrl::FullyEncoded);
}

void AddressBookPanel::EmailClick()
{
    playClick(m_instance);
    // The label holds the entry's whole address as ShowAddressDetails set it. An address
    // containing '\r' is refused, because '\r' counts as white space, so the shell gets nothing.
    // The click sound plays in either case.
    const QString target = mailtoTarget(lbl_Add_Email->text());
    if (!target.isEmpty())
        m_instance.platform().shell().open(target);
}

} // namespace vqv
