#include "chat/SavedChatFile.h"

#include "services/Cipher.h"

namespace vqv::SavedChatFile {

namespace {

// Tags of the profile file and of the address book, in the order they are tested.
constexpr const char *OtherFileTags[] = { "<$USER$>", "<$PASS$>", "<$FNM$>", "<$USR$>" };

} // namespace

bool isOtherUserFile(const QByteArray &plain)
{
    for (const char *tag : OtherFileTags) {
        if (plain.contains(tag))
            return true;
    }
    return false;
}

std::optional<QByteArray> open(
    const QByteArray &fileBytes, const QByteArray &passPhrase, Cipher &cipher)
{
    if (fileBytes.size() > MaximumBytes)
        return std::nullopt;
    const CipherResult opened = cipher.decryptText(passPhrase, fileBytes.trimmed(), 256);
    // A file that does not open is refused like a foreign one: no success over garbage.
    if (!opened.ok)
        return std::nullopt;
    QByteArray plain = opened.buffer.ReadBuffer(CipherForm::Raw);
    if (isOtherUserFile(plain))
        return std::nullopt;
    return plain;
}

} // namespace vqv::SavedChatFile
