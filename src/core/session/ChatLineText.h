#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace vqv {

class Cipher;

// A chat-line frame as it travels: whom it is for ("All" or an address) and the cipher text of
// its sealed text.
struct ChatLineFrameParts {
    QByteArray target;
    QByteArray cipherText;
};

// The parts of a chat-line frame; nothing when it holds no cipher marker.
std::optional<ChatLineFrameParts> splitChatLineFrame(const QByteArray &frame);

// What a sealed chat line says: the sender's display name (made harmless as names from peers
// are kept), the sender's session token and the message.
struct SealedChatLine {
    QString name;
    QByteArray token;
    QString message;
};

// The parts of a sealed text; nothing when the name or token is empty or the message marker is
// missing.
std::optional<SealedChatLine> readSealedChatText(const QByteArray &sealed);

// Decrypts the cipher text of a chat line under `passKey` and reads it; nothing when either step
// fails.
std::optional<SealedChatLine> decryptChatLine(
    Cipher &cipher, const QByteArray &passKey, const QByteArray &cipherText);

} // namespace vqv
