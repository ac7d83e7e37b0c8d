#include "chat/ExpandedView.h"

#include "alerts/Sounds.h"
#include "chat/ChatLines.h"
#include "chat/Transcript.h"
#include "console/Artwork.h"
#include "platform/Platform.h"
#include "platform/ShellLayer.h"
#include "services/Clock.h"
#include "services/EngineState.h"
#include "session/ParticipantsPanel.h"
#include "shell/ConsoleView.h"
#include "shell/Instance.h"

#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QTextEdit>

namespace vqv {

ExpandedView::ExpandedView(ConsoleView &console)
    : QWidget(nullptr)
    , m_console(console)
    , m_instance(console.instance())
{
    // Initialize and Load: built unseen, with the first size it will have.
    setObjectName(QStringLiteral("frm_ExpandedView"));
    setWindowTitle(QStringLiteral("VantrelQV - Expanded View"));
    setWindowIcon(QIcon(art::appIcon(64)));
    setAttribute(Qt::WA_DeleteOnClose, false);
    setMouseTracking(true);
    m_rememberedSize = QSize(pixels(DefaultWidthTwips), pixels(DefaultHeightTwips));
    buildWidgets();
    setMinimumSize(pixelsAtLeast(MinimumWidthTwips), pixelsAtLeast(MinimumHeightTwips));
    resize(m_rememberedSize);
    tmr_RefreshText = m_instance.clock().makeTimer(QStringLiteral("tmr_RefreshText"), 50, this);
    connect(tmr_RefreshText, &ClockTimer::timeout, this, [this] { refreshTextTick(); });
    connectMirrors();
    QVResizeControls();
}

ExpandedView::~ExpandedView()
{
    // The mirror document belongs to the transcript.
    if (txt_Chat)
        txt_Chat->setDocument(nullptr);
}

void ExpandedView::connectMirrors()
{
    Transcript &transcript = m_console.transcript();
    txt_Chat->setDocument(transcript.mirrorDocument());
    connect(&transcript, &Transcript::expandRequested, this, [this] { ExpandViewClick(); });
    // A hidden window is brought to the newest line when it shows.
    connect(&transcript, &Transcript::mirrorChanged, this, [this] {
        if (isVisible())
            txt_Chat->moveCursor(QTextCursor::End);
    });

    // The message box: typed here, sent from the console's.
    QTextEdit *consoleBox = m_console.chatLines().messageBox();
    connect(txt_Message, &QTextEdit::textChanged, this, [this, consoleBox] {
        if (m_mirroring)
            return;
        const QString text = txt_Message->toPlainText();
        if (consoleBox->toPlainText() == text)
            return;
        m_mirroring = true;
        consoleBox->setPlainText(text);
        consoleBox->moveCursor(QTextCursor::End);
        m_mirroring = false;
    });
    connect(consoleBox, &QTextEdit::textChanged, this, [this, consoleBox] {
        if (m_mirroring)
            return;
        const QString text = consoleBox->toPlainText();
        if (txt_Message->toPlainText() == text)
            return;
        m_mirroring = true;
        txt_Message->setPlainText(text);
        txt_Message->moveCursor(QTextCursor::End);
        m_mirroring = false;
    });
    connect(&m_console.chatLines(), &ChatLines::messageBoxSet, this, &ExpandedView::setMessageBox);
    connect(&transcript, &Transcript::messageBoxesClearRequested, this,
        [this] { setMessageBox(QString(), QColor()); });
    txt_Message->installEventFilter(this);

    // One list of names for both selectors; each keeps its own choice.
    QComboBox *consoleSelector = m_console.participantsPanel().sendToList();
    cmb_SendTo->setModel(consoleSelector->model());
    connect(cmb_SendTo, &QComboBox::activated, this, [this, consoleSelector](int index) {
        if (isVisible())
            consoleSelector->setCurrentIndex(index);
    });
    // The console sends to the name its selector shows: this one never shows another.
    connect(
        consoleSelector, &QComboBox::currentIndexChanged, cmb_SendTo, &QComboBox::setCurrentIndex);
    connect(&m_console, &QWidget::windowTitleChanged, this, &QWidget::setWindowTitle);

    connect(btn_SendChat.glow, &Picture::Click, this, &ExpandedView::SendFromExpandedView);
    connect(btn_Return.glow, &Picture::Click, this, &ExpandedView::ReturnClick);
    connect(btn_Lock, &Picture::Click, this, &ExpandedView::lockClick);
    connect(img_Nav, &Picture::MouseMove, this, &ExpandedView::hideGlows);
}

void ExpandedView::setMessageBox(const QString &text, const QColor &colour)
{
    setMessageColour(txt_Message, m_messageColour, colour);
    if (txt_Message->toPlainText() != text) {
        m_mirroring = true;
        txt_Message->setPlainText(text);
        m_mirroring = false;
    }
    txt_Message->moveCursor(QTextCursor::End);
}

QCoro::Task<> ExpandedView::ExpandViewClick()
{
    m_consolePosition = m_console.pos();
    PlaySoundFile(m_instance, soundPath(m_instance, SoundFile::Popup));
    m_console.hide();
    hide();
    if (m_geometryRemembered) {
        applyRememberedGeometry();
    } else {
        // The first opening takes the console's place and is no smaller than the console.
        resize(m_rememberedSize.expandedTo(m_console.size()));
        move(m_consolePosition);
    }
    show();
    raise();
    activateWindow();
    update();
    co_await Activate();
}

QCoro::Task<> ExpandedView::Activate()
{
    // Once per opening: the window's own Clear holds while the user only moves between windows.
    if (m_activating)
        co_return;
    m_activating = true;
    QPointer<ExpandedView> self(this);
    Clock &clock = m_instance.clock();
    const bool ran1 = co_await clock.pause(0);
    if (!ran1 || !self) {
        if (self)
            m_activating = false;
        co_return;
    }
    if (!m_geometryRemembered) {
        m_geometryRemembered = true;
        m_rememberedPosition = m_consolePosition;
        move(m_rememberedPosition);
        m_expandedActive = true;
        const bool ran2 = co_await clock.pause(0);
        if (!ran2 || !self)
            co_return;
        show();
        takeConsoleSelector();
        copyConsoleTranscript();
        txt_Chat->selectAll();
        txt_Chat->setFocus();
        tmr_RefreshText->start();
    } else {
        txt_Chat->moveCursor(QTextCursor::Start);
        m_expandedActive = true;
        applyRememberedGeometry();
        const bool ran3 = co_await clock.pause(0);
        if (!ran3 || !self)
            co_return;
        copyConsoleTranscript();
        txt_Chat->moveCursor(QTextCursor::End);
        takeConsoleSelector();
        show();
    }
    update();
    m_activating = false;
}

void ExpandedView::copyConsoleTranscript()
{
    m_console.transcript().syncMirrorIfStale();
    txt_Chat->moveCursor(QTextCursor::End);
}

void ExpandedView::takeConsoleSelector()
{
    cmb_SendTo->setCurrentIndex(m_console.participantsPanel().sendToPosition());
    cmb_SendTo->update();
}

QCoro::Task<> ExpandedView::refreshTextTick()
{
    QPointer<ExpandedView> self(this);
    tmr_RefreshText->stop();
    txt_Chat->moveCursor(QTextCursor::Start);
    const bool ran = co_await m_instance.clock().pause(0);
    if (!ran || !self)
        co_return;
    txt_Chat->moveCursor(QTextCursor::End);
    txt_Message->setFocus();
}

void ExpandedView::ReturnClick()
{
    PlaySoundFile(m_instance, soundPath(m_instance, SoundFile::Popup));
    rememberGeometry();
    m_expandedActive = false;
    tmr_RefreshText->stop();
    hide();
    m_console.show();
    m_console.raise();
    m_console.activateWindow();
}

void ExpandedView::rememberGeometry()
{
    m_rememberedSize = size();
    m_rememberedPosition = pos();
}

void ExpandedView::applyRememberedGeometry()
{
    resize(m_rememberedSize);
    move(m_rememberedPosition);
}

void ExpandedView::SendFromExpandedView()
{
    m_console.chatLines().SendGlowClick();
}

QCoro::Task<> ExpandedView::SendExpandedToSystemTray()
{
    QPointer<ExpandedView> self(this);
    rememberGeometry();
    showMinimized();
    const bool ran = co_await m_instance.clock().pause(0);
    if (!ran || !self)
        co_return;
    // Hidden only while an icon really shows; otherwise it stays on the taskbar.
    if (isMinimized() && m_console.AddTrayIcon())
        hide();
}

void ExpandedView::RetrieveExpandedFromSystemTray()
{
    showNormal();
    m_console.DeleteTrayIcon();
    show();
    applyRememberedGeometry();
}

bool ExpandedView::event(QEvent *event)
{
    // A window shown by other means (the console's hotkey, the lock view's return) still takes
    // the console's selector and transcript; Activate runs once per showing.
    if (event->type() == QEvent::WindowActivate && !m_expandedActive && isVisible())
        Activate();
    // The newest line in view, whatever came while the window was hidden.
    if (event->type() == QEvent::Show)
        txt_Chat->moveCursor(QTextCursor::End);
    return QWidget::event(event);
}

void ExpandedView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_skipNextResize) {
        m_skipNextResize = false;
        return;
    }
    // The minimum size keeps the window at least as large as its rules ask.
    QVResizeControls();
}

void ExpandedView::closeEvent(QCloseEvent *event)
{
    // Closing the window returns to the console; the window itself stays for the next opening.
    event->ignore();
    if (isVisible())
        ReturnClick();
}

void ExpandedView::mouseMoveEvent(QMouseEvent *event)
{
    hideGlows();
    QWidget::mouseMoveEvent(event);
}

void ExpandedView::hideGlows()
{
    btn_Return.glow->hide();
    btn_SendChat.glow->hide();
}

bool ExpandedView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == txt_Message && event->type() == QEvent::KeyPress)
        return messageKeyPress(static_cast<QKeyEvent *>(event));
    return QWidget::eventFilter(watched, event);
}

bool ExpandedView::messageKeyPress(QKeyEvent *key)
{
    ChatLines &chat = m_console.chatLines();
    const bool empty = txt_Message->toPlainText().isEmpty();
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    if (enter) {
        const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
        if (modifiers == Qt::NoModifier) {
            if (!empty && !chat.cipherShowing())
                SendFromExpandedView();
        } else if (chat.cipherShowing()) {
            chat.ExposedCryptoTimer();
        } else if (modifiers == Qt::ControlModifier) {
            // Unlike the console's box, nothing is appended: the caret only goes to the end.
            if (!empty)
                txt_Message->moveCursor(QTextCursor::End);
        } else if (!empty) {
            txt_Message->insertPlainText(QStringLiteral("\n"));
        }
        return true; // Enter never types on its own
    }
    if (key->text() == QLatin1String("\n") && empty)
        return true; // a line feed is dropped while the box is empty
    if (chat.cipherShowing() && !key->text().isEmpty())
        chat.ExposedCryptoTimer(); // the character then goes into the emptied box
    return false;
}

void ExpandedView::mnuSelectClick()
{
    txt_Chat->setFocus();
    txt_Chat->selectAll();
}

void ExpandedView::mnuCopyClick()
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(txt_Chat->textCursor().selection().toPlainText());
}

void ExpandedView::mnuClearClick()
{
    // This window only: the console's transcript stays, and its next change copies it all back.
    txt_Message->clear();
    m_console.transcript().clearMirror();
}

void ExpandedView::mnuHelpClick()
{
    playClick(m_instance);
    const QString page = m_instance.state().paths.helpFolder + QLatin1String("/chat.html");
    if (QFileInfo(page).isFile())
        m_instance.platform().shell().open(page);
}

void ExpandedView::lockClick()
{
    m_console.Lock();
}

} // namespace vqv
