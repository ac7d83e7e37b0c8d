#include "profiles/PassKeyFile.h"

#include <QFile>
#include <QFileInfo>

namespace vqv {

PassKeyFileResult readPassKeyFile(const QString &userFolder)
{
    if (userFolder.isEmpty())
        return {};
    const QString path = userFolder + QLatin1Char('/') + QLatin1String(PassKeyFileName);
    const QFileInfo info(path);
    if (!info.exists())
        return {};
    if (!info.isFile())
        return { PassKeyFileStatus::Unreadable, {} };
    // A key others can read is no secret; one others can change could be swapped for theirs.
    constexpr QFile::Permissions shared
        = QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther;
    if (info.permissions() & shared)
        return { PassKeyFileStatus::NotPrivate, {} };

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return { PassKeyFileStatus::Unreadable, {} };
    // The phrase and a CR LF at most; one byte more tells that the file is too long.
    const QByteArray text = file.read(PassKeyFileMaxLength + 3);
    if (file.error() != QFileDevice::NoError)
        return { PassKeyFileStatus::Unreadable, {} };
    return parsePassKeyText(text);
}

PassKeyFileResult parsePassKeyText(QByteArray text)
{
    if (text.endsWith('\n'))
        text.chop(1);
    if (text.endsWith('\r'))
        text.chop(1);
    if (text.isEmpty() || text.size() > PassKeyFileMaxLength)
        return { PassKeyFileStatus::NotAPassPhrase, {} };
    for (const char c : std::as_const(text)) {
        if (c < 0x20 || c > 0x7e)
            return { PassKeyFileStatus::NotAPassPhrase, {} };
    }
    return { PassKeyFileStatus::Loaded, text };
}

} // namespace vqv
