/*
 * Reads the process table from /proc and decides which processes are copies of this program run by
 * the same user. readProcessTable passes each numeric /proc entry to readProcess, which fills a
 * RunningProcess from comm, cmdline, the folder's owner and the exe link. readOwnProcess reads the
 * same things for "self". isCopyOf compares one record with this process's record, and
 * countRunningCopies counts the matches over a table.
 */
#include "startup/RunningCopies.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <sys/stat.h>

namespace vqv {

namespace {

// Files under /proc report a size of 0, so they are read to their end, not by size.
QByteArray readProcFile(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened gives an empty array, which readProcess takes as a process that
    // has ended.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return {};
    QByteArray data;
    char buffer[4096];
    qint64 got = 0;
    while ((got = file.read(buffer, sizeof buffer)) > 0)
        data.append(buffer, got);
    return data;
}

bool readProcess(const QString &entry, RunningProcess &process)
{
    const QString root = QStringLiteral("/proc/") + entry;
    const QByteArray comm = readProcFile(root + QStringLiteral("/comm"));
    if (comm.isEmpty())
        return false; // ended meanwhile
    const QByteArray cmdline = readProcFile(root + QStringLiteral("/cmdline"));
    // argv[0] ends at the first NUL.
    const QString argv0 = QString::fromUtf8(cmdline.left(cmdline.indexOf('\0')));
    process.pid
        = entry == QLatin1String("self") ? QCoreApplication::applicationPid() : entry.toLongLong();
    process.name = QString::fromUtf8(comm.trimmed());
    // With no slash, lastIndexOf gives -1 and mid(0) keeps the whole word.
    process.program = argv0.mid(argv0.lastIndexOf(QLatin1Char('/')) + 1);
    // The folder belongs to the process's user.
    struct stat owner {
    };
    if (::stat(QFile::encodeName(root).constData(), &owner) == 0)
        process.uid = qint64(owner.st_uid);
    // Readable only for one's own processes; a program file replaced since it started is
    // named with " (deleted)" after its path.
    const QString exe = root + QStringLiteral("/exe");
    // An unreadable link gives an empty path.
    QString executable = QFile::symLinkTarget(exe);
    const QLatin1String deleted(" (deleted)");
    if (executable.endsWith(deleted))
        executable.chop(deleted.size());
    process.executable = executable;
    struct stat file {
    };
    // stat follows the exe link, so device and inode are the program file's; on failure they stay
    // 0.
    if (::stat(QFile::encodeName(exe).constData(), &file) == 0) {
        process.device = quint64(file.st_dev);
        process.inode = quint64(file.st_ino);
    }
    return true;
}

bool isProfileSharingProgram(const QString &fileName)
{
    return std::any_of(std::begin(ProfileSharingPrograms), std::end(ProfileSharingPrograms),
        [&fileName](const char *name) { return fileName == QLatin1String(name); });
}

} // namespace

QList<RunningProcess> readProcessTable()
{
    QList<RunningProcess> table;
    const QStringList entries
        = QDir(QStringLiteral("/proc/")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool numeric = false;
        // Non-numeric entries, "self" among them, are skipped.
        entry.toLongLong(&numeric);
        RunningProcess process;
        if (numeric && readProcess(entry, process))
            table.append(process);
    }
    return table;
}

RunningProcess readOwnProcess()
{
    RunningProcess process;
    readProcess(QStringLiteral("self"), process);
    return process;
}

bool isCopyOf(const RunningProcess &process, const RunningProcess &self)
{
    if (self.uid < 0 || process.uid != self.uid)
        return false;
    // An own inode of 0 means unknown, so two unreadable processes never match on their zeros.
    const bool sameFile
        = self.inode != 0 && process.inode == self.inode && process.device == self.device;
    const bool samePath = !self.executable.isEmpty() && process.executable == self.executable;
    if (sameFile || samePath)
        return true;
    // The other program of the same install folder reads and writes the same profiles.
    if (self.executable.isEmpty() || process.executable.isEmpty())
        return false;
    const QFileInfo own(self.executable), other(process.executable);
    // Example: /opt/x/VantrelQV and /opt/x/vqv-term match, but /opt/y/vqv-term does not match
    // /opt/x/VantrelQV.
    return own.path() == other.path() && isProfileSharingProgram(own.fileName())
        && isProfileSharingProgram(other.fileName());
}

int countRunningCopies(const QList<RunningProcess> &processes, const RunningProcess &self)
{
    return int(std::count_if(processes.cbegin(), processes.cend(),
        [&self](const RunningProcess &process) { return isCopyOf(process, self); }));
}

} // namespace vqv
