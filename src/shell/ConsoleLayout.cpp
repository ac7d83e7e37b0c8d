// Builds the widgets of the console. Positions are pixels; the send-to selector keeps its
// well-known places (80, 427) on the Chat console and (80, 291) on the Files console.
#include "console/Artwork.h"
#include "profiles/ProfileRecord.h"
#include "shell/ConsoleView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTextEdit>

namespace vqv {

namespace {

// The three background pictures cover the console below a 60-pixel navigation strip: 660 - 60 =
// 600 pixels high.
constexpr int ConsoleWidth = 960;
constexpr int ConsoleHeight = 660;

// The widget is parented, so Qt deletes it with the parent. The object name is what the style
// sheet's # selectors match, so names such as frame_AboutYou or txt_Chat must stay in step with
// it.
template<class W>
W *named(QWidget *parent, const char *name)
{
    auto *w = new W(parent);
    w->setObjectName(QLatin1String(name));
    return w;
}

// A maxLength of 0 or less leaves QLineEdit's default limit; txt_IP passes 15, enough for
// 255.255.255.255.
QLineEdit *box(QWidget *parent, const char *name, const QRect &geometry, int maxLength = 0)
{
    auto *edit = named<QLineEdit>(parent, name);
    edit->setGeometry(geometry);
    if (maxLength > 0)
        edit->setMaxLength(maxLength);
    return edit;
}

// Captions get no object name and are not kept; lbl_SendTo is named afterwards because it is kept.
QLabel *caption(QWidget *parent, const QString &text, const QRect &geometry)
{
    auto *label = new QLabel(text, parent);
    label->setGeometry(geometry);
    return label;
}

// All five option frames share this one rectangle to the right of the option buttons and start
// hidden, so they lie on top of each other.
QFrame *optionFrame(QWidget *parent, const char *name)
{
    auto *frame = named<QFrame>(parent, name);
    frame->setGeometry(235, 130, 700, 440);
    frame->setFrameShape(QFrame::StyledPanel);
    frame->hide();
    return frame;
}

} // namespace

void ConsoleView::buildWidgets()
{
    setFixedSize(ConsoleWidth, ConsoleHeight);
    // %2 is the text colour throughout and %6 repeats backgroundBottom, so a hovered button shows
    // background-coloured text on the accent. The frm_QV_Main rule applies only when the console's
    // object name is frm_QV_Main.
    setStyleSheet(QStringLiteral(
        "QWidget#frm_QV_Main { background: %1; }"
        "QLabel, QCheckBox, QRadioButton { color: %2; }"
        "QLineEdit, QTextEdit, QListWidget, QComboBox { background: %3; color: %2;"
        " border: 1px solid %4; border-radius: 4px; }"
        "QPushButton { background: %4; color: %2; border: 1px solid %5; border-radius: 6px;"
        " padding: 3px 8px; }"
        "QPushButton:hover { background: %5; color: %6; }"
        // The transcript's own colours are made for a light page.
        "QTextEdit#txt_Chat { background: #f4f7fb; color: black; }"
        "QFrame#frame_AboutYou, QFrame#frame_Encryption, QFrame#frame_BuddyList,"
        " QFrame#frame_Alerts, QFrame#frame_FileTransfer { border: 1px solid %4;"
        " border-radius: 8px; }")
                      .arg(art::palette().backgroundBottom.name(), art::palette().text.name(),
                           art::palette().panel.name(), art::palette().panelEdge.name(),
                           art::palette().accent.name(), art::palette().backgroundBottom.name()));
    // lower() puts each background under every sibling, so widgets made later, or earlier, still
    // draw above it.
    const QSize backgroundSize(ConsoleWidth, ConsoleHeight - 60);
    img_chat = new Picture(this, QStringLiteral("img_chat"));
    img_Files = new Picture(this, QStringLiteral("img_Files"));
    img_Config = new Picture(this, QStringLiteral("img_Config"));
    for (Picture *background : {img_chat, img_Files, img_Config}) {
        background->setGeometry(QRect(QPoint(0, 60), backgroundSize));
        background->setPixmap(art::backgroundPicture(backgroundSize));
        background->lower();
    }
    // The order matters: buildChat, buildFiles and buildConfiguration pass glow pairs made in
    // buildNavigation and buildCalling to hideOnMoveOver, and buildConfiguration also uses
    // btn_Send and btn_SendFile; before their builders run, those members are not yet set.
    buildNavigation();
    buildCalling();
    buildChat();
    buildFiles();
    buildConfiguration();
}

void ConsoleView::buildNavigation()
{
    // This strip spans the top 60 pixels; each navigation pair is registered on it through
    // hideOnMoveOver.
    btn_Glow_Reset = new Picture(this, QStringLiteral("btn_Glow_Reset"));
    btn_Glow_Reset->setGeometry(0, 0, ConsoleWidth, 60);
    btn_Glow_Reset->setPixmap(art::backgroundPicture(QSize(ConsoleWidth, 60)));
    btn_Chat = GlowPair::make(this, QStringLiteral("btn_Chat"), QStringLiteral("btn_Chat_Glow"),
                              tr("Chat"), QRect(20, 12, 130, 36), tr("Display Chat Console"));
    btn_Files = GlowPair::make(this, QStringLiteral("btn_Files"), QStringLiteral("btn_Files_Glow"),
                               tr("Files"), QRect(160, 12, 130, 36),
                               tr("Display File Transfer Console"));
    btn_Config = GlowPair::make(this, QStringLiteral("btn_Config"),
                                QStringLiteral("btn_Config_Glow"), tr("Configuration"),
                                QRect(300, 12, 150, 36), tr("Display Configuration Console"));
    for (const GlowPair &pair : {btn_Chat, btn_Files, btn_Config})
        pair.hideOnMoveOver(btn_Glow_Reset);
}

void ConsoleView::buildCalling()
{
    // The connections list and the buddies list occupy the same rectangle; the buddies list starts
    // hidden.
    lst_Connections = named<QListWidget>(this, "lst_Connections");
    lst_Connections->setGeometry(20, 100, 200, 300);
    lst_Buddies = named<QListWidget>(this, "lst_Buddies");
    lst_Buddies->setGeometry(20, 100, 200, 300);
    lst_Buddies->hide();

    caption(this, tr("Call IP address:"), QRect(740, 72, 200, 18));
    txt_IP = box(this, "txt_IP", QRect(740, 92, 200, 26), 15);
    btn_Call = GlowPair::make(this, QStringLiteral("btn_Call"), QStringLiteral("btn_Call_Glow"),
                              tr("Call"), QRect(740, 124, 200, 34), tr("Call this address"));
    btn_AddressBook = GlowPair::make(this, QStringLiteral("btn_AddressBook"),
                                     QStringLiteral("btn_AddressBook_Glow"), tr("Address Book"),
                                     QRect(740, 164, 200, 34), tr("Open your Address Book"));
    btn_HangUp = GlowPair::make(this, QStringLiteral("btn_HangUp"),
                                QStringLiteral("btn_HangUp_Glow"), tr("Hang Up"),
                                QRect(740, 204, 200, 34), tr("Leave this chat session"));
    // A Picture rather than a button: its Click signal drives AcceptCallsClick, and it starts with
    // the false form of callsPicture.
    btn_AcceptCalls = new Picture(this, QStringLiteral("btn_AcceptCalls"));
    btn_AcceptCalls->setGeometry(740, 248, 200, 36);
    btn_AcceptCalls->setPixmap(art::callsPicture(false, QSize(200, 36)));
    connect(btn_AcceptCalls, &Picture::Click, this, &ConsoleView::AcceptCallsClick);
    lbl_LocalIP = named<QLabel>(this, "lbl_LocalIP");
    lbl_LocalIP->setGeometry(740, 290, 200, 20);

    opt_Normal = named<QRadioButton>(this, "opt_Normal");
    opt_Normal->setText(tr("Secure"));
    opt_Normal->setGeometry(740, 318, 200, 22);
    opt_Ultra = named<QRadioButton>(this, "opt_Ultra");
    opt_Ultra->setText(tr("Ultra-Secure"));
    opt_Ultra->setGeometry(740, 342, 200, 22);
    // 140 for the field, 6 of gap and 54 for Set fill the 200-pixel column from 740 to 940; both
    // start hidden.
    txt_Password = box(this, "txt_Password", QRect(740, 368, 140, 24), 25);
    txt_Password->setEchoMode(QLineEdit::Password);
    btn_SetPW = named<QPushButton>(this, "btn_SetPW");
    btn_SetPW->setText(tr("Set"));
    btn_SetPW->setGeometry(886, 368, 54, 24);
    txt_Password->hide();
    btn_SetPW->hide();
}

void ConsoleView::buildChat()
{
    lbl_SendTo = caption(this, tr("Send to:"), QRect(20, 430, 58, 20));
    lbl_SendTo->setObjectName(QStringLiteral("lbl_SendTo"));
    cmb_SendTo = named<QComboBox>(this, "cmb_SendTo");
    cmb_SendTo->setGeometry(80, 427, 140, 26);
    // "All" is index 0 from the start, which RebuildParticipantLists and ReplaceAllOnDropdown rely
    // on when they replace index 0.
    cmb_SendTo->addItem(QStringLiteral("All"));

    txt_Message = named<QTextEdit>(this, "txt_Message");
    txt_Message->setGeometry(235, 500, 420, 80);
    // Pasted rich text becomes plain text, so the message holds no markup.
    txt_Message->setAcceptRichText(false);
    btn_Send = GlowPair::make(this, QStringLiteral("btn_Send"), QStringLiteral("btn_Send_Glow"),
                              tr("Send"), QRect(665, 500, 60, 80), tr("Send your message"));
    // Each console background gets the pairs visible on it: the Chat one has Send, but not
    // SendFile.
    for (const GlowPair &pair : {btn_Call, btn_AddressBook, btn_HangUp, btn_Send, btn_Chat,
                                 btn_Files, btn_Config})
        pair.hideOnMoveOver(img_chat);
}

void ConsoleView::buildFiles()
{
    btn_BrowseFiles = named<QPushButton>(this, "btn_BrowseFiles");
    btn_BrowseFiles->setText(tr("Browse..."));
    btn_BrowseFiles->setGeometry(235, 80, 140, 30);
    // A QLabel despite its txt_ prefix; only its tooltip is set here.
    txt_FileName = named<QLabel>(this, "txt_FileName");
    txt_FileName->setGeometry(385, 84, 330, 24);
    txt_FileName->setToolTip(tr("Click here to view / run your file."));
    txt_FileDetails = named<QTextEdit>(this, "txt_FileDetails");
    txt_FileDetails->setGeometry(235, 120, 480, 120);
    txt_FileDetails->setReadOnly(true);
    btn_SendFile = GlowPair::make(this, QStringLiteral("btn_SendFile"),
                                  QStringLiteral("btn_SendFileGlow"), tr("Send File"),
                                  QRect(235, 256, 140, 36), tr("Send this file"));
    lbl_SendStatus = named<QLabel>(this, "lbl_SendStatus");
    lbl_SendStatus->setGeometry(235, 300, 480, 20);
    lbl_progress_1 = named<QLabel>(this, "lbl_progress_1");
    // The progress bar starts zero pixels wide at x 235, filled with the accent colour.
    lbl_progress_1->setGeometry(235, 324, 0, 12);
    lbl_progress_1->setStyleSheet(
        QStringLiteral("background: %1;").arg(art::palette().accent.name()));
    btn_ViewReceived = named<QPushButton>(this, "btn_ViewReceived");
    btn_ViewReceived->setText(tr("View Received"));
    btn_ViewReceived->setGeometry(235, 350, 140, 30);
    for (const GlowPair &pair : {btn_Call, btn_AddressBook, btn_HangUp, btn_SendFile, btn_Chat,
                                 btn_Files, btn_Config})
        pair.hideOnMoveOver(img_Files);
}

void ConsoleView::buildConfiguration()
{
    // Each row holds the address of a member pointer, so the loop below can create and store every
    // option button.
    struct OptionButton {
        QPushButton **button;
        const char *name;
        const char *label;
        const char *tip;
    };
    const OptionButton options[] = {
        {&btn_AboutYou, "btn_AboutYou", "About You", "Click to Edit Personal Information"},
        {&btn_Encryption, "btn_Encryption", "Encryption", "Click to Edit Encryption Options"},
        {&btn_BuddyList, "btn_BuddyList", "Buddy List", "Click to Edit Buddy List Options"},
        {&btn_Alerts, "btn_Alerts", "Alerts", "Click to Edit Alert Options"},
        {&btn_FileTransfer, "btn_FileTransfer", "File Transfer",
         "Click to Edit File Transfer Options"},
    };
    int top = 130;
    for (const OptionButton &option : options) {
        *option.button = named<QPushButton>(this, option.name);
        (*option.button)->setText(tr(option.label));
        (*option.button)->setToolTip(tr(option.tip));
        (*option.button)->setGeometry(20, top, 190, 34);
        // The buttons come out at y 130, 174, 218, 262 and 306.
        top += 44;
    }
    img_ConfigLabel = new Picture(this, QStringLiteral("img_ConfigLabel"));
    img_ConfigLabel->setGeometry(235, 72, 263, 53);

    frame_AboutYou = optionFrame(this, "frame_AboutYou");
    struct Field {
        QLineEdit **edit;
        const char *name;
        const char *label;
        int maxLength;
    };
    const Field fields[] = {
        {&txt_UserName, "txt_UserName", "User name", 20},
        {&txt_SetPass1, "txt_SetPass1", "Password", 25},
        {&txt_SetPass2, "txt_SetPass2", "Confirm password", 25},
        {&txt_FullName, "txt_FullName", "Full name", 40},
        {&txt_eMail, "txt_eMail", "E-mail address", 40},
        {&txt_Phone, "txt_Phone", "Phone", 25},
        {&txt_Location, "txt_Location", "Location", 30},
    };
    // Seven rows 40 pixels apart leave y at 20 + 7 × 40 = 300, so the profile buttons sit at y
    // 310.
    int y = 20;
    for (const Field &field : fields) {
        caption(frame_AboutYou, tr(field.label), QRect(20, y + 3, 150, 20));
        *field.edit = box(frame_AboutYou, field.name, QRect(180, y, 300, 26), field.maxLength);
        y += 40;
    }
    txt_SetPass1->setEchoMode(QLineEdit::Password);
    txt_SetPass2->setEchoMode(QLineEdit::Password);
    btn_CreateProfile = GlowPair::make(frame_AboutYou, QStringLiteral("btn_CreateProfile"),
                                       QStringLiteral("btn_CreateProfile_Glow"),
                                       tr("Create Profile"), QRect(180, y + 10, 150, 36),
                                       tr("Create your new profile"));
    btn_SaveProfile = GlowPair::make(frame_AboutYou, QStringLiteral("btn_SaveProfile"),
                                     QStringLiteral("btn_SaveProfile_Glow"), tr("Save Profile"),
                                     QRect(340, y + 10, 150, 36), tr("Save your profile"));

    frame_Encryption = optionFrame(this, "frame_Encryption");
    caption(frame_Encryption, tr("Security mode at start-up:"), QRect(20, 20, 300, 20));
    // Radio buttons exclude each other per parent, so these two form a group apart from opt_Normal
    // and opt_Ultra on the console.
    opt_SecConfig1 = named<QRadioButton>(frame_Encryption, "opt_SecConfig1");
    opt_SecConfig1->setText(tr("Secure"));
    opt_SecConfig1->setGeometry(20, 46, 300, 22);
    opt_SecConfig2 = named<QRadioButton>(frame_Encryption, "opt_SecConfig2");
    opt_SecConfig2->setText(tr("Ultra-Secure with this password:"));
    opt_SecConfig2->setGeometry(20, 72, 300, 22);
    txt_ConfigPass = box(frame_Encryption, "txt_ConfigPass", QRect(40, 100, 240, 26), 25);
    txt_ConfigPass->setEchoMode(QLineEdit::Password);

    frame_BuddyList = optionFrame(this, "frame_BuddyList");
    caption(frame_BuddyList, tr("Tell my buddies when I come online:"), QRect(20, 20, 400, 20));
    chk_BuddyYes = named<QCheckBox>(frame_BuddyList, "chk_BuddyYes");
    chk_BuddyYes->setText(tr("Yes"));
    chk_BuddyYes->setGeometry(40, 46, 100, 22);
    chk_BuddyNo = named<QCheckBox>(frame_BuddyList, "chk_BuddyNo");
    chk_BuddyNo->setText(tr("No"));
    chk_BuddyNo->setGeometry(150, 46, 100, 22);
    caption(frame_BuddyList, tr("Add people who call me to my buddy list:"),
            QRect(20, 86, 400, 20));
    chk_AutoBuddyYes = named<QCheckBox>(frame_BuddyList, "chk_AutoBuddyYes");
    chk_AutoBuddyYes->setText(tr("Yes"));
    chk_AutoBuddyYes->setGeometry(40, 112, 100, 22);
    chk_AutoBuddyNo = named<QCheckBox>(frame_BuddyList, "chk_AutoBuddyNo");
    chk_AutoBuddyNo->setText(tr("No"));
    chk_AutoBuddyNo->setGeometry(150, 112, 100, 22);

    frame_Alerts = optionFrame(this, "frame_Alerts");
    // The loops index these tables by e and k and cast them to AlertEvent and AlertKind, so the
    // order here must follow those enumerations.
    static const char *const events[] = {"Join", "Leave", "FileRcv", "FileSent",
                                         "NewChat", "Buddy", "BuddyGone"};
    static const char *const eventLabels[] = {"A participant joins", "A participant leaves",
                                              "A file is received", "A file was sent",
                                              "A new chat arrives", "A buddy comes online",
                                              "A buddy goes offline"};
    static const char *const kinds[] = {"Sound", "Flash", "Chat", "PopUp"};
    static const char *const kindLabels[] = {"Play Sound", "Flash Taskbar", "Chat Message",
                                             "PopUp Message"};
    // Headings start at x 200 + k × 120; the boxes under them are 30 pixels further right.
    for (int k = 0; k < AlertKindCount; ++k)
        caption(frame_Alerts, tr(kindLabels[k]), QRect(200 + k * 120, 14, 118, 20));
    for (int e = 0; e < AlertEventCount; ++e) {
        caption(frame_Alerts, tr(eventLabels[e]), QRect(14, 44 + e * 36, 180, 20));
        for (int k = 0; k < AlertKindCount; ++k) {
            // The NewChat and Chat cell gets no checkbox, so that alertBoxes entry is not set
            // here.
            if (e == int(AlertEvent::NewChat) && k == int(AlertKind::Chat))
                continue;
            auto *check = new QCheckBox(frame_Alerts);
            // For e = 0 and k = 0 this gives "chk_JoinSound".
            check->setObjectName(QStringLiteral("chk_%1%2").arg(QLatin1String(events[e]),
                                                                 QLatin1String(kinds[k])));
            check->setGeometry(230 + k * 120, 44 + e * 36, 24, 22);
            // alertIndex maps each event and kind pair to its position in alertBoxes.
            alertBoxes[ProfileRecord::alertIndex(AlertEvent(e), AlertKind(k))] = check;
        }
    }

    frame_FileTransfer = optionFrame(this, "frame_FileTransfer");
    caption(frame_FileTransfer, tr("Received files are saved in:"), QRect(20, 20, 400, 20));
    lbl_ReceivedFiles = named<QLabel>(frame_FileTransfer, "lbl_ReceivedFiles");
    lbl_ReceivedFiles->setGeometry(20, 46, 660, 22);

    for (const GlowPair &pair : {btn_Call, btn_AddressBook, btn_HangUp, btn_Send, btn_SendFile,
                                 btn_Chat, btn_Files, btn_Config, btn_CreateProfile,
                                 btn_SaveProfile})
        pair.hideOnMoveOver(img_Config);
}

// Glow pairs contribute only their plain widget; the send-to selector and its caption belong with
// this group, not with the chat widgets.
QList<QWidget *> ConsoleView::leftColumnAndCalling() const
{
    return {lst_Connections, txt_IP, btn_Call.plain, btn_AddressBook.plain, btn_HangUp.plain,
            btn_AcceptCalls, lbl_LocalIP, opt_Normal, opt_Ultra, cmb_SendTo, lbl_SendTo};
}

QList<QWidget *> ConsoleView::chatWidgets() const
{
    return {img_chat, txt_Message, btn_Send.plain};
}

// txt_FileName is not in this list, although buildFiles creates it.
QList<QWidget *> ConsoleView::filesWidgets() const
{
    return {img_Files, btn_BrowseFiles, btn_ViewReceived, btn_SendFile.plain, lbl_SendStatus,
            lbl_progress_1, txt_FileDetails};
}

QList<QWidget *> ConsoleView::configWidgets() const
{
    return {img_Config, btn_AboutYou, btn_Encryption, btn_BuddyList, btn_Alerts, btn_FileTransfer,
            img_ConfigLabel};
}

} // namespace vqv
