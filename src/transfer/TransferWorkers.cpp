/*
 * Decrypts a received container and unpacks it on the global thread pool, handing the outcome back
 * to the caller as a future. runOnWorker wraps any callable in a shared QPromise and queues a task
 * that adds the callable's single result and then finishes. openReceivedContainer's task steps a
 * SealedFile until it stops running, times it and deletes the container. Only when decryption ends
 * Done does it create the folder and step an ArchiveUnpacker to the end, keeping the unpacked
 * names and the time taken. The archive file is deleted in either case.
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

namespace vqv {

namespace {

// Runs `work` on the shared pool; the future carries what it returns.
template <class Result, class Work> QFuture<Result> runOnWorker(Work work)
{
    // Shared so the promise lives on after this function returns, for as long as the queued task
    // holds it.
    auto promise = std::make_shared<QPromise<Result>>();
    QFuture<Result> future = promise->future();
    // Started before the task is queued, so the future the caller gets already counts as running.
    promise->start();
    QThreadPool::globalInstance()->start([promise, work = std::move(work)]() mutable {
        promise->addResult(work());
        promise->finish();
    });
    return future;
}

} // namespace

QFuture<OpenedContainer> openReceivedContainer(
    CipherKey key, QString containerPath, QString archivePath, QString folder)
{
    return runOnWorker<OpenedContainer>(
        [key = std::move(key), containerPath = std::move(containerPath),
            archivePath = std::move(archivePath), folder = std::move(folder)] {
            OpenedContainer result;
            auto start = TransferTimings::Clock::now();
            SealedFile opener(SealedFile::Direction::Open, key, containerPath, archivePath);
            // Each step does one piece of the work; the loop ends on the first status other than
            // Running.
            while (opener.step() == SealedFile::Status::Running) { }
            result.decryptSeconds = secondsSince(start);
            // The container is deleted whether or not decryption worked.
            QFile::remove(containerPath);
            // Every status other than Done counts as failure, which leaves names empty and
            // unpackSeconds at 0.
            result.decrypted = opener.status() == SealedFile::Status::Done;
            if (result.decrypted) {
                start = TransferTimings::Clock::now();
                QDir().mkpath(folder);
                ArchiveUnpacker unpacker(archivePath, folder);
                while (unpacker.step() == StepStatus::Running) { }
                result.names = unpacker.unpacked();
                result.unpackSeconds = secondsSince(start);
            }
            // Deleted on both paths, including after a failed decryption that may have left a
            // partial archive.
            QFile::remove(archivePath);
            return result;
        });
}

} // namespace vqv
