// Cipher text and key text arrive from peers and files: whatever the bytes, decryption either
// succeeds or fails with nothing, and key text parses only to what it encodes.
#include "services/Cipher.h"

#include <cstdint>
#include <cstdlib>

namespace {

void checkDecrypt(vqv::Cipher &cipher, const vqv::CryptoBuffer &buffer, const vqv::CipherKey &key)
{
    const vqv::CipherResult result = cipher.Decrypt(buffer, key);
    if (!result.ok && !result.buffer.data().isEmpty())
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The corpus file "valid" is cipher text under this key.
    static vqv::Cipher cipher;
    static const vqv::CipherKey key = cipher.MakeKey("fuzz pass phrase", 256);
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));

    vqv::CryptoBuffer buffer;
    buffer.FillBuffer(input, vqv::CipherForm::Printable);
    checkDecrypt(cipher, buffer, key);
    // The raw bytes as well, so nonces, lengths and tags of any shape reach the tag check.
    buffer.FillBuffer(input, vqv::CipherForm::Raw);
    checkDecrypt(cipher, buffer, key);

    const vqv::CipherKey parsed = vqv::Cipher::KeyFromText(input);
    if (!parsed.isNull() && vqv::Cipher::KeyText(parsed) != input)
        std::abort();
    buffer.FillBuffer(input, vqv::CipherForm::KeyText);
    if (!buffer.data().isEmpty() && buffer.ReadBuffer(vqv::CipherForm::KeyText) != input)
        std::abort();
    return 0;
}
