/*
 * Takes a chat-line frame apart: splitChatLineFrame separates the target from the cipher text,
 * decryptChatLine decrypts that text under the pass key, and readSealedChatText pulls name, token
 * and message out of the plain bytes by their markers.
 */
#include "session/ChatLineText.h"

#include "services/Cipher.h"
#include "session/Frames.h"
#include "session/PeerValues.h"

namespace vqv {

std::optional<ChatLineFrameParts> splitChatLineFrame(const QByteArray &frame)
{
    const std::optional<QByteArray> cipherText = fieldTail(frame, Wire::ChatCipher);
    if (!cipherText)
        return std::nullopt;
    // The target is what lies between the ChatLine and ChatCipher markers; the cipher text runs to
    // the end of the frame.
    return ChatLineFrameParts { fieldValue(frame, Wire::ChatLine, Wire::ChatCipher), *cipherText };
}

std::optional<SealedChatLine> readSealedChatText(const QByteArray &sealed)
{
    // Names are held as the join made them harmless; the line's name is compared the same way.
    SealedChatLine line;
    line.name = cleanPeerText(fieldValue(sealed, Wire::ChatName, Wire::ChatToken), PeerNameLength);
    line.token = fieldValue(sealed, Wire::ChatToken, Wire::ChatSource);
    const std::optional<QByteArray> message = fieldTail(sealed, Wire::ChatMessage);
    // The name is tested after cleaning, so a name that cleaning leaves empty also fails.
    if (line.name.isEmpty() || line.token.isEmpty() || !message)
        return std::nullopt;
    line.message = QString::fromUtf8(*message);
    return line;
}

std::optional<SealedChatLine> decryptChatLine(
    Cipher &cipher, const QByteArray &passKey, const QByteArray &cipherText)
{
    // 256 is the bit count FrameSplitter also uses when it tests whether a chat-line frame is
    // complete.
    const CipherResult plain = cipher.decryptText(passKey, cipherText, 256);
    if (!plain.ok)
        return std::nullopt;
    return readSealedChatText(plain.buffer.data());
}

} // namespace vqv
