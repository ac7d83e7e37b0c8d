#include "platform/ProcessTableLayer.h"

#include <QDir>
#include <QFile>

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
{ }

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
    const QString root = QStringLiteral("/proc/");
    const QStringList entries = QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool numeric = false;
        const qint64 pid = entry.toLongLong(&numeric);
        if (!numeric)
            continue;
        const QByteArray comm = readProcFile(root + entry + QStringLiteral("/comm"));
        if (comm.isEmpty())
            continue; // ended meanwhile
        const QByteArray cmdline = readProcFile(root + entry + QStringLiteral("/cmdline"));
        // argv[0] ends at the first NUL.
        const QString argv0 = QString::fromUtf8(cmdline.left(cmdline.indexOf('\0')));
        const QString program = argv0.mid(argv0.lastIndexOf(QLatin1Char('/')) + 1);
        table.append(Process { pid, QString::fromUtf8(comm.trimmed()), program });
    }
    return table;
}

} // namespace vqv
