/*
 * Holds the logged-in user's AddressBook in memory and ties it to the user's file. LoadAddressBook
 * replaces the book from disk and decides whether the file may later be overwritten.
 * AddOrCheckPeer arms a save timer, and SaveAddressBook writes the whole text unless the file is
 * locked or no user is logged in. Changes are reported through systemLine and bookChanged, except
 * for buddy toggles.
 */
#include "contacts/AddressBookKeeper.h"

#include "contacts/AddressBookFile.h"
#include "profiles/UserFolder.h"
#include "services/Clock.h"
#include "services/Engine.h"

#include <QFileInfo>

namespace vqv {

namespace {
constexpr int SaveDelayMs = 30000;
} // namespace

AddressBookKeeper::AddressBookKeeper(Engine &engine, QObject *parent)
    : QObject(parent)
    , m_engine(engine)
{
    setObjectName(QStringLiteral("AddressBookKeeper"));
    tmr_AddBookWrite
        = engine.clock().makeTimer(QStringLiteral("tmr_AddBookWrite"), SaveDelayMs, this);
    connect(tmr_AddBookWrite, &ClockTimer::timeout, this, [this] {
        // Stopping first makes each expiry give one save, and lets the next join arm the timer
        // again.
        tmr_AddBookWrite->stop();
        SaveAddressBook();
    });
}

std::optional<QString> AddressBookKeeper::textToSave() const
{
    // While the file is locked, callers get no text, so nothing they write can replace the file
    // that could not be opened.
    return m_fileLocked ? std::nullopt : std::optional<QString>(m_book.text());
}

void AddressBookKeeper::LoadAddressBook()
{
    const EngineState &state = m_engine.state();
    const QString path = state.paths.addressBookFile;
    const AddressBookReadResult read
        = readAddressBookFile(path, state.profile.passPhrase, m_engine.crypto1());
    // Whatever was held belongs to no file of this user.
    m_book = {};
    // The lock is cleared on each load, so a later load that succeeds can save again.
    m_fileLocked = false;
    switch (read.status) {
    case AddressBookReadResult::Status::Missing:
        break;
    case AddressBookReadResult::Status::Read:
        m_book = AddressBook::fromText(read.text);
        break;
    case AddressBookReadResult::Status::Undecryptable:
    case AddressBookReadResult::Status::Unreadable: {
        // Another pass phrase or damage: the old file is worth more than an empty book.
        const QString aside = keepAddressBookAside(path);
        if (aside.isEmpty()) {
            // The file was neither opened nor moved, so saves are blocked for the rest of the
            // session to keep it intact.
            m_fileLocked = true;
            Q_EMIT systemLine(QStringLiteral("Your Address Book file could not be opened.  It is "
                                             "left as it is, and changes to your Address Book "
                                             "will not be saved in this session."));
        } else {
            Q_EMIT systemLine(
                QStringLiteral("Your Address Book file could not be opened.  It has been kept as ")
                + QFileInfo(aside).fileName()
                + QStringLiteral(" and a new Address Book has been started."));
        }
        break;
    }
    }
    // Emitted on every path, Missing included, so the lists show the new, possibly empty, book.
    Q_EMIT bookChanged();
}

void AddressBookKeeper::SaveAddressBook()
{
    const EngineState &state = m_engine.state();
    // An empty user key means no one is logged in, and nothing is written.
    if (state.profile.userKey.isEmpty() || m_fileLocked)
        return;
    // The save is skipped silently unless the user folder checks out as usable.
    if (!isUsable(ensurePrivateFolder(state.paths.userFolder, true)))
        return;
    // The result is ignored; on failure the old file stays as writeAddressBookFile leaves it.
    writeAddressBookFile(
        state.paths.addressBookFile, state.profile.passPhrase, m_book.text(), m_engine.crypto1());
}

void AddressBookKeeper::AddOrCheckPeer(const QString &fullName, const QByteArray &userKey,
    const QString &location, const QString &ip, const QString &phone, const QString &eMail)
{
    // Only an idle timer is started, so a burst of joins gives one save 30 s after the first join;
    // later joins do not push it back.
    if (!tmr_AddBookWrite->isActive()) {
        tmr_AddBookWrite->setInterval(SaveDelayMs);
        tmr_AddBookWrite->start();
    }
    AddressEntry peer;
    peer.fullName = fullName;
    peer.userKey = userKey;
    peer.location = location;
    peer.ip = ip;
    peer.phone = phone;
    peer.eMail = eMail;
    // A new entry takes the profile's auto-add setting as its buddy flag.
    const QStringList notes = m_book.addOrCheck(peer, m_engine.state().profile.autoAddBuddies);
    for (const QString &note : notes)
        Q_EMIT systemLine(note);
    Q_EMIT bookChanged();
}

bool AddressBookKeeper::RemoveFromAddressBook(const QByteArray &userKey)
{
    if (!m_book.removeUserKey(userKey))
        return false;
    Q_EMIT bookChanged();
    return true;
}

void AddressBookKeeper::ToggleBuddyFlag(const QString &, const QByteArray &userKey)
{
    // An unknown key is ignored, and no bookChanged is emitted.
    m_book.toggleBuddy(userKey);
}

} // namespace vqv
