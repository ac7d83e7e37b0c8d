// PeerSessions: placing calls to a typed address or a list entry, and the failure report.
#include "alerts/SoundNames.h"
#include "services/Clock.h"
#include "services/Engine.h"
#include "services/SocketArray.h"
#include "session/CallChecks.h"
#include "session/PeerSessions.h"
#include "session/SessionTexts.h"

#include <QPointer>

namespace vqv {

void PeerSessions::showDialog(const QString &text)
{
    Q_EMIT dialogWanted(Question::None, text);
}

bool PeerSessions::atConnectionLimit() const
{
    // m_table.count includes relayed participants, so they take up the limit as well.
    return m_table.count() >= m_engine.state().connectionLimit;
}

QCoro::Task<> PeerSessions::call(QString host)
{
    // A second call while one is running is dropped without a message. placeCall sets the flag,
    // and AwaitCallConnect clears it after the wait.
    if (m_callInProgress)
        co_return;
    // A typed address has no known user key, so the handshake for this call carries an empty
    // callee key.
    m_calleeUserKey.clear();
    co_await placeCall(host);
}

QCoro::Task<> PeerSessions::ListCall(
    QString ip, QString fullName, QByteArray userKey, CallSource source)
{
    if (m_callInProgress)
        co_return;
    m_calleeUserKey = userKey;
    bool connected = false;
    // Without any participant lines the check is skipped, and the call goes on to the later tests.
    if (!m_participantLines.isEmpty()) {
        for (int slot = 1; slot <= m_table.highestUsedSlot() && !connected; ++slot) {
            const ParticipantRecord *record = m_table.at(slot);
            // From the buddy list a matching reported IP alone means already connected; from any
            // other source the display name must match too.
            connected = record->isParticipant() && record->reportedIp == ip
                && (source == CallSource::BuddyList || record->displayName == fullName);
        }
    }
    if (connected) {
        showDialog(QLatin1String(CallDialog::AlreadyConnected));
        co_return;
    }
    // Only address-book calls are checked against the own IP.
    if (source == CallSource::AddressBook && ip == m_engine.state().localIp) {
        showDialog(QLatin1String(CallDialog::CallingOwnAddress));
        co_return;
    }
    if (atConnectionLimit()) {
        showDialog(QLatin1String(CallText::LimitReached));
        co_return;
    }
    co_await placeCall(ip);
}

QCoro::Task<> PeerSessions::placeCall(QString host)
{
    QPointer<PeerSessions> guard(this);
    const int i = FirstFreeIndex(m_engine.sckSend());
    // A result below 1 means no free outgoing element; this returns before the busy state is set.
    if (i < 1)
        co_return;
    m_callInProgress = true;
    Q_EMIT busyChanged(true);
    co_await OpenCallSocket(i, host);
    if (!guard)
        co_return;
    const SocketElement *element = m_engine.sckSend().element(i);
    // If the element is still loaded, its RemoteHost is used; otherwise the host as given.
    co_await AwaitCallConnect(i, element ? element->RemoteHost : host);
}

QCoro::Task<> PeerSessions::OpenCallSocket(int i, QString host)
{
    QPointer<PeerSessions> guard(this);
    SocketArray &send = m_engine.sckSend();
    // If loading fails, no link is registered and nothing is sent.
    if (!send.Load(i))
        co_return;
    // The link is registered before connecting, so handshake and answer handling can find it by
    // index.
    const LinkPtr link = addLink(false, i);
    link->connecting = true;
    // A caller joining during the wait must not change whom this handshake is meant for.
    link->calleeUserKey = m_calleeUserKey;
    link->peerAddress = host;
    SocketElement *element = send.element(i);
    element->RemoteHost = host;
    element->RemotePort = quint16(m_engine.state().port.toUInt());
    // pause(0) lets pending events run; a false result or a destroyed object ends the task.
    const bool ran1 = co_await m_engine.clock().pause(0);
    if (!ran1 || !guard)
        co_return;
    // The element is looked up again because it may have been unloaded during the pause.
    if (SocketElement *again = send.element(i))
        again->Connect();
    const bool ran2 = co_await m_engine.clock().pause(0);
    if (!ran2 || !guard)
        co_return;
}

// A connection that does not stand after the wait counts as failed, whatever comes later.
QCoro::Task<> PeerSessions::AwaitCallConnect(int i, QString host)
{
    QPointer<PeerSessions> guard(this);
    const bool ran1 = co_await m_engine.clock().pause(0);
    if (!ran1 || !guard)
        co_return;
    const bool ran2 = co_await m_engine.clock().connectPause(CallWaitSeconds);
    if (!ran2 || !guard)
        co_return;
    // The handshake's keys come from a worker when the cache lacks them; the window goes on.
    const bool keysReady = co_await m_engine.prepareSessionKeys();
    if (!keysReady || !guard)
        co_return;
    // Busy ends here before the result is checked, so success and failure both clear it.
    if (const LinkPtr link = linkOf(false, i))
        link->connecting = false;
    m_callInProgress = false;
    Q_EMIT busyChanged(false);
    const SocketElement *element = m_engine.sckSend().element(i);
    // Only a connected element gets the handshake; any other state after the wait is reported as a
    // failure.
    if (element && element->State() == sckConnected) {
        Q_EMIT messageFocusWanted();
        SendHandshake(i);
        co_return;
    }
    co_await ReportCallFailure(i, host);
}

QCoro::Task<> PeerSessions::ReportCallFailure(int i, QString host)
{
    QPointer<PeerSessions> guard(this);
    SocketArray &send = m_engine.sckSend();
    const SocketElement *element = send.element(i);
    // The status names the element's host while it is still loaded.
    Q_EMIT statusWanted(QStringLiteral("  Call Error: "),
        element ? QStringLiteral("  Could not connect to ") + element->RemoteHost + u'.'
                : QStringLiteral("  Could not connect to client"));
    const bool ran1 = co_await m_engine.clock().pause(0);
    if (!ran1 || !guard)
        co_return;
    CallErrorMessage(host);
    const bool ran2 = co_await m_engine.clock().pause(0);
    if (!ran2 || !guard)
        co_return;
    if (const LinkPtr link = linkOf(false, i)) {
        // Marked as dropping before it is forgotten, so its close counts as this copy's own.
        link->dropping = true;
        forgetLink(link);
    }
    // Unloading frees the element for the next FirstFreeIndex.
    send.Unload(i);
    Q_EMIT soundWanted(QLatin1String(SoundFile::Busy));
}

void PeerSessions::CallErrorMessage(const QString &JustCalledIP)
{
    const EngineState &state = m_engine.state();
    // True when the pass key is empty or equals the default; the message builder receives the
    // flag.
    const bool defaultKey
        = state.sessionPassKey.isEmpty() || state.sessionPassKey == state.defaultPassKey;
    Q_EMIT systemLine(vqv::CallErrorMessage(JustCalledIP, state.localIp, defaultKey));
}

} // namespace vqv
