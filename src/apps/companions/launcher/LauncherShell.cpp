/*
 * Answers the launcher's open and start requests with shell-style result codes. Checks on the real
 * file come first. After them, either the desktop opener and a detached process produce the
 * outcome or, when headless, the queues that tests fill. Each open() and startProgram() call
 * appends a Request with its target and result to the record, whichever path produced the result.
 * The opener exists only when not headless, and on a desktop open() and canOpen() suspend on
 * DesktopRun::finished.
 */
#include "companions/launcher/LauncherShell.h"

#include "platform/DesktopOpener.h"

#include <QCoroSignal>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QProcess>

namespace vqv {

namespace {

int checkExisting(const QFileInfo &info)
{
    if (info.exists())
        return 0;
    // A missing file in an existing folder gives 2; a missing folder gives 3.
    return info.dir().exists() ? LauncherShell::FileNotFound : LauncherShell::PathNotFound;
}

// A program is a file the kernel can run: a binary or a script with its interpreter line.
bool looksRunnable(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // Only the first four bytes are read; a shorter file matches neither header.
    const QByteArray head = file.read(4);
    return head.startsWith("\x7f"
                           "ELF")
        || head.startsWith("#!");
}

} // namespace

LauncherShell::LauncherShell(bool headless, QObject *parent)
    : QObject(parent)
    , m_headless(headless)
{
    if (!headless)
        m_opener = new DesktopOpener(this);
}

LauncherShell::~LauncherShell() = default;

int LauncherShell::checkDocument(const QString &path)
{
    const QFileInfo info(path);
    if (const int missing = checkExisting(info))
        return missing;
    // A folder or an unreadable file counts as access denied.
    if (!info.isFile() || !info.isReadable())
        return AccessDenied;
    return 0;
}

int LauncherShell::checkProgram(const QString &path)
{
    const QFileInfo info(path);
    if (const int missing = checkExisting(info))
        return missing;
    if (!info.isFile() || !info.isExecutable())
        return AccessDenied;
    if (!looksRunnable(path))
        return info.isReadable() ? InvalidProgram : AccessDenied;
    return 0;
}

int LauncherShell::headlessResult(int checked)
{
    // A queued code wins over the check: with 42 queued, even a missing file answers 42.
    if (!m_queue.isEmpty())
        return m_queue.takeFirst();
    // With nothing queued, a failed check keeps its code (a missing file gives 2) and a passed one
    // gives 42.
    return checked != 0 ? checked : Started;
}

QCoro::Task<int> LauncherShell::open(QString document)
{
    const int checked = checkDocument(document);
    int result = checked;
    if (m_headless) {
        result = headlessResult(checked);
    } else if (checked == 0) {
        // No opener at all is what a document without a program looks like to the user.
        result = NoAssociation;
        // With no opener program the result stays 31.
        if (!DesktopOpener::openerProgram().isEmpty()) {
            DesktopRun *run = m_opener->open(QFileInfo(document).absoluteFilePath());
            const auto finished = co_await qCoro(run, &DesktopRun::finished);
            // Only an exit value of 0 counts as started; anything else leaves 31.
            if (std::get<0>(finished) == 0)
                result = Started;
        }
    }
    m_record.append(Request { Kind::Open, document, result });
    co_return result;
}

QCoro::Task<bool> LauncherShell::canOpen(QString document)
{
    // An empty queue answers true.
    if (m_headless)
        co_return m_viewers.isEmpty() ? true : m_viewers.takeFirst();
    // Matched by the name's extension only; the file is not read.
    const QMimeType type = QMimeDatabase().mimeTypeForFile(document, QMimeDatabase::MatchExtension);
    QStringList names { type.name() };
    // The type and its aliases are tried in turn; the first with a default program answers true.
    names += type.aliases();
    for (const QString &name : std::as_const(names)) {
        DesktopRun *run = m_opener->queryDefault(name);
        const auto finished = co_await qCoro(run, &DesktopRun::finished);
        // A default counts only when the query exits 0 with non-blank output.
        if (std::get<0>(finished) == 0 && !std::get<1>(finished).trimmed().isEmpty())
            co_return true;
    }
    co_return false;
}

int LauncherShell::startProgram(const QString &program)
{
    const int checked = checkProgram(program);
    int result = 0;
    if (m_headless)
        result = headlessResult(checked);
    else if (checked != 0)
        result = checked;
    else
        // No arguments and no working folder of its own: the program finds its folders itself.
        result = QProcess::startDetached(program, {}) ? Started : 0;
    m_record.append(Request { Kind::StartProgram, program, result });
    return result;
}

} // namespace vqv
