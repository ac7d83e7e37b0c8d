/*
 * Places transfer scratch files in a "Transfer Temp" folder under the user folder, creating it and
 * any subfolder as owner-only directories. It also lists what the sweep may delete: every file at
 * any depth under that folder, plus the files directly in the profiles folder with extension eab
 * or end. An empty user folder gives no private folder, and an empty string from ensurePrivate.
 */
#include "transfer/TransferFolders.h"

#include "services/EngineState.h"
#include "transfer/TransferNames.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

namespace vqv::TransferFolders {

namespace {

constexpr QFileDevice::Permissions OwnerOnly
    = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;

// A symlink is refused and a missing path is created. Anything at the path that is not a directory
// fails before permissions are set.
bool makePrivate(const QString &path)
{
    const QFileInfo info(path);
    if (info.isSymLink())
        return false;
    if (!info.exists() && !QDir().mkpath(path))
        return false;
    return QFileInfo(path).isDir() && QFile::setPermissions(path, OwnerOnly);
}

} // namespace

QString privateFolder(const EnginePaths &paths)
{
    if (paths.userFolder.isEmpty())
        return {};
    return paths.userFolder + QLatin1String("/Transfer Temp");
}

QString ensurePrivate(const EnginePaths &paths, const QString &sub)
{
    // The root is made private first, so the subfolder never sits under a root that is open to
    // others.
    const QString root = privateFolder(paths);
    if (root.isEmpty() || !makePrivate(root))
        return {};
    const QString folder = root + QLatin1Char('/') + sub;
    return makePrivate(folder) ? folder : QString();
}

QStringList sweepCandidates(const EnginePaths &paths)
{
    QStringList found;
    const QString root = privateFolder(paths);
    // The listing follows only a real directory, never a symlinked root.
    if (!root.isEmpty() && QFileInfo(root).isDir() && !QFileInfo(root).isSymLink()) {
        QDirIterator files(
            root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (files.hasNext())
            found.append(files.next());
    }
    if (!paths.profilesFolder.isEmpty()) {
        const QFileInfoList direct
            = QDir(paths.profilesFolder).entryInfoList(QDir::Files | QDir::Hidden);
        for (const QFileInfo &file : direct) {
            const QString extension = TransferNames::extensionOf(file.fileName());
            if (extension == QLatin1String("eab") || extension == QLatin1String("end"))
                found.append(file.filePath());
        }
    }
    return found;
}

} // namespace vqv::TransferFolders
