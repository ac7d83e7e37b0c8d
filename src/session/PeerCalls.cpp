// PeerSessions: placing calls to a typed address or a list entry, and the failure report.
#include "alerts/MessageDialog.h"
#include "alerts/Sounds.h"
#include "profiles/SecurityModes.h"
#include "services/Clock.h"
#include "services/SocketArray.h"
#include "session/CallChecks.h"
#include "session/PeerSessions.h"
#include "session/SessionTexts.h"
#include "shell/ConsoleState.h"
#include "shell/ConsoleView.h"
#include "shell/Instance.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QTextEdit>

namespace vqv {

// Every dialog on the call path is an OK-only message box of the console.
void PeerSessions::showDialog(const QString &text)
{
    m_console.messageDialog().ShowMessage(QLatin1String(MessageKind::OkOnly), text);
}

// Counts every entry of the session table against the limit in ConsoleState: with 4 entries and a
// limit of 4 the result is true, so a fifth call is refused.
bool PeerSessions::atConnectionLimit() const
{
    return m_table.count() >= m_instance.state().connectionLimit;
}

// An Ultra-Secure choice without a finished password falls back to Secure mode before a call.
void PeerSessions::applySecurityModeGuard()
{
    m_console.securityModes().securityModeGuard();
}

// Checks run in order, and each refusal ends the click with a message: no network (the local
// address is loopback), empty box, limit reached, calling yourself, prompt text still in the box,
// address already reported. The click sound and the Ultra-Secure guard run only once the limit
// check has passed.
QCoro::Task<> PeerSessions::CallGlowClick()
{
    // While a call is waiting, further clicks do nothing.
    if (m_callInProgress)
        co_return;
    const ConsoleState &state = m_instance.state();
    QLineEdit *box = m_console.txt_IP;
    if (state.localIp == QLatin1String("127.0.0.1")) {
        m_console.systemLine(QLatin1String(CallText::NoNetwork));
        box->selectAll();
        co_return;
    }
    if (box->text().isEmpty()) {
        // The prompt text is put into the empty box, and the later check refuses it if it is still
        // there on the next click.
        box->setText(QLatin1String(AddressPrompt));
        showDialog(QLatin1String(CallDialog::EnterAddress));
        box->selectAll();
        co_return;
    }
    const QString text = box->text();
    // A host name is called all the same, after the warning.
    if (!IsIP(text))
        showDialog(QLatin1String(CallDialog::NotAnAddress));
    if (atConnectionLimit()) {
        showDialog(QLatin1String(CallText::LimitReached));
        co_return;
    }
    playClick(m_instance);
    applySecurityModeGuard();
    // A typed address carries no user key, unlike a list call.
    m_calleeUserKey.clear();
    if (text == state.localIp) {
        showDialog(QLatin1String(CallDialog::CallingYourself));
        box->selectAll();
        co_return;
    }
    if (text == QLatin1String(AddressPrompt)) {
        showDialog(QLatin1String(CallDialog::NothingTyped));
        co_return;
    }
    if (m_table.hasReportedIp(text) && m_console.lst_Connections->count() > 0) {
        showDialog(QLatin1String(CallDialog::AlreadyConnected));
        co_return;
    }
    co_await placeCall(text);
}

// The callee key is stored before any check, so a refused call leaves it set. Unlike a typed call,
// this path plays no click sound and does not run the Ultra-Secure guard.
QCoro::Task<> PeerSessions::ListCall(
    QString ip, QString fullName, QByteArray userKey, CallSource source)
{
    if (m_callInProgress)
        co_return;
    m_calleeUserKey = userKey;
    bool connected = false;
    if (m_console.lst_Connections->count() > 0) {
        // Slots run from 1 to the highest used slot. A buddy-list call counts any participant at
        // the same IP; an address-book call also needs the same display name.
        for (int slot = 1; slot <= m_table.highestUsedSlot() && !connected; ++slot) {
            const ParticipantRecord *record = m_table.at(slot);
            connected = record->isParticipant() && record->reportedIp == ip
                && (source == CallSource::BuddyList || record->displayName == fullName);
        }
    }
    if (connected) {
        showDialog(QLatin1String(CallDialog::AlreadyConnected));
        co_return;
    }
    if (source == CallSource::AddressBook && ip == m_instance.state().localIp) {
        showDialog(QLatin1String(CallDialog::CallingOwnAddress));
        co_return;
    }
    if (atConnectionLimit()) {
        showDialog(QLatin1String(CallText::LimitReached));
        co_return;
    }
    co_await placeCall(ip);
}

// Takes the first free element of the send array; a result below 1 ends quietly, with no call
// marked. The guard ends the chain if PeerSessions was deleted during a wait.
QCoro::Task<> PeerSessions::placeCall(QString host)
{
    QPointer<PeerSessions> guard(this);
    const int i = FirstFreeIndex(m_instance.sckSend());
    if (i < 1)
        co_return;
    m_callInProgress = true;
    m_console.setCursor(Qt::WaitCursor);
    co_await OpenCallSocket(i, host);
    if (!guard)
        co_return;
    const SocketElement *element = m_instance.sckSend().element(i);
    // The wait uses the element's RemoteHost while the element exists, and otherwise the host
    // passed in.
    co_await AwaitCallConnect(i, element ? element->RemoteHost : host);
}

// Loads element i, registers a connecting link for it and fills in the host and the port from
// ConsoleState before connecting. Each pause(0) lets pending events run. A false result means the
// clock stopped, and the element is looked up again because it may have been unloaded meanwhile.
QCoro::Task<> PeerSessions::OpenCallSocket(int i, QString host)
{
    QPointer<PeerSessions> guard(this);
    SocketArray &send = m_instance.sckSend();
    if (!send.Load(i))
        co_return;
    const LinkPtr link = addLink(false, i);
    link->connecting = true;
    // A caller joining during the wait must not change whom this handshake is meant for.
    link->calleeUserKey = m_calleeUserKey;
    SocketElement *element = send.element(i);
    element->RemoteHost = host;
    element->RemotePort = quint16(m_instance.state().port.toUInt());
    const bool ran1 = co_await m_instance.clock().pause(0);
    if (!ran1 || !guard)
        co_return;
    if (SocketElement *again = send.element(i))
        again->Connect();
    const bool ran2 = co_await m_instance.clock().pause(0);
    if (!ran2 || !guard)
        co_return;
}

// A connection that does not stand after the wait counts as failed, whatever comes later.
QCoro::Task<> PeerSessions::AwaitCallConnect(int i, QString host)
{
    QPointer<PeerSessions> guard(this);
    const bool ran1 = co_await m_instance.clock().pause(0);
    if (!ran1 || !guard)
        co_return;
    const bool ran2 = co_await m_instance.clock().connectPause(CallWaitSeconds);
    if (!ran2 || !guard)
        co_return;
    // The connecting mark, the in-progress flag and the wait cursor are cleared before the state
    // is tested, so both success and failure end the wait.
    if (const LinkPtr link = linkOf(false, i))
        link->connecting = false;
    m_callInProgress = false;
    m_console.unsetCursor();
    const SocketElement *element = m_instance.sckSend().element(i);
    // Only sckConnected counts. Any other state, or an element that is gone, goes to the failure
    // report.
    if (element && element->State() == sckConnected) {
        m_console.txt_Message->setFocus();
        SendHandshake(i);
        co_return;
    }
    co_await ReportCallFailure(i, host);
}

// Shows the status labels first, then the system-line message, then drops the link and the element
// and plays the busy sound. The pause(0) steps let pending events, such as the label updates, run
// in between.
QCoro::Task<> PeerSessions::ReportCallFailure(int i, QString host)
{
    QPointer<PeerSessions> guard(this);
    SocketArray &send = m_instance.sckSend();
    QLabel *status1 = m_console.txt_Status1;
    QLabel *status2 = m_console.txt_Status2;
    status1->setText(QStringLiteral("  Call Error: "));
    status1->adjustSize();
    // Places the second label just after the first, whose width adjustSize has just fitted to its
    // text.
    status2->move(status1->x() + status1->width(), status2->y());
    const SocketElement *element = send.element(i);
    status2->setText(element
            ? QStringLiteral("  Could not connect to ") + element->RemoteHost + u'.'
            : QStringLiteral("  Could not connect to client"));
    status2->adjustSize();
    const bool ran1 = co_await m_instance.clock().pause(0);
    if (!ran1 || !guard)
        co_return;
    CallErrorMessage(host);
    const bool ran2 = co_await m_instance.clock().pause(0);
    if (!ran2 || !guard)
        co_return;
    if (const LinkPtr link = linkOf(false, i)) {
        link->dropping = true;
        forgetLink(link);
    }
    // Unload runs even when no link was found; for an index that is not loaded it only returns
    // false.
    send.Unload(i);
    PlaySoundFile(m_instance, soundPath(m_instance, SoundFile::Busy));
}

// A session key counts as the default when none is set or it equals the default key. The
// namespace-qualified call reaches the free function of the same name, not this member.
void PeerSessions::CallErrorMessage(const QString &JustCalledIP)
{
    const ConsoleState &state = m_instance.state();
    const bool defaultKey
        = state.sessionPassKey.isEmpty() || state.sessionPassKey == state.defaultPassKey;
    m_console.systemLine(vqv::CallErrorMessage(JustCalledIP, state.localIp, defaultKey));
}

} // namespace vqv
