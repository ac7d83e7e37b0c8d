/*
 * Builds the console's calling widgets and connects the session engine's signals to the console's
 * chat lines, alerts, transcript, cursor and dialogs. The build methods create the widgets; wire()
 * must come after them, since it stores the engine pointer that every handler dereferences. A call
 * runs through an ordered chain of checks before the engine is asked to dial. Questions from the
 * engine become dialogs whose answers call back into the engine. The list and the "Send to"
 * selector are rebuilt together from the engine's participant lines, with "All" always first in
 * the selector.
 */
#include "session/ParticipantsPanel.h"

#include "alerts/Alerts.h"
#include "alerts/MessageDialog.h"
#include "alerts/Sounds.h"
#include "chat/ChatLines.h"
#include "chat/Transcript.h"
#include "console/Picture.h"
#include "console/PlainText.h"
#include "profiles/SecurityModes.h"
#include "services/EngineState.h"
#include "session/CallChecks.h"
#include "session/SessionTexts.h"
#include "shell/ConsoleView.h"
#include "shell/Instance.h"
#include "transfer/FilesPanel.h"

#include <QComboBox>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTextEdit>

namespace vqv {

// The instance is looked up once and held for sounds and state.
ParticipantsPanel::ParticipantsPanel(ConsoleView &console)
    : QObject(&console)
    , m_console(console)
    , m_instance(console.instance())
{
    setObjectName(QStringLiteral("ParticipantsPanel"));
}

void ParticipantsPanel::buildList()
{
    lst_Connections = named<QListWidget>(&m_console, "lst_Connections");
    lst_Connections->setGeometry(20, 100, 200, 300);
}

void ParticipantsPanel::buildCallButton()
{
    txt_IP = named<QLineEdit>(&m_console, "txt_IP");
    txt_IP->setGeometry(740, 92, 200, 26);
    // Only the glow picture of the pair is connected to a handler, in wire().
    btn_Call
        = GlowPair::make(&m_console, QStringLiteral("btn_Call"), QStringLiteral("btn_Call_Glow"),
            tr("Call"), QRect(740, 124, 200, 34), tr("Call this address"));
}

void ParticipantsPanel::buildHangUpButton()
{
    btn_HangUp = GlowPair::make(&m_console, QStringLiteral("btn_HangUp"),
        QStringLiteral("btn_HangUp_Glow"), tr("Hang Up"), QRect(740, 204, 200, 34),
        tr("Leave this chat session"));
}

void ParticipantsPanel::buildSendTo()
{
    cmb_SendTo = named<QComboBox>(&m_console, "cmb_SendTo");
    cmb_SendTo->setGeometry(80, 427, 140, 26);
    // "All" is always entry 0; ReplaceAllOnDropdown swaps it in and out at that position.
    cmb_SendTo->addItem(QStringLiteral("All"));
}

void ParticipantsPanel::wire()
{
    // Set first: every handler connected below, and the event filter, use this pointer.
    m_sessions = &m_console.sessions();
    // The lambdas start the coroutine and drop the returned task.
    connect(btn_Call.glow, &Picture::Click, this, [this] { CallGlowClick(); });
    connect(btn_HangUp.glow, &Picture::Click, this, [this] { HangUpGlowClick(); });
    txt_IP->installEventFilter(this);
    // The box holds its prompt and host names, both longer than an address.
    txt_IP->setMaxLength(255);
    // The prompt is written only into an empty box, so text already there is kept.
    if (txt_IP->text().isEmpty())
        txt_IP->setText(QLatin1String(AddressPrompt));

    PeerSessions *sessions = m_sessions;
    connect(sessions, &PeerSessions::systemLine, this,
        [this](const QString &text) { m_console.systemLine(text); });
    // The engine gives a file name; it is turned into a path under the instance's sound location.
    connect(sessions, &PeerSessions::soundWanted, this, [this](const QString &waveFile) {
        PlaySoundFile(m_instance, soundPath(m_instance, waveFile.toLatin1().constData()));
    });
    connect(sessions, &PeerSessions::dialogWanted, this, &ParticipantsPanel::ask);
    connect(sessions, &PeerSessions::statusWanted, this,
        [this](const QString &caption, const QString &text) {
            m_console.chatLines().placeStatus(caption, text);
        });
    connect(sessions, &PeerSessions::busyChanged, this, [this](bool busy) {
        if (busy)
            m_console.setCursor(Qt::WaitCursor);
        else
            m_console.unsetCursor();
    });
    connect(sessions, &PeerSessions::messageFocusWanted, this,
        [this] { m_console.chatLines().focusMessageBox(); });
    connect(sessions, &PeerSessions::titleChanged, this,
        [this](const QString &title) { m_console.setWindowTitle(title); });
    connect(sessions, &PeerSessions::joined, this,
        [this](const QString &name) { m_console.alerts().AlertJoin(name); });
    connect(sessions, &PeerSessions::left, this,
        [this](const QString &name) { m_console.alerts().AlertLeave(name); });
    connect(sessions, &PeerSessions::participantLineAdded, this, &ParticipantsPanel::addLine);
    connect(
        sessions, &PeerSessions::participantListsRebuilt, this, &ParticipantsPanel::rebuildLists);
    connect(sessions, &PeerSessions::sessionStarted, this,
        [this](const QDateTime &start) { m_console.transcript().setChatStartTime(start); });
    connect(sessions, &PeerSessions::sessionRunning, this, [this](bool running) {
        if (running)
            m_console.transcript().startChatDuration();
        else
            m_console.transcript().stopChatDuration();
    });
}

bool ParticipantsPanel::eventFilter(QObject *watched, QEvent *event)
{
    QLineEdit *box = txt_IP;
    if (watched == box) {
        if (event->type() == QEvent::KeyPress) {
            const auto *key = static_cast<QKeyEvent *>(event);
            const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
            // Enter in an empty box is not consumed and reaches the box as usual.
            if (enter && !box->text().isEmpty()) {
                CallGlowClick();
                return true;
            }
        } else if (event->type() == QEvent::MouseButtonPress) {
            // Clicking into the box while it shows the prompt clears it for typing.
            if (box->text() == QLatin1String(AddressPrompt))
                box->clear();
        }
    }
    return QObject::eventFilter(watched, event);
}

void ParticipantsPanel::showMessage(const QString &text)
{
    m_console.messageDialog().ShowMessage(QLatin1String(MessageKind::OkOnly), text);
}

QCoro::Task<> ParticipantsPanel::CallGlowClick()
{
    // A second call while one is being placed is ignored without any message.
    if (m_sessions->callInProgress())
        co_return;
    const EngineState &state = m_instance.state();
    QLineEdit *box = txt_IP;
    if (state.localIp == QLatin1String("127.0.0.1")) {
        m_console.systemLine(QLatin1String(CallText::NoNetwork));
        box->selectAll();
        co_return;
    }
    // An emptied box gets its prompt back, selected so that typing replaces it.
    if (box->text().isEmpty()) {
        box->setText(QLatin1String(AddressPrompt));
        showMessage(QLatin1String(CallDialog::EnterAddress));
        box->selectAll();
        co_return;
    }
    const QString text = box->text();
    // A host name is called all the same, after the warning.
    if (!IsIP(text))
        showMessage(QLatin1String(CallDialog::NotAnAddress));
    if (m_sessions->atConnectionLimit()) {
        showMessage(QLatin1String(CallText::LimitReached));
        co_return;
    }
    // The click sound plays only once the call has passed the connection limit.
    playClick(m_instance);
    // An Ultra-Secure choice without a finished password falls back to Secure mode first.
    m_console.securityModes().securityModeGuard();
    // The comparison runs on the text exactly as typed, against the local address.
    if (text == state.localIp) {
        showMessage(QLatin1String(CallDialog::CallingYourself));
        box->selectAll();
        co_return;
    }
    if (text == QLatin1String(AddressPrompt)) {
        showMessage(QLatin1String(CallDialog::NothingTyped));
        co_return;
    }
    // Both conditions must hold: a reported address alone, with an empty list, does not stop the
    // call.
    if (m_sessions->participants().hasReportedIp(text) && lst_Connections->count() > 0) {
        showMessage(QLatin1String(CallDialog::AlreadyConnected));
        co_return;
    }
    // The coroutine stays suspended until the engine's call finishes.
    co_await m_sessions->call(text);
}

QCoro::Task<> ParticipantsPanel::HangUpGlowClick()
{
    playClick(m_instance);
    // A short Ultra-Secure password is dropped for Secure mode before the engine hangs up.
    m_console.securityModes().securityModeGuard();
    m_sessions->hangUp();
    co_return;
}

void ParticipantsPanel::KillClick()
{
    // With the buddy list shown the button removes a buddy instead.
    QListWidget *list = lst_Connections;
    // Returns with no sound when the list is hidden.
    if (list->isHidden())
        return;
    playClick(m_instance);
    const QListWidgetItem *selected = list->currentItem();
    // With no selection, or an empty line selected, the sound plays but nothing is asked.
    if (!selected || selected->text().isEmpty())
        return;
    m_sessions->AreYouSureKill(list->currentRow());
}

// The hang-up question counts as the closing question while the console closes: Yes then ends
// the program; No, or no answer, lowers the closing flag.
void ParticipantsPanel::ask(
    PeerSessions::Question question, const QString &text, int socketIndex, bool incomingSide)
{
    MessageDialog &dialog = m_console.messageDialog();
    const QPointer<ConsoleView> console(&m_console);
    // Guarded pointers make each answer do nothing if the console or the engine is destroyed
    // before the dialog is answered.
    const QPointer<PeerSessions> sessions(m_sessions);
    MessageAnswers answers;
    switch (question) {
    case PeerSessions::Question::None:
        showMessage(text);
        return;
    case PeerSessions::Question::HangUp:
        answers.yes = [console, sessions] {
            if (console && console->closingFlag())
                console->requestClose();
            else if (sessions)
                sessions->ActuallyHangUP();
        };
        answers.no = [console] {
            if (console)
                console->clearClosingFlag();
        };
        // A question that was not asked while closing leaves the flag alone when replaced: a
        // close that is asking now raised it.
        answers.unanswered = [console, askedWhileClosing = m_console.closingFlag()](bool replaced) {
            // Cases: not replaced, the flag is cleared; replaced but asked while closing, cleared;
            // replaced and asked outside a close, kept.
            if (console && (!replaced || askedWhileClosing))
                console->clearClosingFlag();
        };
        dialog.ShowMessage(QLatin1String(MessageKind::YesNo), text, std::move(answers));
        return;
    case PeerSessions::Question::Disconnect:
        // Only OK disconnects; Cancel runs nothing.
        answers.ok = [sessions, socketIndex, incomingSide] {
            if (sessions)
                sessions->ActuallyKill(socketIndex, incomingSide);
        };
        dialog.ShowMessage(QLatin1String(MessageKind::OkCancel), text, std::move(answers));
        return;
    }
}

void ParticipantsPanel::addLine(const QString &line, bool sendTo)
{
    lst_Connections->addItem(line);
    // With sendTo false the line goes to the list only.
    if (sendTo)
        cmb_SendTo->addItem(line);
}

bool ParticipantsPanel::participantListShown() const
{
    return m_console.participantListShown();
}

int ParticipantsPanel::participantLineCount() const
{
    return lst_Connections->count();
}

int ParticipantsPanel::selectedParticipantRow() const
{
    return lst_Connections->currentRow();
}

QString ParticipantsPanel::sendToChoice() const
{
    return cmb_SendTo->currentText();
}

int ParticipantsPanel::sendToPosition() const
{
    return cmb_SendTo->currentIndex();
}

int ParticipantsPanel::sendToCount() const
{
    return cmb_SendTo->count();
}

bool ParticipantsPanel::filesPanelShown() const
{
    return m_console.filesPanel().shown();
}

void ParticipantsPanel::rebuildLists()
{
    QListWidget *list = lst_Connections;
    QComboBox *sendTo = cmb_SendTo;
    list->clear();
    sendTo->clear();
    sendTo->addItem(QStringLiteral("All"));
    if (filesPanelShown())
        ReplaceAllOnDropdown(true);
    // For example, lines {own, A, B}: the list gets three rows and the selector reads All, A, B.
    // The "All" entry is blank while the Files panel shows. With no lines, only the first entry
    // stays.
    const QStringList &lines = m_sessions->participantLines();
    if (lines.isEmpty())
        return;
    list->addItems(lines);
    // The own line has no entry: nobody sends to themselves.
    for (qsizetype n = 1; n < lines.size(); ++n)
        sendTo->addItem(lines.at(n));
    sendTo->setCurrentIndex(0);
}

void ParticipantsPanel::ReplaceAllOnDropdown(bool ShouldI)
{
    QComboBox *sendTo = cmb_SendTo;
    if (ShouldI) {
        // Removing entry 0 moves the selection, so the earlier choice of "All" is noted first and
        // then moved to the blank entry that replaces it.
        const bool wasAll = sendTo->currentText() == QLatin1String("All");
        sendTo->removeItem(0);
        sendTo->insertItem(0, QString());
        if (wasAll)
            sendTo->setCurrentIndex(0);
    } else {
        sendTo->removeItem(0);
        sendTo->insertItem(0, QStringLiteral("All"));
        // Putting "All" back always selects it, whatever was chosen before.
        sendTo->setCurrentIndex(0);
    }
}

} // namespace vqv
