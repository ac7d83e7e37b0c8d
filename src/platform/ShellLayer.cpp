#include "platform/ShellLayer.h"

#include <QDesktopServices>
#include <QFileInfo>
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
{ }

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
    return m_queue.isEmpty() ? true : m_queue.takeFirst();
}

bool ShellLayer::open(const QString &pathOrUrl)
{
    const bool result
        = m_headless ? nextHeadlessResult() : QDesktopServices::openUrl(toUrl(pathOrUrl));
    m_record.append(Request { Kind::Open, pathOrUrl, {}, {}, result });
    return result;
}

bool ShellLayer::startProgram(
    const QString &program, const QStringList &arguments, const QString &workingFolder)
{
    const bool result = m_headless ? nextHeadlessResult()
                                   : QProcess::startDetached(program, arguments, workingFolder);
    m_record.append(Request { Kind::StartProgram, program, arguments, workingFolder, result });
    return result;
}

} // namespace vqv
