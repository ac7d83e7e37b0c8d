/*
 * Runs the two heavy file jobs of a transfer on Qt's global thread pool and hands their results
 * back through QFutures. Each job takes its key, paths and stop flag into its lambda and drives a
 * stepwise packer, unpacker or SealedFile to its end in a tight loop. It times each phase with the
 * steady clock and removes its temporary files. Sending packs and then seals, reporting progress
 * from 0 to 200 and checking the shared stop flag between steps. Receiving decrypts, and unpacks
 * only when decryption ended as Done.
 */
#include "transfer/TransferWorkers.h"

#include "transfer/SealedFile.h"
#include "transfer/TransferArchive.h"
#include "transfer/TransferTimings.h"

#include <QDir>
#include <QFile>
#include <QPromise>
#include <QThreadPool>
#include <memory>
#include <openssl/crypto.h>

namespace vqv {

namespace {

// Runs `work` on the shared pool; the future carries what it returns.
template <class Result, class Work> QFuture<Result> runOnWorker(Work work)
{
    // The promise is shared so that it stays alive in the pool's lambda until the work ends.
    // start() puts the future in the running state before any result can arrive.
    auto promise = std::make_shared<QPromise<Result>>();
    QFuture<Result> future = promise->future();
    promise->start();
    QThreadPool::globalInstance()->start([promise, work = std::move(work)]() mutable {
        // The work receives the promise so it can report progress; its return value becomes the
        // future's single result before finish().
        promise->addResult(work(*promise));
        promise->finish();
        // The pool's thread may end at any time later: its OpenSSL state goes now, not with it.
        OPENSSL_thread_stop();
    });
    return future;
}

} // namespace

QFuture<OpenedContainer> openReceivedContainer(
    CipherKey key, QString containerPath, QString archivePath, QString folder)
{
    return runOnWorker<OpenedContainer>(
        [key = std::move(key), containerPath = std::move(containerPath),
            archivePath = std::move(archivePath),
            folder = std::move(folder)](QPromise<OpenedContainer> &) {
            OpenedContainer result;
            auto start = TransferTimings::Clock::now();
            SealedFile opener(SealedFile::Direction::Open, key, containerPath, archivePath);
            // Each step does one slice of work. The loop stops at the first status other than
            // Running, and that status is read back through status() below.
            while (opener.step() == SealedFile::Status::Running) { }
            result.decryptSeconds = secondsSince(start);
            // The container is removed whether or not decryption succeeded, and decryptSeconds is
            // kept on failure as well.
            QFile::remove(containerPath);
            result.decrypted = opener.status() == SealedFile::Status::Done;
            if (result.decrypted) {
                start = TransferTimings::Clock::now();
                QDir().mkpath(folder);
                ArchiveUnpacker unpacker(archivePath, folder);
                while (unpacker.step() == StepStatus::Running) { }
                result.names = unpacker.unpacked();
                result.unpackSeconds = secondsSince(start);
            }
            // The decrypted archive is removed in both branches, after unpacking when there was
            // any.
            QFile::remove(archivePath);
            return result;
        });
}

QFuture<SealedContainer> packAndSealFile(CipherKey key, QString source, QString entryName,
    QString archivePath, QString containerPath, std::shared_ptr<std::atomic<bool>> stop)
{
    return runOnWorker<SealedContainer>(
        [key = std::move(key), source = std::move(source), entryName = std::move(entryName),
            archivePath = std::move(archivePath), containerPath = std::move(containerPath),
            stop = std::move(stop)](QPromise<SealedContainer> &promise) {
            SealedContainer result;
            promise.setProgressRange(0, 200);
            // Every early exit removes both files, whichever exist by then, and returns a default
            // result whose ok is false.
            const auto cancelled = [&] {
                QFile::remove(archivePath);
                QFile::remove(containerPath);
                return SealedContainer {};
            };
            auto start = TransferTimings::Clock::now();
            {
                // The packer lives in its own block, so it is destroyed before the sealer opens
                // the archive it wrote.
                ArchivePacker packer(source, entryName, archivePath);
                StepStatus status;
                while ((status = packer.step()) == StepStatus::Running) {
                    promise.setProgressValue(packer.percent());
                    if (stop->load())
                        return cancelled();
                }
                // Compression time is recorded even when the packer ended in failure.
                result.compressSeconds = secondsSince(start);
                if (status != StepStatus::Done)
                    return cancelled();
                promise.setProgressValue(100);
            }
            start = TransferTimings::Clock::now();
            SealedFile sealer(SealedFile::Direction::Seal, key, archivePath, containerPath);
            // The sealer keeps a copy of what it writes, which is taken below as the result's
            // bytes.
            sealer.keepSealedBytes();
            while (sealer.step() == SealedFile::Status::Running) {
                // Sealing fills 100 to 200, so a sealer at 40 percent shows 140.
                promise.setProgressValue(100 + sealer.percent());
                if (stop->load())
                    return cancelled();
            }
            result.encryptSeconds = secondsSince(start);
            // The archive is not needed once it is sealed.
            QFile::remove(archivePath);
            // Stop is checked again because it may be set after the last step; a finished
            // container is then discarded as well.
            if (sealer.status() != SealedFile::Status::Done || stop->load())
                return cancelled();
            promise.setProgressValue(200);
            result.bytes = sealer.takeSealedBytes();
            // An empty container counts as a failure even when sealing reported Done.
            result.ok = !result.bytes.isEmpty();
            return result;
        });
}

} // namespace vqv
