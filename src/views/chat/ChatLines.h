#pragma once

#include "console/Picture.h"
#include "services/PauseWithEvents.h"

#include <QByteArray>
#include <QColor>
#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QRandomGenerator>
#include <QString>

class QLabel;
class QTextEdit;

namespace vqv {

class Clock;
class ClockTimer;
class ConsoleView;
class Instance;

// The sending side of chat lines on the console: the message box `txt_Message` and its keys, the
// send button, the sealing and encryption of a line, its frame on every direct connection or on
// one, the cipher-text preview that follows a send with its clearing timer `tmr_CryptoClear`,
// and the status line of sent and received lines. A part of the console; it owns the message box.
class ChatLines : public QObject
{
    Q_OBJECT
public:
    explicit ChatLines(ConsoleView &console);
    ~ChatLines() override;
    // The message box, built on the console where its stacking among the console's puts it.
    void buildMessageBox();
    // Once the transcript and the session engine stand: the send button, the keys and the news.
    void wire();
    // The message box the console places; the expanded window mirrors it.
    QTextEdit *messageBox() const { return txt_Message; }
    void focusMessageBox();
    void hideSendGlow();

    // The send operation: the send button, Enter in the message box, the expanded window's send.
    // Runs to its end, sends included.
    QCoro::Task<> SendGlowClick();
    // The steps of a send, in this order: the selector's choice, the previews, then the
    // session engine seals, encrypts and sends the line.
    void ResolveSendTarget();
    void AssembleMessage();
    QCoro::Task<> SendChatFrame();
    void ShowSentLine();

    // The tick of `tmr_CryptoClear`, and its public entry for the expanded window.
    void CryptoClearTick();
    void ExposedCryptoTimer() { CryptoClearTick(); }

    // A line that passed its checks: the transcript, the new-chat alert, the Chat button's blink
    // and the received cipher on the status line.
    void showReceivedLine(const QString &name, const QString &text, bool isPrivate);
    // After an accepted line: the status line shows the received cipher.
    void WriteReceivedCryptoToStatusBar();
    // While another panel shows: the Chat button glows twice.
    QCoro::Task<> BlinkChatButton();

    // The status line under the message box: a caption, then the text as shown.
    void placeStatus(const QString &caption, const QString &text);

    // The message box's text as sent: line breaks as CR LF.
    QString messageText() const;

    // Console-wide chat state.
    const QByteArray &outgoingFrame() const { return m_outgoingFrame; }
    const QString &boxPreview() const { return m_boxPreview; }
    const QString &statusPreview() const { return m_statusPreview; }
    const QByteArray &receivedCipher() const { return m_receivedCipher; }
    void setReceivedCipher(const QByteArray &cipher) { m_receivedCipher = cipher; }
    bool cipherShowing() const { return m_cipherShowing; }

    // Text as the message box and the status line show it: the display cipher is raw cipher
    // text, and its control codes (line breaks too) show as a middle dot.
    static QString shownText(const QString &text);

    // The colour of the message box while the cipher shows.
    static QColor previewColour() { return QColor(0, 90, 21); }

Q_SIGNALS:
    // The message box was set (preview) or emptied by a send or the clearing; the expanded
    // window mirrors it. An invalid colour is the box's normal colour.
    void messageBoxSet(const QString &text, const QColor &colour);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setMessageBox(const QString &text, const QColor &colour);
    QByteArray sessionKey();

    // The send button and the status line under the message box.
    void buildWidgets();

    ConsoleView &m_console;
    Instance &m_instance;
    QTextEdit *txt_Message = nullptr;
    GlowPair m_send;
    QLabel *m_status1 = nullptr, *m_status2 = nullptr;
    // The colour txt_Message's style sheet gives its text; invalid for the console's own.
    QColor m_messageColour;
    ClockTimer *tmr_CryptoClear = nullptr;

    // The selector's choice: a list position, or everyone.
    int m_sendPosition = 0;
    QByteArray m_outgoingFrame;
    QString m_messageText; // the text of the line being sent, as sealed
    QString m_boxPreview;
    QString m_statusPreview;
    QByteArray m_receivedCipher;
    bool m_cipherShowing = false;
    bool m_blinking = false;
    QRandomGenerator m_random;
};

} // namespace vqv
