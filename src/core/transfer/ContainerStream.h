#pragma once

#include "services/Cipher.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace vqv {

// The transfer container of one file made while it is sent: a thread of its own packs the file
// into a zip archive (one deflated entry, its sizes and checksum after the data) and seals the
// archive with AES-GCM as it goes: nonce, cipher text, tag, the bytes the cipher makes of the
// whole archive as one buffer. The sealed bytes wait in a queue of a few chunks; when the queue
// is full the thread waits for the reader, so memory stays bounded whatever the file's size.
// The thread touches nothing but the source file and the queue.
class ContainerStream : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 ChunkSize = 256 * 1024;
    static constexpr int QueueChunks = 8;

    struct Chunk {
        QByteArray bytes;
        qint64 sourceDone = 0; // source bytes packed when this chunk was sealed
        bool last = false; // ends with the tag
    };

    ContainerStream(const CipherKey &key, const QString &source, const QString &entryName,
        QObject *parent = nullptr);
    // Stops the thread and waits for it: it is between two blocks at most.
    ~ContainerStream() override;
    ContainerStream(const ContainerStream &) = delete;
    ContainerStream &operator=(const ContainerStream &) = delete;

    void start();
    // The next sealed chunk, if one waits.
    bool take(Chunk &chunk);
    int queuedChunks() const;
    // The next chunk sealed signals again even when nothing was taken.
    void watchAgain() { m_signalPending = false; }

    bool failed() const { return m_failed.load(); }
    qint64 sourceSize() const { return m_sourceSize.load(); }
    // Source bytes read and packed so far.
    qint64 sourceDone() const { return m_sourceDone.load(); }
    // Time spent deflating and sealing so far.
    double compressSeconds() const;
    double encryptSeconds() const;

Q_SIGNALS:
    // A chunk waits, or the stream failed. Coalesced: one signal may stand for several chunks.
    void chunksReady();

private:
    void run();
    // Hands a sealed chunk to the queue, waiting while it is full; false once stopped.
    bool push(Chunk chunk);
    void fail();

    mutable std::mutex m_mutex;
    std::condition_variable m_notFull;
    std::deque<Chunk> m_queue;
    std::atomic<bool> m_stop { false };
    std::atomic<bool> m_signalPending { false };
    CipherKey m_key;
    QString m_source;
    QString m_entryName;
    std::thread m_thread;
    std::atomic<bool> m_failed { false };
    std::atomic<qint64> m_sourceSize { 0 };
    std::atomic<qint64> m_sourceDone { 0 };
    std::atomic<qint64> m_compressNs { 0 };
    std::atomic<qint64> m_encryptNs { 0 };
};

} // namespace vqv
