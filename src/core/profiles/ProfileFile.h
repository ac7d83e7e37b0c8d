#pragma once

#include "profiles/ProfileRecord.h"
#include "profiles/ProfileText.h"
#include "profiles/UserFolder.h"

#include <QString>

namespace vqv {

class Cipher;

// The one spelling of the profiles folder under the install folder.
inline constexpr char ProfilesFolderName[] = "Profiles";
inline constexpr char ProfileFileSuffix[] = ".enc";
inline constexpr char AddressBookFileSuffix[] = ".eab";
inline constexpr int UserNameMaxLength = 20;

QString profilesFolderOf(const QString &installFolder);

// 1 to 20 ASCII letters and digits, in any letter case. No other name ever names a path.
bool isValidUserName(const QString &userName);

// Profiles folder + "/" + user name in lower case; empty for a name that is not valid.
QString userFolderPath(const QString &profilesFolder, const QString &userName);
// User folder + "/" + user name in lower case + ".enc"; empty for a name that is not valid.
QString profileFilePath(const QString &profilesFolder, const QString &userName);
// User folder + "/" + user name in lower case + ".eab"; empty for a name that is not valid.
QString addressBookFilePath(const QString &profilesFolder, const QString &userName);
// False for a name that is not valid.
bool profileExists(const QString &profilesFolder, const QString &userName);

// Encrypts the profile under its pass phrase and replaces the user's profile file atomically
// (user folder 0700, file 0600). A user folder of another user, or a link in its place, is never
// written to. On any failure the previous file stays as it was. False when nothing was written;
// callers that report nothing may ignore it. `folder`, when given, tells what the user folder was.
bool WriteProfileFile(const QString &profilesFolder, const QString &userName,
    const ProfileRecord &profile, Cipher &cipher, PrivateFolder *folder = nullptr);

// Opens the user's profile file with the pass phrase made from `password` and, when it is the
// right one, loads it into `profile` (its pass phrase included); any other result leaves
// `profile` unchanged. Never deletes or changes a file.
ProfileReadResult ReadProfileFile(const QString &profilesFolder, const QString &userName,
    const QString &password, Cipher &cipher, ProfileRecord &profile);

} // namespace vqv
