#pragma once

#include <QObject>

class QFrame;
class QListWidget;

namespace vqv {

class AddressBookPanel;
class BuddyPresence;
class ConsoleView;
class ContactsEngine;
class MyInformation;

// The console's contacts: the contacts engine, answering the session engine's hooks, and the
// panels that show it: the address book, the buddies' presence and the information button.
class Contacts : public QObject
{
    Q_OBJECT
public:
    // The buddy options are built inside `buddyOptions`; `buddyList` shows the buddies.
    Contacts(ConsoleView &console, QFrame *buddyOptions, QListWidget *buddyList);
    ~Contacts() override;

    ContactsEngine &engine() { return *m_engine; }
    AddressBookPanel &addressBook() { return *m_addressBook; }
    BuddyPresence &buddies() { return *m_buddies; }
    MyInformation &information() { return *m_information; }

private:
    ContactsEngine *m_engine;
    AddressBookPanel *m_addressBook;
    BuddyPresence *m_buddies;
    MyInformation *m_information;
};

} // namespace vqv
