// The archive is written in the form that needs no sizes before the data: the local header says
// they follow the data (general-purpose bit 3, sizes and checksum zero), a data descriptor after
// the data and the central directory carry them. Every zip reader takes this form.
#include "transfer/ContainerStream.h"

#include "services/GcmPass.h"
#include "transfer/TransferArchive.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <openssl/crypto.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <zlib.h>

namespace vqv {

namespace {

// The nonce leads the first chunk and the tag ends the last. GCM output is as long as its input,
// so the sealed stream is NonceSize bytes, plus the archive's length, plus TagSize bytes.
constexpr int NonceSize = GcmNonceSize;
constexpr int TagSize = GcmTagSize;
// Source bytes read per step. The deflate output buffer is twice this, and deflateAll loops
// whenever one step's output does not fit.
constexpr qint64 BlockSize = 256 * 1024;
constexpr quint16 DataDescriptorFlag = 0x0008;
// Bit 11 marks the entry name as UTF-8. It is set only when the name has a byte of 0x80 or above.
constexpr quint16 Utf8NameFlag = 0x0800;
constexpr quint16 VersionNeeded = 20;
// The high byte 3 says the external attributes are Unix mode bits. The low byte 20 is version 2.0,
// matching VersionNeeded.
constexpr quint16 MadeByUnix = (3 << 8) | 20;

using SteadyClock = std::chrono::steady_clock;

qint64 nanosSince(SteadyClock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(SteadyClock::now() - start).count();
}

// Writes little-endian, as every zip field is, and keeps only the low 16 bits of value. put32(out,
// 0x04034b50) appends the bytes 50 4b 03 04.
void put16(QByteArray &out, quint32 value)
{
    out.append(char(value & 0xff));
    out.append(char((value >> 8) & 0xff));
}

void put32(QByteArray &out, quint32 value)
{
    put16(out, value & 0xffff);
    put16(out, value >> 16);
}

// The zip fields for time and date. The default is the earliest date a zip can hold, used when the
// file's time cannot be stored.
struct DosTime {
    quint16 time = 0;
    quint16 date = (1 << 5) | 1; // 1 January 1980, the earliest a zip can say
};

// Packs hours into 5 bits, minutes into 6 and seconds halved into 5. For example, 14:30:46 gives
// (14<<11)|(30<<5)|23 = 28672+960+23 = 29655, so odd seconds round down.
DosTime dosTimeOf(const QDateTime &when)
{
    DosTime dos;
    const QDate date = when.date();
    const QTime time = when.time();
    // The year is a 7-bit offset from 1980, so 2107 is the last one that fits. An invalid or
    // out-of-range time keeps the defaults.
    if (!when.isValid() || date.year() < 1980 || date.year() > 2107)
        return dos;
    dos.time = quint16((time.hour() << 11) | (time.minute() << 5) | (time.second() / 2));
    dos.date = quint16(((date.year() - 1980) << 9) | (date.month() << 5) | date.day());
    return dos;
}

} // namespace

// Only stores its inputs; nothing is read or sealed until start().
ContainerStream::ContainerStream(
    const CipherKey &key, const QString &source, const QString &entryName, QObject *parent)
    : QObject(parent)
    , m_key(key)
    , m_source(source)
    , m_entryName(entryName)
{ }

// Sets m_stop under the mutex so a push waiting on m_notFull cannot miss the wake-up. It then
// joins the thread and wipes the chunks nobody took.
ContainerStream::~ContainerStream()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_notFull.notify_all();
    if (m_thread.joinable())
        m_thread.join();
    for (Chunk &chunk : m_queue)
        OPENSSL_cleanse(chunk.bytes.data(), size_t(chunk.bytes.size()));
}

// Starts the packing thread at most once; a second call does nothing while the thread is joinable.
void ContainerStream::start()
{
    if (!m_thread.joinable())
        m_thread = std::thread([this] { run(); });
}

bool ContainerStream::take(Chunk &chunk)
{
    {
        const std::lock_guard lock(m_mutex);
        // Clearing the flag first means the next push emits again, even when the queue is already
        // empty here.
        m_signalPending = false;
        if (m_queue.empty())
            return false;
        chunk = std::move(m_queue.front());
        m_queue.pop_front();
    }
    // One slot was freed, so one waiting push can go on.
    m_notFull.notify_one();
    return true;
}

int ContainerStream::queuedChunks() const
{
    const std::lock_guard lock(m_mutex);
    return int(m_queue.size());
}

double ContainerStream::compressSeconds() const
{
    // The counters hold nanoseconds; 1.5e9 reads back as 1.5 seconds.
    return double(m_compressNs.load()) / 1e9;
}

double ContainerStream::encryptSeconds() const
{
    return double(m_encryptNs.load()) / 1e9;
}

bool ContainerStream::push(Chunk chunk)
{
    {
        std::unique_lock lock(m_mutex);
        // Blocks the packing thread while QueueChunks chunks wait, which bounds memory to about
        // QueueChunks × ChunkSize sealed bytes.
        m_notFull.wait(lock, [this] { return m_stop || int(m_queue.size()) < QueueChunks; });
        if (m_stop)
            return false;
        m_queue.push_back(std::move(chunk));
    }
    // Emits only when no signal is already outstanding. Several pushes before a take share one
    // chunksReady.
    if (!m_signalPending.exchange(true))
        Q_EMIT chunksReady();
    return true;
}

void ContainerStream::fail()
{
    // Sets the pending flag and emits unconditionally, so a failure is reported even when an
    // earlier signal is still outstanding.
    m_failed = true;
    m_signalPending = true;
    Q_EMIT chunksReady();
}

// Runs on the packing thread in this order: check the source and key, open the cipher, seal the
// local header, deflate the file block by block through seal, then seal the descriptor, directory
// and end record, and finally append the tag.
void ContainerStream::run()
{
    QFile source(m_source);
    // The zip fields written here are 32 bits wide, so a source of 0xffffffff bytes or more is
    // refused.
    if (!source.open(QIODevice::ReadOnly) || source.size() >= 0xffffffffLL) {
        fail();
        return;
    }
    const qint64 size = source.size();
    m_sourceSize = size;
    // Only 128- or 256-bit keys are accepted, and the byte count must match: 32 bytes for 256.
    if ((m_key.bits != 128 && m_key.bits != 256) || m_key.bytes.size() * 8 != m_key.bits) {
        fail();
        return;
    }

    // The sealing: every archive byte goes through the cipher into the chunk being filled.
    unsigned char nonce[NonceSize];
    // A fresh random nonce for each stream. The receiver needs it in the clear to decrypt.
    if (RAND_bytes(nonce, NonceSize) != 1) {
        fail();
        return;
    }
    GcmPass pass(m_key, nonce, true);
    if (!pass.ok()) {
        fail();
        return;
    }
    Chunk chunk;
    // The extra TagSize bytes let the final tag be appended without reallocating.
    chunk.bytes.reserve(ChunkSize + TagSize);
    chunk.bytes.append(reinterpret_cast<const char *>(nonce), NonceSize);
    qint64 archiveBytes = 0;
    // Encrypts archive bytes into the current chunk and pushes it each time it reaches ChunkSize;
    // archiveBytes counts plain archive bytes only. The first chunk already holds the nonce, so it
    // is pushed after ChunkSize − NonceSize archive bytes; every later chunk carries exactly
    // ChunkSize cipher bytes.
    const auto seal = [&](const char *data, qint64 length) -> bool {
        auto start = SteadyClock::now();
        archiveBytes += length;
        while (length > 0) {
            const int piece = int(std::min<qint64>(length, ChunkSize - chunk.bytes.size()));
            const qsizetype at = chunk.bytes.size();
            chunk.bytes.resize(at + piece);
            if (!pass.update(data, piece, chunk.bytes.data() + at))
                return false;
            data += piece;
            length -= piece;
            if (chunk.bytes.size() >= ChunkSize) {
                m_encryptNs += nanosSince(start);
                // Records how far the source was read when this chunk closed, so the reader can
                // show progress per chunk.
                chunk.sourceDone = m_sourceDone.load();
                Chunk full = std::move(chunk);
                chunk = Chunk {};
                chunk.bytes.reserve(ChunkSize + TagSize);
                // The wait for the reader is not work.
                if (!push(std::move(full)))
                    return false;
                // The timer restarts after push returns, so time spent blocked on a full queue is
                // left out of m_encryptNs.
                start = SteadyClock::now();
            }
        }
        m_encryptNs += nanosSince(start);
        return true;
    };

    // The local header: sizes and checksum follow the data.
    const QByteArray name = m_entryName.toUtf8();
    const bool ascii
        = std::all_of(name.cbegin(), name.cend(), [](char c) { return quint8(c) < 0x80; });
    const quint16 flags = DataDescriptorFlag | (ascii ? 0 : Utf8NameFlag);
    const DosTime when = dosTimeOf(QFileInfo(m_source).lastModified());
    QByteArray header;
    put32(header, 0x04034b50);
    put16(header, VersionNeeded);
    put16(header, flags);
    put16(header, Z_DEFLATED);
    put16(header, when.time);
    put16(header, when.date);
    // The checksum, compressed size and uncompressed size are all zero here. Bit 3 in flags tells
    // readers to take them from the data descriptor.
    put32(header, 0);
    put32(header, 0);
    put32(header, 0);
    put16(header, quint32(name.size()));
    put16(header, 0);
    header.append(name);
    // A failure while m_stop is set comes from the destructor stopping push, so it is not reported
    // as a failure.
    if (!seal(header.constData(), header.size())) {
        if (!m_stop)
            fail();
        return;
    }
    // The archive offset where the deflated data begins; subtracted later to get the compressed
    // size.
    const qint64 dataStart = archiveBytes;

    // The entry's data, deflated at the fastest level a block at a time; blocks that do not
    // compress are stored as they are, which costs a copy instead of a search.
    z_stream stream {};
    // Level 1, and a negative window size for raw deflate, since zip entries carry no zlib
    // wrapper. Memory level 8 is zlib's default.
    if (deflateInit2(&stream, 1, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        fail();
        return;
    }
    // Runs deflateEnd on every return path below, including the early failures.
    struct StreamEnd {
        z_stream *stream;
        ~StreamEnd() { deflateEnd(stream); }
    } streamEnd { &stream };
    QByteArray block(BlockSize, Qt::Uninitialized);
    QByteArray out(2 * BlockSize, Qt::Uninitialized);
    // The CRC is taken over the uncompressed source bytes, as zip requires.
    uLong crc = crc32(0L, Z_NULL, 0);
    int level = 1;
    qint64 compressNs = 0;
    // Runs deflate until it has taken the input (and, finishing, written everything).
    const auto deflateAll = [&](int flush) -> bool {
        for (;;) {
            stream.next_out = reinterpret_cast<Bytef *>(out.data());
            stream.avail_out = uInt(out.size());
            const auto start = SteadyClock::now();
            const int result = deflate(&stream, flush);
            compressNs += nanosSince(start);
            if (result == Z_STREAM_ERROR)
                return false;
            const qint64 produced = out.size() - qint64(stream.avail_out);
            // Publishes the time here, so CRC and entropy time counted in the loop below shows up
            // at the next deflate call.
            m_compressNs = compressNs;
            if (produced > 0 && !seal(out.constData(), produced))
                return false;
            if (flush == Z_FINISH ? result == Z_STREAM_END
                                  : stream.avail_in == 0 && stream.avail_out > 0)
                return true;
        }
    };
    // deflateParams may first have to flush what was deflated at the old level. When it runs out
    // of output space it returns Z_BUF_ERROR; the output is sealed and the call is retried until
    // it returns Z_OK.
    const auto setLevel = [&](int wanted) -> bool {
        if (wanted == level)
            return true;
        for (;;) {
            stream.next_out = reinterpret_cast<Bytef *>(out.data());
            stream.avail_out = uInt(out.size());
            const int result = deflateParams(&stream, wanted, Z_DEFAULT_STRATEGY);
            const qint64 produced = out.size() - qint64(stream.avail_out);
            if (produced > 0 && !seal(out.constData(), produced))
                return false;
            if (result == Z_OK) {
                level = wanted;
                return true;
            }
            if (result != Z_BUF_ERROR)
                return false;
        }
    };
    bool ok = true;
    for (qint64 done = 0; ok && done < size;) {
        const qint64 want = std::min(BlockSize, size - done);
        // A short read, such as a file shrinking while it is read, fails the whole stream.
        if (source.read(block.data(), want) != want) {
            ok = false;
            break;
        }
        const auto start = SteadyClock::now();
        crc = crc32_z(crc, reinterpret_cast<const Bytef *>(block.constData()), z_size_t(want));
        // A block whose blockEntropy exceeds IncompressibleAbove is deflated at level 0 (stored);
        // any other block is deflated at level 1.
        const bool store = blockEntropy(block.constData(), want) > IncompressibleAbove;
        compressNs += nanosSince(start);
        done += want;
        // Counts a block as done when it is handed to deflate, before its output is sealed.
        m_sourceDone = done;
        stream.next_in = reinterpret_cast<Bytef *>(block.data());
        stream.avail_in = uInt(want);
        ok = setLevel(store ? 0 : 1) && deflateAll(Z_NO_FLUSH);
    }
    if (ok) {
        // Finishing with no input flushes everything deflate still holds, up to the end of the
        // stream.
        stream.next_in = nullptr;
        stream.avail_in = 0;
        ok = deflateAll(Z_FINISH);
    }
    // Wipes the buffers that held plain file data and plain deflate output.
    OPENSSL_cleanse(block.data(), size_t(block.size()));
    OPENSSL_cleanse(out.data(), size_t(out.size()));
    // A source whose size changed during packing would not match the sizes about to be written, so
    // the stream fails.
    if (!ok || source.size() != size) {
        if (!m_stop)
            fail();
        return;
    }
    // All bytes sealed since dataStart are deflate output, so this is the entry's compressed size.
    const quint32 compressed = quint32(archiveBytes - dataStart);

    // Data descriptor, central directory, end record.
    QByteArray tail;
    put32(tail, 0x08074b50);
    put32(tail, quint32(crc));
    put32(tail, compressed);
    put32(tail, quint32(size));
    // The central directory starts right after the 16-byte data descriptor that tail holds at this
    // point.
    const qint64 directoryStart = archiveBytes + tail.size();
    QByteArray directory;
    put32(directory, 0x02014b50);
    put16(directory, MadeByUnix);
    put16(directory, VersionNeeded);
    put16(directory, flags);
    put16(directory, Z_DEFLATED);
    put16(directory, when.time);
    put16(directory, when.date);
    put32(directory, quint32(crc));
    put32(directory, compressed);
    put32(directory, quint32(size));
    put16(directory, quint32(name.size()));
    put16(directory, 0); // extra field
    put16(directory, 0); // comment
    put16(directory, 0); // disk
    put16(directory, 0); // internal attributes
    // Unix mode bits go in the high half of the external attributes: a regular file with mode
    // 0644.
    put32(directory, quint32(S_IFREG | 0644) << 16);
    // Zero is correct because the local header is the archive's first byte. The nonce comes before
    // the archive and is not counted in archiveBytes.
    put32(directory, 0); // the local header's offset
    directory.append(name);
    tail.append(directory);
    // End record: disk numbers 0, one entry on this disk and one in total, then the directory's
    // size and offset, and a comment length of 0.
    put32(tail, 0x06054b50);
    put16(tail, 0);
    put16(tail, 0);
    put16(tail, 1);
    put16(tail, 1);
    put32(tail, quint32(directory.size()));
    put32(tail, quint32(directoryStart));
    put16(tail, 0);
    if (!seal(tail.constData(), tail.size())) {
        if (!m_stop)
            fail();
        return;
    }

    const auto start = SteadyClock::now();
    unsigned char tag[TagSize];
    if (!pass.finishEncrypt(tag)) {
        fail();
        return;
    }
    m_encryptNs += nanosSince(start);
    // Whatever seal left in the chunk goes out with the tag. If the archive ended exactly on a
    // chunk boundary, this last chunk holds only the tag.
    chunk.bytes.append(reinterpret_cast<const char *>(tag), TagSize);
    chunk.sourceDone = size;
    chunk.last = true;
    // If the destructor has stopped the stream, push returns false and this chunk is dropped.
    push(std::move(chunk));
}

} // namespace vqv
