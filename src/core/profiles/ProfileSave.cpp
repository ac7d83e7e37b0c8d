#include "profiles/ProfileSave.h"

#include "contacts/AddressBookFile.h"
#include "profiles/ProfileFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <cstdio>

namespace vqv {

namespace {

QString pendingPathOf(const QString &bookPath)
{
    return bookPath + QLatin1String(PendingBookSuffix);
}

// A regular file, not a link to one.
bool isPlainFile(const QString &path)
{
    const QFileInfo info(path);
    return !info.isSymLink() && info.isFile();
}

// One step, replacing whatever stands at `to`.
bool replaceWith(const QString &from, const QString &to)
{
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

// The names a replacement in progress gives its temporary file: the final name, a dot and six
// letters or digits.
QRegularExpression temporaryNames(const QString &user)
{
    const QString base = QRegularExpression::escape(user);
    return QRegularExpression(
        QStringLiteral("^%1(\\.enc|\\.eab|\\.eab\\.new)\\.[A-Za-z0-9]{6}$").arg(base));
}

} // namespace

ProfileSaveResult WriteProfileAndBook(const QString &profilesFolder, const QString &userName,
    const ProfileRecord &profile, const std::optional<QString> &bookText, Cipher &cipher,
    ProfileSaveStep stopAfter)
{
    ProfileSaveResult result;
    const QString bookPath = addressBookFilePath(profilesFolder, userName);
    const QString pending = pendingPathOf(bookPath);
    const bool withBook = bookText.has_value() && !bookPath.isEmpty();
    if (withBook) {
        // The folder must be this user's before anything goes into it.
        if (!QDir().mkpath(profilesFolder))
            return result;
        result.folder = ensurePrivateFolder(userFolderPath(profilesFolder, userName), true);
        if (!isUsable(result.folder)
            || !writeAddressBookFile(pending, profile.passPhrase, *bookText, cipher))
            return result;
        if (stopAfter == ProfileSaveStep::BookStaged)
            return result;
    }
    PrivateFolder folder = PrivateFolder::Failed;
    result.profileWritten = WriteProfileFile(profilesFolder, userName, profile, cipher, &folder);
    // With the book, the first look at the folder is what the user is told, unless it changed.
    if (!withBook || !isUsable(folder))
        result.folder = folder;
    if (!result.profileWritten) {
        // The old profile stands, so the old book must too.
        if (withBook)
            QFile::remove(pending);
        return result;
    }
    if (!withBook || stopAfter == ProfileSaveStep::ProfileReplaced)
        return result;
    // Should this fail, the next login moves the pending copy in.
    result.bookWritten = replaceWith(pending, bookPath);
    return result;
}

SettledSaves settleInterruptedSaves(const QString &profilesFolder, const QString &userName,
    const QByteArray &passPhrase, Cipher &cipher)
{
    SettledSaves settled;
    const QString userFolder = userFolderPath(profilesFolder, userName);
    if (userFolder.isEmpty() || inspectFolder(userFolder) != PrivateFolder::Ready)
        return settled;

    const QString bookPath = addressBookFilePath(profilesFolder, userName);
    const QString pending = pendingPathOf(bookPath);
    if (isPlainFile(pending)) {
        using Status = AddressBookReadResult::Status;
        const Status book = readAddressBookFile(bookPath, passPhrase, cipher).status;
        if (book == Status::Missing || book == Status::Undecryptable) {
            if (readAddressBookFile(pending, passPhrase, cipher).status == Status::Read)
                settled.bookRecovered = replaceWith(pending, bookPath);
            else if (QFile::remove(pending))
                settled.removed.append(pending);
        } else if (book == Status::Read && QFile::remove(pending)) {
            settled.removed.append(pending);
        }
        // A book that cannot be read at all is left with its pending copy for the user.
    }

    const QRegularExpression leftovers = temporaryNames(userName.toLower());
    const QFileInfoList files
        = QDir(userFolder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QFileInfo &file : files) {
        if (file.isSymLink() || !leftovers.match(file.fileName()).hasMatch())
            continue;
        if (QFile::remove(file.filePath()))
            settled.removed.append(file.filePath());
    }
    return settled;
}

} // namespace vqv
