#pragma once

#include "services/Cipher.h"

#include <QByteArray>
#include <QString>
#include <memory>

class QFile;
class QSaveFile;

namespace vqv {

// Encrypts or decrypts a whole file in the format of Cipher::Encrypt (nonce, cipher text, tag),
// a chunk per step, so that the caller can let events run between steps and show progress. The
// target appears only once the whole job succeeded; a decrypted target only when the tag holds.
class SealedFile
{
public:
    enum class Direction { Seal, Open };
    enum class Status { Running, Done, Failed };
    static constexpr qint64 ChunkSize = 1 << 20;

    SealedFile(
        Direction direction, const CipherKey &key, const QString &source, const QString &target);
    ~SealedFile();
    SealedFile(const SealedFile &) = delete;
    SealedFile &operator=(const SealedFile &) = delete;

    // Sealing only: the sealed bytes are kept in memory as well (a send holds its container
    // whole).
    void keepSealedBytes() { m_keep = true; }

    // Works through up to `budget` bytes of the source.
    Status step(qint64 budget = 8 * ChunkSize);
    Status status() const { return m_status; }
    // 0 to 100 by the source bytes done; 100 only when done.
    int percent() const;

    QByteArray takeSealedBytes() { return std::move(m_sealed); }

private:
    bool start();
    Status fail();
    bool finish();

    struct Pass;
    Direction m_direction;
    CipherKey m_key;
    QString m_sourcePath;
    QString m_targetPath;
    std::unique_ptr<QFile> m_source;
    std::unique_ptr<QSaveFile> m_target;
    std::unique_ptr<Pass> m_pass;
    Status m_status = Status::Running;
    bool m_started = false;
    bool m_keep = false;
    qint64 m_sourceSize = 0;
    qint64 m_bodySize = 0; // plain or cipher text between nonce and tag
    qint64 m_done = 0; // body bytes done
    QByteArray m_tag;
    QByteArray m_sealed;
    QByteArray m_in;
    QByteArray m_out;
};

} // namespace vqv
