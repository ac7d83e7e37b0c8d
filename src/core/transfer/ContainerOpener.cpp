/*
 * Decrypts a received GCM container on a thread of its own as its bytes arrive, writes the plain
 * text to an owner-only archive file, and unpacks that archive only when the tag checks. append
 * queues chunks under the mutex and wakes run, which hands each chunk to decrypt. drained lets the
 * producer wait until the queue shrinks. finish marks the end; run then calls conclude and fulfils
 * the promise. The first NonceSize bytes set up the GcmPass, and the last TagSize bytes are held
 * back until finish shows where the input ends.
 */
#include "transfer/ContainerOpener.h"

#include "services/GcmPass.h"
#include "transfer/TransferArchive.h"
#include "transfer/TransferTimings.h"

#include <QDir>
#include <QFile>
#include <algorithm>
#include <openssl/crypto.h>

namespace vqv {

namespace {

constexpr int NonceSize = GcmNonceSize;
constexpr int TagSize = GcmTagSize;
// Each decrypted piece is at most 1 MiB, the size of the reused output buffer.
constexpr qsizetype OutSize = 1 << 20;

} // namespace

struct ContainerOpener::Gcm {
    // Gcm is made only once NonceSize bytes have arrived, so the nonce pointer reads a full nonce.
    Gcm(const CipherKey &key, const QByteArray &nonce)
        : pass(key, reinterpret_cast<const unsigned char *>(nonce.constData()), false)
    { }
    GcmPass pass;
    QFile archive;
};

ContainerOpener::ContainerOpener(const CipherKey &key, const QString &archivePath)
    : m_key(key)
    , m_archivePath(archivePath)
{
    QFile archive(m_archivePath);
    // m_archiveMade needs both the empty file and its owner-only permissions; decrypt later
    // reopens and truncates the same path.
    m_archiveMade = archive.open(QIODevice::WriteOnly | QIODevice::Truncate)
        && archive.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    archive.close();
    // The thread starts last, after every member it reads has been set.
    m_thread = std::thread([this] { run(); });
}

ContainerOpener::~ContainerOpener()
{
    {
        const std::lock_guard lock(m_mutex);
        // run's wait sees m_stop and returns at its next wake, even with bytes still queued.
        m_stop = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
    // A drain still awaited ends as cancelled.
    m_drain.reset();
    m_gcm.reset();
    // The archive is removed in every case, even after conclude has removed it.
    QFile::remove(m_archivePath);
}

void ContainerOpener::append(QByteArray bytes)
{
    {
        const std::lock_guard lock(m_mutex);
        // Bytes that arrive after finish are dropped.
        if (m_ended)
            return;
        m_queued += bytes.size();
        m_queue.push_back(std::move(bytes));
    }
    m_wake.notify_one();
}

qint64 ContainerOpener::queuedBytes() const
{
    const std::lock_guard lock(m_mutex);
    return m_queued;
}

QFuture<void> ContainerOpener::drained(qint64 below)
{
    const std::lock_guard lock(m_mutex);
    if (m_queued < below || m_stop)
        return QtFuture::makeReadyFuture();
    // One waiter at a time: an earlier one ends as cancelled.
    m_drain = std::make_unique<QPromise<void>>();
    m_drain->start();
    m_drainBelow = below;
    return m_drain->future();
}

QFuture<OpenedContainer> ContainerOpener::finish(const QString &folder)
{
    // The promise is shared because run copies it under the lock and fulfils it outside.
    auto promise = std::make_shared<QPromise<OpenedContainer>>();
    QFuture<OpenedContainer> future = promise->future();
    promise->start();
    {
        const std::lock_guard lock(m_mutex);
        m_folder = folder;
        m_promise = promise;
        // run takes queued bytes before it looks at m_ended, so everything queued is decrypted
        // before conclude.
        m_ended = true;
    }
    m_wake.notify_one();
    return future;
}

// Decrypts all but the last 16 bytes seen so far.
bool ContainerOpener::decrypt(const QByteArray &bytes)
{
    const auto start = TransferTimings::Clock::now();
    QByteArray input = bytes;
    if (!m_gcm) {
        // The nonce may arrive split across chunks; anything after its NonceSize bytes becomes the
        // first input.
        m_head += input;
        if (m_head.size() < NonceSize)
            return true;
        m_gcm = std::make_unique<Gcm>(m_key, m_head.left(NonceSize));
        m_gcm->archive.setFileName(m_archivePath);
        // A false return makes run set m_failed, so later chunks are skipped and conclude fails.
        if (!m_gcm->pass.ok() || !m_gcm->archive.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
        m_gcm->archive.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        input = m_head.mid(NonceSize);
        m_head.clear();
        m_out = QByteArray(OutSize, Qt::Uninitialized);
    }
    // The held-back bytes come first, then the new ones; the last 16 wait again.
    const qsizetype total = m_held.size() + input.size();
    // Example: 10 held and 100 new make 110, so 94 are decrypted (all 10 held, then 84 new), and
    // the last 16 new bytes wait.
    qsizetype ready = std::max<qsizetype>(0, total - TagSize);
    const auto feed = [&](const char *data, qsizetype size) {
        while (size > 0) {
            const int piece = int(std::min(size, OutSize));
            if (!m_gcm->pass.update(data, piece, m_out.data())
                || m_gcm->archive.write(m_out.constData(), piece) != piece)
                return false;
            data += piece;
            size -= piece;
        }
        return true;
    };
    const qsizetype fromHeld = std::min(ready, m_held.size());
    const qsizetype fromInput = ready - fromHeld;
    if (!feed(m_held.constData(), fromHeld) || !feed(input.constData(), fromInput))
        return false;
    // Whatever was not fed stays held, which after each call is at most TagSize bytes.
    m_held = m_held.mid(fromHeld) + input.mid(fromInput);
    m_decryptSeconds += secondsSince(start);
    return true;
}

OpenedContainer ContainerOpener::conclude()
{
    OpenedContainer result;
    result.decryptSeconds = m_decryptSeconds;
    // Plain text that fails its tag is never unpacked.
    result.decrypted = !m_failed && m_gcm && m_held.size() == TagSize
        && m_gcm->pass.finishDecrypt(reinterpret_cast<const unsigned char *>(m_held.constData()))
        && m_gcm->archive.flush();
    if (m_gcm)
        m_gcm->archive.close();
    if (!m_out.isEmpty())
        OPENSSL_cleanse(m_out.data(), size_t(m_out.size()));
    if (result.decrypted) {
        const auto start = TransferTimings::Clock::now();
        QDir().mkpath(m_folder);
        ArchiveUnpacker unpacker(m_archivePath, m_folder);
        // Unpacking goes one step at a time, so a stop from the destructor can break in between
        // steps.
        while (unpacker.step() == StepStatus::Running) {
            const std::lock_guard lock(m_mutex);
            if (m_stop)
                break;
        }
        result.names = unpacker.unpacked();
        result.unpackSeconds = secondsSince(start);
    }
    QFile::remove(m_archivePath);
    return result;
}

void ContainerOpener::run()
{
    for (;;) {
        QByteArray bytes;
        bool ended = false;
        {
            std::unique_lock lock(m_mutex);
            // A stop wins over queued bytes.
            m_wake.wait(lock, [this] { return m_stop || m_ended || !m_queue.empty(); });
            if (m_stop)
                return;
            if (!m_queue.empty()) {
                bytes = std::move(m_queue.front());
                m_queue.pop_front();
            } else {
                ended = true;
            }
        }
        if (!ended) {
            // After the first failure, later chunks are only counted off the queue, not decrypted.
            if (!m_failed && !decrypt(bytes))
                m_failed = true;
            std::unique_ptr<QPromise<void>> drain;
            {
                const std::lock_guard lock(m_mutex);
                m_queued -= bytes.size();
                // The waiter is moved out so that it finishes outside the lock.
                if (m_drain && m_queued < m_drainBelow)
                    drain = std::move(m_drain);
            }
            if (drain)
                drain->finish();
            continue;
        }
        const OpenedContainer result = conclude();
        std::shared_ptr<QPromise<OpenedContainer>> promise;
        {
            const std::lock_guard lock(m_mutex);
            promise = m_promise;
        }
        // conclude ran outside the lock, so append and drained did not block while it unpacked.
        promise->addResult(result);
        promise->finish();
        return;
    }
}

} // namespace vqv
