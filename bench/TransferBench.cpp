// transfer: one file sent between two copies on loopback, each in a process of its own
// ("vqv-bench --copy"), through the Files panel, as the user would send it.
// - transfer_50mb_wall_s: from the click on send to the file announced (the two copies stamp
//   their times with the one monotonic clock of the machine);
// - transfer_50mb_work_s: the timed steps only (compress, encrypt, the data from its first byte
//   sent to its last byte received, decrypt, unpack), without the pauses between them;
// - transfer_50mb_peak_mb: the larger peak resident memory of the two processes, the peak
//   started afresh just before the send, and transfer_50mb_growth_mb: the larger rise of a
//   process above what it held before the send (stderr shows both processes);
// - transfer_pipeline_limit_s: the same file through deflate (level 1), AES-256-GCM, a loopback
//   TCP connection, decryption and inflation, as one streaming pipeline of plain library calls
//   on two threads: the limit the transfer is measured against;
// - transfer_baseline_s: the same steps by the command-line tools, zip -1, openssl enc
//   -aes-256-ctr, a copy, and back, on the same file in the same run;
// - kdf_calls: the key derivations of both copies.
// The file is "--input FILE" when given, else 50,000,000 bytes of half text, half random bytes.
#include "Bench.h"
#include "CopyProcess.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <optional>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <zlib.h>

namespace vqv::bench {

namespace {

constexpr qint64 DefaultBytes = 50000000;
constexpr quint16 BenchPort = 24139;
constexpr int Patience = 120000;

bool makeSample(const QString &path)
{
    static const char *const words[] = { "lorem", "ipsum", "transfer", "encrypted", "file",
        "vantrel", "session", "participant", "archive", "quorivane", "dolor", "sit", "amet",
        "consectetur", "adipiscing", "elit", "sed", "eiusmod", "tempor", "incididunt" };
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QRandomGenerator random(2026);
    QByteArray text;
    text.reserve(DefaultBytes / 2 + 64);
    while (text.size() < DefaultBytes / 2) {
        text += words[random.bounded(int(std::size(words)))];
        text += random.bounded(11) == 0 ? '\n' : ' ';
    }
    text.truncate(DefaultBytes / 2);
    QByteArray noise(DefaultBytes - text.size(), Qt::Uninitialized);
    random.fillRange(reinterpret_cast<quint32 *>(noise.data()), noise.size() / 4);
    return file.write(text) == text.size() && file.write(noise) == noise.size();
}

// Seconds the command-line chain takes; -1 when a tool is missing or fails.
double baselineSeconds(const QString &input)
{
    for (const char *tool : { "zip", "unzip", "openssl", "cp" }) {
        if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty()) {
            std::fprintf(stderr, "transfer: %s is missing for the baseline\n", tool);
            return -1;
        }
    }
    QTemporaryDir dir;
    const QString a = dir.filePath("a.zip"), ae = dir.filePath("a.enc"), be = dir.filePath("b.enc"),
                  b = dir.filePath("b.zip"), out = dir.filePath("out");
    QDir().mkpath(out);
    const QList<QStringList> steps = {
        { "zip", "-1", "-q", "-j", a, input },
        { "openssl", "enc", "-aes-256-ctr", "-pbkdf2", "-pass", "pass:vqv-bench", "-in", a, "-out",
            ae },
        { "cp", ae, be },
        { "openssl", "enc", "-d", "-aes-256-ctr", "-pbkdf2", "-pass", "pass:vqv-bench", "-in", be,
            "-out", b },
        { "unzip", "-o", "-q", b, "-d", out },
    };
    QElapsedTimer timer;
    timer.start();
    for (const QStringList &step : steps) {
        QProcess process;
        process.start(step.first(), step.mid(1));
        if (!process.waitForFinished(Patience) || process.exitCode() != 0) {
            std::fprintf(stderr, "transfer: baseline step %s failed\n", qPrintable(step.first()));
            return -1;
        }
    }
    return double(timer.nsecsElapsed()) / 1e9;
}

// ---- The streaming limit ----

constexpr int PipeBlock = 256 * 1024;

bool sendAll(int fd, const unsigned char *data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::send(fd, data, size, 0);
        if (n <= 0)
            return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

// Reads, deflates, encrypts and sends; the nonce first, the tag last.
bool pipelineSend(const QString &input, int fd, const unsigned char *key)
{
    QFile file(input);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    unsigned char nonce[12];
    RAND_bytes(nonce, sizeof nonce);
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, key, nonce);
    z_stream z {};
    deflateInit2(&z, 1, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    std::vector<unsigned char> in(PipeBlock), packed(PipeBlock * 2), sealed(PipeBlock * 2 + 32);
    bool ok = sendAll(fd, nonce, sizeof nonce);
    for (bool last = false; ok && !last;) {
        const qint64 n = file.read(reinterpret_cast<char *>(in.data()), PipeBlock);
        last = n < PipeBlock;
        z.next_in = in.data();
        z.avail_in = uInt(std::max<qint64>(n, 0));
        do {
            z.next_out = packed.data();
            z.avail_out = uInt(packed.size());
            deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
            const int have = int(packed.size() - z.avail_out);
            int out = 0;
            EVP_EncryptUpdate(ctx, sealed.data(), &out, packed.data(), have);
            ok = ok && sendAll(fd, sealed.data(), size_t(out));
        } while (ok && z.avail_out == 0);
    }
    int out = 0;
    unsigned char tag[16];
    EVP_EncryptFinal_ex(ctx, sealed.data(), &out);
    EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, 16, tag);
    ok = ok && sendAll(fd, tag, sizeof tag);
    deflateEnd(&z);
    EVP_CIPHER_CTX_free(ctx);
    ::shutdown(fd, SHUT_WR);
    return ok;
}

// Receives, decrypts (holding back what may be the tag), inflates and writes; true when the tag
// holds.
bool pipelineReceive(int fd, const QString &output, const unsigned char *key)
{
    QFile file(output);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    std::vector<unsigned char> buffer(PipeBlock + 16), plain(PipeBlock + 16),
        unpacked(PipeBlock * 4);
    size_t held = 0;
    unsigned char nonce[12];
    size_t got = 0;
    while (got < sizeof nonce) {
        const ssize_t n = ::recv(fd, nonce + got, sizeof nonce - got, 0);
        if (n <= 0)
            return false;
        got += size_t(n);
    }
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    EVP_DecryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, key, nonce);
    z_stream z {};
    inflateInit2(&z, -MAX_WBITS);
    bool ok = true;
    for (;;) {
        const ssize_t n = ::recv(fd, buffer.data() + held, PipeBlock, 0);
        if (n <= 0)
            break;
        held += size_t(n);
        if (held <= 16)
            continue;
        const int take = int(held - 16);
        int out = 0;
        EVP_DecryptUpdate(ctx, plain.data(), &out, buffer.data(), take);
        std::memmove(buffer.data(), buffer.data() + take, 16);
        held = 16;
        z.next_in = plain.data();
        z.avail_in = uInt(out);
        while (ok && z.avail_in > 0) {
            z.next_out = unpacked.data();
            z.avail_out = uInt(unpacked.size());
            const int result = inflate(&z, Z_NO_FLUSH);
            ok = result == Z_OK || result == Z_STREAM_END || result == Z_BUF_ERROR;
            const qint64 have = qint64(unpacked.size() - z.avail_out);
            ok = ok && file.write(reinterpret_cast<const char *>(unpacked.data()), have) == have;
            if (result == Z_STREAM_END)
                break;
        }
    }
    int out = 0;
    ok = ok && held == 16 && EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, 16, buffer.data()) == 1
        && EVP_DecryptFinal_ex(ctx, plain.data(), &out) == 1;
    inflateEnd(&z);
    EVP_CIPHER_CTX_free(ctx);
    return ok && file.flush();
}

// Seconds the streaming pipeline takes for `input`; -1 when it fails.
double pipelineSeconds(const QString &input, const QString &output)
{
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr *>(&address), length) != 0
        || ::listen(listener, 1) != 0
        || ::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length) != 0)
        return -1;
    unsigned char key[32];
    RAND_bytes(key, sizeof key);
    QElapsedTimer timer;
    timer.start();
    const int client = ::socket(AF_INET, SOCK_STREAM, 0);
    if (::connect(client, reinterpret_cast<sockaddr *>(&address), length) != 0)
        return -1;
    const int server = ::accept(listener, nullptr, nullptr);
    bool sent = false;
    std::thread sender([&] { sent = pipelineSend(input, client, key); });
    const bool received = pipelineReceive(server, output, key);
    sender.join();
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    ::close(client);
    ::close(server);
    ::close(listener);
    return sent && received ? seconds : -1;
}

QByteArray fileHash(const QString &path)
{
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    return file.open(QIODevice::ReadOnly) && hash.addData(&file) ? hash.result() : QByteArray();
}

} // namespace

void runTransferBench()
{
    QTemporaryDir scratch;
    QString input = qEnvironmentVariable("VQV_BENCH_INPUT");
    if (input.isEmpty()) {
        input = scratch.filePath("sample.half-text.bin");
        if (!makeSample(input)) {
            std::fprintf(stderr, "transfer: cannot write the sample file\n");
            return;
        }
    }
    if (!QFileInfo(input).isFile()) {
        std::fprintf(stderr, "transfer: no file %s\n", qPrintable(input));
        return;
    }
    const double baseline = baselineSeconds(input);
    const QString piped = scratch.filePath("piped.out");
    const double limit = pipelineSeconds(input, piped);
    if (limit >= 0 && fileHash(piped) != fileHash(input)) {
        std::fprintf(stderr, "transfer: the pipeline did not give the file back\n");
        return;
    }
    QFile::remove(piped);

    // Two copies, each in a process of its own.
    CopyProcess alice("transfer", "sender"), bob("transfer", "receiver");
    if (!alice.start(QStringLiteral("127.0.0.2"), BenchPort, QStringLiteral("alice"))
        || !bob.start(QStringLiteral("127.0.0.3"), BenchPort, QStringLiteral("bob")))
        return;
    alice.tell("call " + bob.address().toLatin1());
    if (!settle({ &alice, &bob })) {
        std::fprintf(stderr, "transfer: the copies did not meet\n");
        return;
    }
    if (alice.ask("browse " + input.toUtf8(), "browsed") != QByteArray("1")) {
        std::fprintf(stderr, "transfer: the file was not taken (larger than 50 MB?)\n");
        return;
    }
    const std::optional<QByteArray> aliceBefore = alice.ask("resetpeak", "memory");
    const std::optional<QByteArray> bobBefore = bob.ask("resetpeak", "memory");
    bob.tell("expect");
    alice.tell("sendfile 1");
    const std::optional<QByteArray> sentFile = alice.await("sentfile");
    const std::optional<QByteArray> receivedFile = bob.await("received");
    const std::optional<QByteArray> aliceAfter = alice.ask("memory?", "memory");
    const std::optional<QByteArray> bobAfter = bob.ask("memory?", "memory");
    const std::optional<QByteArray> folder = bob.ask("folder?", "folder");
    const std::optional<QByteArray> aliceKdf = alice.ask("kdf?", "kdf");
    const std::optional<QByteArray> bobKdf = bob.ask("kdf?", "kdf");
    if (!aliceBefore || !bobBefore || !aliceAfter || !bobAfter || !folder || !aliceKdf || !bobKdf)
        return;
    const QList<QByteArray> sent = sentFile ? sentFile->split(' ') : QList<QByteArray> {};
    const QList<QByteArray> received
        = receivedFile ? receivedFile->split(' ') : QList<QByteArray> {};
    const QString arrived
        = QString::fromUtf8(*folder) + QLatin1Char('/') + QFileInfo(input).fileName();
    if (sent.size() != 4 || received.size() != 4 || fileHash(arrived) != fileHash(input)) {
        std::fprintf(stderr, "transfer: the file did not arrive whole\n");
        return;
    }
    // Times are nanoseconds of the machine's monotonic clock, durations seconds.
    const auto seconds = [](const QByteArray &from, const QByteArray &to) {
        return double(to.toLongLong() - from.toLongLong()) / 1e9;
    };
    const double wall = seconds(sent[0], received[0]);
    const double network = seconds(sent[3], received[1]);
    const double compress = sent[1].toDouble(), encrypt = sent[2].toDouble();
    const double decrypt = received[2].toDouble(), unpack = received[3].toDouble();
    const double work = compress + encrypt + network + decrypt + unpack;
    report("transfer_50mb_wall_s", wall, "s");
    report("transfer_50mb_work_s", work, "s");
    // "RSS PEAK" in megabytes, before the send (the peak just reset) and after it.
    const auto field
        = [](const QByteArray &memory, int k) { return memory.split(' ').value(k).toDouble(); };
    const double alicePeak = field(*aliceAfter, 1), bobPeak = field(*bobAfter, 1);
    report("transfer_50mb_peak_mb", std::max(alicePeak, bobPeak), "MB");
    report("transfer_50mb_growth_mb",
        std::max(alicePeak - field(*aliceBefore, 0), bobPeak - field(*bobBefore, 0)), "MB");
    report("transfer_pipeline_limit_s", limit, "s");
    report("transfer_baseline_s", baseline, "s");
    report("kdf_calls", aliceKdf->toInt() + bobKdf->toInt(), "derivations");
    std::fprintf(stderr,
        "transfer: sender resident %.1f MB before the send, %.1f MB at the peak; receiver %.1f MB "
        "and %.1f MB\n",
        field(*aliceBefore, 0), alicePeak, field(*bobBefore, 0), bobPeak);
    std::fprintf(stderr,
        "transfer: compress %.3f s, encrypt %.3f s, send %.3f s, decrypt %.3f s, unpack %.3f s\n",
        compress, encrypt, network, decrypt, unpack);
}

} // namespace vqv::bench
