// Chat lines from peers: frames cut into target and cipher text, cipher texts under the built-in
// pass key, and sealed texts as plain bytes. Whatever reads holds a name without tag or marker
// text, line breaks or NUL, within its length, and a token.
#include "FuzzChecks.h"
#include "profiles/PassKeys.h"
#include "services/Cipher.h"
#include "session/ChatLineText.h"
#include "session/PeerValues.h"

#include <cstdint>
#include <cstdlib>

using namespace vqv;
using vqv::fuzz::check;
using vqv::fuzz::checkClean;

namespace {

void checkLine(const std::optional<SealedChatLine> &line)
{
    if (!line)
        return;
    check(!line->name.isEmpty() && !line->token.isEmpty());
    checkClean(line->name, PeerNameLength);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static Cipher cipher;
    static const QByteArray passKey(BuiltInDefaultPassKey);
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));

    if (const std::optional<ChatLineFrameParts> parts = splitChatLineFrame(input)) {
        check(input.endsWith(parts->cipherText));
        checkLine(decryptChatLine(cipher, passKey, parts->cipherText));
    }
    checkLine(readSealedChatText(input));
    return 0;
}
