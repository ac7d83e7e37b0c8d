#pragma once

#include "contacts/AddressBook.h"

#include <QObject>
#include <optional>

namespace vqv {

class ClockTimer;
class Engine;

// The address book of the logged-in user: its entries, its encrypted file (saved 30 seconds after
// a peer joined, and whenever asked), and the identity check of every peer that joins. The
// front ends show the book and ask for changes; this says what happened through its signals.
class AddressBookKeeper : public QObject
{
    Q_OBJECT
public:
    explicit AddressBookKeeper(Engine &engine, QObject *parent = nullptr);

    const AddressBook &book() const { return m_book; }
    // The text a save writes; nothing when the file on disk is not the program's to replace.
    std::optional<QString> textToSave() const;

    // Reads the user's file; a file that cannot be opened is kept aside under another name.
    void LoadAddressBook();
    // Writes the whole book, unless no user is logged in or the user folder is not the user's.
    void SaveAddressBook();
    // A peer has joined: add it, or bring its entry up to date; the security notes go out as
    // System lines.
    void AddOrCheckPeer(const QString &fullName, const QByteArray &userKey, const QString &location,
        const QString &ip, const QString &phone, const QString &eMail);
    // Removes every entry with this user key; false when there was none.
    bool RemoveFromAddressBook(const QByteArray &userKey);
    // Flips the buddy flag of the entry with this user key. No bookChanged: the lines stay.
    void ToggleBuddyFlag(const QString &fullName, const QByteArray &userKey);

    ClockTimer *tmr_AddBookWrite = nullptr;

Q_SIGNALS:
    // A System line: identity notes, the state of the book's file.
    void systemLine(const QString &text);
    // Entries came, went or were brought up to date: lists of the book are rebuilt.
    void bookChanged();

private:
    Engine &m_engine;
    AddressBook m_book;
    // Set when the file on disk could not be opened nor moved aside: it is never overwritten.
    bool m_fileLocked = false;
};

} // namespace vqv
