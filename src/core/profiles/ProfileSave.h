#pragma once

#include "profiles/ProfileRecord.h"
#include "profiles/UserFolder.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

namespace vqv {

class Cipher;

// Saving the profile and the address book together, so that a changed password never strands
// the book under the old one. The book is written first to a pending copy next to it, under the
// new pass phrase; then the profile file is replaced; then the pending copy takes the book's
// place. Each replacement is one step, so whatever stops a save, the next login finds the book
// under the profile's pass phrase: in its file, or in the pending copy that login moves there.
inline constexpr char PendingBookSuffix[] = ".new";

// The steps of a save, in order. Tests stop a save after one of them, as a kill would.
enum class ProfileSaveStep { None, BookStaged, ProfileReplaced, BookReplaced };

struct ProfileSaveResult {
    bool profileWritten = false;
    bool bookWritten = false;
    PrivateFolder folder = PrivateFolder::Failed;
};

// Writes the profile and then the book text under the profile's pass phrase. Without a book text
// (the book file is not the program's to replace) only the profile is written. When the profile
// cannot be written nothing changes on disk.
ProfileSaveResult WriteProfileAndBook(const QString &profilesFolder, const QString &userName,
    const ProfileRecord &profile, const std::optional<QString> &bookText, Cipher &cipher,
    ProfileSaveStep stopAfter = ProfileSaveStep::None);

struct SettledSaves {
    bool bookRecovered = false; // the pending copy became the book
    QStringList removed; // leftovers removed
};

// At login, once the profile opened under `passPhrase`: a pending copy of the book that opens
// under it replaces a book that does not (a save stopped after the profile); any other pending
// copy goes, and so do the temporary files that interrupted replacements of the profile and the
// book left next to them. Nothing else of the user's is touched.
SettledSaves settleInterruptedSaves(const QString &profilesFolder, const QString &userName,
    const QByteArray &passPhrase, Cipher &cipher);

} // namespace vqv
