#pragma once

#include <QObject>

namespace vqv {

class AddressBookPanel;
class ConsoleView;
class Instance;

// The information button `btn_Info`: what the program knows of the person selected in the left
// column (the user, a participant, or a buddy), in a message of the kind "OKONLY". A child of the
// console.
class MyInformation : public QObject
{
    Q_OBJECT
public:
    MyInformation(ConsoleView &console, AddressBookPanel &addressBook);

    void InfoClick();

private:
    void showParticipant(int row);
    void showBuddy();

    ConsoleView &m_console;
    Instance &m_instance;
    AddressBookPanel &m_addressBook;
};

} // namespace vqv
