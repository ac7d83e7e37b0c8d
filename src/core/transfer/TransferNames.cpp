/*
 * Works out the names and texts a transfer uses and checks the names a peer sends. A file travels
 * under its name cut at the first dot plus ".enc", and a peer's name is accepted only when it is
 * one plain name. It also picks a free "name (n).ext" in a folder, gives the extension the sweep
 * compares, builds size and percent texts and tests the size limit. The functions keep no state
 * and share only the constants below.
 */
#include "transfer/TransferNames.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <cmath>

namespace vqv::TransferNames {

namespace {

constexpr float SizeLimit = 55000000.0f;
constexpr int MaxNameBytes = 255;
constexpr int MaxCopyNumber = 9999;
const QString Enc = QStringLiteral(".enc");

QString oneDecimal(double value)
{
    // Rounds to one decimal before formatting: 1.6 stays "1.6", while 2.0 formats as "2.0" and
    // loses its ".0" below to give "2".
    QString text = QString::number(std::round(value * 10.0) / 10.0, 'f', 1);
    if (text.endsWith(QLatin1String(".0")))
        text.chop(2);
    return text;
}

QString sizeText(qint64 bytes, bool wholeNumber)
{
    if (bytes < 1024)
        return QString::number(bytes) + QLatin1String(" bytes");
    // From 1024000 bytes on, the value is bytes/1024/1000, so 1638400 bytes gives 1.6 and "1.6
    // MB". Below that it is bytes/1024, so 2048 gives "2  KB". Both units carry two spaces before
    // them.
    const bool mega = bytes >= 1024000;
    const double value = mega ? double(bytes) / 1024.0 / 1000.0 : double(bytes) / 1024.0;
    const QString number
        = wholeNumber ? QString::number(qint64(std::round(value))) : oneDecimal(value);
    return number + (mega ? QLatin1String("  MB") : QLatin1String("  KB"));
}

} // namespace

QString baseNameOf(QStringView fileName)
{
    // The first dot counts, not the last, so "report.tar.gz" has the base "report" and travels as
    // "report.enc".
    const qsizetype dot = fileName.indexOf(QLatin1Char('.'));
    return (dot < 0 ? fileName : fileName.left(dot)).toString();
}

QString containerNameOf(QStringView fileName)
{
    return baseNameOf(fileName) + Enc;
}

bool isPlainName(QStringView name)
{
    // ".." anywhere in the name is refused, so "a..b" fails too. The limit counts UTF-8 bytes, so
    // 128 two-byte characters (256 bytes) fail.
    if (name.isEmpty() || name == QLatin1String(".") || name.contains(QLatin1String(".."))
        || name.toUtf8().size() > MaxNameBytes)
        return false;
    for (const QChar c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.category() == QChar::Other_Control
            || c.isNull())
            return false;
    }
    return true;
}

bool isContainerName(QStringView name)
{
    return isPlainName(name) && name.endsWith(Enc);
}

QString stemOf(QStringView containerName)
{
    return (containerName.endsWith(Enc) ? containerName.chopped(Enc.size()) : containerName)
        .toString();
}

QString freeNameIn(const QString &folder, const QString &name)
{
    const QDir dir(folder);
    // QFileInfo::exists follows links, so a dangling symbolic link reads as missing; the isSymLink
    // check keeps such a name from being handed out.
    if (!QFileInfo::exists(dir.filePath(name)) && !QFileInfo(dir.filePath(name)).isSymLink())
        return name;
    // A leading dot starts a hidden name, not an extension.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // ".hidden" has its only dot at 0, so it keeps the whole name as stem and gives ".hidden (1)";
    // "a.tar.gz" gives "a.tar (1).gz".
    const QString stem = dot > 0 ? name.left(dot) : name;
    const QString extension = dot > 0 ? name.mid(dot) : QString();
    for (int n = 1; n <= MaxCopyNumber; ++n) {
        const QString candidate = stem + QStringLiteral(" (%1)").arg(n) + extension;
        const QString path = dir.filePath(candidate);
        if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink())
            return candidate;
    }
    return {};
}

QString extensionOf(QStringView fileName)
{
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    return (dot < 0 ? fileName : fileName.mid(dot + 1)).toString();
}

QString fileSizeText(qint64 bytes)
{
    return sizeText(bytes, false);
}

QString containerSizeText(qint64 bytes)
{
    return sizeText(bytes, true);
}

QString percentText(double fraction)
{
    const long percent = std::lround(std::clamp(fraction, 0.0, 1.0) * 100.0);
    // 0.456 gives 46 and "46%". Anything under 0.005 rounds to 0 and gives "%" alone, and
    // fractions outside 0..1 are clamped first.
    return percent == 0 ? QStringLiteral("%") : QString::number(percent) + QLatin1Char('%');
}

bool fileTooLarge(qint64 bytes)
{
    // At this size floats lie 4 apart: 55000001 rounds to 55000000 and is not too large, while
    // 55000003 rounds to 55000004 and is.
    return float(bytes) > SizeLimit;
}

} // namespace vqv::TransferNames
