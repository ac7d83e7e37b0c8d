// Opening a saved chat: whatever the file holds, it opens only to a text that is no other file of
// the user's; and the encryption of any text opens back to it (blanks and line breaks around the
// file ignored) unless it is such a file.
#include "FuzzChecks.h"
#include "chat/SavedChatFile.h"
#include "services/Cipher.h"

#include <cstdint>

using namespace vqv;
using vqv::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The corpus file "valid" is a saved chat under this pass phrase.
    static Cipher cipher;
    static const QByteArray passPhrase("fuzz pass phrase");
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));

    const std::optional<QByteArray> opened = SavedChatFile::open(input, passPhrase, cipher);
    if (opened)
        check(!SavedChatFile::isOtherUserFile(*opened));

    const QByteArray sealed = cipher.encryptText(passPhrase, input, 256);
    check(!sealed.isEmpty());
    const std::optional<QByteArray> back
        = SavedChatFile::open("\r\n " + sealed + " \r\n", passPhrase, cipher);
    check(back.has_value() == !SavedChatFile::isOtherUserFile(input));
    if (back)
        check(*back == input);
    return 0;
}
