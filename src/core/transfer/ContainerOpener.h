#pragma once

#include "services/Cipher.h"
#include "transfer/TransferWorkers.h"

#include <QByteArray>
#include <QFuture>
#include <QPromise>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

namespace vqv {

// A received container opened while it arrives: a thread of its own decrypts the bytes handed to
// it into the archive file, holding back the last 16 bytes, which are the tag once the input
// ends. Only when the tag holds is the archive unpacked; otherwise it is removed. The thread
// touches nothing but the archive file and the folder it unpacks into.
class ContainerOpener
{
public:
    // The archive file is made at once, readable by its owner only.
    ContainerOpener(const CipherKey &key, const QString &archivePath);
    // Stops the thread, waits for it and removes the archive.
    ~ContainerOpener();
    ContainerOpener(const ContainerOpener &) = delete;
    ContainerOpener &operator=(const ContainerOpener &) = delete;

    // False when the archive file could not be made: nothing can be opened.
    bool archiveMade() const { return m_archiveMade; }

    // The next bytes of the container, in order.
    void append(QByteArray bytes);
    // Bytes handed over and not yet decrypted.
    qint64 queuedBytes() const;
    // Finishes once fewer than `below` bytes are queued, or when the opener ends (cancelled).
    QFuture<void> drained(qint64 below);
    // The input is complete: the tag is checked and the archive unpacked into `folder`. The
    // archive is gone when the result comes.
    QFuture<OpenedContainer> finish(const QString &folder);

private:
    void run();
    bool decrypt(const QByteArray &bytes);
    OpenedContainer conclude();

    struct Gcm;
    CipherKey m_key;
    QString m_archivePath;
    QString m_folder;
    std::unique_ptr<Gcm> m_gcm;
    bool m_archiveMade = false;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<QByteArray> m_queue;
    qint64 m_queued = 0;
    std::unique_ptr<QPromise<void>> m_drain;
    qint64 m_drainBelow = 0;
    bool m_ended = false;
    bool m_stop = false;
    std::shared_ptr<QPromise<OpenedContainer>> m_promise;
    std::thread m_thread;
    // Worker only.
    QByteArray m_head; // the nonce while it is incomplete
    QByteArray m_held; // the last bytes, the tag once the input ends
    QByteArray m_out;
    bool m_failed = false;
    double m_decryptSeconds = 0.0;
};

} // namespace vqv
