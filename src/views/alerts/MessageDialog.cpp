/*
 * Shows messages in one reused, ownerless, stay-on-top window whose buttons are click-area
 * pictures placed according to the message kind. ShowMessage drops any open Yes/No question, plays
 * the pop-up sound, builds the window on first use, bumps the generation counter and keeps the
 * answers. It then centres and shows the window, sets the text and lays out the kind's click areas
 * and picture strip. The button handlers run the stored answers and close the window unless a
 * newer message came meanwhile, which the generation counter tells. A one-pixel line edit holds
 * the focus so that Enter acts as OK, and an event filter turns closing the window into an
 * unanswered question.
 */
#include "alerts/MessageDialog.h"

#include "alerts/Sounds.h"
#include "console/Artwork.h"
#include "console/Picture.h"
#include "platform/FileDialogLayer.h"
#include "platform/Platform.h"
#include "platform/ShellLayer.h"
#include "services/EngineState.h"
#include "shell/ConsoleView.h"
#include "shell/Instance.h"
#include "shell/TrayHotkeysLock.h"

#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScreen>

namespace vqv {

namespace {

// Positions are kept in twips, as the click areas are given; 15 twips make a screen pixel.
int px(int twips)
{
    // Rounded to the nearest pixel: 3240 twips give 216, 840 give 56, 1360 give 91 and 2000 give
    // 133.
    return qRound(twips / 15.0);
}

constexpr QSize WindowSize(250, 256);
// The 38-pixel strip at 210 ends at 248, inside the 256-pixel window.
constexpr QSize StripSize(250, 38);
constexpr int StripTop = 210; // pixels
constexpr int AreaTopTwips = 3240;
constexpr QSize AreaSize(69, 26); // pixels

// area is the object name of the click area the face belongs to, label the word drawn on it, and
// leftTwips its left edge.
struct Face {
    const char *area;
    const char *label;
    int leftTwips;
};

// kind is matched against ShowMessage's kind; picture becomes the strip's accessible name; badge
// and badgeColor draw the kind picture, with the colour read from the palette each time it is
// drawn.
struct KindLayout {
    const char *kind;
    const char *picture;
    char16_t badge;
    QColor (*badgeColor)();
    QList<Face> faces;
};

const QList<KindLayout> &kindLayouts()
{
    // Built once, on the first call.
    static const QList<KindLayout> layouts {
        { MessageKind::YesNo, "MSGYESNO", u'?', [] { return art::palette().warning; },
            { { "btn_Yes", "Yes", 840 }, { "btn_No", "No", 2000 } } },
        { MessageKind::OkOnly, "MSGOKONLY", u'i', [] { return art::palette().accent; },
            { { "btn_OK", "OK", 1360 } } },
        { MessageKind::OkCancel, "MSGOKCANCEL", u'!', [] { return art::palette().danger; },
            { { "btn_OK", "OK", 840 }, { "btn_Cancel", "Cancel", 2000 } } },
        { MessageKind::FileTransfer, "MSGFILE", u'\u2193', [] { return art::palette().accent; },
            { { "btn_OK", "OK", 840 }, { "btn_Goto", "Open", 2000 } } },
    };
    return layouts;
}

const KindLayout *layoutOf(const QString &kind)
{
    for (const KindLayout &layout : kindLayouts()) {
        if (kind == QLatin1String(layout.kind))
            return &layout;
    }
    // Null for a kind no layout names; callers then leave the window's pictures as they were.
    return nullptr;
}

// The picture strip of a kind: its button faces where its click areas sit.
QPixmap stripPicture(const KindLayout &layout)
{
    // Cut from the window's own background, so that no band shows where the strip begins.
    const QPixmap window = art::backgroundPicture(WindowSize);
    const qreal ratio = window.devicePixelRatio();
    // The cut is made in device pixels: at a ratio of 2 it takes (0, 420, 500, 76), and the strip
    // then keeps that ratio so it draws at 250 by 38.
    QPixmap strip = window.copy(QRect(0, qRound(StripTop * ratio),
        qRound(StripSize.width() * ratio), qRound(StripSize.height() * ratio)));
    strip.setDevicePixelRatio(ratio);
    QPainter painter(&strip);
    for (const Face &face : layout.faces) {
        // Faces are drawn at the same place as their click areas, relative to the strip: 216 - 210
        // puts them 6 pixels down.
        painter.drawPixmap(px(face.leftTwips), px(AreaTopTwips) - StripTop,
            art::buttonFace(QString::fromLatin1(face.label), AreaSize, false));
    }
    return strip;
}

} // namespace

bool isConsoleLocked(const Instance &instance)
{
    // Without a console there is no lock, so messages are shown.
    ConsoleView *console = instance.console();
    return console && console->trayHotkeysLock().isLocked();
}

MessageDialog::MessageDialog(Instance &instance, QObject *parent)
    : QObject(parent)
    , m_instance(instance)
{
    // The window is hidden once the instance finishes, even while a message is showing.
    connect(&instance, &Instance::finished, this, [this] {
        if (m_window)
            m_window->hide();
    });
}

MessageDialog::~MessageDialog()
{
    // With no parent the window is not deleted along with this object; the QPointer is null if it
    // was already destroyed.
    if (m_window) {
        m_window->hide();
        m_window->deleteLater();
    }
}

bool MessageDialog::isShowing() const
{
    return m_window && m_window->isVisible();
}

QString MessageDialog::text() const
{
    return m_lblMessage ? m_lblMessage->text() : QString();
}

Picture *MessageDialog::makeClickArea(const char *name)
{
    // Every area starts hidden; placeClickAreas shows only those that the message kind uses.
    auto *area = new Picture(m_window, QLatin1String(name));
    area->resize(AreaSize);
    area->setCursor(Qt::PointingHandCursor);
    // The keyboard focus stays in Text1, where Enter acts as OK.
    area->setFocusPolicy(Qt::NoFocus);
    area->hide();
    return area;
}

void MessageDialog::createWindow()
{
    // No owner: the window stands on its own and stays above every other window.
    m_window = new QWidget(nullptr,
        Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint
            | Qt::WindowCloseButtonHint);
    m_window->setObjectName(QStringLiteral("frm_Message"));
    m_window->setWindowTitle(QStringLiteral("VantrelQV Message"));
    m_window->setWindowModality(Qt::NonModal);
    m_window->setFixedSize(WindowSize);
    m_window->setWindowIcon(QIcon(art::appIcon(64)));
    QPalette background = m_window->palette();
    background.setBrush(QPalette::Window, QBrush(art::backgroundPicture(WindowSize)));
    m_window->setPalette(background);
    m_window->setAutoFillBackground(true);
    // Filtered for its Close event, which drops an open question.
    m_window->installEventFilter(this);

    // Text1 sits behind the message: it is there for the keyboard, not to be seen.
    m_text1 = new QLineEdit(m_window);
    m_text1->setObjectName(QStringLiteral("Text1"));
    // Created before the label, which then covers it, so it takes keys without being seen.
    m_text1->setGeometry(70, 20, 1, 1);
    m_text1->installEventFilter(this);

    m_imgKind = new Picture(m_window, QStringLiteral("img_Kind"));
    m_imgKind->setGeometry(10, 12, 44, 44);

    m_lblMessage = new QLabel(m_window);
    m_lblMessage->setObjectName(QStringLiteral("lbl_message"));
    // Messages carry names that peers chose: never read as markup.
    m_lblMessage->setTextFormat(Qt::PlainText);
    m_lblMessage->setWordWrap(true);
    m_lblMessage->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_lblMessage->setMargin(6);
    m_lblMessage->setGeometry(60, 12, 180, 188);
    QPalette card = m_lblMessage->palette();
    card.setColor(QPalette::Window, art::palette().text);
    card.setColor(QPalette::WindowText, Qt::black);
    m_lblMessage->setPalette(card);
    m_lblMessage->setAutoFillBackground(true);

    m_imgMsg = new Picture(m_window, QStringLiteral("img_Msg"));
    m_imgMsg->setGeometry(QRect(QPoint(0, StripTop), StripSize));

    m_btnYes = makeClickArea("btn_Yes");
    m_btnNo = makeClickArea("btn_No");
    m_btnOk = makeClickArea("btn_OK");
    m_btnCancel = makeClickArea("btn_Cancel");
    m_btnAccept = makeClickArea("btn_Accept");
    m_btnReject = makeClickArea("btn_Reject");
    m_btnGoto = makeClickArea("btn_Goto");
    connect(m_btnYes, &Picture::Click, this, &MessageDialog::btnYesClick);
    connect(m_btnNo, &Picture::Click, this, &MessageDialog::btnNoClick);
    connect(m_btnOk, &Picture::Click, this, &MessageDialog::btnOkClick);
    // Cancel only closes; a question is open only for YESNO, which has no Cancel area.
    connect(m_btnCancel, &Picture::Click, this, &MessageDialog::closeDialog);
    // The lambda drops the returned task; the coroutine runs by itself.
    connect(m_btnGoto, &Picture::Click, this, [this] { btnGotoClick(); });
}

void MessageDialog::ShowMessage(const QString &kind, const QString &text, MessageAnswers answers)
{
    // An empty text shows nothing and leaves any open question as it is.
    if (text.isEmpty())
        return;
    // Checked before the open question is touched, so a dropped message replaces nothing.
    if (isConsoleLocked(m_instance))
        return; // dropped, not queued
    // The old question goes unanswered with replaced set, before the new answers overwrite it.
    dropOpenQuestion(true);
    PlaySoundFile(m_instance, soundPath(m_instance, SoundFile::Popup));

    if (!m_window)
        createWindow();
    // An action still running for an earlier message sees the generation has changed and leaves
    // this one open.
    ++m_generation;
    m_kind = kind;
    m_answers = std::move(answers);
    // Topmost comes from the window's stay-on-top hint; showing an open one keeps its place.
    const bool opening = !m_window->isVisible();
    // Only a newly opened window is centred; one already open stays where it is.
    if (opening)
        centreOverRaisingView();
    m_window->show();
    // Shown, the window has its frame: centred again with it.
    if (opening)
        centreOverRaisingView();
    m_window->activateWindow();

    m_lblMessage->setText(text);
    // Text first, then the areas, then focus to Text1 so that Enter works at once.
    placeClickAreas(kind);
    m_text1->setFocus();
    m_window->update();

    // Only YESNO opens a question; closing any other kind calls no unanswered answer.
    if (kind == QLatin1String(MessageKind::YesNo))
        m_questionOpen = true;
}

void MessageDialog::centreOverRaisingView()
{
    // An unset or hidden view falls back to the primary screen's free area; with neither, the
    // window stays where it is.
    QWidget *view = raisingView ? raisingView() : nullptr;
    QRect over;
    if (view && view->isVisible())
        over = view->frameGeometry();
    else if (QScreen *screen = QGuiApplication::primaryScreen())
        over = screen->availableGeometry();
    if (over.isEmpty())
        return;
    // Uses the size with the frame: a 252 by 282 frame over a view at (100, 100, 800, 600) gets
    // its top left at (374, 259).
    QRect placed(QPoint(0, 0), m_window->frameGeometry().size());
    placed.moveCenter(over.center());
    m_window->move(placed.topLeft());
}

void MessageDialog::placeClickAreas(const QString &kind)
{
    const KindLayout *layout = layoutOf(kind);
    // Each area is looked up by object name among the kind's faces; FILEXFER, for example, shows
    // btn_OK at (56, 216) and btn_Goto at (133, 216) and hides the rest.
    for (Picture *area :
        { m_btnYes, m_btnNo, m_btnOk, m_btnCancel, m_btnAccept, m_btnReject, m_btnGoto }) {
        const Face *face = nullptr;
        if (layout) {
            for (const Face &candidate : layout->faces) {
                if (area->objectName() == QLatin1String(candidate.area))
                    face = &candidate;
            }
        }
        if (face) {
            area->move(px(face->leftTwips), px(AreaTopTwips));
            area->show();
            // Raised above the picture strip, which lies under the same spot.
            area->raise();
        } else {
            area->hide();
        }
    }
    // An unknown kind keeps the previous pictures, as a missing resource would.
    if (layout) {
        m_imgMsg->setPixmap(stripPicture(*layout));
        m_imgMsg->setAccessibleName(QLatin1String(layout->picture));
        m_imgKind->setPixmap(
            art::badgePicture(QChar(layout->badge), layout->badgeColor(), m_imgKind->size()));
    }
}

void MessageDialog::dropOpenQuestion(bool replaced)
{
    // Does nothing unless a YESNO message is open and unanswered.
    if (!m_questionOpen)
        return;
    m_questionOpen = false;
    if (m_answers.unanswered)
        m_answers.unanswered(replaced);
}

void MessageDialog::closeDialog()
{
    // A plain close counts as unanswered, not replaced.
    dropOpenQuestion(false);
    if (m_window)
        m_window->hide();
}

void MessageDialog::btnYesClick()
{
    // Cleared first, so the closeDialog after the answer does not report the question as
    // unanswered.
    m_questionOpen = false;
    runAnswer(m_answers.yes);
}

void MessageDialog::btnNoClick()
{
    m_questionOpen = false;
    // Copied before it is called, since the answer may show a new message that overwrites
    // m_answers.
    const std::function<void()> no = m_answers.no;
    if (no)
        no();
    closeDialog();
}

// The answer may show another message, which then stays.
void MessageDialog::runAnswer(std::function<void()> answer)
{
    // self notices whether the answer destroyed the dialog, and the generation notices whether it
    // showed a new message, which is then left open.
    const QPointer<MessageDialog> self(this);
    const quint64 generation = m_generation;
    if (answer)
        answer();
    if (self && generation == m_generation)
        closeDialog();
}

void MessageDialog::btnOkClick()
{
    // Cancel shows only for OKCANCEL; for every other kind OK just closes and runs no answer.
    if (m_btnCancel->isHidden()) {
        closeDialog();
        return;
    }
    // Hidden before the answer runs; it is closed afterwards only if no newer message came.
    m_window->hide();
    runAnswer(m_answers.ok);
}

QCoro::Task<> MessageDialog::btnGotoClick()
{
    const QPointer<MessageDialog> self(this);
    const QPointer<Instance> instance(&m_instance);
    const quint64 generation = m_generation;
    // Hidden while the file dialog is open; the window comes back only with the next message.
    m_window->hide();
    const QString path = co_await m_instance.platform().fileDialogs().openFile(QString(),
        QStringLiteral("Received Files|*.*"), m_instance.state().paths.receivedFilesFolder);
    // The dialog or the instance may be gone by the time the file dialog returns.
    if (!self || !instance || instance->isFinishing())
        co_return;
    // An empty path, from a cancelled file dialog, opens nothing.
    if (!path.isEmpty())
        instance->platform().shell().open(path);
    // A message that came while the file dialog was open stays.
    if (generation == m_generation)
        closeDialog();
}

bool MessageDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window && event->type() == QEvent::Close) {
        // The close goes on to the default handling, so the window still closes.
        dropOpenQuestion(false);
    } else if (watched == m_text1 && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        // Enter acts as OK only where the kind shows an OK area; otherwise the key goes on to the
        // line edit.
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && !m_btnOk->isHidden()) {
            btnOkClick();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace vqv
