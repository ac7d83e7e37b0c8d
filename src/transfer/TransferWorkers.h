#pragma once

#include "services/Cipher.h"

#include <QFuture>
#include <QString>
#include <QStringList>

namespace vqv {

// What opening a received container gave.
struct OpenedContainer {
    bool decrypted = false; // the tag held and the archive was written
    QStringList names; // the files unpacked into the folder
    double decryptSeconds = 0.0;
    double unpackSeconds = 0.0;
};

// File work off the window's thread. A worker takes paths and key bytes and gives back files and
// a result; it touches no widget, socket or record of the instance.

// Decrypts `containerPath` into `archivePath` and, only when the tag holds, unpacks the archive
// into `folder`. Both the container and the archive are gone when it is done.
QFuture<OpenedContainer> openReceivedContainer(
    CipherKey key, QString containerPath, QString archivePath, QString folder);

} // namespace vqv
