#include "platform/ProcessTableLayer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <sys/stat.h>

namespace vqv {

namespace {

// Files under /proc report a size of 0, so they are read to their end, not by size.
QByteArray readProcFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return {};
    QByteArray data;
    char buffer[4096];
    qint64 got = 0;
    while ((got = file.read(buffer, sizeof buffer)) > 0)
        data.append(buffer, got);
    return data;
}

} // namespace

ProcessTableLayer::ProcessTableLayer(bool headless, QObject *parent)
    : QObject(parent)
    , m_headless(headless)
{
    if (headless)
        readProcess(QStringLiteral("self"), m_self);
}

ProcessTableLayer::Process ProcessTableLayer::self() const
{
    if (m_headless)
        return m_self;
    Process process;
    readProcess(QStringLiteral("self"), process);
    return process;
}

void ProcessTableLayer::addProcess(const QString &name)
{
    m_table.append(Process { qint64(m_table.size()) + 1000, name, name });
}

QList<ProcessTableLayer::Process> ProcessTableLayer::processes()
{
    QList<Process> table = m_headless ? m_table : readProc();
    m_record.append(Request { table.size() });
    return table;
}

QList<ProcessTableLayer::Process> ProcessTableLayer::readProc()
{
    QList<Process> table;
    const QStringList entries
        = QDir(QStringLiteral("/proc/")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool numeric = false;
        entry.toLongLong(&numeric);
        Process process;
        if (numeric && readProcess(entry, process))
            table.append(process);
    }
    return table;
}

bool ProcessTableLayer::readProcess(const QString &entry, Process &process)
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
    process.program = argv0.mid(argv0.lastIndexOf(QLatin1Char('/')) + 1);
    // The folder belongs to the process's user.
    struct stat owner {
    };
    if (::stat(QFile::encodeName(root).constData(), &owner) == 0)
        process.uid = qint64(owner.st_uid);
    // Readable only for one's own processes; a program file replaced since it started is
    // named with " (deleted)" after its path.
    const QString exe = root + QStringLiteral("/exe");
    QString executable = QFile::symLinkTarget(exe);
    const QLatin1String deleted(" (deleted)");
    if (executable.endsWith(deleted))
        executable.chop(deleted.size());
    process.executable = executable;
    struct stat file {
    };
    if (::stat(QFile::encodeName(exe).constData(), &file) == 0) {
        process.device = quint64(file.st_dev);
        process.inode = quint64(file.st_ino);
    }
    return true;
}

} // namespace vqv
