#pragma once

#include "contacts/AddressBook.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <optional>

class QCheckBox;
class QFrame;
class QLabel;
class QListWidget;
class QPushButton;

namespace vqv {

class AddressBookKeeper;
class ConsoleView;
class Instance;
class Picture;

// The panel `frame_AddressBook` over the console with its list, details, buddy box and buttons:
// it shows the address book the keeper holds and asks it for changes. A child of the console.
class AddressBookPanel : public QObject
{
    Q_OBJECT
public:
    AddressBookPanel(ConsoleView &console, AddressBookKeeper &keeper);

    const AddressBook &book() const;
    // The text a save writes; nothing when the file on disk is not the program's to replace.
    std::optional<QString> textToSave() const;

    void RefreshAddressBookList(int index);
    void ShowAddressDetails();
    // Removes the entry with the user key of the selected line.
    void RemoveFromAddressBook();

    // Widget events.
    void AddressBookGlowClick();
    void AddressCloseClick();
    void RemoveAddressClick();
    void BuddyListMouseDown();
    QCoro::Task<> AddressBookDblClick();
    void EmailClick();

    // The shell's target for an e-mail address: "mailto:" and the address; empty when the
    // address holds "?", "&", "%", white space or a control character.
    static QString mailtoTarget(const QString &eMail);

    QFrame *frame_AddressBook = nullptr;
    QListWidget *lst_AddressBook = nullptr;
    QLabel *lbl_Add_Phone = nullptr, *lbl_Add_Email = nullptr, *lbl_Add_IPAddress = nullptr,
           *lbl_Add_Location = nullptr, *lbl_NAT = nullptr, *lbl_Email = nullptr;
    QCheckBox *chk_BuddyList = nullptr;
    QPushButton *btn_RemoveAddress = nullptr, *btn_AddressClose = nullptr;
    Picture *btn_AddressClose2 = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildPanel();
    void clearDetails();

    ConsoleView &m_console;
    Instance &m_instance;
    AddressBookKeeper &m_keeper;
};

} // namespace vqv
