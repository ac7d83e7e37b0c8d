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
    ContainerOpener(const CipherKey &key, const QString &archivePath);
    // Stops the thread, waits for it and removes the archive.
    ~ContainerOpener();
    ContainerOpener(const ContainerOpener &) = delete;
    ContainerOpener &operator=(const ContainerOpener &) = delete;

    // The next bytes of the container, in order.
    void append(QByteArray bytes);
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
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<QByteArray> m_queue;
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
