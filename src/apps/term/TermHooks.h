#pragma once

#include "contacts/AddressBook.h"
#include "session/SessionHooks.h"

#include <QObject>
#include <optional>

namespace vqv {
class ClockTimer;
class Engine;
} // namespace vqv

namespace vqv::term {

// The session engine's hooks as the terminal answers them: the user's address book with its
// identity checks, kept and saved as the desktop keeps it (30 seconds after a change, at hang-up
// and at the end), and the answer to buddies' probes. File connections go to the transfer engine.
class TermHooks : public QObject, public SessionHooks
{
    Q_OBJECT
public:
    explicit TermHooks(Engine &engine, QObject *parent = nullptr);

    // Reads the user's file; a file that cannot be opened is kept aside under another name.
    void LoadAddressBook();
    const AddressBook &book() const { return m_book; }
    // The book's text, unless its file is not the program's to replace.
    std::optional<QString> textToSave() const;

    void AddOrCheckPeer(const QString &displayName, const QByteArray &userKey,
        const QString &location, const QString &reportedIp, const QString &phone,
        const QString &eMail) override;
    void SaveAddressBook() override;
    bool ReceiveBuddyProbe(const QByteArray &frame, int i) override;

Q_SIGNALS:
    // A System line: identity notes, the state of the book's file.
    void systemLine(const QString &text);

private:
    Engine &m_engine;
    AddressBook m_book;
    bool m_fileLocked = false;
    ClockTimer *tmr_AddBookWrite = nullptr;
};

} // namespace vqv::term
