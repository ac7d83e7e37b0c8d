// Reads arbitrary bytes as a file name a peer sent, and checks what the name checks let through
// and what the name helpers make of it.
#include "FuzzChecks.h"
#include "transfer/TransferNames.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>

using namespace vqv;
using vqv::fuzz::check;

namespace {

// What an accepted name never holds, whatever the check looks at.
void checkPlain(const QString &name)
{
    check(!name.isEmpty() && name != QLatin1String("."));
    check(!name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')));
    check(!name.contains(QLatin1String("..")));
    check(name.toUtf8().size() <= 255);
    for (const QChar c : name)
        check(c.unicode() >= 0x20 && c.unicode() != 0x7f);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString name = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));

    const bool plain = TransferNames::isPlainName(name);
    const bool container = TransferNames::isContainerName(name);
    if (plain)
        checkPlain(name);
    if (container) {
        check(plain);
        check(name.endsWith(QLatin1String(".enc")));
        const QString stem = TransferNames::stemOf(name);
        check(stem + QLatin1String(".enc") == name);
    }

    // The travelling name: the base name has no dot, the container name ends ".enc".
    const QString base = TransferNames::baseNameOf(name);
    check(!base.contains(QLatin1Char('.')) && name.startsWith(base));
    check(TransferNames::containerNameOf(name) == base + QLatin1String(".enc"));
    const QString extension = TransferNames::extensionOf(name);
    check(name.endsWith(extension));
    if (name.contains(QLatin1Char('.')))
        check(!extension.contains(QLatin1Char('.')));

    if (!plain)
        return 0;
    // A free name in a folder: the name itself when free, else a numbered one that keeps the stem
    // and the extension and is free as well.
    QTemporaryDir dir;
    check(dir.isValid());
    check(TransferNames::freeNameIn(dir.path(), name) == name);
    QFile taken(QDir(dir.path()).filePath(name));
    // A name the file system refuses (too long in bytes for it) has nothing more to show.
    if (!taken.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return 0;
    taken.close();
    const QString second = TransferNames::freeNameIn(dir.path(), name);
    check(!second.isEmpty() && second != name);
    check(!second.contains(QLatin1Char('/')));
    check(!QFile::exists(QDir(dir.path()).filePath(second)));
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString stem = dot > 0 ? name.left(dot) : name;
    const QString ext = dot > 0 ? name.mid(dot) : QString();
    check(second == stem + QLatin1String(" (1)") + ext);
    return 0;
}
