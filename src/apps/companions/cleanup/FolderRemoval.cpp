#include "companions/cleanup/FolderRemoval.h"

#include <QFile>
#include <QFileInfo>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace vqv {

namespace {

// Works on open folder handles (openat/unlinkat, never following a link) so that a folder
// swapped for a link while the removal runs cannot lead it outside.
void removeInside(int folderFd)
{
    struct stat own {
    };
    // A read-only folder keeps its entries: open it up first (only its owner or root can).
    if (fstat(folderFd, &own) == 0 && (own.st_mode & S_IRWXU) != S_IRWXU)
        fchmod(folderFd, (own.st_mode & 07777) | S_IRWXU);

    const int listFd = dup(folderFd);
    if (listFd < 0)
        return;
    DIR *dir = fdopendir(listFd);
    if (!dir) {
        close(listFd);
        return;
    }
    std::vector<std::string> names;
    while (const dirent *entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    closedir(dir);

    for (const std::string &name : names) {
        struct stat info {
        };
        if (fstatat(folderFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISDIR(info.st_mode)) {
            const int childFd
                = openat(folderFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (childFd >= 0) {
                removeInside(childFd);
                close(childFd);
            }
            unlinkat(folderFd, name.c_str(), AT_REMOVEDIR);
        } else {
            // A link goes as a link; a read-only file goes like any other.
            unlinkat(folderFd, name.c_str(), 0);
        }
    }
}

} // namespace

bool removeFolderTree(const QString &path)
{
    const QFileInfo info(path);
    if (!info.isDir() || info.isSymLink())
        return false;
    const QByteArray native = QFile::encodeName(info.absoluteFilePath());
    const int fd = open(native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    removeInside(fd);
    close(fd);
    rmdir(native.constData());
    return !QFileInfo::exists(path) && !QFileInfo(path).isSymLink();
}

} // namespace vqv
