/*
 * Answers the session engine's hooks for the terminal. The address book is read from the user's
 * encrypted file and updated as peers identify themselves. It is written back either by a clock
 * timer that fires once 30 seconds after the first unsaved change, or by a direct SaveAddressBook
 * call. A file that cannot be opened is moved aside; if even that fails, the book is marked
 * locked, and then neither SaveAddressBook nor textToSave will replace the file. Buddy probes
 * addressed to this user from someone in the book are claimed, and acknowledged on the probing
 * socket when the profile allows it.
 */
#include "term/TermHooks.h"

#include "contacts/AddressBookFile.h"
#include "contacts/BuddyProbes.h"
#include "profiles/UserFolder.h"
#include "services/Clock.h"
#include "services/Engine.h"
#include "services/SocketArray.h"
#include "session/Frames.h"

#include <QFileInfo>

namespace vqv::term {

namespace {
constexpr int SaveDelayMs = 30000;
} // namespace

TermHooks::TermHooks(Engine &engine, QObject *parent)
    : QObject(parent)
    , m_engine(engine)
{
    tmr_AddBookWrite
        = engine.clock().makeTimer(QStringLiteral("tmr_AddBookWrite"), SaveDelayMs, this);
    // The timer is stopped before the save so that it acts once; the next change in AddOrCheckPeer
    // starts it again.
    connect(tmr_AddBookWrite, &ClockTimer::timeout, this, [this] {
        tmr_AddBookWrite->stop();
        SaveAddressBook();
    });
}

void TermHooks::LoadAddressBook()
{
    const EngineState &state = m_engine.state();
    const QString path = state.paths.addressBookFile;
    const AddressBookReadResult read
        = readAddressBookFile(path, state.profile.passPhrase, m_engine.crypto1());
    switch (read.status) {
    case AddressBookReadResult::Status::Missing:
        m_book = {};
        break;
    case AddressBookReadResult::Status::Read:
        m_book = AddressBook::fromText(read.text);
        break;
    case AddressBookReadResult::Status::Undecryptable:
    case AddressBookReadResult::Status::Unreadable: {
        // Another pass phrase or damage: the old file is worth more than an empty book.
        m_book = {};
        // An empty path means the file could not be moved. Saving the new empty book over it would
        // replace the old file, so saving is switched off for the session instead.
        const QString aside = keepAddressBookAside(path);
        if (aside.isEmpty()) {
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
}

std::optional<QString> TermHooks::textToSave() const
{
    return m_fileLocked ? std::nullopt : std::optional<QString>(m_book.text());
}

void TermHooks::AddOrCheckPeer(const QString &displayName, const QByteArray &userKey,
    const QString &location, const QString &reportedIp, const QString &phone, const QString &eMail)
{
    // Only an idle timer is started, so a stream of changes does not keep pushing the save back:
    // the book is written 30 seconds after the first of them.
    if (!tmr_AddBookWrite->isActive())
        tmr_AddBookWrite->start();
    AddressEntry peer;
    peer.fullName = displayName;
    peer.userKey = userKey;
    peer.location = location;
    peer.ip = reportedIp;
    peer.phone = phone;
    peer.eMail = eMail;
    // The profile's auto-add setting is passed in to decide what addOrCheck does with the peer;
    // each note it returns becomes one System line.
    const QStringList notes = m_book.addOrCheck(peer, m_engine.state().profile.autoAddBuddies);
    for (const QString &note : notes)
        Q_EMIT systemLine(note);
}

void TermHooks::SaveAddressBook()
{
    const EngineState &state = m_engine.state();
    // Nothing is written without a user key in the state, or while the file is locked.
    if (state.profile.userKey.isEmpty() || m_fileLocked)
        return;
    // When the private user folder is not usable, the change stays in memory only, and a later
    // save tries again.
    if (!isUsable(ensurePrivateFolder(state.paths.userFolder, true)))
        return;
    writeAddressBookFile(
        state.paths.addressBookFile, state.profile.passPhrase, m_book.text(), m_engine.crypto1());
}

// A buddy who counts this user among its buddies asks whether the user is online.
bool TermHooks::ReceiveBuddyProbe(const QByteArray &frame, int i)
{
    const EngineState &state = m_engine.state();
    const ProbeKeys keys = parseBuddyProbe(frame);
    // Returns false for a probe meant for another user key, or one that arrives while the state
    // has no user key.
    if (state.profile.userKey.isEmpty() || keys.receiver != state.profile.userKey)
        return false;
    const int entry = m_book.indexOfUserKey(keys.sender);
    if (entry < 0)
        return false;
    SocketElement *element = m_engine.sckRcv().element(i);
    // True is returned for every probe from a known sender, whether acknowledged or not. The
    // acknowledgement needs three things: the user's notify setting, the entry marked as a buddy,
    // and a connected socket at index i.
    if (state.profile.notifyBuddies && m_book.entries().at(entry).buddy && element
        && element->State() == sckConnected)
        element->SendData(Wire::BuddyAcknowledgement.toByteArray());
    return true;
}

} // namespace vqv::term
