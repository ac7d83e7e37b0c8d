#pragma once

#include <QObject>

class QFrame;
class QListWidget;

namespace vqv {

class AddressBookPanel;
class BuddyPresence;
class ConsoleView;
class MyInformation;

// The console's contacts: the address book, the buddies' presence and the information button.
class Contacts : public QObject
{
    Q_OBJECT
public:
    // The buddy options are built inside `buddyOptions`; `buddyList` shows the buddies.
    Contacts(ConsoleView &console, QFrame *buddyOptions, QListWidget *buddyList);
    ~Contacts() override;

    AddressBookPanel &addressBook() { return *m_addressBook; }
    BuddyPresence &buddies() { return *m_buddies; }
    MyInformation &information() { return *m_information; }

private:
    AddressBookPanel *m_addressBook;
    BuddyPresence *m_buddies;
    MyInformation *m_information;
};

} // namespace vqv
