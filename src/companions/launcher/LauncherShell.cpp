/*
 * Checks a document or program path for existence and access, then either opens the document
 * through the desktop's file association or starts the program detached, returning 0 or a result
 * code. In headless mode nothing is opened or started: each call takes the next queued result, or
 * else the check's code, or else Started. Every open and start request is appended to the record
 * with its result, in call order, whether or not it was refused.
 */
#include "companions/launcher/LauncherShell.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

namespace vqv {

namespace {

// 0 when the path exists. Otherwise FileNotFound when its folder exists and PathNotFound when the
// folder is missing too: a missing /tmp/x.txt gives FileNotFound, and /nope/x.txt gives
// PathNotFound.
int checkExisting(const QFileInfo &info)
{
    if (info.exists())
        return 0;
    return info.dir().exists() ? LauncherShell::FileNotFound : LauncherShell::PathNotFound;
}

// A program is a file the kernel can run: a binary or a script with its interpreter line.
bool looksRunnable(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // A file shorter than four bytes, or one that starts with neither the ELF magic nor "#!", is
    // not runnable.
    const QByteArray head = file.read(4);
    return head.startsWith("\x7f"
                           "ELF")
        || head.startsWith("#!");
}

} // namespace

LauncherShell::LauncherShell(bool headless, QObject *parent)
    : QObject(parent)
    , m_headless(headless)
{ }

int LauncherShell::checkDocument(const QString &path)
{
    const QFileInfo info(path);
    if (const int missing = checkExisting(info))
        return missing;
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
    // A queued result wins over the check, so a test can force any outcome even for a missing
    // file.
    if (!m_queue.isEmpty())
        return m_queue.takeFirst();
    return checked != 0 ? checked : Started;
}

int LauncherShell::open(const QString &document)
{
    const int checked = checkDocument(document);
    int result = 0;
    if (m_headless)
        result = headlessResult(checked);
    else if (checked != 0)
        result = checked;
    else
        result
            = QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(document).absoluteFilePath()))
            ? Started
            : NoAssociation;
    m_record.append(Request { Kind::Open, document, result });
    return result;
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
