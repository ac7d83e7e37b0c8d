// AES-GCM over a file, a chunk at a time, byte for byte the format of Cipher::Encrypt: peers that
// decrypt a container as one buffer read what this writes, and the other way round.
#include "transfer/SealedFile.h"

#include <QFile>
#include <QSaveFile>
#include <algorithm>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

namespace vqv {

namespace {

constexpr int NonceSize = 12;
constexpr int TagSize = 16;

struct CtxFree {
    void operator()(EVP_CIPHER_CTX *ctx) const { EVP_CIPHER_CTX_free(ctx); }
};

} // namespace

struct SealedFile::Pass {
    std::unique_ptr<EVP_CIPHER_CTX, CtxFree> ctx { EVP_CIPHER_CTX_new() };
    bool ok = false;

    Pass(const CipherKey &key, const unsigned char *nonce, bool encrypt)
    {
        const EVP_CIPHER *cipher = key.bits == 256 ? EVP_aes_256_gcm() : EVP_aes_128_gcm();
        ok = ctx && EVP_CipherInit_ex(ctx.get(), cipher, nullptr, nullptr, nullptr, encrypt) == 1
            && EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, NonceSize, nullptr) == 1
            && EVP_CipherInit_ex(ctx.get(), nullptr, nullptr,
                   reinterpret_cast<const unsigned char *>(key.bytes.constData()), nonce, encrypt)
                == 1;
    }

    bool update(const char *in, int size, char *out)
    {
        int written = 0;
        ok = ok
            && EVP_CipherUpdate(ctx.get(), reinterpret_cast<unsigned char *>(out), &written,
                   reinterpret_cast<const unsigned char *>(in), size)
                == 1
            && written == size;
        return ok;
    }
};

SealedFile::SealedFile(
    Direction direction, const CipherKey &key, const QString &source, const QString &target)
    : m_direction(direction)
    , m_key(key)
    , m_sourcePath(source)
    , m_targetPath(target)
{ }

SealedFile::~SealedFile()
{
    if (m_target)
        m_target->cancelWriting();
    if (!m_sealed.isEmpty())
        m_sealed.clear();
}

int SealedFile::percent() const
{
    if (m_status == Status::Done)
        return 100;
    if (m_bodySize <= 0)
        return 0;
    return int(std::min<qint64>(99, m_done * 100 / m_bodySize));
}

SealedFile::Status SealedFile::fail()
{
    if (m_target)
        m_target->cancelWriting();
    m_target.reset();
    m_source.reset();
    m_pass.reset();
    if (!m_out.isEmpty())
        OPENSSL_cleanse(m_out.data(), size_t(m_out.size()));
    m_sealed.clear();
    m_status = Status::Failed;
    return m_status;
}

bool SealedFile::start()
{
    m_started = true;
    if ((m_key.bits != 128 && m_key.bits != 256) || m_key.bytes.size() * 8 != m_key.bits)
        return false;
    m_source = std::make_unique<QFile>(m_sourcePath);
    if (!m_source->open(QIODevice::ReadOnly))
        return false;
    m_sourceSize = m_source->size();
    m_target = std::make_unique<QSaveFile>(m_targetPath);
    if (!m_target->open(QIODevice::WriteOnly))
        return false;
    m_target->setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);

    unsigned char nonce[NonceSize];
    if (m_direction == Direction::Seal) {
        m_bodySize = m_sourceSize;
        if (RAND_bytes(nonce, NonceSize) != 1)
            return false;
        const char *head = reinterpret_cast<const char *>(nonce);
        if (m_keep) {
            m_sealed = QByteArray(NonceSize + m_bodySize + TagSize, Qt::Uninitialized);
            std::copy(head, head + NonceSize, m_sealed.data());
        }
        if (m_target->write(head, NonceSize) != NonceSize)
            return false;
    } else {
        m_bodySize = m_sourceSize - NonceSize - TagSize;
        if (m_bodySize < 0)
            return false;
        m_tag = QByteArray(TagSize, Qt::Uninitialized);
        if (m_source->read(reinterpret_cast<char *>(nonce), NonceSize) != NonceSize
            || !m_source->seek(m_sourceSize - TagSize)
            || m_source->read(m_tag.data(), TagSize) != TagSize || !m_source->seek(NonceSize))
            return false;
    }
    m_pass = std::make_unique<Pass>(m_key, nonce, m_direction == Direction::Seal);
    m_in = QByteArray(ChunkSize, Qt::Uninitialized);
    if (!m_keep)
        m_out = QByteArray(ChunkSize, Qt::Uninitialized);
    return m_pass->ok;
}

bool SealedFile::finish()
{
    unsigned char rest[16];
    int written = 0;
    EVP_CIPHER_CTX *ctx = m_pass->ctx.get();
    if (m_direction == Direction::Seal) {
        char tag[TagSize];
        if (EVP_CipherFinal_ex(ctx, rest, &written) != 1 || written != 0
            || EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, TagSize, tag) != 1
            || m_target->write(tag, TagSize) != TagSize)
            return false;
        if (m_keep)
            std::copy(tag, tag + TagSize, m_sealed.data() + NonceSize + m_bodySize);
    } else {
        // Plain text that fails its tag never becomes the target.
        if (EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, TagSize, m_tag.data()) != 1
            || EVP_CipherFinal_ex(ctx, rest, &written) != 1 || written != 0)
            return false;
    }
    return m_target->commit();
}

SealedFile::Status SealedFile::step(qint64 budget)
{
    if (m_status != Status::Running)
        return m_status;
    if (!m_started && !start())
        return fail();
    for (qint64 spent = 0; spent < budget && m_done < m_bodySize;) {
        const qint64 want = std::min(ChunkSize, m_bodySize - m_done);
        if (m_source->read(m_in.data(), want) != want)
            return fail();
        char *out = m_keep ? m_sealed.data() + NonceSize + m_done : m_out.data();
        if (!m_pass->update(m_in.constData(), int(want), out) || m_target->write(out, want) != want)
            return fail();
        m_done += want;
        spent += want;
    }
    if (m_done < m_bodySize)
        return m_status;
    if (!finish())
        return fail();
    m_target.reset();
    m_source.reset();
    m_pass.reset();
    if (!m_out.isEmpty())
        OPENSSL_cleanse(m_out.data(), size_t(m_out.size()));
    m_status = Status::Done;
    return m_status;
}

} // namespace vqv
