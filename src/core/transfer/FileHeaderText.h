#pragma once

#include <QByteArray>
#include <QString>

namespace vqv {

class Cipher;

// What a file header says, once read: the container's name and the sender's display name.
struct FileHeaderText {
    enum class Status {
        Unreadable, // no header marker, no sender marker, or it did not decrypt
        NameRefused, // the container name is not one plain container name
        Readable,
    };
    Status status = Status::Unreadable;
    QString containerName;
    QString senderName;

    bool readable() const { return status == Status::Readable; }
};

// The cipher text of a file-header frame: what follows the header marker; empty without one.
QByteArray fileHeaderCipher(const QByteArray &frame);
// The parts of a plain header: the container name up to the first sender marker, the sender's
// name after it.
FileHeaderText readFileHeaderText(const QByteArray &plain);
// Decrypts the cipher text of a file-header frame under `passKey` and reads it.
FileHeaderText decryptFileHeader(
    Cipher &cipher, const QByteArray &passKey, const QByteArray &frame);

} // namespace vqv
