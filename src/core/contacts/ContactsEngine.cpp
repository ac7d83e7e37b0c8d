/*
 * Forwards the session engine's contact hooks to the address book and the buddy watch, which it
 * creates and owns. The destructor unhooks itself from the sessions, then deletes the buddy watch
 * before the book it reads.
 */
#include "contacts/ContactsEngine.h"

#include "contacts/AddressBookKeeper.h"
#include "contacts/BuddyWatch.h"
#include "session/PeerSessions.h"

namespace vqv {

// The book comes first because the buddy watch's constructor takes a reference to it, and the
// members are declared in that order.
ContactsEngine::ContactsEngine(Engine &engine, QObject *parent)
    : QObject(parent)
    , m_addressBook(new AddressBookKeeper(engine, this))
    , m_buddies(new BuddyWatch(engine, *m_addressBook, this))
{
    setObjectName(QStringLiteral("ContactsEngine"));
    connect(m_addressBook, &AddressBookKeeper::systemLine, this, &ContactsEngine::systemLine);
}

ContactsEngine::~ContactsEngine()
{
    // Unhooks only while these sessions still exist and still point at this object.
    if (m_sessions && m_sessions->hooks() == this)
        m_sessions->setHooks(nullptr);
    // The buddy part reads the book until it goes.
    delete m_buddies;
    delete m_addressBook;
}

void ContactsEngine::attach(PeerSessions &sessions)
{
    m_sessions = &sessions;
    sessions.setHooks(this);
    m_buddies->setSessions(&sessions);
}

void ContactsEngine::AddOrCheckPeer(const QString &displayName, const QByteArray &userKey,
    const QString &location, const QString &reportedIp, const QString &phone, const QString &eMail)
{
    m_addressBook->AddOrCheckPeer(displayName, userKey, location, reportedIp, phone, eMail);
}

void ContactsEngine::SaveAddressBook()
{
    m_addressBook->SaveAddressBook();
}

bool ContactsEngine::ReceiveBuddyProbe(const QByteArray &frame, int i)
{
    return m_buddies->ReceiveBuddyProbe(frame, i);
}

} // namespace vqv
