/*
 * Hands paths and URLs to the desktop's opener and starts detached programs; headless runs take
 * their results from a queue. open() and startProgram() each append one Request with their result.
 * Failures of open() reach callers through openFailed(): reportFailure() posts them through the
 * event loop, and a real run's later failures come from the opener's exit code.
 */
#include "platform/ShellLayer.h"

#include "platform/DesktopOpener.h"

#include <QFileInfo>
#include <QMetaObject>
#include <QProcess>

namespace vqv {

namespace {

bool isAsciiLetter(QChar c)
{
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
        || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
}

bool isSchemeChar(QChar c)
{
    return isAsciiLetter(c) || (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
        || c == QLatin1Char('+') || c == QLatin1Char('.') || c == QLatin1Char('-');
}

} // namespace

ShellLayer::ShellLayer(bool headless, QObject *parent)
    : QObject(parent)
    , m_headless(headless)
{
    if (!headless)
        m_opener = new DesktopOpener(this);
}

ShellLayer::~ShellLayer() = default;

QUrl ShellLayer::toUrl(const QString &pathOrUrl)
{
    // One letter before the colon is a drive ("C:\..."), not a scheme.
    const qsizetype colon = pathOrUrl.indexOf(QLatin1Char(':'));
    bool isUrl = colon >= 2 && isAsciiLetter(pathOrUrl.at(0));
    for (qsizetype i = 1; isUrl && i < colon; ++i)
        isUrl = isSchemeChar(pathOrUrl.at(i));
    if (isUrl)
        return QUrl(pathOrUrl);
    return QUrl::fromLocalFile(QFileInfo(pathOrUrl).absoluteFilePath());
}

bool ShellLayer::nextHeadlessResult()
{
    // An empty queue succeeds, so tests that queue nothing see every request succeed.
    return m_queue.isEmpty() ? true : m_queue.takeFirst();
}

bool ShellLayer::open(const QString &pathOrUrl)
{
    bool result = false;
    if (m_headless) {
        result = nextHeadlessResult();
        if (!result)
            reportFailure(pathOrUrl, Failure::NotOpened);
    } else {
        result = openReal(pathOrUrl);
    }
    m_record.append(Request { Kind::Open, pathOrUrl, {}, {}, result });
    return result;
}

bool ShellLayer::openReal(const QString &pathOrUrl)
{
    // The opener itself, not Qt's guess at one: its failures are ours to report.
    if (DesktopOpener::openerProgram().isEmpty()) {
        // Returns false at once; openFailed(NoOpener) follows from the event loop.
        reportFailure(pathOrUrl, Failure::NoOpener);
        return false;
    }
    const QUrl url = toUrl(pathOrUrl);
    // Absolute paths and addresses with a scheme: never taken for an option of the opener.
    const QString target = url.isLocalFile() ? url.toLocalFile() : url.toString(QUrl::FullyEncoded);
    DesktopRun *run = m_opener->open(target);
    // open() returning true only means the opener was started; its exit code arrives later: NotRun
    // becomes NoOpener, any other nonzero code NotOpened, and 0 emits nothing.
    connect(run, &DesktopRun::finished, this, [this, pathOrUrl](int exitCode) {
        if (exitCode == DesktopRun::NotRun)
            Q_EMIT openFailed(pathOrUrl, Failure::NoOpener);
        else if (exitCode != 0)
            Q_EMIT openFailed(pathOrUrl, Failure::NotOpened);
    });
    return true;
}

void ShellLayer::reportFailure(const QString &pathOrUrl, Failure failure)
{
    // Queued so that listeners hear of a failure found inside open() only after open() has
    // returned and recorded the request.
    QMetaObject::invokeMethod(
        this, [this, pathOrUrl, failure] { Q_EMIT openFailed(pathOrUrl, failure); },
        Qt::QueuedConnection);
}

bool ShellLayer::startProgram(
    const QString &program, const QStringList &arguments, const QString &workingFolder)
{
    // startProgram reports failure only through its return value; it never emits openFailed().
    const bool result = m_headless ? nextHeadlessResult()
                                   : QProcess::startDetached(program, arguments, workingFolder);
    m_record.append(Request { Kind::StartProgram, program, arguments, workingFolder, result });
    return result;
}

} // namespace vqv
