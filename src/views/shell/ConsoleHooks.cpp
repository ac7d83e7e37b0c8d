/*
 * Forwards the session engine's hook calls to the console: peer checks go to the contacts' address
 * book, buddy probes to its buddies, and saving to the console itself, with the arguments passed
 * through unchanged.
 */
#include "shell/ConsoleHooks.h"

#include "contacts/AddressBookPanel.h"
#include "contacts/BuddyPresence.h"
#include "contacts/Contacts.h"
#include "shell/ConsoleView.h"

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

} // namespace vqv
