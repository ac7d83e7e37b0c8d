/*
 * Pulls the cipher text after the header marker out of a file-header frame and decrypts it with a
 * 256-bit key. It then splits the plain text at the sender marker into a container name and a
 * sender name, and marks the header readable only when the container name passes
 * TransferNames::isContainerName.
 */
#include "transfer/FileHeaderText.h"

#include "services/Cipher.h"
#include "session/Frames.h"
#include "transfer/TransferNames.h"

namespace vqv {

QByteArray fileHeaderCipher(const QByteArray &frame)
{
    const qsizetype marker = frame.indexOf(Wire::FileHeader);
    // Uses the first marker in the frame. A frame ending right at the marker also gives an empty
    // result, which decryptFileHeader treats as unreadable.
    return marker < 0 ? QByteArray() : frame.mid(marker + Wire::FileHeader.size());
}

FileHeaderText readFileHeaderText(const QByteArray &plain)
{
    FileHeaderText header;
    // Splits at the first sender marker, so a later marker stays inside the sender's name.
    const qsizetype split = plain.indexOf(Wire::FileSenderName);
    if (split < 0)
        return header;
    header.containerName = QString::fromUtf8(plain.left(split));
    header.senderName = QString::fromUtf8(plain.mid(split + Wire::FileSenderName.size()));
    header.status = TransferNames::isContainerName(header.containerName)
        ? FileHeaderText::Status::Readable
        : FileHeaderText::Status::NameRefused;
    return header;
}

FileHeaderText decryptFileHeader(Cipher &cipher, const QByteArray &passKey, const QByteArray &frame)
{
    const QByteArray cipherText = fileHeaderCipher(frame);
    // A missing marker, empty cipher text or failed decryption all give the default header, whose
    // status is Unreadable.
    if (cipherText.isEmpty())
        return {};
    const CipherResult plain = cipher.decryptText(passKey, cipherText, 256);
    if (!plain.ok)
        return {};
    return readFileHeaderText(plain.buffer.data());
}

} // namespace vqv
