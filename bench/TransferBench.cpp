// transfer: one file sent between two copies on loopback in this process, through the Files
// panel, as the user would send it.
// - transfer_50mb_wall_s: from the hello on the file connection to the file announced;
// - transfer_50mb_work_s: the timed steps only (compress, encrypt, the data from its first byte
//   sent to its last byte received, decrypt, unpack), without the pauses between them;
// - transfer_50mb_peak_mb: peak resident memory of the process;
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
#include <functional>
#include <memory>
#include <sys/resource.h>

namespace vqv::bench {

namespace {

constexpr qint64 DefaultBytes = 50000000;
constexpr quint16 BenchPort = 24139;
constexpr int Patience = 120000;

// A benchmark drives the event loop itself while it waits.
bool waitFor(const std::function<bool()> &done, int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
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

double peakMegabytes()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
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
    const double wall = std::chrono::duration<double>(received.announced - sent.helloSent).count();
    const double network
        = std::chrono::duration<double>(received.lastDataReceived - sent.firstDataSent).count();
    const double work = sent.compressSeconds + sent.encryptSeconds + network
        + received.decryptSeconds + received.unpackSeconds;
    report("transfer_50mb_wall_s", wall, "s");
    report("transfer_50mb_work_s", work, "s");
    report("transfer_50mb_peak_mb", peakMegabytes(), "MB");
    report("transfer_baseline_s", baseline, "s");
    std::fprintf(stderr,
        "transfer: compress %.3f s, encrypt %.3f s, send %.3f s, decrypt %.3f s, unpack %.3f s\n",
        sent.compressSeconds, sent.encryptSeconds, network, received.decryptSeconds,
        received.unpackSeconds);
}

} // namespace vqv::bench
