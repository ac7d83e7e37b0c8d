/*
 * Forwards each SessionHooks call to the console's parts without changing arguments or results.
 * Peer records and buddy probes go to the contacts part, and file-reception events go to the
 * file-transfer receiver. CancelFileSend and SaveAddressBook go to ConsoleView itself. The file
 * hooks are coroutines that await the receiver's own task, so the session engine resumes only
 * after the receiver has finished with that frame or event.
 */
#include "shell/ConsoleHooks.h"

#include "contacts/AddressBookPanel.h"
#include "contacts/BuddyPresence.h"
#include "contacts/Contacts.h"
#include "shell/ConsoleView.h"
#include "transfer/FileReceiver.h"
#include "transfer/FileTransfer.h"

namespace vqv {

void ConsoleHooks::AddOrCheckPeer(const QString &displayName, const QByteArray &userKey,
    const QString &location, const QString &reportedIp, const QString &phone, const QString &eMail)
{
    m_console.contacts().addressBook().AddOrCheckPeer(
        displayName, userKey, location, reportedIp, phone, eMail);
}

void ConsoleHooks::SaveAddressBook()
{
    m_console.SaveAddressBook();
}

bool ConsoleHooks::ReceiveBuddyProbe(const QByteArray &frame, int i)
{
    return m_console.contacts().buddies().ReceiveBuddyProbe(frame, i);
}

void ConsoleHooks::FileConnectionRegistered(int i)
{
    m_console.fileTransfer().receiver().FileConnectionRegistered(i);
}

// The frame arrives by value and is moved into the receiver's task, so the bytes outlive this call
// across the co_await.
QCoro::Task<> ConsoleHooks::ReceiveFileHeader(QByteArray frame, int i)
{
    co_await m_console.fileTransfer().receiver().ReceiveFileHeader(std::move(frame), i);
}

QCoro::Task<> ConsoleHooks::ReceiveFileData(int i, QByteArray bytes)
{
    co_await m_console.fileTransfer().receiver().ReceiveFileData(i, std::move(bytes));
}

QCoro::Task<> ConsoleHooks::ReceiveFileEnd(int i)
{
    co_await m_console.fileTransfer().receiver().ReceiveFileEnd(i);
}

QCoro::Task<> ConsoleHooks::FileConnectionClose(int i)
{
    co_await m_console.fileTransfer().receiver().FileConnectionClose(i);
}

bool ConsoleHooks::fileReceptionUnderWay() const
{
    return m_console.fileTransfer().receiver().fileReceptionUnderWay();
}

bool ConsoleHooks::receivedFileOpen() const
{
    return m_console.fileTransfer().receiver().receivedFileOpen();
}

void ConsoleHooks::CancelFileSend()
{
    m_console.CancelFileSend();
}

} // namespace vqv
