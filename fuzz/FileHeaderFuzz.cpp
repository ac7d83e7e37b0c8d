// File headers from peers: whole frames under the built-in pass key, and plain header texts as
// bytes. Whatever reads names a plain container, and a header written from what was read reads
// back the same.
#include "FuzzChecks.h"
#include "profiles/PassKeys.h"
#include "services/Cipher.h"
#include "session/Frames.h"
#include "transfer/FileHeaderText.h"
#include "transfer/TransferNames.h"

#include <cstdint>

using namespace vqv;
using vqv::fuzz::check;

namespace {

void checkHeader(const FileHeaderText &header)
{
    if (header.status == FileHeaderText::Status::Unreadable) {
        check(header.containerName.isEmpty() && header.senderName.isEmpty());
        return;
    }
    check(header.readable() == TransferNames::isContainerName(header.containerName));
    if (header.readable())
        check(!header.containerName.contains(QLatin1Char('/')) && header.containerName != "..");
    const FileHeaderText again
        = readFileHeaderText(fileHeaderText(header.containerName, header.senderName));
    check(again.status == header.status);
    check(again.containerName == header.containerName);
    check(again.senderName == header.senderName);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static Cipher cipher;
    static const QByteArray passKey(BuiltInDefaultPassKey);
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));

    checkHeader(readFileHeaderText(input));
    const QByteArray cipherText = fileHeaderCipher(input);
    check(input.endsWith(cipherText));
    checkHeader(decryptFileHeader(cipher, passKey, input));
    return 0;
}
