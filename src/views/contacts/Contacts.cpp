#include "contacts/Contacts.h"

#include "contacts/AddressBookPanel.h"
#include "contacts/BuddyPresence.h"
#include "contacts/MyInformation.h"
#include "shell/ConsoleView.h"

namespace vqv {

Contacts::Contacts(ConsoleView &console, QFrame *buddyOptions, QListWidget *buddyList)
    : QObject(&console)
    , m_addressBook(new AddressBookPanel(console))
    , m_buddies(new BuddyPresence(console, *m_addressBook, buddyOptions, buddyList))
    , m_information(new MyInformation(console, *m_addressBook))
{
    setObjectName(QStringLiteral("Contacts"));
}

Contacts::~Contacts()
{
    // The buddy part reads the book until it goes.
    delete m_information;
    delete m_buddies;
    delete m_addressBook;
}

} // namespace vqv
