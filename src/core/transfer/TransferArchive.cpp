// The transfer archive on libzip and zlib. The sender deflates the data itself, so that it can
// store what does not compress, and hands libzip the finished deflate stream with its sizes and
// checksum; libzip writes the archive around it.
#include "transfer/TransferArchive.h"

#include "transfer/TransferNames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <sys/stat.h>
#include <zip.h>
#include <zlib.h>

namespace vqv {

// Only every fourth byte is counted, so a block of n bytes gives ceil(n/4) samples. The result is
// the sum of -p*log2(p) over the sampled byte values: 0 for empty input or a single repeated byte,
// 2 when four values occur equally often, and at most 8.
double blockEntropy(const char *data, qint64 size)
{
    constexpr int SampleStride = 4;
    std::array<quint32, 256> counts {};
    quint32 samples = 0;
    for (qint64 i = 0; i < size; i += SampleStride, ++samples)
        ++counts[quint8(data[i])];
    if (samples == 0)
        return 0.0;
    double bits = 0.0;
    for (const quint32 count : counts) {
        if (count == 0)
            continue;
        const double p = double(count) / samples;
        bits -= p * std::log2(p);
    }
    return bits;
}

// ---- Packing ----

struct ArchivePacker::Deflater {
    z_stream stream {};
    bool open = false;
    // Starts at 1 to match deflateInit2, so the first compressible block changes nothing.
    int level = 1;
    uLong crc = crc32(0L, Z_NULL, 0);
    QByteArray out;

    ~Deflater()
    {
        if (open)
            deflateEnd(&stream);
    }

    bool init(qint64 size)
    {
        // Negative window bits give a raw deflate stream with no zlib header or trailer, as a zip
        // entry holds it. For that reason the CRC is kept apart in feed.
        if (deflateInit2(&stream, 1, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            return false;
        open = true;
        // Stored blocks cost 5 bytes per 64 KiB; the bound covers them and every switch.
        out = QByteArray(qsizetype(deflateBound(&stream, uLong(size)) + 4096), Qt::Uninitialized);
        // The whole compressed stream stays in this one buffer, and the archive is written from it
        // after the last block.
        stream.next_out = reinterpret_cast<Bytef *>(out.data());
        stream.avail_out = uInt(out.size());
        return true;
    }

    bool setLevel(int wanted)
    {
        if (wanted == level)
            return true;
        level = wanted;
        // zlib applies the new level from this point of the stream on, so stored and deflated
        // blocks can alternate within one entry.
        return deflateParams(&stream, wanted, Z_DEFAULT_STRATEGY) == Z_OK;
    }

    bool feed(const char *data, qint64 size, int flush)
    {
        // A null buffer would restart the checksum.
        if (size > 0)
            crc = crc32_z(crc, reinterpret_cast<const Bytef *>(data), z_size_t(size));
        stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data));
        stream.avail_in = uInt(size);
        const int result = deflate(&stream, flush);
        if (flush == Z_FINISH)
            return result == Z_STREAM_END;
        // The output buffer is sized so it never fills, so all input must be consumed. Input left
        // over means the call did not do its work.
        return result == Z_OK && stream.avail_in == 0;
    }

    qint64 written() const { return qint64(stream.total_out); }
};

namespace {

// The finished deflate stream as libzip reads a source that is compressed already.
struct DeflatedSource {
    const char *data;
    zip_uint64_t compressedSize;
    zip_uint64_t size;
    zip_uint32_t crc;
    time_t mtime;
    zip_uint64_t position = 0;
    zip_error_t error {};
};

// STAT reports the deflate method with both sizes and the CRC, so libzip takes the bytes as
// already compressed rather than deflating them again.
zip_int64_t deflatedSourceCallback(
    void *userData, void *buffer, zip_uint64_t length, zip_source_cmd_t command)
{
    auto *source = static_cast<DeflatedSource *>(userData);
    switch (command) {
    case ZIP_SOURCE_OPEN:
        source->position = 0;
        return 0;
    case ZIP_SOURCE_READ: {
        // Reads run from the current position to the end of the stream. At the end n is 0, which
        // libzip takes as end of data.
        const zip_uint64_t n = std::min(length, source->compressedSize - source->position);
        std::memcpy(buffer, source->data + source->position, n);
        source->position += n;
        return zip_int64_t(n);
    }
    case ZIP_SOURCE_CLOSE:
    case ZIP_SOURCE_FREE:
        return 0;
    case ZIP_SOURCE_STAT: {
        auto *stat = static_cast<zip_stat_t *>(buffer);
        zip_stat_init(stat);
        stat->valid = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_CRC
            | ZIP_STAT_MTIME;
        stat->size = source->size;
        stat->comp_size = source->compressedSize;
        stat->comp_method = ZIP_CM_DEFLATE;
        stat->crc = source->crc;
        stat->mtime = source->mtime;
        return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&source->error, buffer, length);
    case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
            ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    default:
        return -1;
    }
}

} // namespace

ArchivePacker::ArchivePacker(
    const QString &source, const QString &entryName, const QString &archivePath)
    : m_sourcePath(source)
    , m_entryName(entryName)
    , m_archivePath(archivePath)
{ }

ArchivePacker::~ArchivePacker() = default;

int ArchivePacker::percent() const
{
    if (m_status == StepStatus::Done)
        return 100;
    // Same scale as the sealing progress: 99 at most until the archive is written.
    return m_size > 0 ? int(std::min<qint64>(99, m_done * 100 / m_size)) : 0;
}

// A failed pack leaves no archive file behind.
StepStatus ArchivePacker::fail()
{
    m_deflater.reset();
    m_source.reset();
    QFile::remove(m_archivePath);
    m_status = StepStatus::Failed;
    return m_status;
}

bool ArchivePacker::start()
{
    m_started = true;
    m_source = std::make_unique<QFile>(m_sourcePath);
    if (!m_source->open(QIODevice::ReadOnly))
        return false;
    m_size = m_source->size();
    m_deflater = std::make_unique<Deflater>();
    m_block = QByteArray(BlockSize, Qt::Uninitialized);
    // The source size decides the output buffer size through deflateBound.
    return m_deflater->init(m_size);
}

StepStatus ArchivePacker::step(qint64 budget)
{
    if (m_status != StepStatus::Running)
        return m_status;
    if (!m_started && !start())
        return fail();
    for (qint64 spent = 0; spent < budget && m_done < m_size;) {
        const qint64 want = std::min(BlockSize, m_size - m_done);
        if (m_source->read(m_block.data(), want) != want)
            return fail();
        // With the threshold at 7.9, a random or already compressed block (near 8) goes in at
        // level 0. A text block (4 to 5) is deflated at level 1.
        const bool store = blockEntropy(m_block.constData(), want) > IncompressibleAbove;
        ++(store ? m_storedBlocks : m_deflatedBlocks);
        if (!m_deflater->setLevel(store ? 0 : 1)
            || !m_deflater->feed(m_block.constData(), want, Z_NO_FLUSH))
            return fail();
        m_done += want;
        spent += want;
    }
    if (m_done < m_size)
        return m_status;
    // The finishing call passes size 0, so the CRC is left as it is. The archive is written only
    // after the stream is complete.
    if (!m_deflater->feed(nullptr, 0, Z_FINISH) || !writeArchive())
        return fail();
    m_deflater.reset();
    m_source.reset();
    m_status = StepStatus::Done;
    return m_status;
}

bool ArchivePacker::writeArchive()
{
    // ZIP_EXCL would refuse an existing file, so any stale archive at the path goes first.
    QFile::remove(m_archivePath);
    int error = 0;
    zip_t *archive
        = zip_open(QFile::encodeName(m_archivePath).constData(), ZIP_CREATE | ZIP_EXCL, &error);
    if (!archive)
        return false;
    const QFileInfo info(m_sourcePath);
    const time_t mtime = time_t(info.lastModified().toSecsSinceEpoch());
    DeflatedSource deflated { m_deflater->out.constData(), zip_uint64_t(m_deflater->written()),
        zip_uint64_t(m_size), zip_uint32_t(m_deflater->crc), mtime };
    zip_error_init(&deflated.error);
    // Data that did not shrink goes in as it is.
    const bool asIs = m_deflater->written() >= m_size;
    zip_source_t *source = asIs
        ? zip_source_file(archive, QFile::encodeName(m_sourcePath).constData(), 0, -1)
        : zip_source_function(archive, deflatedSourceCallback, &deflated);
    const QByteArray name = m_entryName.toUtf8();
    const zip_int64_t index
        = source ? zip_file_add(archive, name.constData(), source, ZIP_FL_ENC_UTF_8) : -1;
    if (index < 0) {
        // The source is freed here only when adding failed; once added, the archive owns it.
        if (source)
            zip_source_free(source);
        zip_discard(archive);
        return false;
    }
    const bool ok
        = (!asIs || zip_set_file_compression(archive, zip_uint64_t(index), ZIP_CM_STORE, 0) == 0)
        && zip_file_set_external_attributes(
               archive, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX, zip_uint32_t(S_IFREG | 0644) << 16)
            == 0;
    if (!ok) {
        zip_discard(archive);
        return false;
    }
    // After a failed close the archive handle is still open and has to be discarded.
    if (zip_close(archive) != 0) {
        zip_discard(archive);
        return false;
    }
    return true;
}

// ---- Unpacking ----

ArchiveUnpacker::ArchiveUnpacker(
    const QString &archivePath, const QString &folder, int maxEntries, qint64 maxBytes)
    : m_archivePath(archivePath)
    , m_folder(folder)
    , m_maxEntries(maxEntries)
    , m_maxBytes(maxBytes)
{ }

ArchiveUnpacker::~ArchiveUnpacker()
{
    // Dropping an unfinished entry also deletes its hidden partial file.
    if (m_entryFile)
        closeEntry(false);
    if (m_zip)
        zip_discard(m_zip);
}

StepStatus ArchiveUnpacker::fail()
{
    if (m_entryFile)
        closeEntry(false);
    if (m_zip)
        zip_discard(m_zip);
    m_zip = nullptr;
    m_status = StepStatus::Failed;
    return m_status;
}

bool ArchiveUnpacker::start()
{
    m_started = true;
    int error = 0;
    m_zip = zip_open(
        QFile::encodeName(m_archivePath).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (!m_zip)
        return false;
    const zip_int64_t count = zip_get_num_entries(m_zip, 0);
    // The entry count is checked before any entry is read, and a failure here refuses the whole
    // archive.
    if (count < 0 || count > m_maxEntries)
        return false;
    qint64 total = 0;
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t stat;
        zip_uint8_t system = 0;
        zip_uint32_t attributes = 0;
        const char *rawName = zip_get_name(m_zip, zip_uint64_t(i), ZIP_FL_ENC_GUESS);
        // An entry whose name, stat or attributes cannot be read is skipped, not refused.
        if (!rawName || zip_stat_index(m_zip, zip_uint64_t(i), 0, &stat) != 0
            || zip_file_get_external_attributes(m_zip, zip_uint64_t(i), 0, &system, &attributes)
                != 0) {
            ++m_skipped;
            continue;
        }
        // Control bytes are looked for before a name is read as text: the old code page turns
        // them into printable signs.
        const QByteArray raw(zip_get_name(m_zip, zip_uint64_t(i), ZIP_FL_ENC_RAW));
        const bool controls = std::any_of(
            raw.cbegin(), raw.cend(), [](char c) { return quint8(c) < 0x20 || quint8(c) == 0x7f; });
        // Such a name is replaced by an empty string before the plain-name check.
        const QString name = controls ? QString() : QString::fromUtf8(rawName);
        bool regular = !name.endsWith(QLatin1Char('/'));
        const quint32 mode = attributes >> 16;
        // A Unix mode without file-type bits (as some zip writers leave it) is a regular file.
        if (system == ZIP_OPSYS_UNIX && (mode & S_IFMT) != 0)
            regular = regular && S_ISREG(mode);
        // The folder bit of the attributes every system writes.
        regular = regular && !(attributes & 0x10);
        const bool plain = TransferNames::isPlainName(name);
        // The size has to be known, and the entry must carry no encryption.
        const bool readable = (stat.valid & ZIP_STAT_SIZE)
            && (!(stat.valid & ZIP_STAT_ENCRYPTION_METHOD)
                || stat.encryption_method == ZIP_EM_NONE);
        if (!regular || !plain || !readable) {
            ++m_skipped;
            continue;
        }
        total += qint64(stat.size);
        // Both each entry and the running sum are held to maxBytes, and the first overrun refuses
        // the archive. With 64 MiB, entries of 40 and 30 MiB fail on the second entry, though each
        // would fit alone.
        if (stat.size > zip_uint64_t(m_maxBytes) || total > m_maxBytes)
            return false;
        // The archive index is kept, so entries are read in archive order and skipped ones leave
        // no gap.
        m_plan.append({ qint64(i), name, qint64(stat.size) });
    }
    m_buffer = QByteArray(1 << 20, Qt::Uninitialized);
    return true;
}

bool ArchiveUnpacker::openEntry()
{
    const Entry &entry = m_plan.at(m_next);
    m_entryFile = zip_fopen_index(m_zip, zip_uint64_t(entry.index), 0);
    if (!m_entryFile)
        return false;
    // Written under a hidden name first: the file shows under its own name only once whole.
    for (int attempt = 0; attempt < 3; ++attempt) {
        // Example: plan entry 3 first tries ".3.0.part". NewOnly fails on a taken name, and then
        // ".3.1.part" and ".3.2.part" follow.
        const QString hidden
            = QStringLiteral(".%1.%2.part").arg(QString::number(m_next), QString::number(attempt));
        m_out = std::make_unique<QFile>(QDir(m_folder).filePath(hidden));
        if (m_out->open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            m_out->setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
            m_entryDone = 0;
            return true;
        }
        m_out.reset();
    }
    // With all three hidden names taken, the entry is given up and its zip handle closed.
    zip_fclose(m_entryFile);
    m_entryFile = nullptr;
    return false;
}

void ArchiveUnpacker::closeEntry(bool keep)
{
    if (m_entryFile)
        zip_fclose(m_entryFile);
    m_entryFile = nullptr;
    if (!m_out)
        return;
    // A file that cannot be flushed is not kept.
    keep = keep && m_out->flush();
    m_out->close();
    if (keep) {
        keep = false;
        // Another file may take the name between the look and the rename: the rename never
        // replaces a file.
        for (int attempt = 0; attempt < 3 && !keep; ++attempt) {
            // Up to three tries, each asking again for a free name. An empty name means none was
            // found.
            m_outName = TransferNames::freeNameIn(m_folder, m_plan.at(m_next).name);
            keep = !m_outName.isEmpty() && m_out->rename(QDir(m_folder).filePath(m_outName));
        }
    }
    if (keep)
        m_unpacked.append(m_outName);
    else
        m_out->remove();
    m_out.reset();
}

StepStatus ArchiveUnpacker::step(qint64 budget)
{
    if (m_status != StepStatus::Running)
        return m_status;
    if (!m_started && !start())
        return fail();
    for (qint64 spent = 0; spent < budget && m_next < m_plan.size();) {
        // An entry that cannot be opened counts as skipped, and the next one is tried in the same
        // step.
        if (!m_entryFile && !openEntry()) {
            ++m_skipped;
            ++m_next;
            continue;
        }
        const Entry &entry = m_plan.at(m_next);
        // One byte past the stated size is enough to tell an entry that lies about it.
        const qint64 want = std::min<qint64>(m_buffer.size(), entry.size - m_entryDone + 1);
        const zip_int64_t n = zip_fread(m_entryFile, m_buffer.data(), zip_uint64_t(want));
        bool ok = n >= 0 && m_entryDone + n <= entry.size;
        if (ok && n > 0)
            ok = m_out->write(m_buffer.constData(), n) == n;
        // A read of 0 bytes is the end of the entry. It is kept only when exactly the stated size
        // arrived.
        if (!ok || n == 0) {
            const bool whole = ok && m_entryDone == entry.size;
            closeEntry(whole);
            if (!whole)
                ++m_skipped;
            ++m_next;
            continue;
        }
        m_entryDone += n;
        spent += n;
    }
    if (m_next < m_plan.size())
        return m_status;
    // The archive is closed without writing anything back to it.
    zip_discard(m_zip);
    m_zip = nullptr;
    m_status = StepStatus::Done;
    return m_status;
}

} // namespace vqv
