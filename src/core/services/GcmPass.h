#pragma once

#include "services/Cipher.h"

#include <algorithm>
#include <memory>
#include <openssl/evp.h>

namespace vqv {

// The sealed form of every message and file: nonce | AES-GCM cipher text | tag.
constexpr int GcmNonceSize = 12;
constexpr int GcmTagSize = 16;

// One AES-GCM pass over a message, encrypting or decrypting, under a key of 128 or 256 bits;
// any other key leaves it not ok.
class GcmPass
{
public:
    GcmPass(const CipherKey &key, const unsigned char *nonce, bool encrypt)
        : m_ctx(EVP_CIPHER_CTX_new())
    {
        const EVP_CIPHER *cipher = key.bits == 256 ? EVP_aes_256_gcm() : EVP_aes_128_gcm();
        m_ok = (key.bits == 128 || key.bits == 256) && key.bytes.size() * 8 == key.bits && m_ctx
            && EVP_CipherInit_ex(m_ctx.get(), cipher, nullptr, nullptr, nullptr, encrypt) == 1
            && EVP_CIPHER_CTX_ctrl(m_ctx.get(), EVP_CTRL_GCM_SET_IVLEN, GcmNonceSize, nullptr) == 1
            && EVP_CipherInit_ex(m_ctx.get(), nullptr, nullptr,
                   reinterpret_cast<const unsigned char *>(key.bytes.constData()), nonce, encrypt)
                == 1;
    }

    bool ok() const { return m_ok; }

    // GCM is a stream mode: `out` receives exactly `size` bytes.
    bool update(const char *in, int size, char *out)
    {
        int written = 0;
        m_ok = m_ok
            && EVP_CipherUpdate(m_ctx.get(), reinterpret_cast<unsigned char *>(out), &written,
                   reinterpret_cast<const unsigned char *>(in), size)
                == 1
            && written == size;
        return m_ok;
    }

    bool finishEncrypt(unsigned char *tag)
    {
        unsigned char rest[16];
        int written = 0;
        return m_ok && EVP_CipherFinal_ex(m_ctx.get(), rest, &written) == 1 && written == 0
            && EVP_CIPHER_CTX_ctrl(m_ctx.get(), EVP_CTRL_GCM_GET_TAG, GcmTagSize, tag) == 1;
    }

    // False when the tag does not match: wrong key, or the message was cut or changed.
    bool finishDecrypt(const unsigned char *tag)
    {
        unsigned char expected[GcmTagSize];
        std::copy(tag, tag + GcmTagSize, expected);
        unsigned char rest[16];
        int written = 0;
        return m_ok
            && EVP_CIPHER_CTX_ctrl(m_ctx.get(), EVP_CTRL_GCM_SET_TAG, GcmTagSize, expected) == 1
            && EVP_CipherFinal_ex(m_ctx.get(), rest, &written) == 1 && written == 0;
    }

private:
    struct CtxFree {
        void operator()(EVP_CIPHER_CTX *ctx) const { EVP_CIPHER_CTX_free(ctx); }
    };
    std::unique_ptr<EVP_CIPHER_CTX, CtxFree> m_ctx;
    bool m_ok = false;
};

} // namespace vqv
