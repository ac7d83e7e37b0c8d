// Builds the widgets of the console. Positions are pixels; the send-to selector keeps its
// well-known places (80, 427) on the Chat console and (80, 291) on the Files console.
#include "chat/ChatLines.h"
#include "chat/Transcript.h"
#include "console/Artwork.h"
#include "console/PlainText.h"
#include "profiles/ProfileRecord.h"
#include "profiles/SecurityModes.h"
#include "session/ParticipantsPanel.h"
#include "shell/ConsoleView.h"
#include "transfer/FilesPanel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTextEdit>

namespace vqv {

namespace {

// The whole console is a fixed 960 by 660 pixels; a 60-pixel navigation strip takes the top and
// the console backgrounds fill the 600 pixels below it.
constexpr int ConsoleWidth = 960;
constexpr int ConsoleHeight = 660;

// Makes a plain label at the given pixel rectangle and returns it, so the caller can still name it
// or keep it.
QLabel *caption(QWidget *parent, const QString &text, const QRect &geometry)
{
    auto *label = plainLabel(parent, text);
    label->setGeometry(geometry);
    return label;
}

// Every option panel gets the same rectangle to the right of the option buttons and starts hidden.
// The panels therefore stack in one place, and ShowOptionPanel decides which one is seen; the
// object name is what that method and ShowConfigConsole match on.
QFrame *optionFrame(QWidget *parent, const char *name)
{
    auto *frame = named<QFrame>(parent, name);
    frame->setGeometry(235, 130, 700, 440);
    frame->setFrameShape(QFrame::StyledPanel);
    frame->hide();
    return frame;
}

// The left column's view toggle with its two direct choices above the list, and the information
// and remove buttons under it. The parts that act on them find them by name.
void buildLeftColumnButtons(QWidget *console)
{
    // One row of the table below: the object name other parts look up, the pixel place, and
    // caption and tip strings that go through tr only when drawn.
    struct Face {
        const char *name;
        QRect geometry;
        const char *label;
        const char *tip;
    };
    const Face faces[] = {
        { "Image6", QRect(20, 76, 98, 20), "Participants", "Switch view to Buddy List" },
        { "btn_SelParticipants", QRect(124, 76, 46, 20), "People", "Display Participants Window" },
        { "btn_SelBuddyList", QRect(174, 76, 46, 20), "Buddies", "Display Buddy List Window" },
    };
    // Each face is drawn at its own size, so the 98-wide toggle and the 46-wide choices get
    // captions painted to fit.
    for (const Face &face : faces) {
        auto *picture = new Picture(console, QLatin1String(face.name));
        picture->setGeometry(face.geometry);
        picture->setPixmap(art::buttonFace(QObject::tr(face.label), face.geometry.size(), false));
        picture->setToolTip(QObject::tr(face.tip));
    }
    // The info and remove badges start at y 403, just under a list ending at 400; placeLeftColumn
    // moves them once a console is shown.
    auto *info = new Picture(console, QStringLiteral("btn_Info"));
    info->setGeometry(170, 403, 24, 24);
    info->setPixmap(art::badgePicture(QLatin1Char('i'), art::palette().accent, info->size()));
    info->setToolTip(QObject::tr("Display user information"));
    auto *kill = new Picture(console, QStringLiteral("btn_Kill"));
    kill->setGeometry(196, 403, 24, 24);
    kill->setPixmap(art::badgePicture(QChar(0x00D7), art::palette().danger, kill->size()));
    kill->setToolTip(QObject::tr("Disconnect this person from the chat session"));
}

} // namespace

void ConsoleView::buildWidgets()
{
    // A fixed size keeps every hard-coded pixel place below valid.
    setFixedSize(ConsoleWidth, ConsoleHeight);
    // One sheet serves the whole console. The %1 to %8 markers are filled in the order of the arg
    // call below, so backgroundBottom serves as both %1 and %6; a new colour must be added to the
    // markers and to the argument list in step.
    setStyleSheet(
        QStringLiteral(
            "QWidget#frm_QV_Main { background: %1; }"
            // Check boxes take no rule here: the style draws their tick in their own colours.
            "QLabel, QRadioButton { color: %2; }"
            "QLineEdit, QTextEdit, QListWidget, QComboBox { background: %3; color: %2;"
            " border: 1px solid %4; border-radius: 4px; }"
            "QPushButton { background: %4; color: %2; border: 1px solid %5; border-radius: 6px;"
            " padding: 3px 8px; }"
            "QPushButton:hover { background: %5; color: %6; }"
            "QRadioButton::indicator { width: 13px; height: 13px; background: %3;"
            " border: 1px solid %5; border-radius: 7px; }"
            "QRadioButton::indicator:checked { background: %5; border: 1px solid %2; }"
            "QRadioButton::indicator:disabled { border-color: %4; }"
            // An open list shows every name in the program's colours, the chosen one marked.
            "QComboBox QAbstractItemView { background: %3; color: %2; border: 1px solid %4;"
            " selection-background-color: %5; selection-color: %6; outline: 0; }"
            "QLineEdit { lineedit-password-character: 42; }"
            // The keyboard's place is plain to see.
            "QPushButton:focus { border: 2px solid %7; }"
            "QLineEdit:focus, QTextEdit:focus, QListWidget:focus, QComboBox:focus {"
            " border: 1px solid %7; }"
            "QRadioButton:focus, QCheckBox:focus { color: %7; }"
            // The transcript's own colours are made for a light page.
            // Its padding keeps the page, which paints itself, clear of the rounded corners.
            "QTextEdit#txt_Chat { background: %8; color: black; padding: 1px; }"
            "QTextEdit#txt_Message { padding: 1px; }"
            "QFrame#frame_AboutYou, QFrame#frame_Encryption, QFrame#frame_BuddyList,"
            " QFrame#frame_Alerts, QFrame#frame_FileTransfer { border: 1px solid %4;"
            " border-radius: 8px; }")
            .arg(art::palette().backgroundBottom.name(), art::palette().text.name(),
                art::palette().panel.name(), art::palette().panelEdge.name(),
                art::palette().accent.name(), art::palette().backgroundBottom.name(),
                art::palette().warning.name(), art::palette().page.name())
        + art::scrollBarStyle());
    // The backgrounds sit below the 60-pixel strip: 960 wide and 600 high, at y 60.
    const QSize backgroundSize(ConsoleWidth, ConsoleHeight - 60);
    // Drawn once: the three consoles share one background.
    const QPixmap background = art::backgroundPicture(backgroundSize);
    img_chat = new Picture(this, QStringLiteral("img_chat"));
    img_Files = new Picture(this, QStringLiteral("img_Files"));
    img_Config = new Picture(this, QStringLiteral("img_Config"));
    // Each console's background takes the same picture and is lowered beneath its siblings, so the
    // controls made afterwards paint over it.
    for (Picture *picture : { img_chat, img_Files, img_Config }) {
        picture->setGeometry(QRect(QPoint(0, 60), backgroundSize));
        picture->setPixmap(background);
        picture->lower();
    }
    // The order matters. buildChat needs the call, hang-up and address-book pairs from
    // buildCalling, and buildConfiguration needs the files panel made in buildFiles.
    // buildNavigationExtras places its arrows and markers from the navigation and option buttons
    // already placed.
    buildNavigation();
    buildCalling();
    buildChat();
    buildFiles();
    buildConfiguration();
    buildNavigationExtras();
}

void ConsoleView::buildNavigation()
{
    // A 960 by 60 strip behind the navigation buttons, drawn from the same background artwork and
    // handed to each navigation pair's hideOnMoveOver below.
    btn_Glow_Reset = new Picture(this, QStringLiteral("btn_Glow_Reset"));
    btn_Glow_Reset->setGeometry(0, 0, ConsoleWidth, 60);
    btn_Glow_Reset->setPixmap(art::backgroundPicture(QSize(ConsoleWidth, 60)));
    // The three navigation pairs sit side by side at y 12: Chat from x 20, Files from x 160 and
    // Configuration from x 300, the last 20 pixels wider for its longer caption.
    btn_Chat = GlowPair::make(this, QStringLiteral("btn_Chat"), QStringLiteral("btn_Chat_Glow"),
        tr("Chat"), QRect(20, 12, 130, 36), tr("Display Chat Console"));
    btn_Files = GlowPair::make(this, QStringLiteral("btn_Files"), QStringLiteral("btn_Files_Glow"),
        tr("Files"), QRect(160, 12, 130, 36), tr("Display File Transfer Console"));
    btn_Config
        = GlowPair::make(this, QStringLiteral("btn_Config"), QStringLiteral("btn_Config_Glow"),
            tr("Configuration"), QRect(300, 12, 150, 36), tr("Display Configuration Console"));
    for (const GlowPair &pair : { btn_Chat, btn_Files, btn_Config })
        pair.hideOnMoveOver(btn_Glow_Reset);
}

void ConsoleView::buildCalling()
{
    // The participants panel makes its own list. The buddy list shares its rectangle and starts
    // hidden, and showLeftColumnList later shows exactly one of the two.
    m_participantsPanel->buildList();
    lst_Buddies = named<QListWidget>(this, "lst_Buddies");
    lst_Buddies->setGeometry(20, 100, 200, 300);
    lst_Buddies->hide();
    // A line's tail (the user key behind its padding) is not meant to be scrolled to.
    for (QListWidget *list : { m_participantsPanel->participantList(), lst_Buddies }) {
        // ElideNone keeps Qt from cutting a long line short with an ellipsis.
        list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        list->setTextElideMode(Qt::ElideNone);
    }
    buildLeftColumnButtons(this);

    // Named so that the CallingNames group can show and hide it with the rest of the calling
    // column.
    caption(this, tr("Call IP address:"), QRect(740, 72, 200, 18))
        ->setObjectName(QStringLiteral("lbl_CallIP"));
    // The call button, the address book and the hang-up button are built in this order down the
    // right column at x 740; the address-book pair sits at y 164, between the other two.
    m_participantsPanel->buildCallButton();
    btn_AddressBook = GlowPair::make(this, QStringLiteral("btn_AddressBook"),
        QStringLiteral("btn_AddressBook_Glow"), tr("Address Book"), QRect(740, 164, 200, 34),
        tr("Open Address Book"));
    m_participantsPanel->buildHangUpButton();
    // A plain picture wired to AcceptCallsClick; its face is drawn by callsPicture with the flag
    // false, at 200 by 36.
    btn_AcceptCalls = new Picture(this, QStringLiteral("btn_AcceptCalls"));
    btn_AcceptCalls->setGeometry(740, 248, 200, 36);
    btn_AcceptCalls->setPixmap(art::callsPicture(false, QSize(200, 36)));
    connect(btn_AcceptCalls, &Picture::Click, this, &ConsoleView::AcceptCallsClick);
    lbl_LocalIP = named<QLabel>(this, "lbl_LocalIP");
    lbl_LocalIP->setGeometry(740, 290, 200, 20);

    // The security mode boxes go onto the console itself, not into a frame.
    m_securityModes->buildModeBoxes(this);
}

void ConsoleView::buildChat()
{
    // Placed for the Chat console at (20, 430); ShowFilesConsole moves it to (20, 294). The object
    // name lets the CallingNames group toggle it.
    lbl_SendTo = caption(this, tr("Send to:"), QRect(20, 430, 58, 20));
    lbl_SendTo->setObjectName(QStringLiteral("lbl_SendTo"));
    m_participantsPanel->buildSendTo();
    m_chatLines->buildMessageBox();
    // Pairs each button's member pointer with a Transcript member function, so one loop makes,
    // stores and wires all four buttons.
    struct ChatAction {
        QPushButton **button;
        const char *name;
        QString text;
        QString tip;
        void (Transcript::*request)();
    };
    const ChatAction actions[] = {
        { &btn_ExpandView, "btn_ExpandView", tr("Expand"), tr("Expand the chat window"),
            &Transcript::expandRequested },
        { &btn_SaveChat, "btn_SaveChat", tr("Save"), tr("Encrypt and Save this chat session"),
            &Transcript::saveRequested },
        { &btn_OpenChat, "btn_OpenChat", tr("Open"), tr("Open and Decrypt a saved chat session"),
            &Transcript::loadRequested },
        { &btn_Print, "btn_Print", tr("Print"), tr("Print this chat session"),
            &Transcript::printRequested },
    };
    // Two rows of two, wide enough for their captions at any scale.
    int place = 0;
    // Each lambda copies its transcript routine by value, because the actions table is local and
    // ends with this method while the connection lives on.
    for (const ChatAction &action : actions) {
        QPushButton *button = named<QPushButton>(this, action.name);
        button->setText(action.text);
        button->setToolTip(action.tip);
        // place runs from 0 to 3: 0 lands at (740, 500), 1 at (842, 500), 2 at (740, 542) and 3 at
        // (842, 542). Each button is 98 by 34, which leaves 4 pixels across and 8 down between
        // buttons.
        button->setGeometry(740 + (place % 2) * 102, 500 + (place / 2) * 42, 98, 34);
        ++place;
        // The transcript's menu items and these buttons run the same routines.
        connect(button, &QPushButton::clicked, this,
            [this, request = action.request] { (m_transcript->*request)(); });
        *action.button = button;
    }
    // Every pair visible on the Chat console, the navigation pairs included, is handed the chat
    // background. btn_Call and btn_HangUp are looked up by name because the participants panel
    // made them.
    for (const GlowPair &pair : { glowPairNamed("btn_Call"), btn_AddressBook,
             glowPairNamed("btn_HangUp"), btn_Chat, btn_Files, btn_Config })
        pair.hideOnMoveOver(img_chat);
}

void ConsoleView::buildFiles()
{
    // The files panel is made here, after the calling column, and builds its own widgets;
    // buildConfiguration and the navigation code reach it through m_filesPanel.
    m_filesPanel = new FilesPanel(*this, *m_fileTransfer);
    const GlowPair &btn_SendFile = m_filesPanel->sendFileButton();
    // The same list as on the Chat console, plus the send-file pair that only the Files and
    // Configuration lists include.
    for (const GlowPair &pair : { glowPairNamed("btn_Call"), btn_AddressBook,
             glowPairNamed("btn_HangUp"), btn_SendFile, btn_Chat, btn_Files, btn_Config })
        pair.hideOnMoveOver(img_Files);
}

void ConsoleView::buildConfiguration()
{
    // The button member pointer, object name, and untranslated caption and tip for one option
    // button.
    struct OptionButton {
        QPushButton **button;
        const char *name;
        const char *label;
        const char *tip;
    };
    const OptionButton options[] = {
        { &btn_AboutYou, "btn_AboutYou", "About You", "Click to Edit Personal Information" },
        { &btn_Encryption, "btn_Encryption", "Encryption", "Click to Edit Encryption Options" },
        { &btn_BuddyList, "btn_BuddyList", "Buddy List", "Click to Edit Buddy List Options" },
        { &btn_Alerts, "btn_Alerts", "Alerts", "Click to Edit Alert Options" },
        { &btn_FileTransfer, "btn_FileTransfer", "File Transfer",
            "Click to Edit File Transfer Options" },
    };
    // Buttons go down the left column 44 pixels apart, each 34 high: y 130, 174, 218, 262 and 306.
    int top = 130;
    for (const OptionButton &option : options) {
        *option.button = named<QPushButton>(this, option.name);
        (*option.button)->setText(tr(option.label));
        (*option.button)->setToolTip(tr(option.tip));
        (*option.button)->setGeometry(20, top, 190, 34);
        top += 44;
    }
    // Holds the heading picture that ShowOptionPanel draws for the chosen panel.
    img_ConfigLabel = new Picture(this, QStringLiteral("img_ConfigLabel"));
    img_ConfigLabel->setGeometry(235, 72, 263, 53);

    // The five panels are made in the order of OptionPanels in the navigation code; only the
    // encryption and file-transfer panels get content in this method.
    frame_AboutYou = optionFrame(this, "frame_AboutYou");

    frame_Encryption = optionFrame(this, "frame_Encryption");
    // The security part places its startup boxes inside the encryption panel.
    m_securityModes->buildStartupBoxes(frame_Encryption);

    frame_BuddyList = optionFrame(this, "frame_BuddyList");

    frame_Alerts = optionFrame(this, "frame_Alerts");

    frame_FileTransfer = optionFrame(this, "frame_FileTransfer");
    caption(frame_FileTransfer, tr("Received files are saved in:"), QRect(20, 20, 400, 20));
    // Needs m_filesPanel, so buildFiles must already have run.
    m_filesPanel->buildOptionPanel(frame_FileTransfer);

    const GlowPair &btn_SendFile = m_filesPanel->sendFileButton();
    for (const GlowPair &pair : { glowPairNamed("btn_Call"), btn_AddressBook,
             glowPairNamed("btn_HangUp"), btn_SendFile, btn_Chat, btn_Files, btn_Config })
        pair.hideOnMoveOver(img_Config);
}

// Rebuilds a pair from object names: for "btn_Call" it looks up "btn_Call" and "btn_Call_Glow"
// anywhere under the console. A name that is not found leaves that side null.
GlowPair ConsoleView::glowPairNamed(const char *name) const
{
    const QString plain = QLatin1String(name);
    return { findChild<Picture *>(plain), findChild<Picture *>(plain + QLatin1String("_Glow")) };
}

// The Configuration console's own widgets: the same set as the ConfigNames table, but held as
// members rather than looked up by name.
QList<QWidget *> ConsoleView::configWidgets() const
{
    return { img_Config, btn_AboutYou, btn_Encryption, btn_BuddyList, btn_Alerts, btn_FileTransfer,
        img_ConfigLabel, img_ArrowConfig, btn_ConfigHelp, img_Web };
}

} // namespace vqv
