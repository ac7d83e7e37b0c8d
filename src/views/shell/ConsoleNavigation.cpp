// The three consoles of the main view, the option panels, the left-column view, the glow family,
// the help pages and the maker's page. Widgets are found by name: several parts of the program
// make the widgets that a console shows.
#include "alerts/MessageDialog.h"
#include "alerts/Sounds.h"
#include "chat/ChatLines.h"
#include "chat/Transcript.h"
#include "console/Artwork.h"
#include "contacts/BuddyPresence.h"
#include "contacts/Contacts.h"
#include "platform/Platform.h"
#include "platform/ShellLayer.h"
#include "profiles/ProfileEditor.h"
#include "profiles/SecurityModes.h"
#include "services/EngineState.h"
#include "session/ParticipantsPanel.h"
#include "session/PeerSessions.h"
#include "shell/ConsoleView.h"
#include "shell/Instance.h"
#include "shell/TrayHotkeysLock.h"
#include "transfer/FilesPanel.h"

#include <QAbstractScrollArea>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTextEdit>
#include <functional>

namespace vqv {

namespace {

// Runs an action whenever the pointer moves over one of the watched widgets.
class MoveWatcher : public QObject
{
public:
    // Keeps the action to run; the parent owns the watcher, so the watcher lives as long as the
    // console.
    MoveWatcher(QObject *parent, std::function<void()> action)
        : QObject(parent)
        , m_action(std::move(action))
    { }
    // A scroll area's mouse moves arrive at its viewport, not at the area, so the viewport is the
    // widget watched. Mouse tracking makes moves arrive even with no button pressed.
    void watch(QWidget *widget)
    {
        if (auto *area = qobject_cast<QAbstractScrollArea *>(widget))
            widget = area->viewport();
        widget->setMouseTracking(true);
        widget->installEventFilter(this);
    }

protected:
    // Runs the action on each mouse move, then defers to QObject, which returns false, so the
    // watched widget still gets the event.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::MouseMove)
            m_action();
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_action;
};

// Makes a named picture with its place, pixmap and tooltip in one call; an empty tooltip leaves
// none.
Picture *picture(QWidget *parent, const char *name, const QRect &geometry, const QPixmap &pixmap,
    const QString &toolTip = {})
{
    auto *p = new Picture(parent, QLatin1String(name));
    p->setGeometry(geometry);
    p->setPixmap(pixmap);
    p->setToolTip(toolTip);
    return p;
}

// The address that WebClick opens through the platform shell.
constexpr char MakerPage[] = "https://www.vantrelqv.example/updates";

// The widget groups of the consoles, by name. Glow twins are not listed: they rest hidden.
const char *const LeftColumnNames[]
    = { "Image6", "btn_SelBuddyList", "btn_SelParticipants", "btn_Info", "btn_Kill" };
// Show-and-hide lists for the consoles: setGroupVisible walks one by name and skips names that
// match no widget. The calling group, with the send-to selector and its label, is shown by both
// Chat and Files.
const char *const CallingNames[] = { "lbl_CallIP", "txt_IP", "btn_Call", "btn_AddressBook",
    "btn_HangUp", "btn_AcceptCalls", "lbl_LocalIP", "opt_Normal", "opt_Ultra",
    "btn_ParticipantsHelp", "btn_SecurityHelp", "cmb_SendTo", "lbl_SendTo" };
const char *const ChatNames[] = { "img_chat", "img_ArrowChat", "txt_Chat", "txt_Message",
    "btn_Send", "btn_ExpandView", "btn_SaveChat", "btn_OpenChat", "btn_Print", "txt_Status1",
    "txt_Status2", "lbl_Message" };
const char *const FilesNames[]
    = { "img_Files", "img_ArrowFiles", "btn_BrowseFiles", "btn_ViewReceived", "btn_SendFile",
          "lbl_SendStatus", "lbl_progress_1", "txt_FileDetails", "lbl_FileDetails" };
const char *const ConfigNames[]
    = { "img_Config", "img_ArrowConfig", "btn_AboutYou", "btn_Encryption", "btn_BuddyList",
          "btn_Alerts", "btn_FileTransfer", "img_ConfigLabel", "btn_ConfigHelp", "img_Web" };
// Every glow twin that hideGlowTwins puts out at once.
const char *const GlowTwinNames[]
    = { "btn_Send_Glow", "btn_SendFileGlow", "btn_Files_Glow", "btn_Chat_Glow", "btn_Config_Glow",
          "btn_Call_Glow", "btn_AddressBook_Glow", "btn_HangUp_Glow" };

// Links a panel's frame name to its key; the key forms the marker name, edit_ plus the key. The
// order must match the five option buttons in buildNavigationExtras and wireNavigation, which
// index both by position.
struct OptionPanel {
    const char *frame;
    const char *key;
};

constexpr OptionPanel OptionPanels[] = {
    { "frame_AboutYou", "AboutYou" },
    { "frame_Encryption", "Encryption" },
    { "frame_BuddyList", "BuddyList" },
    { "frame_Alerts", "Alerts" },
    { "frame_FileTransfer", "FileTransfer" },
};

} // namespace

// Every control of the console in reading order: the navigation bar, then the columns from left
// to right, each from top to bottom. Hidden controls are passed over by Tab.
void ConsoleView::prepareKeyboard()
{
    ConsoleView &c = *this;
    // A lookup by name returns null for a name that has no widget.
    auto named = [&c](const char *name) { return c.widgetNamed(name); };
    // The pictures listed are passed through makeKeyboardButton first; a name with no Picture is
    // skipped by the cast.
    for (const char *name : { "btn_AcceptCalls", "Image6", "btn_SelParticipants",
             "btn_SelBuddyList", "btn_Info", "btn_Kill", "btn_ParticipantsHelp", "btn_SecurityHelp",
             "btn_ConfigHelp", "img_Web", "btn_Lock", "btn_AddressClose2" }) {
        if (auto *picture = qobject_cast<Picture *>(named(name)))
            picture->makeKeyboardButton();
    }
    // The navigation buttons and the lock come first, then the left column from the view toggle to
    // the send-to selector, then the option buttons and the web picture beneath them.
    QList<QWidget *> order { c.btn_Chat.plain, c.btn_Files.plain, c.btn_Config.plain, c.btn_Lock,
        named("Image6"), named("btn_SelParticipants"), named("btn_SelBuddyList"),
        named("lst_Connections"), c.lst_Buddies, named("btn_Info"), named("btn_Kill"),
        named("cmb_SendTo"), c.btn_AboutYou, c.btn_Encryption, c.btn_BuddyList, c.btn_Alerts,
        c.btn_FileTransfer, c.img_Web };
    // The middle column: the address book over the chat, the files and the option panels.
    if (QWidget *book = named("frame_AddressBook")) {
        // The close button goes first, then every focusable child of the address book; the close
        // button is skipped in that pass so that it is not listed twice.
        order += named("btn_AddressClose2");
        for (QWidget *w : book->findChildren<QWidget *>())
            if (w->focusPolicy() != Qt::NoFocus
                && w->objectName() != QLatin1String("btn_AddressClose2"))
                order += w;
    }
    // Next come the chat widgets, then the files panel's own order, which that panel keeps.
    order += QList<QWidget *> { named("txt_Chat"), named("txt_Message"), named("btn_Send") };
    order += c.filesPanel().readingOrder();
    // Only the focusable children of each option panel join, in findChildren's order.
    for (QFrame *frame : { c.frame_AboutYou, c.frame_Encryption, c.frame_BuddyList, c.frame_Alerts,
             c.frame_FileTransfer }) {
        for (QWidget *w : frame->findChildren<QWidget *>())
            if (w->focusPolicy() != Qt::NoFocus)
                order += w;
    }
    // The right column comes last: the help badges, the call controls, the security modes and
    // password controls, then the four chat action buttons.
    order += QList<QWidget *> { c.btn_ConfigHelp, named("btn_ParticipantsHelp"), named("txt_IP"),
        named("btn_Call"), c.btn_AddressBook.plain, named("btn_HangUp"), named("btn_AcceptCalls"),
        named("opt_Normal"), named("btn_SecurityHelp"), named("opt_Ultra"), named("txt_Password"),
        named("btn_SetPW"), c.btn_ExpandView, c.btn_SaveChat, c.btn_OpenChat, c.btn_Print };
    setReadingOrder(order);
    actOnEnter(&c);
}

void ConsoleView::buildNavigationExtras()
{
    // Each navigation button gets an arrow strip 6 pixels high under it, inset 6 pixels on each
    // side. For Chat at (20, 12, 130, 36) the bottom edge is 47, so the marker is (26, 51, 118,
    // 6).
    const QRect navButtons[]
        = { btn_Chat.plain->geometry(), btn_Files.plain->geometry(), btn_Config.plain->geometry() };
    Picture **arrows[] = { &img_ArrowChat, &img_ArrowFiles, &img_ArrowConfig };
    const char *arrowNames[] = { "img_ArrowChat", "img_ArrowFiles", "img_ArrowConfig" };
    for (int i = 0; i < 3; ++i) {
        const QRect marker(
            navButtons[i].left() + 6, navButtons[i].bottom() + 4, navButtons[i].width() - 12, 6);
        *arrows[i] = picture(this, arrowNames[i], marker, art::arrowMarker(marker.size()));
    }
    // The lock sits at the right end of the navigation strip, 20 pixels from the 960-pixel edge.
    btn_Lock = picture(this, "btn_Lock", QRect(884, 12, 56, 36), art::lockButtonFace(QSize(56, 36)),
        tr("Lock (or press Ctrl + L)"));
    btn_Lock->setCursor(Qt::PointingHandCursor);

    // The three help badges are 22 by 22 and share one drawing; each is later wired to its own
    // page through ShowHelpPage.
    const QSize badge(22, 22);
    btn_ParticipantsHelp = picture(this, "btn_ParticipantsHelp", QRect(QPoint(918, 69), badge),
        art::badgePicture(QLatin1Char('?'), art::palette().panelEdge, badge),
        tr("How to call and who is in the chat"));
    btn_SecurityHelp = picture(this, "btn_SecurityHelp", QRect(QPoint(918, 318), badge),
        art::badgePicture(QLatin1Char('?'), art::palette().panelEdge, badge),
        tr("About the security modes"));
    btn_ConfigHelp = picture(this, "btn_ConfigHelp", QRect(QPoint(912, 86), badge),
        art::badgePicture(QLatin1Char('?'), art::palette().panelEdge, badge),
        tr("About these options"));
    img_Web = picture(this, "img_Web", QRect(20, 572, 190, 44), art::webPicture(QSize(190, 44)),
        tr("Visit www.vantrelqv.example to check for updates to VantrelQV"));
    for (Picture *clickable : { btn_ParticipantsHelp, btn_SecurityHelp, btn_ConfigHelp, img_Web })
        clickable->setCursor(Qt::PointingHandCursor);

    QPushButton *options[]
        = { btn_AboutYou, btn_Encryption, btn_BuddyList, btn_Alerts, btn_FileTransfer };
    Picture **markers[]
        = { &edit_AboutYou, &edit_Encryption, &edit_BuddyList, &edit_Alerts, &edit_FileTransfer };
    // Each option button gets a hidden 5-pixel marker 10 pixels to its left. For About You at (20,
    // 130, 190, 34) that is (10, 134, 5, 26), named edit_AboutYou from the OptionPanels key at the
    // same index.
    for (int i = 0; i < 5; ++i) {
        const QRect beside(options[i]->x() - 10, options[i]->y() + 4, 5, options[i]->height() - 8);
        const QByteArray name = "edit_" + QByteArray(OptionPanels[i].key);
        *markers[i] = picture(this, name.constData(), beside, art::markerPicture(beside.size()));
        (*markers[i])->hide();
    }
}

void ConsoleView::wireNavigation()
{
    // Needs buildWidgets to have run, because every connection below is made to widgets created
    // there. The navigation clicks come from the glow twins, not from the plain pictures.
    connect(btn_Chat.glow, &Picture::Click, this, &ConsoleView::ChatGlowClick);
    connect(btn_Files.glow, &Picture::Click, this, &ConsoleView::FilesGlowClick);
    connect(btn_Config.glow, &Picture::Click, this, &ConsoleView::ConfigGlowClick);
    QPushButton *options[]
        = { btn_AboutYou, btn_Encryption, btn_BuddyList, btn_Alerts, btn_FileTransfer };
    for (int i = 0; i < 5; ++i) {
        // Each lambda copies the frame name, so each button carries its own panel after the loop's
        // string is gone.
        const QString panel = QLatin1String(OptionPanels[i].frame);
        if (options[i] == btn_Encryption) {
            // The security part settles its boxes and shows the panel itself.
            connect(options[i], &QPushButton::clicked, this,
                [this, panel] { requestedOptionPanel = panel; });
        } else {
            connect(options[i], &QPushButton::clicked, this,
                [this, panel] { OptionButtonClick(panel); });
        }
    }

    // The glow family: the calling trio shows one twin at a time; backgrounds, lists and text
    // areas put every twin out.
    const GlowPair trio[]
        = { glowPairNamed("btn_Call"), btn_AddressBook, glowPairNamed("btn_HangUp") };
    // For each of the three pairs, a move over its plain picture hides the other two twins, six
    // connections in all; a pair never hides its own twin here.
    for (const GlowPair &pair : trio) {
        for (const GlowPair &other : trio) {
            if (other.glow != pair.glow) {
                Picture *twin = other.glow;
                connect(pair.plain, &Picture::MouseMove, twin, [twin] { twin->hide(); });
            }
        }
    }
    connect(img_chat, &Picture::MouseMove, this, [this] { hideGlowTwins(false); });
    connect(img_Files, &Picture::MouseMove, this, [this] { hideGlowTwins(false); });
    // Only the Configuration background also puts out the profile editor's twins.
    connect(img_Config, &Picture::MouseMove, this, [this] { hideGlowTwins(true); });
    // The lists and text areas are not Pictures and give no MouseMove signal, so one watcher
    // catches their moves through an event filter.
    auto *watcher = new MoveWatcher(this, [this] { hideGlowTwins(false); });
    for (QWidget *area : { static_cast<QWidget *>(m_participantsPanel->participantList()),
             static_cast<QWidget *>(lst_Buddies), transcriptWidget(),
             static_cast<QWidget *>(m_chatLines->messageBox()) })
        watcher->watch(area);
    for (const char *name : { "Image6", "btn_SelBuddyList", "btn_SelParticipants" }) {
        if (auto *picture = qobject_cast<Picture *>(widgetNamed(name)))
            picture->setCursor(Qt::PointingHandCursor);
    }
    // The toggle starts drawn with SELECTPARTICIPANTS; Image6Click redraws it from viewToggle on
    // every click.
    if (auto *toggle = qobject_cast<Picture *>(widgetNamed("Image6"))) {
        toggle->setPixmap(
            art::viewTogglePicture(QStringLiteral("SELECTPARTICIPANTS"), toggle->size()));
        connect(toggle, &Picture::Click, this, &ConsoleView::Image6Click);
    }
    for (const char *name : { "btn_SelParticipants", "btn_SelBuddyList" }) {
        if (auto *choice = qobject_cast<Picture *>(widgetNamed(name))) {
            // Each choice is drawn once; the flag is true only for the buddy-list choice.
            choice->setPixmap(
                art::listChoicePicture(name == QLatin1String("btn_SelBuddyList"), choice->size()));
        }
    }
    if (auto *buddies = qobject_cast<Picture *>(widgetNamed("btn_SelBuddyList")))
        connect(buddies, &Picture::Click, this, &ConsoleView::SelBuddyListClick);
    if (auto *participants = qobject_cast<Picture *>(widgetNamed("btn_SelParticipants")))
        connect(participants, &Picture::Click, this, &ConsoleView::SelParticipantsClick);
    // The remove button's tooltip is settled again on each hover by KillMouseMove.
    if (QWidget *kill = widgetNamed("btn_Kill")) {
        auto *killWatcher = new MoveWatcher(this, [this] { KillMouseMove(); });
        killWatcher->watch(kill);
    }

    // Each help badge opens its own page file from the help folder.
    connect(btn_ParticipantsHelp, &Picture::Click, this,
        [this] { ShowHelpPage(QStringLiteral("participants.html")); });
    connect(btn_SecurityHelp, &Picture::Click, this,
        [this] { ShowHelpPage(QStringLiteral("security.html")); });
    connect(btn_ConfigHelp, &Picture::Click, this,
        [this] { ShowHelpPage(QStringLiteral("configuration.html")); });
    connect(img_Web, &Picture::Click, this, &ConsoleView::WebClick);
    connect(btn_Lock, &Picture::Click, this, &ConsoleView::Lock);
    connect(m_transcript, &Transcript::lockRequested, this, &ConsoleView::Lock);
    // Runs once every widget exists, so the reading order can find them all by name.
    prepareKeyboard();
    art::colourCheckBoxes(this);
    // A message opens over the window in use.
    m_messageDialog->raisingView = [this]() -> QWidget * {
        // A message opens over the expanded window only while that window exists and is active;
        // otherwise it opens over the console.
        QWidget *expanded = expandedWindow();
        return expandedActive() && expanded ? expanded : this;
    };
}

// Searches all descendants, not just direct children, and returns the first widget with that
// object name, or null.
QWidget *ConsoleView::widgetNamed(const char *name) const
{
    return findChild<QWidget *>(QLatin1String(name));
}

// Names with no widget are skipped, so a group may list widgets that do not exist.
template <size_t N>
static void setGroupVisible(const ConsoleView &console, const char *const (&names)[N], bool show)
{
    for (const char *name : names) {
        if (QWidget *w = console.widgetNamed(name))
            w->setVisible(show);
    }
}

// listBottom is where the lists end. Chat passes 390, which gives lists 290 high and badges at y
// 394, above the selector at y 427. Files passes 254, which gives lists 154 high and badges at y
// 258, above the selector at y 291.
void ConsoleView::placeLeftColumn(int listBottom)
{
    // The send-to selector sits at a fixed place on each console; the column ends above it.
    for (QListWidget *list : { m_participantsPanel->participantList(), lst_Buddies })
        list->setGeometry(20, 100, 200, listBottom - 100);
    if (QWidget *info = widgetNamed("btn_Info"))
        info->move(170, listBottom + 4);
    if (QWidget *kill = widgetNamed("btn_Kill"))
        kill->move(196, listBottom + 4);
}

void ConsoleView::showLeftColumnList()
{
    // Exactly one list is visible, chosen by leftColumnView; any value other than Buddies shows
    // the participants.
    const bool buddies = leftColumnView == QLatin1String("Buddies");
    lst_Buddies->setVisible(buddies);
    m_participantsPanel->participantList()->setVisible(!buddies);
}

bool ConsoleView::participantListShown() const
{
    // Config has no left column, so it counts as not showing participants whatever the view.
    return (shownConsole == Shown::Chat || shownConsole == Shown::Files)
        && leftColumnView != QLatin1String("Buddies");
}

// The record first: what the widgets show follows it.
static void noteShown(ConsoleView::Shown &record, ConsoleView::Shown console, bool show)
{
    // Showing records the console. Hiding clears the record only if that console is the one
    // recorded, so hiding Files after Chat was shown leaves Chat recorded.
    if (show)
        record = console;
    else if (record == console)
        record = ConsoleView::Shown::None;
}

void ConsoleView::ShowChatConsole(bool show)
{
    // The left-column and calling groups are shared with Files, and whichever console is shown
    // last decides their state; this is why the click handlers hide first and show last.
    noteShown(shownConsole, Shown::Chat, show);
    setGroupVisible(*this, LeftColumnNames, show);
    setGroupVisible(*this, CallingNames, show);
    setGroupVisible(*this, ChatNames, show);
    if (show) {
        // The selector and its label are moved back to their Chat places, since Files moves them.
        m_participantsPanel->sendToList()->move(80, 427);
        lbl_SendTo->move(20, 430);
        placeLeftColumn(390);
        showLeftColumnList();
    } else {
        // The group tables leave out both lists, so both are hidden directly here.
        m_participantsPanel->participantList()->hide();
        lst_Buddies->hide();
        lbl_ChatTime->hide();
        m_chatLines->hideSendGlow();
    }
}

void ConsoleView::ShowFilesConsole(bool show)
{
    noteShown(shownConsole, Shown::Files, show);
    setGroupVisible(*this, LeftColumnNames, show);
    setGroupVisible(*this, CallingNames, show);
    setGroupVisible(*this, FilesNames, show);
    m_filesPanel->consoleShown(show);
    if (show) {
        // Files has a shorter left column, so the selector rises to y 291 and the lists end at
        // 254.
        m_participantsPanel->sendToList()->move(80, 291);
        lbl_SendTo->move(20, 294);
        placeLeftColumn(254);
        showLeftColumnList();
    } else {
        m_participantsPanel->participantList()->hide();
        lst_Buddies->hide();
    }
}

void ConsoleView::ShowConfigConsole(bool show)
{
    noteShown(shownConsole, Shown::Config, show);
    setGroupVisible(*this, ConfigNames, show);
    // Showing needs nothing more: ConfigGlowClick chooses the panel to show afterwards.
    if (show)
        return;
    // Every frame of the console goes, the address book too, with every marker.
    const auto frames = findChildren<QFrame *>(Qt::FindDirectChildrenOnly);
    // Only direct children are searched, so frames nested inside panels stay as they are.
    for (QFrame *frame : frames) {
        if (frame->objectName().startsWith(QLatin1String("frame_")))
            frame->hide();
    }
    // Markers are matched by their edit_ prefix among every QLabel descendant.
    const auto pictures = findChildren<QLabel *>();
    for (QLabel *picture : pictures) {
        if (picture->objectName().startsWith(QLatin1String("edit_")))
            picture->hide();
    }
    m_profileEditor->hideGlows();
}

void ConsoleView::ShowOptionPanel(const QString &panel)
{
    // Works from the frame name: "frame_Alerts" drops its first six characters to give the key
    // "Alerts", the marker "edit_Alerts" and the heading text "ALERTS".
    const QString key = panel.mid(int(qstrlen("frame_")));
    const QString marker = QStringLiteral("edit_") + key;
    const auto frames = findChildren<QFrame *>(Qt::FindDirectChildrenOnly);
    const auto pictures = findChildren<QLabel *>();
    QFrame *chosen = nullptr;
    for (QFrame *frame : frames) {
        if (!frame->objectName().startsWith(QLatin1String("frame_")))
            continue;
        // Every other frame_ frame is hidden; on the way, every label whose name contains edit is
        // hidden too, except the chosen marker.
        if (frame->objectName() == panel) {
            chosen = frame;
            continue;
        }
        frame->hide();
        for (QLabel *picture : pictures) {
            if (picture->objectName().contains(QLatin1String("edit"))
                && picture->objectName() != marker)
                picture->hide();
        }
    }
    // A name that matches no frame leaves every frame_ frame and every marker hidden, and leaves
    // the heading and the current panel unchanged.
    if (!chosen)
        return;
    for (QLabel *picture : pictures) {
        if (picture->objectName() == marker)
            picture->show();
    }
    chosen->show();
    // Raised over the other panels that share its rectangle, and tinted by a sheet scoped to its
    // own object name so that its children keep their own look.
    chosen->raise();
    chosen->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; }")
                              .arg(panel, art::palette().optionPanel.name()));
    const QPixmap heading = art::headingPicture(key.toUpper(), img_ConfigLabel->size());
    // A null heading leaves the previous heading picture in place.
    if (!heading.isNull())
        img_ConfigLabel->setPixmap(heading);
    img_ConfigLabel->show();
    // Remembered so that ConfigGlowClick returns to this panel next time.
    currentOptionPanel = panel;
}

void ConsoleView::securityGuard()
{
    m_securityModes->securityModeGuard();
}

void ConsoleView::ChatGlowClick()
{
    playClick(m_instance);
    // Files and Config are hidden first and Chat is shown after, so the shared left-column and
    // calling groups end visible.
    m_participantsPanel->ReplaceAllOnDropdown(false);
    ShowFilesConsole(false);
    ShowConfigConsole(false);
    ShowChatConsole(true);
    securityGuard();
    // The chat time shows only while there are participants.
    lbl_ChatTime->setVisible(sessions().participants().count() > 0);
}

void ConsoleView::FilesGlowClick()
{
    playClick(m_instance);
    // Chat is hidden before Files is shown, as in ChatGlowClick; only this console calls
    // ReplaceAllOnDropdown with true.
    ShowChatConsole(false);
    ShowConfigConsole(false);
    ShowFilesConsole(true);
    lbl_ChatTime->hide();
    m_participantsPanel->ReplaceAllOnDropdown(true);
    m_filesPanel->showSendButton();
    securityGuard();
}

void ConsoleView::ConfigGlowClick()
{
    playClick(m_instance);
    m_participantsPanel->ReplaceAllOnDropdown(false);
    ShowChatConsole(false);
    ShowFilesConsole(false);
    lbl_ChatTime->hide();
    ShowConfigConsole(true);
    m_securityModes->hidePassKeyBox();
    // Returns to the last panel chosen, or to About You when none has been chosen yet.
    ShowOptionPanel(
        currentOptionPanel.isEmpty() ? QStringLiteral("frame_AboutYou") : currentOptionPanel);
    m_filesPanel->hideButtons();
    securityGuard();
}

void ConsoleView::OptionButtonClick(const QString &panel)
{
    playClick(m_instance);
    // The buddy-list panel has its notify option settled before it is shown.
    if (panel == QLatin1String("frame_BuddyList"))
        m_contacts->buddies().settleNotifyOption();
    // Both fields take the panel: requestedOptionPanel is also the field the encryption button
    // sets on its own, and currentOptionPanel is what ConfigGlowClick reopens.
    requestedOptionPanel = panel;
    currentOptionPanel = panel;
    ShowOptionPanel(panel);
}

void ConsoleView::Image6Click()
{
    playClick(m_instance);
    // viewToggle holds the view now in sight: SELECTBUDDY means the buddy list is shown, so the
    // click goes to participants, and any other value sends the click to buddies.
    const bool toBuddies = viewToggle != QLatin1String("SELECTBUDDY");
    viewToggle = toBuddies ? QStringLiteral("SELECTBUDDY") : QStringLiteral("SELECTPARTICIPANTS");
    leftColumnView = toBuddies ? QStringLiteral("Buddies") : QStringLiteral("Participants");
    // Only the consoles with a left column show a list.
    if (shownConsole == Shown::Chat || shownConsole == Shown::Files)
        showLeftColumnList();
    if (auto *toggle = qobject_cast<QLabel *>(widgetNamed("Image6"))) {
        toggle->setToolTip(toBuddies ? QStringLiteral("Switch view to Participants")
                                     : QStringLiteral("Switch view to Buddy List"));
        toggle->setPixmap(art::viewTogglePicture(viewToggle, toggle->size()));
    }
    if (QWidget *kill = widgetNamed("btn_Kill")) {
        kill->setToolTip(toBuddies
                ? QStringLiteral("Remove this person from your Buddy List")
                : QStringLiteral("Disconnect this person from the chat session"));
    }
}

void ConsoleView::SelBuddyListClick()
{
    playClick(m_instance);
    // Sets the toggle to the participants value so that the Image6Click flip below lands on the
    // buddy list; a click while buddies are already shown keeps them shown.
    viewToggle = QStringLiteral("SELECTPARTICIPANTS");
    leftColumnView = QStringLiteral("Buddies");
    if (QWidget *kill = widgetNamed("btn_Kill"))
        kill->setToolTip(QStringLiteral("Remove this person from your Buddy List"));
    Image6Click();
}

void ConsoleView::SelParticipantsClick()
{
    playClick(m_instance);
    // The mirror case: SELECTBUDDY is set so that the flip lands on participants.
    viewToggle = QStringLiteral("SELECTBUDDY");
    leftColumnView = QStringLiteral("Participants");
    if (QWidget *kill = widgetNamed("btn_Kill"))
        kill->setToolTip(QStringLiteral("Disconnect this person from the chat session"));
    Image6Click();
}

void ConsoleView::KillMouseMove()
{
    if (QWidget *kill = widgetNamed("btn_Kill")) {
        // The tooltip follows what is shown at hover time: a disconnect tip while the participant
        // list is in view on Chat or Files, otherwise a tip about removing from the buddy list.
        kill->setToolTip(participantListShown()
                ? QStringLiteral("Disconnect this person")
                : QStringLiteral("Remove this person from your buddy list"));
    }
}

void ConsoleView::ShowHelpPage(const QString &fileName)
{
    playClick(m_instance);
    // The page is looked up in the help folder from the engine state; a missing file opens
    // nothing.
    const QString page = m_instance.state().paths.helpFolder + QLatin1Char('/') + fileName;
    if (QFileInfo(page).isFile())
        m_instance.platform().shell().open(page);
}

void ConsoleView::WebClick()
{
    // Opens the update page through the platform's shell layer.
    m_instance.platform().shell().open(QLatin1String(MakerPage));
}

void ConsoleView::hideGlowTwins(bool withProfileTwins)
{
    // Every twin in GlowTwinNames is hidden; the profile editor's twins are hidden too only when
    // asked, as on the Configuration background.
    setGroupVisible(*this, GlowTwinNames, false);
    if (withProfileTwins)
        m_profileEditor->hideGlows();
}

} // namespace vqv
