// The pass-key file of a user folder: a pass phrase is one line of 1 to 256 printable ASCII
// characters, the file's text without one final line break; anything else is no pass phrase.
#include "FuzzChecks.h"
#include "profiles/PassKeyFile.h"

#include <cstdint>

using namespace vqv;
using vqv::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    const PassKeyFileResult result = parsePassKeyText(input);
    if (result.status != PassKeyFileStatus::Loaded) {
        check(result.status == PassKeyFileStatus::NotAPassPhrase && result.passKey.isEmpty());
        return 0;
    }
    const QByteArray &key = result.passKey;
    check(!key.isEmpty() && key.size() <= PassKeyFileMaxLength);
    for (const char c : key)
        check(c >= 0x20 && c <= 0x7e);
    const QByteArray rest = input.mid(key.size());
    check(input.startsWith(key)
        && (rest.isEmpty() || rest == "\n" || rest == "\r" || rest == "\r\n"));
    return 0;
}
