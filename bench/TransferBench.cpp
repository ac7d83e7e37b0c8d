// transfer: one file sent between two copies on loopback in this process, through the Files
// panel, as the user would send it.
// - transfer_50mb_wall_s: from the click on send to the file announced;
// - transfer_50mb_work_s: the timed steps only (compress, encrypt, the data from its first byte
//   sent to its last byte received, decrypt, unpack), without the pauses between them;
// - transfer_50mb_peak_mb: peak resident memory of the process (both copies, the sender and the
//   receiver, live in it), and transfer_50mb_growth_mb: how far it rose above what it held
//   before the send (two copies logged in);
// - transfer_pipeline_limit_s: the same file through deflate (level 1), AES-256-GCM, a loopback
//   TCP connection, decryption and inflation, as one streaming pipeline of plain library calls
//   on two threads: the limit the transfer is measured against;
// - transfer_baseline_s: the same steps by the command-line tools, zip -1, openssl enc
//   -aes-256-ctr, a copy, and back, on the same file in the same run.
// The file is "--input FILE" when given, else 50,000,000 bytes of half text, half random bytes.
#include "Bench.h"
#include "alerts/MessageDialog.h"
#include "platform/FileDialogLayer.h"
#include "platform/Platform.h"
#include "profiles/ProfilePassPhrase.h"
#include "services/Cipher.h"
#include "services/EngineState.h"
#include "session/ParticipantsPanel.h"
#include "session/PeerSessions.h"
#include "shell/ConsoleView.h"
#include "shell/Instance.h"
#include "transfer/FileReceiver.h"
#include "transfer/FileSender.h"
#include "transfer/FileTransfer.h"
#include "transfer/FilesPanel.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <arpa/inet.h>
#include <functional>
#include <memory>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <zlib.h>

namespace vqv::bench {

namespace {

constexpr qint64 DefaultBytes = 50000000;
constexpr quint16 BenchPort = 24139;
constexpr int Patience = 120000;

// A benchmark drives the event loop itself while it waits. It sleeps until an event comes (a
// tick at least every 10 ms), as the program's own loop does: a spinning wait would take a core
// from the workers it measures.
bool waitFor(const std::function<bool()> &done, int ms)
{
    QElapsedTimer timer;
    timer.start();
    QTimer tick;
    tick.start(10);
    while (!done()) {
        if (timer.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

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

std::unique_ptr<Instance> startCopy(
    const QString &address, const QTemporaryDir &dir, const QString &user, const QString &fullName)
{
    InstanceOptions options;
    options.installFolder = dir.path();
    options.headless = true;
    const QStringList args { "-i", "-b", address, "-p", QString::number(BenchPort) };
    auto instance = std::make_unique<Instance>(args, options);
    EngineState &state = instance->state();
    state.userName = user;
    state.profile.userKey = Cipher::KeyText(instance->crypto1().MakeRandomKey(128));
    state.profile.passPhrase = profilePassPhrase("bench-secret");
    state.profile.fullName = fullName;
    state.profile.location = QStringLiteral("Loopback");
    instance->showConsole();
    const bool up = waitFor(
        [&] { return instance->console() && instance->state().acceptingCalls; }, Patience);
    return up ? std::move(instance) : nullptr;
}

QByteArray fileHash(const QString &path)
{
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    return file.open(QIODevice::ReadOnly) && hash.addData(&file) ? hash.result() : QByteArray();
}

// A field of /proc/self/status in megabytes ("VmRSS", "VmHWM").
double statusMegabytes(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray prefix = QByteArray(field) + ':';
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return -1;
}

// Starts the peak resident memory afresh from what is resident now.
void resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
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

    QTemporaryDir dirA, dirB;
    const QString aliceIp = QStringLiteral("127.0.0.2"), bobIp = QStringLiteral("127.0.0.3");
    std::unique_ptr<Instance> alice = startCopy(aliceIp, dirA, "alice", "Alice Bench");
    std::unique_ptr<Instance> bob = startCopy(bobIp, dirB, "bob", "Bob Bench");
    if (!alice || !bob) {
        std::fprintf(stderr, "transfer: the copies did not start (port %d taken?)\n", BenchPort);
        return;
    }
    alice->console()->findChild<QLineEdit *>(QStringLiteral("txt_IP"))->setText(bobIp);
    alice->console()->participantsPanel().CallGlowClick();
    if (!waitFor(
            [&] {
                return alice->console()->sessions().participants().count() == 1
                    && bob->console()->sessions().participants().count() == 1;
            },
            Patience)) {
        std::fprintf(stderr, "transfer: the copies did not meet\n");
        return;
    }

    FileSender &sender = alice->console()->fileTransfer().sender();
    FileReceiver &receiver = bob->console()->fileTransfer().receiver();
    alice->platform().fileDialogs().queueAnswer(input);
    FilesPanel &files = alice->console()->filesPanel();
    files.BrowseFilesClick();
    const QString name = QFileInfo(input).fileName();
    const auto *fileName = qobject_cast<QLabel *>(alice->console()->widgetNamed("txt_FileName"));
    if (!fileName || !waitFor([&] { return fileName->text() == name; }, Patience)) {
        std::fprintf(stderr, "transfer: the file was not taken (larger than 50 MB?)\n");
        return;
    }
    alice->console()->findChild<QComboBox *>(QStringLiteral("cmb_SendTo"))->setCurrentIndex(1);
    resetPeak();
    const double residentBefore = statusMegabytes("VmRSS");
    files.SendFileGlowClick();
    const QString arrived = bob->state().paths.receivedFilesFolder + QLatin1Char('/') + name;
    const bool done = waitFor(
        [&] {
            return receiver.timings().announced != TransferTimings::Clock::time_point {}
            && !sender.transferInProgress();
        },
        Patience);
    if (!done || fileHash(arrived) != fileHash(input)) {
        std::fprintf(stderr, "transfer: the file did not arrive whole\n");
        return;
    }
    const TransferTimings &sent = sender.timings();
    const TransferTimings &received = receiver.timings();
    const double wall
        = std::chrono::duration<double>(received.announced - sent.sendStarted).count();
    const double network
        = std::chrono::duration<double>(received.lastDataReceived - sent.firstDataSent).count();
    const double work = sent.compressSeconds + sent.encryptSeconds + network
        + received.decryptSeconds + received.unpackSeconds;
    report("transfer_50mb_wall_s", wall, "s");
    report("transfer_50mb_work_s", work, "s");
    const double peak = statusMegabytes("VmHWM");
    report("transfer_50mb_peak_mb", peak, "MB");
    report("transfer_50mb_growth_mb", peak - residentBefore, "MB");
    report("transfer_pipeline_limit_s", limit, "s");
    report("transfer_baseline_s", baseline, "s");
    report("kdf_calls", keyDerivationsOf(std::vector<Instance *> { alice.get(), bob.get() }),
        "derivations");
    std::fprintf(stderr, "transfer: resident %.1f MB before the send, %.1f MB at the peak\n",
        residentBefore, peak);
    std::fprintf(stderr,
        "transfer: compress %.3f s, encrypt %.3f s, send %.3f s, decrypt %.3f s, unpack %.3f s\n",
        sent.compressSeconds, sent.encryptSeconds, network, received.decryptSeconds,
        received.unpackSeconds);
}

} // namespace vqv::bench
