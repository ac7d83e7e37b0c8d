#include "profiles/ProfileFile.h"

#include "profiles/ProfilePassPhrase.h"
#include "services/Cipher.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace vqv {

namespace {

// Nonce and tag of the cipher: nothing shorter can be a cipher text.
constexpr qsizetype MinimumCipherBytes = 12 + 16;
// A profile is a few kilobytes; a file far larger is no profile and is not read into memory.
constexpr qint64 MaximumProfileBytes = 1024 * 1024;

QString lowerUserName(const QString &userName)
{
    return isValidUserName(userName) ? userName.toLower() : QString();
}

} // namespace

QString profilesFolderOf(const QString &installFolder)
{
    return installFolder + QLatin1Char('/') + QLatin1String(ProfilesFolderName);
}

bool isValidUserName(const QString &userName)
{
    if (userName.isEmpty() || userName.size() > UserNameMaxLength)
        return false;
    for (const QChar c : userName) {
        const char16_t u = c.unicode();
        const bool letterOrDigit
            = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9');
        if (!letterOrDigit)
            return false;
    }
    return true;
}

QString userFolderPath(const QString &profilesFolder, const QString &userName)
{
    const QString name = lowerUserName(userName);
    // Without a profiles folder the name would hang off the root.
    if (name.isEmpty() || profilesFolder.isEmpty())
        return {};
    return profilesFolder + QLatin1Char('/') + name;
}

QString profileFilePath(const QString &profilesFolder, const QString &userName)
{
    const QString folder = userFolderPath(profilesFolder, userName);
    if (folder.isEmpty())
        return {};
    return folder + QLatin1Char('/') + userName.toLower() + QLatin1String(ProfileFileSuffix);
}

QString addressBookFilePath(const QString &profilesFolder, const QString &userName)
{
    const QString folder = userFolderPath(profilesFolder, userName);
    if (folder.isEmpty())
        return {};
    return folder + QLatin1Char('/') + userName.toLower() + QLatin1String(AddressBookFileSuffix);
}

bool profileExists(const QString &profilesFolder, const QString &userName)
{
    const QString path = profileFilePath(profilesFolder, userName);
    return !path.isEmpty() && QFileInfo(path).isFile();
}

bool WriteProfileFile(const QString &profilesFolder, const QString &userName,
    const ProfileRecord &profile, Cipher &cipher, PrivateFolder *folder)
{
    const QString userFolder = userFolderPath(profilesFolder, userName);
    if (userFolder.isEmpty())
        return false;
    const QByteArray cipherText
        = cipher.encryptText(profile.passPhrase, composeProfileText(profile), 256);
    // Without a cipher text the old profile is worth more than an empty one.
    if (cipherText.isEmpty())
        return false;

    if (!QDir().mkpath(profilesFolder))
        return false;
    const PrivateFolder found = ensurePrivateFolder(userFolder, true);
    if (folder)
        *folder = found;
    if (!isUsable(found))
        return false;

    QSaveFile file(profileFilePath(profilesFolder, userName));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    // commit() alone takes a short write at the flush for success and swaps in a cut file: flush
    // first and check.
    if (file.write(cipherText) != cipherText.size() || !file.flush()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

ProfileReadResult ReadProfileFile(const QString &profilesFolder, const QString &userName,
    const QString &password, Cipher &cipher, ProfileRecord &profile)
{
    const QString path = profileFilePath(profilesFolder, userName);
    if (path.isEmpty())
        return { ProfileReadStatus::NoProfile };
    QDir().mkpath(profilesFolder);
    const QFileInfo info(path);
    if (!info.exists())
        return { ProfileReadStatus::NoProfile };

    QFile file(path);
    if (!info.isFile() || !file.open(QIODevice::ReadOnly))
        return { ProfileReadStatus::Unreadable };
    if (file.size() > MaximumProfileBytes)
        return { ProfileReadStatus::Damaged };
    const QByteArray fileText = file.readAll().trimmed();
    if (file.error() != QFileDevice::NoError)
        return { ProfileReadStatus::Unreadable };
    if (fileText.isEmpty())
        return { ProfileReadStatus::Empty };

    CryptoBuffer sealed;
    sealed.FillBuffer(fileText, CipherForm::Printable);
    if (sealed.data().size() < MinimumCipherBytes)
        return { ProfileReadStatus::Damaged };

    const QByteArray passPhrase = profilePassPhrase(password);
    const CipherResult opened = cipher.Decrypt(sealed, cipher.MakeKey(passPhrase, 256));
    // Authenticated: a wrong key and a changed byte inside the cipher text look the same.
    if (!opened.ok)
        return { ProfileReadStatus::WrongPassword };
    return readProfileText(opened.buffer.ReadBuffer(CipherForm::Raw), passPhrase, profile);
}

} // namespace vqv
