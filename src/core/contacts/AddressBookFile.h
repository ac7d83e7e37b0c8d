#pragma once

#include <QByteArray>
#include <QString>

namespace vqv {

class Cipher;

// The user's address-book file (user name in lower case + ".eab" in the user folder): the
// address-book text, UTF-8, encrypted under the profile pass phrase with a 256-bit key, in the
// printable form, with nothing else in the file.
struct AddressBookReadResult {
    enum class Status { Missing, Read, Undecryptable, Unreadable };
    Status status = Status::Missing;
    QString text; // the address-book text when Read
};

AddressBookReadResult readAddressBookFile(
    const QString &path, const QByteArray &passPhrase, Cipher &cipher);

// Replaces the file atomically with the encryption of `text` (folders made as needed, file
// 0600). On any failure the old file stays as it was; false then.
bool writeAddressBookFile(
    const QString &path, const QByteArray &passPhrase, const QString &text, Cipher &cipher);

// Moves a file that could not be opened out of the way, to path + ".unreadable" (then ".1",
// ".2", ... when taken), so that no later save overwrites it. The new path, empty on failure.
QString keepAddressBookAside(const QString &path);

} // namespace vqv
