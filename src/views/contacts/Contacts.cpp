/*
 * Creates the contacts engine and the three panels that show it, attaches the engine to the
 * console's sessions and passes its system lines to the console.
 */
#include "contacts/Contacts.h"

#include "contacts/AddressBookPanel.h"
#include "contacts/BuddyPresence.h"
#include "contacts/ContactsEngine.h"
#include "contacts/MyInformation.h"
#include "shell/ConsoleView.h"
#include "shell/Instance.h"

namespace vqv {

// Members initialize in declaration order, so the engine exists before the panels that take its
// address book and buddy watch.
Contacts::Contacts(ConsoleView &console, QFrame *buddyOptions, QListWidget *buddyList)
    : QObject(&console)
    , m_engine(new ContactsEngine(console.instance().engine(), this))
    , m_addressBook(new AddressBookPanel(console, m_engine->addressBook()))
    , m_buddies(new BuddyPresence(console, m_engine->buddies(), m_engine->addressBook(),
          *m_addressBook, buddyOptions, buddyList))
    , m_information(new MyInformation(console, *m_addressBook))
{
    setObjectName(QStringLiteral("Contacts"));
    m_engine->attach(console.sessions());
    connect(m_engine, &ContactsEngine::systemLine, &console,
        [&console](const QString &text) { console.systemLine(text); });
}

// The panels are children of the console, not of this object, so they are deleted here, newest
// first.
Contacts::~Contacts()
{
    // The panels show the engine until they go.
    delete m_information;
    delete m_buddies;
    delete m_addressBook;
    delete m_engine;
}

} // namespace vqv
