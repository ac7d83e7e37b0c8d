/*
 * Builds test fixtures on disk. writeZip turns a list of entries into a zip archive through
 * libzip: names ending in a slash become directories, and a nonzero mode is stored as Unix
 * external attributes. readAll and writeAll move whole files in and out. sampleData yields
 * deterministic bytes for a seed: its first half is words from a fixed list and its second half is
 * random bytes, both drawn from the same seeded generator.
 */
#include "support/ArchiveSamples.h"

#include <QFile>
#include <QRandomGenerator>
#include <iterator>
#include <zip.h>

namespace vqv::test {

bool writeZip(const QString &path, const QList<ArchiveEntry> &entries)
{
    // ZIP_EXCL makes zip_open fail on an existing file, so any earlier file at path is removed
    // first.
    QFile::remove(path);
    int error = 0;
    zip_t *archive = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_EXCL, &error);
    if (!archive)
        return false;
    for (const ArchiveEntry &entry : entries) {
        zip_int64_t index = -1;
        if (entry.name.endsWith('/')) {
            index = zip_dir_add(archive, entry.name.constData(), ZIP_FL_ENC_RAW);
        } else {
            // libzip keeps the pointer until the archive is closed: entries outlive the call.
            zip_source_t *source = zip_source_buffer(
                archive, entry.data.constData(), zip_uint64_t(entry.data.size()), 0);
            index = source ? zip_file_add(archive, entry.name.constData(), source, ZIP_FL_ENC_RAW)
                           : -1;
            // zip_file_add takes the source only when it succeeds; on failure the source is still
            // ours and is freed here.
            if (index < 0 && source)
                zip_source_free(source);
        }
        if (index < 0) {
            // Nothing has been written yet, so discarding leaves no archive behind for a refused
            // entry.
            zip_discard(archive);
            return false;
        }
        if (entry.mode != 0)
            zip_file_set_external_attributes(
                archive, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX, entry.mode << 16);
    }
    // The archive is only written at close, so a write failure shows up here as false.
    return zip_close(archive) == 0;
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        && file.write(bytes) == bytes.size();
}

QByteArray sampleData(qsizetype size, quint32 seed)
{
    static const char *const words[] = { "lorem", "ipsum", "transfer", "encrypted", "file",
        "vantrel", "session", "participant", "archive", "quorivane", "dolor", "sit", "amet" };
    QRandomGenerator random(seed);
    QByteArray data;
    data.reserve(size);
    // The last word can overshoot half the size, so the text is cut back to exactly size / 2
    // afterwards.
    while (data.size() < size / 2) {
        data += words[random.bounded(int(std::size(words)))];
        data += random.bounded(12) == 0 ? '\n' : ' ';
    }
    data.truncate(size / 2);
    // Noise fills the rest, so an odd size leaves noise one byte longer: size 11 gives 5 text
    // bytes and 6 noise bytes.
    QByteArray noise(size - data.size(), Qt::Uninitialized);
    for (char &c : noise)
        c = char(random.generate() & 0xff);
    return data + noise;
}

} // namespace vqv::test
