// Builds the widgets of the expanded chat window and lays them out for its size.
#include "chat/ExpandedView.h"
#include "chat/Transcript.h"
#include "console/Artwork.h"
#include "console/PlainText.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QTextEdit>
#include <algorithm>

namespace vqv {

namespace {

// Pixels. The left column holds the navigation picture with the return and lock buttons.
constexpr int NavWidth = 86;
// The left edge of every control in the chat column, 14 pixels clear of the 86-pixel navigation
// column.
constexpr int ContentLeft = 100;
constexpr int TranscriptTop = 30;
constexpr int LabelHeight = 16;
constexpr int SelectorHeight = 24;
constexpr int CaptionWidth = 200;
// The send, return and lock faces share one size and one label font. The send button fits the
// 50 pixels between the message box and the right margin.
constexpr QSize ButtonSize(50, 40);
// Twips between a caption and the control under it, and from the message box's top to the
// send button's.
constexpr int LabelGapTwips = 40;
// The send button's top lies this far below the message box's top, converted by pixels() in
// expandedLayout.
constexpr int SendDropTwips = 180;

// A plain label of the common caption size. Its position comes later from expandedLayout's caption
// rectangles.
QLabel *caption(QWidget *parent, const char *name, const QString &text)
{
    auto *label = plainLabel(parent, text);
    label->setObjectName(QLatin1String(name));
    label->resize(CaptionWidth, LabelHeight);
    return label;
}

} // namespace

// Controls in the chat column are created at placeholder positions such as (ContentLeft, 0).
// QVResizeControls, run once the constructor has built them, gives them their real geometry.
void ExpandedView::buildWidgets()
{
    const art::Palette &colours = art::palette();
    setStyleSheet(
        QStringLiteral("QWidget#frm_ExpandedView { background: %1; }"
                       "QLabel { color: %2; }"
                       "QTextEdit, QComboBox { background: %3; color: %2; border: 1px solid %4;"
                       " border-radius: 4px; }"
                       // The transcript's own colours are made for a light page.
                       // Its padding keeps the page, which paints itself, clear of the
                       // rounded corners.
                       "QTextEdit#txt_Chat { background: %5; color: black; padding: 1px; }"
                       "QTextEdit#txt_Message { padding: 1px; }")
            .arg(colours.backgroundBottom.name(), colours.text.name(), colours.panel.name(),
                colours.panelEdge.name(), colours.page.name())
        + art::scrollBarStyle());

    // Drawn at 86 by 600 and then scaled, so the picture stretches to whatever height the nav
    // rectangle gets.
    img_Nav = new Picture(this, QStringLiteral("img_Nav"));
    img_Nav->setScaledContents(true);
    img_Nav->setPixmap(art::backgroundPicture(QSize(NavWidth, 600)));

    const QString sendLabel = tr("Send"), returnLabel = tr("Return"), lockLabel = tr("Lock");
    // One pixel size for all three labels, so the Send, Return and Lock faces show text of the
    // same size.
    const int labelSize
        = art::commonLabelPixelSize({ sendLabel, returnLabel, lockLabel }, ButtonSize);
    // Centres the 50-pixel buttons in the nav column: (86 - 50) / 2 = 18.
    const int navLeft = (NavWidth - ButtonSize.width()) / 2;
    btn_Return = GlowPair::make(this, QStringLiteral("btn_Return"),
        QStringLiteral("btn_Return_Glow"), returnLabel, QRect(QPoint(navLeft, 24), ButtonSize),
        QStringLiteral("Click to return to Main View"), labelSize);
    // A single Picture, not a GlowPair, so hideGlows has no lock glow to hide.
    btn_Lock = new Picture(this, QStringLiteral("btn_Lock"));
    btn_Lock->setGeometry(QRect(QPoint(navLeft, 76), ButtonSize));
    btn_Lock->setPixmap(art::buttonFace(lockLabel, ButtonSize, false, labelSize));
    btn_Lock->setToolTip(QStringLiteral("Click to Lock (CTRL+L)"));
    btn_Lock->makeKeyboardButton();

    // Read-only but selectable. The custom context-menu policy routes right-clicks to the menu
    // that buildMenu connects.
    txt_Chat = new QTextEdit(this);
    txt_Chat->setObjectName(QStringLiteral("txt_Chat"));
    txt_Chat->setReadOnly(true);
    txt_Chat->setAcceptRichText(false);
    txt_Chat->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    txt_Chat->setContextMenuPolicy(Qt::CustomContextMenu);
    txt_Chat->move(ContentLeft, TranscriptTop);
    makePageOpaque(txt_Chat);

    txt_Message = new QTextEdit(this);
    txt_Message->setObjectName(QStringLiteral("txt_Message"));
    txt_Message->setAcceptRichText(false);
    // Tab moves on to the next control, as everywhere else.
    txt_Message->setTabChangesFocus(true);
    txt_Message->move(ContentLeft, 0);
    // The width is a placeholder. The height matters: expandedLayout reads it back as the box's
    // current height and treats MessageBoxTwips as its full height.
    txt_Message->resize(200, pixels(MessageBoxTwips));
    fillPage(txt_Message, colours.panel);

    cmb_SendTo = new QComboBox(this);
    cmb_SendTo->setObjectName(QStringLiteral("cmb_SendTo"));
    cmb_SendTo->move(ContentLeft, 0);
    cmb_SendTo->setFixedHeight(SelectorHeight);

    btn_SendChat = GlowPair::make(this, QStringLiteral("btn_SendChat"),
        QStringLiteral("btn_SendChat_Glow"), sendLabel, QRect(QPoint(0, 0), ButtonSize),
        QStringLiteral("Click to Send Message (or press ENTER)"), labelSize);

    lbl_Chat = caption(this, "lbl_Chat", tr("Chat"));
    lbl_message = caption(this, "lbl_message", tr("Message"));
    lbl_SendTo = caption(this, "lbl_SendTo", tr("Send to"));
    lbl_Chat->move(ContentLeft, 0);
    lbl_message->move(ContentLeft, 0);
    lbl_SendTo->move(ContentLeft, 0);

    // Runs after txt_Chat exists, because the menu is parented to it and listens to its
    // context-menu signal.
    buildMenu();
    // Reading order for the keyboard: the left column, then the chat from top to bottom.
    setReadingOrder(
        { btn_Return.plain, btn_Lock, txt_Chat, txt_Message, btn_SendChat.plain, cmb_SendTo });
}

void ExpandedView::buildMenu()
{
    mnuPopup = new QMenu(txt_Chat);
    mnuPopup->setObjectName(QStringLiteral("mnuPopup"));
    // Each action gets an object name, so it can be found by name like the form's other controls.
    auto add = [this](const char *name, const QString &caption) {
        QAction *action = mnuPopup->addAction(caption);
        action->setObjectName(QLatin1String(name));
        return action;
    };
    connect(add("mnuReturn", QStringLiteral("&Return To Main Console")), &QAction::triggered, this,
        &ExpandedView::ReturnClick);
    connect(add("mnuSelect", QStringLiteral("&Select All")), &QAction::triggered, this,
        &ExpandedView::mnuSelectClick);
    connect(add("mnuCopy", QStringLiteral("&Copy")), &QAction::triggered, this,
        &ExpandedView::mnuCopyClick);
    connect(add("mnuClear", QStringLiteral("&Clear Chat Window")), &QAction::triggered, this,
        &ExpandedView::mnuClearClick);
    connect(add("mnuLock", QStringLiteral("&Lock VantrelQV")), &QAction::triggered, this,
        &ExpandedView::lockClick);
    connect(add("mnuHelp", QStringLiteral("&Help")), &QAction::triggered, this,
        &ExpandedView::mnuHelpClick);
    // The click point arrives in viewport coordinates, so it is mapped from the viewport, not from
    // the text edit.
    connect(txt_Chat, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        // popup(), not exec(): the menu never runs an event loop of its own.
        mnuPopup->popup(txt_Chat->viewport()->mapToGlobal(at));
    });
}

// Stacks the controls from the window's bottom edge upward. The selector sits 64 pixels above the
// bottom, the message box 20 above the selector, and the transcript takes what is left down from
// TranscriptTop. For a height of 600 with a 100-pixel box, the selector top is 536, the box top
// 416, and the transcript 366 high. For a height of 250, the transcript would be 16 high, so a
// second pass shrinks the box to 24 pixels and the transcript gets 92.
ExpandedLayout expandedLayout(QSize window, int messageHeight, int shrinkHeight)
{
    const int fullBox = ExpandedView::pixels(ExpandedView::MessageBoxTwips);
    // A shrunk box grows back to full size only once the window is taller than the height at which
    // it shrank plus the restore margin. The margin keeps it from flipping back and forth near
    // that height.
    if (window.height() > shrinkHeight + ExpandedView::pixels(ExpandedView::RestoreMarginTwips)
        && messageHeight < fullBox)
        messageHeight = fullBox;

    ExpandedLayout layout;
    layout.shrinkHeight = shrinkHeight;
    layout.nav = QRect(0, 0, NavWidth, window.height());
    // r1 bounds the transcript and the send button, and r2 the message box and the selector. The
    // 50 pixels between them are exactly the button's width.
    const int r1 = window.width() - 20;
    const int r2 = window.width() - 70;
    const int gap = 20;
    const int labelGap = ExpandedView::pixels(LabelGapTwips);
    // A caption's bottom sits labelGap pixels above the control it names.
    auto captionAbove = [labelGap](int top) {
        return QRect(ContentLeft, top - LabelHeight - labelGap, CaptionWidth, LabelHeight);
    };
    for (int pass = 0; pass < 2; ++pass) {
        const int selectorTop = window.height() - (SelectorHeight + 40);
        layout.selector = QRect(ContentLeft, selectorTop, r2 - ContentLeft, SelectorHeight);
        const int messageTop = selectorTop - (messageHeight + gap);
        layout.messageBox = QRect(ContentLeft, messageTop, r2 - ContentLeft, messageHeight);
        layout.send = QRect(
            QPoint(r1 - ButtonSize.width(), messageTop + ExpandedView::pixels(SendDropTwips)),
            ButtonSize);
        // This can be negative on a very short window, and the transcript's height is then clamped
        // to 0.
        const int transcriptHeight = messageTop - TranscriptTop - gap;
        layout.transcript
            = QRect(ContentLeft, TranscriptTop, r1 - ContentLeft, std::max(transcriptHeight, 0));
        layout.chatLabel = captionAbove(TranscriptTop);
        layout.messageLabel = captionAbove(messageTop);
        layout.selectorLabel = captionAbove(selectorTop);

        // The second pass always ends the loop, so the box shrinks at most once per call.
        if (transcriptHeight >= messageHeight || pass == 1)
            break;
        // Records the height at which the box shrank, the reference point for growing it back on a
        // later call.
        layout.shrinkHeight = window.height();
        messageHeight = SelectorHeight;
    }
    return layout;
}

void ExpandedView::QVResizeControls()
{
    // The box's current height is passed in and the shrink height stored back. A shrunk box
    // therefore stays shrunk across resizes until the restore rule applies.
    const ExpandedLayout layout = expandedLayout(size(), txt_Message->height(), m_shrinkHeight);
    m_shrinkHeight = layout.shrinkHeight;
    img_Nav->setGeometry(layout.nav);
    txt_Chat->setGeometry(layout.transcript);
    txt_Message->setGeometry(layout.messageBox);
    cmb_SendTo->setGeometry(layout.selector);
    // Both faces of the send pair share one rectangle, so the glow lies exactly over the plain
    // face.
    for (Picture *send : { btn_SendChat.plain, btn_SendChat.glow })
        send->setGeometry(layout.send);
    lbl_Chat->setGeometry(layout.chatLabel);
    lbl_message->setGeometry(layout.messageLabel);
    lbl_SendTo->setGeometry(layout.selectorLabel);
}

} // namespace vqv
