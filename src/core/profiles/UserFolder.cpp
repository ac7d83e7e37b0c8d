#include "profiles/UserFolder.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace vqv {

namespace {

// What stands at `native`, never following a link; `mode` is set for a folder of this user.
PrivateFolder look(const QByteArray &native, mode_t *mode)
{
    struct stat info {
    };
    if (::lstat(native.constData(), &info) != 0)
        return errno == ENOENT || errno == ENOTDIR ? PrivateFolder::Missing : PrivateFolder::Failed;
    if (!S_ISDIR(info.st_mode))
        return PrivateFolder::NotAFolder;
    if (info.st_uid != ::geteuid())
        return PrivateFolder::OtherOwner;
    *mode = info.st_mode & 07777;
    return PrivateFolder::Ready;
}

} // namespace

PrivateFolder inspectFolder(const QString &path)
{
    mode_t mode = 0;
    return path.isEmpty() ? PrivateFolder::Failed : look(QFile::encodeName(path), &mode);
}

PrivateFolder ensurePrivateFolder(const QString &path, bool create)
{
    if (path.isEmpty())
        return PrivateFolder::Failed;
    const QByteArray native = QFile::encodeName(path);
    const bool made = create && ::mkdir(native.constData(), S_IRWXU) == 0;
    if (create && !made && errno != EEXIST)
        return PrivateFolder::Failed;
    mode_t mode = 0;
    const PrivateFolder found = look(native, &mode);
    if (found != PrivateFolder::Ready || mode == S_IRWXU)
        return found;
    // Only the owner may change the mode, and the shared folder's sticky bit keeps others from
    // swapping this folder for another meanwhile.
    if (::chmod(native.constData(), S_IRWXU) != 0)
        return PrivateFolder::Failed;
    // A folder made just now under an odd umask was never open to anyone.
    return made ? PrivateFolder::Ready : PrivateFolder::MadePrivate;
}

QString privateFolderNote(PrivateFolder folder, const QString &path)
{
    const QString shown = QDir::toNativeSeparators(path);
    switch (folder) {
    case PrivateFolder::Ready:
    case PrivateFolder::Missing:
    // A folder that cannot be made is a folder that cannot be written: the caller says so.
    case PrivateFolder::Failed:
        return {};
    case PrivateFolder::MadePrivate:
        return QStringLiteral("The folder %1 could be opened by other users of this computer.  "
                              "It is now private to you.")
            .arg(shown);
    case PrivateFolder::OtherOwner:
        return QStringLiteral("The folder %1 belongs to another user of this computer.  Nothing "
                              "of yours is saved there.")
            .arg(shown);
    case PrivateFolder::NotAFolder:
        return QStringLiteral("%1 is not a folder of yours.  Nothing of yours is saved there.")
            .arg(shown);
    }
    return {};
}

} // namespace vqv
