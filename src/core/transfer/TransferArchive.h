#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

class QFile;
struct zip;
struct zip_file;

namespace vqv {

// Bits per byte above which a block is taken as incompressible and stored. Text lies near 4 to 5,
// machine code near 6; compressed and random data close to 8.
constexpr double IncompressibleAbove = 7.9;
// Order-0 entropy of a sample of the block, in bits per byte.
double blockEntropy(const char *data, qint64 size);

// Work that runs a slice at a time, so that the caller can let events run in between.
enum class StepStatus { Running, Done, Failed };

// Packs one file into a standard zip archive that holds it under its own name. The data is
// deflated at the fastest level a block at a time; blocks that do not compress (already
// compressed or random data) are stored as they are, which costs a copy instead of a search.
class ArchivePacker
{
public:
    static constexpr qint64 BlockSize = 256 * 1024;

    ArchivePacker(const QString &source, const QString &entryName, const QString &archivePath);
    ~ArchivePacker();
    ArchivePacker(const ArchivePacker &) = delete;
    ArchivePacker &operator=(const ArchivePacker &) = delete;

    // Deflates up to `budget` source bytes; the last step writes the archive.
    StepStatus step(qint64 budget = 4 * BlockSize);
    int percent() const;
    // Blocks kept as they were, and deflated: what the choice made of the file.
    int storedBlocks() const { return m_storedBlocks; }
    int deflatedBlocks() const { return m_deflatedBlocks; }

private:
    struct Deflater;
    bool start();
    bool writeArchive();
    StepStatus fail();

    QString m_sourcePath;
    QString m_entryName;
    QString m_archivePath;
    std::unique_ptr<QFile> m_source;
    std::unique_ptr<Deflater> m_deflater;
    StepStatus m_status = StepStatus::Running;
    bool m_started = false;
    qint64 m_size = 0;
    qint64 m_done = 0;
    QByteArray m_block;
    int m_storedBlocks = 0;
    int m_deflatedBlocks = 0;
};

// Unpacks a received archive into a folder, taking only what a plain file can be: regular entries
// with a plain name (no folder part, no link, no device), at most `maxEntries` entries in the
// archive and `maxBytes` unpacked in all, each entry no longer than it says it is. Existing files
// are never overwritten: a taken name gives "name (1).ext" and so on.
class ArchiveUnpacker
{
public:
    static constexpr int MaxEntries = 16;
    static constexpr qint64 MaxBytes = 64LL * 1024 * 1024;

    ArchiveUnpacker(const QString &archivePath, const QString &folder, int maxEntries = MaxEntries,
        qint64 maxBytes = MaxBytes);
    ~ArchiveUnpacker();
    ArchiveUnpacker(const ArchiveUnpacker &) = delete;
    ArchiveUnpacker &operator=(const ArchiveUnpacker &) = delete;

    // Unpacks up to `budget` bytes. Failed: the archive was refused as a whole (unreadable, too
    // many entries, too large) and nothing was written.
    StepStatus step(qint64 budget = 4 * 1024 * 1024);
    // Names of the files written, in archive order.
    const QStringList &unpacked() const { return m_unpacked; }
    // Entries passed over: not plain, not regular, or not as long as they said.
    int skipped() const { return m_skipped; }

private:
    struct Entry {
        qint64 index;
        QString name;
        qint64 size;
    };
    bool start();
    bool openEntry();
    void closeEntry(bool keep);
    StepStatus fail();

    QString m_archivePath;
    QString m_folder;
    int m_maxEntries;
    qint64 m_maxBytes;
    ::zip *m_zip = nullptr;
    ::zip_file *m_entryFile = nullptr;
    std::unique_ptr<QFile> m_out;
    QString m_outName;
    qint64 m_entryDone = 0;
    QList<Entry> m_plan;
    int m_next = 0;
    StepStatus m_status = StepStatus::Running;
    bool m_started = false;
    QStringList m_unpacked;
    int m_skipped = 0;
    QByteArray m_buffer;
};

} // namespace vqv
