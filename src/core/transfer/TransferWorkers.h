#pragma once

#include "services/Cipher.h"

#include <QFuture>
#include <QString>
#include <QStringList>
#include <atomic>
#include <memory>

namespace vqv {

// What opening a received container gave.
struct OpenedContainer {
    bool decrypted = false; // the tag held and the archive was written
    QStringList names; // the files unpacked into the folder
    double decryptSeconds = 0.0;
    double unpackSeconds = 0.0;
};

// What packing and sealing a file gave: the container's bytes (also written to its file).
struct SealedContainer {
    bool ok = false;
    QByteArray bytes;
    double compressSeconds = 0.0;
    double encryptSeconds = 0.0;
};

// File work off the window's thread. A worker takes paths and key bytes and gives back files and
// a result; it touches no widget, socket or record of the instance.

// Decrypts `containerPath` into `archivePath` and, only when the tag holds, unpacks the archive
// into `folder`. Both the container and the archive are gone when it is done.
QFuture<OpenedContainer> openReceivedContainer(
    CipherKey key, QString containerPath, QString archivePath, QString folder);

// Packs `source` into `archivePath` under `entryName` and seals the archive into
// `containerPath`. Progress runs 0 to 100 while compressing and 100 to 200 while encrypting.
// Setting `stop` ends the work early and leaves neither file.
QFuture<SealedContainer> packAndSealFile(CipherKey key, QString source, QString entryName,
    QString archivePath, QString containerPath, std::shared_ptr<std::atomic<bool>> stop);

} // namespace vqv
