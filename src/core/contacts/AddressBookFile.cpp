/*
 * Reads, writes and sets aside the encrypted address-book file. readAddressBookFile sorts each
 * outcome into Missing, Unreadable, Undecryptable or Read, so a caller can tell a first run from a
 * file it must not overwrite. writeAddressBookFile seals the text with the given Cipher and
 * replaces the file through QSaveFile. keepAddressBookAside renames a bad file to a name that is
 * not yet taken.
 */
#include "contacts/AddressBookFile.h"

#include "services/Cipher.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace vqv {

namespace {

// Thousands of entries of a few hundred bytes each; anything far larger is no address book.
constexpr qint64 MaximumBookBytes = 64 * 1024 * 1024;

} // namespace

AddressBookReadResult readAddressBookFile(
    const QString &path, const QByteArray &passPhrase, Cipher &cipher)
{
    using Status = AddressBookReadResult::Status;
    const QFileInfo info(path);
    // An empty path counts as no file rather than as an error, so the caller starts an empty book.
    if (path.isEmpty() || !info.exists())
        return { Status::Missing, {} };
    QFile file(path);
    // A directory, a file over the size limit or one that cannot be opened is Unreadable and is
    // never read into memory.
    if (!info.isFile() || info.size() > MaximumBookBytes || !file.open(QIODevice::ReadOnly))
        return { Status::Unreadable, {} };
    // Surrounding whitespace, such as a trailing newline, is dropped before decryption.
    const QByteArray printable = file.readAll().trimmed();
    if (file.error() != QFileDevice::NoError)
        return { Status::Unreadable, {} };
    const CipherResult opened = cipher.decryptText(passPhrase, printable, 256);
    if (!opened.ok)
        return { Status::Undecryptable, {} };
    return { Status::Read, QString::fromUtf8(opened.buffer.ReadBuffer(CipherForm::Raw)) };
}

bool writeAddressBookFile(
    const QString &path, const QByteArray &passPhrase, const QString &text, Cipher &cipher)
{
    if (path.isEmpty() || passPhrase.isEmpty())
        return false;
    const QByteArray sealed = cipher.encryptText(passPhrase, text.toUtf8(), 256);
    // An empty ciphertext means encryption failed, and the existing file is not touched.
    if (sealed.isEmpty())
        return false;
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder))
        return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    if (file.write(sealed) != sealed.size() || !file.flush()) {
        // Discards the temporary file, so the file at `path` keeps its old contents.
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

QString keepAddressBookAside(const QString &path)
{
    QString target = path + QLatin1String(".unreadable");
    // Tries the plain name, then ".1" up to ".999". For example, with "x.eab.unreadable" and
    // "x.eab.unreadable.1" both taken, the target becomes "x.eab.unreadable.2".
    for (int n = 1; QFileInfo::exists(target) && n < 1000; ++n)
        target = path + QLatin1String(".unreadable.") + QString::number(n);
    // If even ".999" is taken, the loop ends on a taken name and the move is refused.
    if (QFileInfo::exists(target) || !QFile::rename(path, target))
        return {};
    return target;
}

} // namespace vqv
