/*
 * Runs the chat input box and status line: sending a typed line, showing received lines, and
 * showing a cipher preview in place of the line just sent. A send goes from SendGlowClick to
 * ResolveSendTarget, AssembleMessage, SendChatFrame and ShowSentLine, which share the target, text
 * and previews through members. After a send the box shows the preview and m_cipherShowing stays
 * set until the clear timer fires or a typed character ends it; while it is set Enter does not
 * send. Received lines arrive through PeerSessions signals, and the received cipher feeds the
 * status line. wire must run after buildMessageBox, since it installs a filter on txt_Message.
 */
#include "chat/ChatLines.h"

#include "alerts/Alerts.h"
#include "alerts/Sounds.h"
#include "chat/Transcript.h"
#include "chat/TranscriptText.h"
#include "console/Artwork.h"
#include "console/Picture.h"
#include "console/PlainText.h"
#include "profiles/SecurityModes.h"
#include "services/Cipher.h"
#include "services/Clock.h"
#include "services/EngineState.h"
#include "session/ParticipantsPanel.h"
#include "session/PeerSessions.h"
#include "shell/ConsoleView.h"
#include "shell/Instance.h"

#include <QKeyEvent>
#include <QLabel>
#include <QTextCursor>
#include <QTextEdit>
#include <algorithm>

namespace vqv {

namespace {

// How long, in milliseconds, the cipher preview stays in the box after a send.
constexpr int CryptoClearMs = 800;
constexpr qsizetype BoxPreviewLength = 200;
// The status preview is 50 characters plus " ...", which stays under the 60 that ShowSentLine
// keeps.
constexpr qsizetype StatusPreviewLength = 50;
constexpr qsizetype StatusTextLength = 60;
constexpr char GuardText[] = "highly trained guard monkies are protecting this chat message from "
                             "all those that wish to do you harm.";
constexpr char NotConnected[] = "You are not currently connected to anyone.";

// CR and LF are each replaced, so "a\r\nb" becomes "a%%b".
QString withBreaksAsPercent(QString text)
{
    text.replace(u'\r', u'%');
    text.replace(u'\n', u'%');
    return text;
}

} // namespace

// Each control character below 0x20, and every code from 0x7f to 0xa0, becomes a middle dot,
// keeping the length: "a\tb" shows as "a·b". Raw cipher bytes read as Latin-1 go through here too.
QString ChatLines::shownText(const QString &text)
{
    QString shown = text;
    for (QChar &c : shown) {
        const char16_t code = c.unicode();
        if (code < 0x20 || (code >= 0x7f && code <= 0xa0))
            c = QChar(0x00b7);
    }
    return shown;
}

ChatLines::ChatLines(ConsoleView &console)
    : QObject(&console)
    , m_console(console)
    , m_instance(console.instance())
    , m_random(QRandomGenerator::securelySeeded())
{
    setObjectName(QStringLiteral("ChatLines"));
}

void ChatLines::buildMessageBox()
{
    txt_Message = named<QTextEdit>(&m_console, "txt_Message");
    txt_Message->setGeometry(235, 500, 420, 80);
    // Pasted text arrives as plain text only.
    txt_Message->setAcceptRichText(false);
    // Tab moves on to the next control, as everywhere else.
    txt_Message->setTabChangesFocus(true);
    fillPage(txt_Message, art::palette().panel);
}

void ChatLines::focusMessageBox()
{
    txt_Message->setFocus();
}

void ChatLines::wire()
{
    // Created here and started by ShowSentLine; CryptoClearTick stops it after its first timeout.
    tmr_CryptoClear
        = m_instance.clock().makeTimer(QStringLiteral("tmr_CryptoClear"), CryptoClearMs, this);
    connect(tmr_CryptoClear, &ClockTimer::timeout, this, &ChatLines::CryptoClearTick);
    buildWidgets();
    connect(m_send.glow, &Picture::Click, this, [this] { SendGlowClick(); });
    // The transcript's request to clear also empties this box and ends its colour.
    connect(&m_console.transcript(), &Transcript::messageBoxesClearRequested, this,
        [this] { setMessageBox(QString(), QColor()); });
    txt_Message->installEventFilter(this);
    PeerSessions &sessions = m_console.sessions();
    connect(&sessions, &PeerSessions::chatCipherReceived, this, &ChatLines::setReceivedCipher);
    connect(&sessions, &PeerSessions::chatLineReceived, this, &ChatLines::showReceivedLine);
}

ChatLines::~ChatLines() = default;

void ChatLines::buildWidgets()
{
    m_send = GlowPair::make(&m_console, QStringLiteral("btn_Send"), QStringLiteral("btn_Send_Glow"),
        tr("Send"), QRect(665, 500, 60, 80), tr("Send your message"));
    for (const char *background : { "img_chat", "img_Config" }) {
        // Moving the pointer over either background hides the send glow.
        if (auto *picture = qobject_cast<Picture *>(m_console.widgetNamed(background)))
            m_send.hideOnMoveOver(picture);
    }
    // Placed beside each other as each status is shown.
    const auto *background = qobject_cast<QLabel *>(m_console.widgetNamed("img_chat"));
    const auto statusLabel = [this, background](const QString &name) {
        auto *label = new BackdropLabel(&m_console, name);
        // Zero width until placeStatus sizes both labels next to each other.
        label->setGeometry(235, 586, 0, 20);
        label->setBackdrop(background);
        return label;
    };
    m_status1 = statusLabel(QStringLiteral("txt_Status1"));
    m_status2 = statusLabel(QStringLiteral("txt_Status2"));
}

void ChatLines::hideSendGlow()
{
    m_send.glow->hide();
}

QString ChatLines::messageText() const
{
    // The box keeps line breaks as LF; a typed line break is CR LF on the wire.
    QString text = txt_Message->toPlainText();
    // "a\nb" becomes "a\r\nb".
    text.replace(QLatin1String("\n"), QLatin1String("\r\n"));
    return text;
}

QByteArray ChatLines::sessionKey()
{
    return m_console.selectSessionKey();
}

QCoro::Task<> ChatLines::SendGlowClick()
{
    playClick(m_instance);
    const QString text = messageText();
    // "cls", in any case, clears the box and the transcript and sends nothing.
    if (text.compare(QLatin1String("cls"), Qt::CaseInsensitive) == 0) {
        setMessageBox(QString(), QColor());
        m_console.transcript().clearTranscript();
        co_return;
    }
    m_console.securityModes().securityModeGuard();

    bool connectionUp = false;
    const ParticipantTable &table = m_console.sessions().participants();
    // Slots count from 1; the first participant that is not relayed counts as a live connection
    // and ends the loop.
    for (int slot = 1; slot <= table.highestUsedSlot() && !connectionUp; ++slot) {
        const ParticipantRecord *record = table.at(slot);
        connectionUp = record->isParticipant() && !record->relayed;
    }
    if (connectionUp) {
        // With empty text or a send-to count below 2, nothing is sent and the box keeps its text.
        if (text.isEmpty() || m_console.participantsPanel().sendToCount() < 2)
            co_return;
        ResolveSendTarget();
        AssembleMessage();
        co_await SendChatFrame();
        co_return;
    }
    // No direct connection: a System line says so and the typed text is thrown away.
    m_console.transcript().AppendTranscriptEntry(QLatin1String(SystemSpeaker),
        transcriptTime(m_instance.clock().now()), QLatin1String(NotConnected), false);
    setMessageBox(QString(), QColor());
}

void ChatLines::ResolveSendTarget()
{
    const ParticipantsPanel &panel = m_console.participantsPanel();
    // "All" goes to every peer; any other choice goes to the chosen position.
    m_sendPosition = panel.sendToChoice() == QLatin1String("All") ? PeerSessions::ToAll
                                                                  : panel.sendToPosition();
}

void ChatLines::AssembleMessage()
{
    m_boxPreview.clear();
    m_statusPreview.clear();
    m_messageText = messageText();
    const QByteArray passKey = sessionKey();

    // What the screen shows after a send is a cipher of this text, never of the line itself.
    const float product = float(m_random.generateDouble()) * float(m_random.generateDouble());
    const QByteArray display = QString::number(double(product), 'g', 7).toUtf8()
        + m_messageText.toUtf8() + QByteArray(GuardText);

    Cipher &cipher = m_instance.crypto1();
    const CipherKey key = cipher.MakeKey(passKey, 256);
    CryptoBuffer plain;
    plain.FillBuffer(display, CipherForm::Raw);
    const QByteArray displayCipher = cipher.Encrypt(plain, key).buffer.ReadBuffer(CipherForm::Raw);

    // fromLatin1 makes one character of each raw byte; shownText later turns control bytes into
    // dots.
    m_boxPreview = QString::fromLatin1(displayCipher.left(BoxPreviewLength));
    m_statusPreview
        = QString::fromLatin1(displayCipher.left(StatusPreviewLength)) + QLatin1String(" ...");
}

// The line goes out and shows before events run: the previews are console-wide, and a second
// send started meanwhile must not mix into this one.
QCoro::Task<> ChatLines::SendChatFrame()
{
    m_outgoingFrame = m_console.sessions().SendChatLine(m_sendPosition, m_messageText);
    // An empty frame means the line went to no one.
    if (m_outgoingFrame.isEmpty()) {
        // A private line that went to nobody is not shown as sent.
        m_console.transcript().AppendTranscriptEntry(QLatin1String(SystemSpeaker),
            transcriptTime(m_instance.clock().now()), QLatin1String(NotConnected), false);
        setMessageBox(QString(), QColor());
        co_return;
    }
    ShowSentLine();
    // Lets events run once the line is shown; its result does not matter, as nothing follows.
    const bool ran = co_await m_instance.clock().pause(0);
    Q_UNUSED(ran);
}

void ChatLines::ShowSentLine()
{
    const QString time = transcriptTime(m_instance.clock().now());
    QString selector = m_console.participantsPanel().sendToChoice();
    // An empty choice counts as "All"; a private line carries the chosen name in the transcript.
    if (selector.isEmpty())
        selector = QStringLiteral("All");
    const bool isPrivate = selector != QLatin1String("All");
    m_console.transcript().AppendTranscriptEntry(m_instance.state().profile.fullName, time,
        m_messageText, isPrivate, isPrivate ? selector : QString());
    placeStatus(QStringLiteral("  Sent Encrypted Message: "),
        QLatin1String("  ") + withBreaksAsPercent(m_statusPreview.left(StatusTextLength)));
    setMessageBox(m_boxPreview, previewColour());
    // Enter stops sending until the timer or a typed character clears the preview.
    m_cipherShowing = true;
    tmr_CryptoClear->start();
}

void ChatLines::CryptoClearTick()
{
    m_cipherShowing = false;
    tmr_CryptoClear->stop();
    setMessageBox(QString(), QColor());
}

void ChatLines::showReceivedLine(const QString &name, const QString &text, bool isPrivate)
{
    m_console.transcript().AppendTranscriptEntry(
        name, transcriptTime(m_instance.clock().now()), text, isPrivate);
    // The alert and the blink run on by themselves: the next line need not wait for them.
    m_console.alerts().AlertNewChat();
    BlinkChatButton();
    WriteReceivedCryptoToStatusBar();
}

void ChatLines::WriteReceivedCryptoToStatusBar()
{
    // The first 60 bytes of the received cipher, with CR and LF as %, shown from the tenth
    // character on, with "..." after them.
    const QString first = withBreaksAsPercent(QString::fromLatin1(m_receivedCipher.left(60)));
    placeStatus(QStringLiteral("  Received Encrypted Message: "),
        QLatin1String("  ") + first.mid(9) + QLatin1String("..."));
}

QCoro::Task<> ChatLines::BlinkChatButton()
{
    // Only one blink at a time: lines that come in a burst would only stretch it.
    if (m_console.shownConsole == ConsoleView::Shown::Chat || m_blinking)
        co_return;
    QPointer<ChatLines> self(this);
    m_blinking = true;
    // On, off, on, off, 0.3 seconds apart, leaving the glow off.
    const bool shown[] = { true, false, true, false };
    for (int step = 0; step < 4; ++step) {
        if (step > 0) {
            const bool ran = co_await PauseWithEvents(m_instance.clock(), 0.3);
            if (!ran || !self)
                co_return;
        }
        m_console.setChatGlowShown(shown[step]);
    }
    m_blinking = false;
}

void ChatLines::placeStatus(const QString &caption, const QString &text)
{
    QLabel *status1 = m_status1;
    QLabel *status2 = m_status2;
    status1->setText(caption);
    status1->adjustSize();
    // The text runs on to the console's edge: measuring it for every line cost more than
    // showing it.
    const int x = status1->x() + status1->width();
    // A caption wider than the console leaves the text label at zero width rather than negative.
    status2->setGeometry(x, status1->y(), std::max(0, m_console.width() - x), status1->height());
    status2->setText(shownText(text));
}

void ChatLines::setMessageBox(const QString &text, const QColor &colour)
{
    QTextEdit *box = txt_Message;
    setMessageColour(box, m_messageColour, colour);
    // The box and the messageBoxSet signal both get the text after the control-character mapping,
    // not as passed in.
    const QString shown = shownText(text);
    box->setPlainText(shown);
    box->moveCursor(QTextCursor::End);
    Q_EMIT messageBoxSet(shown, colour);
}

bool ChatLines::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != txt_Message || event->type() != QEvent::KeyPress)
        return QObject::eventFilter(watched, event);
    const auto *key = static_cast<QKeyEvent *>(event);
    QTextEdit *box = txt_Message;
    const bool empty = box->toPlainText().isEmpty();
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    if (enter) {
        // The keypad flag is masked so that the keypad's Enter counts the same as the main Enter
        // key.
        const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
        if (modifiers == Qt::NoModifier) {
            // Plain Enter sends only a non-empty box, and never while the preview shows.
            if (!empty && !m_cipherShowing)
                SendGlowClick();
        } else if (modifiers == Qt::ControlModifier) {
            // A line break at the end of whatever the box holds, the cipher preview included.
            if (!empty) {
                box->moveCursor(QTextCursor::End);
                box->insertPlainText(QStringLiteral("\n"));
                box->moveCursor(QTextCursor::End);
            }
        } else if (!empty && !m_cipherShowing) {
            // Enter with another modifier types a line break, as a plain character would.
            box->insertPlainText(QStringLiteral("\n"));
        }
        return true; // Enter never types on its own
    }
    // Keys that give no text, such as arrows or Shift, leave the preview showing.
    if (m_cipherShowing && !key->text().isEmpty())
        CryptoClearTick(); // the character then goes into the emptied box
    return QObject::eventFilter(watched, event);
}

} // namespace vqv
