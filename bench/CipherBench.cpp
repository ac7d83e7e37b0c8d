// Cipher figures: one uncached key derivation, and AES-GCM over a 50 MB buffer and a 50 MB file.
#include "Bench.h"
#include "services/Cipher.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

namespace vqv::bench {

namespace {

// Decimal megabytes: 50,000,000 bytes counts as 50 MB in every figure, for the buffer and the file
// alike.
constexpr qsizetype BenchBytes = 50 * 1000 * 1000;

double megabytesPerSecond(qint64 nanoseconds)
{
    // For example 0.5 s (5e8 ns) gives 50 / 0.5 = 100 MB/s; an elapsed time of zero gives 0
    // instead of dividing by zero.
    return nanoseconds > 0 ? double(BenchBytes) / 1e6 / (double(nanoseconds) / 1e9) : 0.0;
}

} // namespace

void runCipherBench()
{
    Cipher cipher;
    QElapsedTimer timer;
    timer.start();
    const CipherKey key = cipher.MakeKey("vqv-bench pass phrase", 256);
    report("makekey_ms", double(timer.nsecsElapsed()) / 1e6, "ms");

    // Left uninitialised because the loop below writes every byte.
    QByteArray data(BenchBytes, Qt::Uninitialized);
    for (qsizetype i = 0; i < data.size(); ++i)
        data[i] = char(i * 131 + (i >> 12));
    CryptoBuffer plain;
    plain.setData(data);

    timer.restart();
    const CipherResult sealed = cipher.Encrypt(plain, key);
    report("encrypt_mbps", megabytesPerSecond(timer.nsecsElapsed()), "MB/s");
    timer.restart();
    const CipherResult opened = cipher.Decrypt(sealed.buffer, key);
    report("decrypt_mbps", megabytesPerSecond(timer.nsecsElapsed()), "MB/s");
    // The check runs after both timings, so comparing with the original is part of neither figure.
    if (!sealed.ok || !opened.ok || opened.buffer.data() != data)
        std::fprintf(stderr, "cipher: buffer round trip failed\n");

    QTemporaryDir dir;
    const QString source = dir.filePath("plain.bin");
    const QString sealedPath = dir.filePath("sealed.bin");
    const QString openedPath = dir.filePath("opened.bin");
    QFile file(source);
    if (!dir.isValid() || !file.open(QIODevice::WriteOnly) || file.write(data) != data.size()) {
        std::fprintf(stderr, "cipher: cannot write %s\n", qPrintable(source));
        return;
    }
    file.close();
    timer.restart();
    const bool encrypted = cipher.EncryptFile(source, sealedPath, key);
    report("file_encrypt_mbps", megabytesPerSecond(timer.nsecsElapsed()), "MB/s");
    timer.restart();
    const bool decrypted = cipher.DecryptFile(sealedPath, openedPath, key);
    report("file_decrypt_mbps", megabytesPerSecond(timer.nsecsElapsed()), "MB/s");
    // Only the return values are checked; the opened file is not compared with the source.
    if (!encrypted || !decrypted)
        std::fprintf(stderr, "cipher: file round trip failed\n");
}

} // namespace vqv::bench
