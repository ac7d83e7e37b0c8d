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

class ClockTimer;
class ConsoleView;
class Instance;
class Picture;

// The address book of the logged-in user: the entries, their encrypted file, the identity checks
// on every peer that joins, and the panel `frame_AddressBook` over the console with its list,
// details, buddy box and buttons. A child of the console.
class AddressBookPanel : public QObject
{
    Q_OBJECT
public:
    explicit AddressBookPanel(ConsoleView &console);

    const AddressBook &book() const { return m_book; }
    // The address-book text, as the file holds it.
    QString text() const { return m_book.text(); }
    // The text a save writes; nothing when the file on disk is not the program's to replace.
    std::optional<QString> textToSave() const
    {
        return m_fileLocked ? std::nullopt : std::optional<QString>(m_book.text());
    }

    // Reads the user's file; a file that cannot be opened is kept aside under another name.
    void LoadAddressBook();
    // Writes the whole book, unless no user is logged in or the user folder is not the user's.
    void SaveAddressBook();
    // A peer has joined: add it, or bring its entry up to date with the security notes.
    void AddOrCheckPeer(const QString &fullName, const QByteArray &userKey, const QString &location,
        const QString &ip, const QString &phone, const QString &eMail);
    void RefreshAddressBookList(int index);
    void ShowAddressDetails();
    // Removes the entry with the user key of the selected line.
    void RemoveFromAddressBook();
    // Flips the buddy flag of the entry with this user key; the list is not rebuilt.
    void ToggleBuddyFlag(const QString &fullName, const QByteArray &userKey);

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

    ClockTimer *tmr_AddBookWrite = nullptr;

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
    void setBook(AddressBook book);

    ConsoleView &m_console;
    Instance &m_instance;
    AddressBook m_book;
    // Set when the file on disk could not be opened nor moved aside: it is never overwritten.
    bool m_fileLocked = false;
};

} // namespace vqv
