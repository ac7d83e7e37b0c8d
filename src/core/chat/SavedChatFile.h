#pragma once

#include <QByteArray>
#include <optional>

namespace vqv {

class Cipher;

// The saved-chat file: the transcript's rich text, UTF-8, encrypted under the profile pass
// phrase with a 256-bit key, in the printable form.
namespace SavedChatFile {

// Larger files are not read: no saved chat comes near it.
inline constexpr qint64 MaximumBytes = qint64(64) * 1024 * 1024;

// Whether a decrypted text is another file of the user's (profile or address book), which is
// encrypted with the same pass phrase.
bool isOtherUserFile(const QByteArray &plain);

// The rich text a saved chat holds: the file's bytes, blanks and line breaks around them
// ignored, decrypted under `passPhrase`. Nothing for a file too large, one that does not open,
// and another file of the user's.
std::optional<QByteArray> open(
    const QByteArray &fileBytes, const QByteArray &passPhrase, Cipher &cipher);

} // namespace SavedChatFile

} // namespace vqv
