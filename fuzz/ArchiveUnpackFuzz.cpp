// Reads arbitrary bytes as a received archive and unpacks it into a fresh folder: whatever lands
// is a regular file directly in that folder, under a plain name, within the size limit.
#include "FuzzChecks.h"
#include "transfer/TransferArchive.h"
#include "transfer/TransferNames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>

using namespace vqv;
using vqv::fuzz::check;

namespace {

// Small limits keep each run fast; the checks are the same as with the real ones.
constexpr int MaxEntries = 8;
constexpr qint64 MaxBytes = 256 * 1024;

QFileInfoList everything(const QString &path)
{
    return QDir(path).entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QTemporaryDir scratch;
    check(scratch.isValid());
    const QDir root(scratch.path());
    const QString archivePath = root.filePath(QStringLiteral("in.zip"));
    const QString folder = root.filePath(QStringLiteral("out"));
    check(root.mkdir(QStringLiteral("out")));
    {
        QFile archive(archivePath);
        check(archive.open(QIODevice::WriteOnly));
        check(archive.write(reinterpret_cast<const char *>(data), qint64(size)) == qint64(size));
    }

    StepStatus status = StepStatus::Running;
    {
        ArchiveUnpacker unpacker(archivePath, folder, MaxEntries, MaxBytes);
        // Every step reads at least a byte of an entry or moves past one, so this ends.
        for (int steps = 0; status == StepStatus::Running; ++steps) {
            check(steps < 100000);
            status = unpacker.step(64 * 1024);
        }
        const QFileInfoList landed = everything(folder);
        if (status == StepStatus::Failed)
            check(landed.isEmpty());
        check(landed.size() == unpacker.unpacked().size());
        check(landed.size() <= MaxEntries);
        qint64 total = 0;
        for (const QFileInfo &file : landed) {
            check(!file.isSymLink() && file.isFile());
            check(file.absoluteDir() == QDir(folder));
            check(TransferNames::isPlainName(file.fileName()));
            check(unpacker.unpacked().contains(file.fileName()));
            total += file.size();
        }
        check(total <= MaxBytes);
    }

    // Nothing appeared beside the folder either.
    const QFileInfoList top = everything(scratch.path());
    check(top.size() == 2);
    for (const QFileInfo &entry : top)
        check(entry.fileName() == QLatin1String("in.zip")
            || entry.fileName() == QLatin1String("out"));
    return 0;
}
