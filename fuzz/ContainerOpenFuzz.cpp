// Opens arbitrary bytes as a received container, handed over in pieces as a connection gives
// them. The first byte sets the piece size; the second says whether the rest is the container
// itself or an archive that is sealed here first (and then perhaps damaged at the place the third
// byte names). Whatever is unpacked is a regular file under a plain name in the folder; nothing
// lands unless the tag held; the decrypted archive never stays behind.
#include "FuzzChecks.h"
#include "services/Cipher.h"
#include "transfer/ContainerOpener.h"
#include "transfer/TransferNames.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>

using namespace vqv;
using vqv::fuzz::check;

namespace {

QFileInfoList everything(const QString &path)
{
    return QDir(path).entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 3)
        return 0;
    const int piece = data[0];
    const bool seal = data[1] & 1;
    const bool damage = data[1] & 2;
    const QByteArray body(reinterpret_cast<const char *>(data) + 3, qsizetype(size - 3));

    // One derivation for the whole run: a fuzz input must stay cheap.
    static Cipher cipher;
    static const CipherKey key = cipher.MakeKey("fuzzing pass key", 256);
    QByteArray container = body;
    if (seal) {
        CryptoBuffer plain;
        plain.setData(body);
        container = cipher.Encrypt(plain, key).buffer.data();
        if (damage && !container.isEmpty()) {
            const qsizetype at = qsizetype(data[2]) * container.size() / 256;
            container[at] = char(container[at] ^ 0x20);
        }
    }

    QTemporaryDir scratch;
    check(scratch.isValid());
    const QString archive = QDir(scratch.path()).filePath(QStringLiteral("in.zorfile"));
    const QString folder = QDir(scratch.path()).filePath(QStringLiteral("out"));
    OpenedContainer result;
    {
        ContainerOpener opener(key, archive);
        for (qsizetype at = 0; at<container.size(); at += piece> 0 ? piece : container.size())
            opener.append(container.mid(at, piece > 0 ? piece : container.size()));
        QFuture<OpenedContainer> opening = opener.finish(folder);
        opening.waitForFinished();
        result = opening.result();
    }
    // Cipher text nobody sealed never opens; sealed and whole always does.
    if (!seal || damage)
        check(!result.decrypted);
    else
        check(result.decrypted);
    check(!QFileInfo::exists(archive));
    const QFileInfoList landed = everything(folder);
    check(result.decrypted || landed.isEmpty());
    check(landed.size() == result.names.size());
    for (const QFileInfo &file : landed) {
        check(!file.isSymLink() && file.isFile());
        check(TransferNames::isPlainName(file.fileName()));
        check(result.names.contains(file.fileName()));
    }
    check(everything(scratch.path()).size() <= 1);
    return 0;
}
