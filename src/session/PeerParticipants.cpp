// PeerSessions: adding direct participants, the lists on screen, the window title and the
// participant-list timers.
#include "chat/Transcript.h"
#include "services/Clock.h"
#include "services/SocketArray.h"
#include "session/PeerSessions.h"
#include "session/SessionTexts.h"
#include "shell/ConsoleState.h"
#include "shell/ConsoleView.h"
#include "shell/Instance.h"

#include <QComboBox>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>

namespace vqv {

// Passes false for incomingSide, so this record starts with handshakeDone set and raises no
// m_calleeUserKey change.
QCoro::Task<int> PeerSessions::AddCalledParticipant(int i, PeerHandshake peer)
{
    co_return co_await addDirectParticipant(i, false, std::move(peer));
}

QCoro::Task<int> PeerSessions::AddCallerParticipant(int i, PeerHandshake peer)
{
    co_return co_await addDirectParticipant(i, true, std::move(peer));
}

// The called copy is added on the outgoing side once its answer passed; a caller on the incoming
// side before it is answered. The values come straight from the check of that handshake.
QCoro::Task<int> PeerSessions::addDirectParticipant(int i, bool incomingSide, PeerHandshake peer)
{
    // The pause at the later co_await can outlive this object; the QPointer turns null then, and
    // it is checked before any member is touched again.
    QPointer<PeerSessions> guard(this);
    // A session token is made only when a caller arrives while the table is still empty, that is,
    // for the first participant joining this copy.
    if (incomingSide && m_table.count() < 1)
        MakeSessionToken();
    // A user key already in the table is refused with 0, so a second join by the same key adds no
    // second record.
    if (m_table.findUserKey(peer.userKey, false) != 0)
        co_return 0;
    const SocketElement *element = arrayOf(incomingSide).element(i);
    if (!element)
        co_return 0;
    // The own line goes in before the first participant, so it holds row 0 and participants count
    // from row 1.
    addOwnLineIfNeeded();
    if (m_table.count() == 0)
        m_console.transcript().setChatStartTime(m_instance.clock().now());

    ParticipantRecord record;
    record.socketIndex = i;
    record.connectionAddress = element->RemoteHostIP();
    record.carrierAddress = element->RemoteHostIP();
    record.remotePort = element->RemotePort;
    record.reportedIp = peer.reportedIp;
    record.incomingSide = incomingSide;
    record.userKey = peer.userKey;
    record.handshakeDone = !incomingSide; // a caller is done once it has its answer
    record.relayed = false;
    record.active = true;
    record.fileTransfer = false;
    record.displayName = peer.displayName;
    record.phone = peer.phone;
    record.location = peer.location;
    record.eMail = peer.eMail;
    record.sessionToken = peer.sessionToken;
    // append returning 0 means no slot was taken; the caller sees the same 0 as for any other
    // refusal.
    const int slot = m_table.append(std::move(record));
    if (slot == 0)
        co_return 0;
    UpdateSessionTitle();
    // The record is already in the table while this pause runs, so a rebuild or a closed
    // connection can act on it meanwhile.
    const bool ran = co_await m_instance.clock().pause(0);
    if (!ran || !guard)
        co_return 0;

    // The slot is looked up again and its user key compared, because during the pause the slot may
    // have been freed or given to someone else.
    ParticipantRecord *added = m_table.at(slot);
    if (!added || !added->isParticipant() || added->userKey != peer.userKey)
        co_return 0; // its connection ended meanwhile
    // A rebuild during the pause has listed it already.
    if (added->listPosition == 0)
        addToLists(*added);
    AddOrCheckPeer(
        peer.displayName, peer.userKey, peer.location, peer.reportedIp, peer.phone, peer.eMail);
    // Both branches alert and restart the list timer; only a caller also becomes m_calleeUserKey.
    // Restarting rather than starting means two joins within 1700 ms give one list send.
    if (incomingSide) {
        restartTimer(tmr_SendListOfClients, 1700);
        AlertJoin(peer.displayName);
        m_calleeUserKey = peer.userKey;
    } else {
        AlertJoin(peer.displayName);
        restartTimer(tmr_SendListOfClients, 1700);
    }
    // The slot number, at least 1, on success; 0 for every refusal above.
    co_return slot;
}

int PeerSessions::directParticipant(int socketIndex, bool incomingSide) const
{
    return m_table.findConnection(socketIndex, incomingSide);
}

void PeerSessions::addOwnLineIfNeeded()
{
    if (m_console.lst_Connections->count() == 0)
        m_console.lst_Connections->addItem(ownParticipantLine(m_instance.state().profile.fullName));
}

void PeerSessions::addToLists(ParticipantRecord &record)
{
    m_console.lst_Connections->addItem(record.displayName);
    m_console.cmb_SendTo->addItem(record.displayName);
    // The row in lst_Connections. With the own line at row 0, the first participant gets 1, which
    // is also its index in cmb_SendTo, where "All" or the blank entry holds index 0.
    record.listPosition = m_console.lst_Connections->count() - 1;
}

bool PeerSessions::filesPanelShown() const
{
    return !m_console.btn_BrowseFiles->isHidden();
}

void PeerSessions::RebuildParticipantLists()
{
    QListWidget *list = m_console.lst_Connections;
    QComboBox *sendTo = m_console.cmb_SendTo;
    list->clear();
    sendTo->clear();
    sendTo->addItem(QStringLiteral("All"));
    if (filesPanelShown())
        ReplaceAllOnDropdown(true);
    Transcript &transcript = m_console.transcript();
    // With no participants, both lists are left with only their first combo entry, not even the
    // own line, and the chat duration stops.
    if (m_table.count() < 1) {
        transcript.stopChatDuration();
        m_table.empty();
        return;
    }
    transcript.startChatDuration();
    list->addItem(ownParticipantLine(m_instance.state().profile.fullName));
    int position = 0;
    for (int slot = 1; slot <= m_table.highestUsedSlot(); ++slot) {
        ParticipantRecord *record = m_table.at(slot);
        // Only listed records advance position, so listPosition keeps matching the row even when
        // slots in between are skipped.
        if (!record->isParticipant() || record->userKey.isEmpty())
            continue;
        list->addItem(record->displayName);
        sendTo->addItem(record->displayName);
        record->listPosition = ++position;
    }
    sendTo->setCurrentIndex(0);
}

// Files go to one person: while the Files panel shows, "All" gives way to an empty entry.
void PeerSessions::ReplaceAllOnDropdown(bool ShouldI)
{
    QComboBox *sendTo = m_console.cmb_SendTo;
    if (ShouldI) {
        // Removing index 0 and inserting at 0 moves the selection, so when "All" was chosen the
        // blank is selected again; a chosen name keeps its selection.
        const bool wasAll = sendTo->currentText() == QLatin1String("All");
        sendTo->removeItem(0);
        sendTo->insertItem(0, QString());
        if (wasAll)
            sendTo->setCurrentIndex(0);
    } else {
        sendTo->removeItem(0);
        sendTo->insertItem(0, QStringLiteral("All"));
        sendTo->setCurrentIndex(0);
    }
}

void PeerSessions::UpdateSessionTitle()
{
    // The title is rebuilt from the full name and the current participant count each time, so it
    // also goes down when records leave.
    m_console.setWindowTitle(sessionTitle(m_instance.state().profile.fullName, m_table.count()));
}

void PeerSessions::restartTimer(ClockTimer *timer, int intervalMs)
{
    // Stopping first makes the new interval count from now, even when the timer was already
    // running.
    timer->stop();
    timer->setInterval(intervalMs);
    timer->start();
}

QCoro::Task<> PeerSessions::SendListOfClientsTick()
{
    QPointer<PeerSessions> guard(this);
    // The list goes out before the rebuild; the guard covers the object being destroyed while the
    // send is awaited.
    tmr_SendListOfClients->stop();
    co_await SendParticipantList();
    if (!guard)
        co_return;
    RebuildParticipantLists();
    // One more send follows 3000 ms later; that tick does not rebuild the lists or restart itself.
    restartTimer(tmr_ReSendListOfClients, 3000);
}

QCoro::Task<> PeerSessions::ReSendListOfClientsTick()
{
    tmr_ReSendListOfClients->stop();
    co_await SendParticipantList();
}

} // namespace vqv
