#pragma once

#include <QByteArray>
#include <QString>

namespace vqv {

// An optional file in the user folder that replaces the built-in default pass key, so that a group
// of people can share a Secure mode of their own. It holds the pass phrase as one line of printable
// ASCII; a trailing line break is dropped. Only a file that its owner alone may read or write is
// used.
inline constexpr char PassKeyFileName[] = "passkey";
// Long enough for any phrase a group would type; anything longer is not a pass phrase.
inline constexpr int PassKeyFileMaxLength = 256;

enum class PassKeyFileStatus {
    Absent, // no such file (or no user folder): the built-in key holds
    Loaded,
    NotPrivate, // group or others may read or write it
    Unreadable, // not a regular file, or it cannot be opened
    NotAPassPhrase, // empty, longer than PassKeyFileMaxLength, or not printable ASCII on one line
};

struct PassKeyFileResult {
    PassKeyFileStatus status = PassKeyFileStatus::Absent;
    QByteArray passKey; // only when Loaded
};

// Reads userFolder + "/passkey"; never changes the file.
PassKeyFileResult readPassKeyFile(const QString &userFolder);

// The pass phrase in the first bytes of such a file (at most PassKeyFileMaxLength + 3 are read):
// Loaded or NotAPassPhrase.
PassKeyFileResult parsePassKeyText(QByteArray text);

} // namespace vqv
