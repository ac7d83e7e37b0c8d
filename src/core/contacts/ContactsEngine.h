#pragma once

#include "session/SessionHooks.h"

#include <QObject>
#include <QPointer>

namespace vqv {

class AddressBookKeeper;
class BuddyWatch;
class Engine;
class PeerSessions;

// The contacts of a running copy without any view: the address book with its identity checks and
// the buddies' presence. Answers the session engine's contact hooks once attached to it; every
// front end drives the same one.
class ContactsEngine : public QObject, public SessionHooks
{
    Q_OBJECT
public:
    explicit ContactsEngine(Engine &engine, QObject *parent = nullptr);
    ~ContactsEngine() override;

    AddressBookKeeper &addressBook() { return *m_addressBook; }
    const AddressBookKeeper &addressBook() const { return *m_addressBook; }
    BuddyWatch &buddies() { return *m_buddies; }
    const BuddyWatch &buddies() const { return *m_buddies; }

    // Becomes the hooks of these sessions; a call in progress holds the probes back.
    void attach(PeerSessions &sessions);

    void AddOrCheckPeer(const QString &displayName, const QByteArray &userKey,
        const QString &location, const QString &reportedIp, const QString &phone,
        const QString &eMail) override;
    void SaveAddressBook() override;
    bool ReceiveBuddyProbe(const QByteArray &frame, int i) override;

Q_SIGNALS:
    // A System line: identity notes, the state of the book's file.
    void systemLine(const QString &text);

private:
    AddressBookKeeper *m_addressBook;
    BuddyWatch *m_buddies;
    QPointer<PeerSessions> m_sessions;
};

} // namespace vqv
