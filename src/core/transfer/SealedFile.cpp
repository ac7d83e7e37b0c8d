// AES-GCM over a file, a chunk at a time, byte for byte the format of Cipher::Encrypt: peers that
// decrypt a container as one buffer read what this writes, and the other way round.
#include "transfer/SealedFile.h"

#include "services/GcmPass.h"

#include <QFile>
#include <QSaveFile>
#include <algorithm>
#include <openssl/crypto.h>
#include <openssl/rand.h>

namespace vqv {

namespace {

constexpr int NonceSize = GcmNonceSize;
constexpr int TagSize = GcmTagSize;

} // namespace

// A named subclass of GcmPass lets the header forward-declare the type and hold it in a
// unique_ptr.
struct SealedFile::Pass : GcmPass {
    using GcmPass::GcmPass;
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
    // An uncommitted QSaveFile is cancelled so its temporary file is dropped and the target never
    // appears.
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
    // Example: 3 MiB done of a 4 MiB body gives 75. The cap at 99 keeps 100 for Done, which also
    // needs the tag step.
    return int(std::min<qint64>(99, m_done * 100 / m_bodySize));
}

// Closes every handle, wipes the scratch output and drops the in-memory container, so a failed job
// hands back no partial bytes.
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
    // Set before anything can fail, so a failed start is never retried; fail then fixes the status
    // at Failed.
    m_started = true;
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
            // The kept container takes its final layout up front: the nonce here, the body written
            // in place by update, and the tag in finish.
            m_sealed = QByteArray(NonceSize + m_bodySize + TagSize, Qt::Uninitialized);
            std::copy(head, head + NonceSize, m_sealed.data());
        }
        if (m_target->write(head, NonceSize) != NonceSize)
            return false;
    } else {
        // Opening reads the nonce from the front and the tag from the end, then seeks back to just
        // past the nonce, so that step reads only the cipher text. A source shorter than nonce
        // plus tag is refused.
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
    // With keep set, update writes straight into m_sealed, so no separate output buffer is needed.
    if (!m_keep)
        m_out = QByteArray(ChunkSize, Qt::Uninitialized);
    return m_pass->ok();
}

bool SealedFile::finish()
{
    if (m_direction == Direction::Seal) {
        unsigned char tag[TagSize];
        if (!m_pass->finishEncrypt(tag)
            || m_target->write(reinterpret_cast<const char *>(tag), TagSize) != TagSize)
            return false;
        if (m_keep)
            std::copy(tag, tag + TagSize, m_sealed.data() + NonceSize + m_bodySize);
    } else {
        // Plain text that fails its tag never becomes the target.
        if (!m_pass->finishDecrypt(reinterpret_cast<const unsigned char *>(m_tag.constData())))
            return false;
    }
    // Only the commit moves the finished bytes to the target path.
    return m_target->commit();
}

SealedFile::Status SealedFile::step(qint64 budget)
{
    if (m_status != Status::Running)
        return m_status;
    if (!m_started && !start())
        return fail();
    // An empty body skips the loop and goes straight to finish, so a 0-byte file seals to nonce
    // plus tag. With the default budget of 8 chunks, a 20 MiB body takes three steps: 8, 8 and 4
    // MiB, and the last step also finishes.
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
    // Source left: the job stays Running for the next step.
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
