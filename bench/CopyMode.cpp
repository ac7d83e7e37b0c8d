// "vqv-bench --copy ADDRESS PORT USER": one logged-in copy in this process, driven by lines on
// stdin and answering on stdout, so that a benchmark can run each copy in a process of its own as
// on a real network. Times are steady_clock nanoseconds (CLOCK_MONOTONIC, one clock for every
// process of the machine), so the parent may subtract the times of two copies.
//   call IP             → (nothing; the call goes on)
//   settle KEY...       → "settled 1" once the copies of these keys are joined and the participant
//                          lists quiet, "settled 0 WHY" at the ceiling
//   watch PREFIX        → from now on "shown NS TEXT" for each new newest transcript line that
//                          starts with PREFIX
//   say TEXT            → "sent NS" (the time of the send), to everyone
//   browse FILE         → "browsed 1" once the file is chosen, "browsed 0" at the ceiling
//   sendfile INDEX      → "sentfile STARTED_NS COMPRESS_S ENCRYPT_S FIRSTDATA_NS" when
//                          the sender is done ("sentfile 0" at the ceiling)
//   expect              → "received ANNOUNCED_NS LASTDATA_NS DECRYPT_S UNPACK_S" once a file is
//                          announced ("received 0" at the ceiling)
//   folder?             → "folder PATH" (the received files)
//   resetpeak, memory?  → "memory RSS_MB PEAK_MB" (after resetting the peak for resetpeak)
//   kdf?                → "kdf N" (key derivations so far)
//   cpu?                → "cpu NS" (processor time of the whole process so far, every thread)
//   quit, or stdin closed → the copy ends
// On start: "ready IP USERKEY", or "failed" and exit code 1.
#include "Bench.h"
#include "BenchCopy.h"
#include "chat/ChatLines.h"
#include "chat/Transcript.h"
#include "platform/FileDialogLayer.h"
#include "platform/Platform.h"
#include "services/Cipher.h"
#include "services/EngineState.h"
#include "session/ParticipantsPanel.h"
#include "shell/ConsoleView.h"
#include "shell/Instance.h"
#include "transfer/FileReceiver.h"
#include "transfer/FileSender.h"
#include "transfer/FileTransfer.h"
#include "transfer/FilesPanel.h"

#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <functional>
#include <unistd.h>

namespace vqv::bench {

namespace {

// Below the benchmark's own ceiling, so that it hears why.
constexpr int Ceiling = 100000;

long long nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

long long ns(TransferTimings::Clock::time_point at)
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(at.time_since_epoch()).count();
}

void answer(const QString &line)
{
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

// Calls `then(true)` once `condition` holds, looked at every 10 ms, or `then(false)` after `ms`;
// nothing once `owner` is gone.
void whenTrue(
    QObject *owner, std::function<bool()> condition, int ms, std::function<void(bool)> then)
{
    auto *timer = new QTimer(owner);
    const long long deadline = nowNs() + (long long)ms * 1000000;
    auto look = [timer, condition = std::move(condition), then = std::move(then), deadline] {
        const bool holds = condition();
        if (!holds && nowNs() < deadline)
            return;
        timer->deleteLater();
        timer->stop();
        then(holds);
    };
    QObject::connect(timer, &QTimer::timeout, look);
    timer->start(10);
}

class CopyDriver
{
public:
    explicit CopyDriver(Instance &instance)
        : m_instance(instance)
    { }

    void command(const QString &line)
    {
        const QString word = line.section(QLatin1Char(' '), 0, 0);
        const QString rest = line.section(QLatin1Char(' '), 1);
        ConsoleView &console = *m_instance.console();
        if (word == QLatin1String("call")) {
            console.findChild<QLineEdit *>(QStringLiteral("txt_IP"))->setText(rest);
            console.participantsPanel().CallGlowClick();
        } else if (word == QLatin1String("settle")) {
            const QList<QByteArray> keys = rest.toLatin1().split(' ');
            const auto missing = [this, keys] {
                int unjoined = 0;
                for (const QByteArray &key : keys)
                    unjoined += !key.isEmpty() && !holds(m_instance, key);
                return unjoined              ? QStringLiteral("%1 not joined").arg(unjoined)
                    : listsQuiet(m_instance) ? QString()
                                             : QStringLiteral("lists going round");
            };
            whenTrue(
                &m_instance, [missing] { return missing().isEmpty(); }, Ceiling,
                [missing](bool done) {
                    answer(done ? QStringLiteral("settled 1")
                                : QStringLiteral("settled 0 ") + missing());
                });
        } else if (word == QLatin1String("watch")) {
            watch(rest);
        } else if (word == QLatin1String("say")) {
            console.findChild<QComboBox *>(QStringLiteral("cmb_SendTo"))->setCurrentIndex(0);
            console.findChild<QTextEdit *>(QStringLiteral("txt_Message"))->setPlainText(rest);
            const long long sent = nowNs();
            console.chatLines().SendGlowClick();
            answer(QStringLiteral("sent %1").arg(sent));
        } else if (word == QLatin1String("browse")) {
            browse(rest);
        } else if (word == QLatin1String("sendfile")) {
            sendFile(rest.toInt());
        } else if (word == QLatin1String("expect")) {
            expect();
        } else if (word == QLatin1String("folder?")) {
            answer(QStringLiteral("folder ") + m_instance.state().paths.receivedFilesFolder);
        } else if (word == QLatin1String("resetpeak") || word == QLatin1String("memory?")) {
            if (word == QLatin1String("resetpeak"))
                resetPeak();
            answer(QStringLiteral("memory %1 %2")
                       .arg(statusMegabytes("VmRSS"))
                       .arg(statusMegabytes("VmHWM")));
        } else if (word == QLatin1String("kdf?")) {
            answer(QStringLiteral("kdf %1").arg(m_instance.crypto1().keyDerivations()));
        } else if (word == QLatin1String("cpu?")) {
            timespec used {};
            clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &used);
            answer(QStringLiteral("cpu %1").arg(qint64(used.tv_sec) * 1000000000 + used.tv_nsec));
        } else if (word == QLatin1String("quit")) {
            QCoreApplication::quit();
        } else {
            answer(QStringLiteral("error unknown command ") + word);
        }
    }

private:
    void watch(const QString &prefix)
    {
        m_watched = prefix;
        if (m_watching)
            return;
        m_watching = true;
        Transcript &transcript = m_instance.console()->transcript();
        QObject::connect(&transcript, &Transcript::mirrorChanged, &transcript, [this, &transcript] {
            const long long at = nowNs();
            const QString line = newestLine(transcript);
            if (line == m_lastShown || !line.startsWith(m_watched))
                return;
            m_lastShown = line;
            answer(QStringLiteral("shown %1 ").arg(at) + line);
        });
    }

    void browse(const QString &path)
    {
        ConsoleView &console = *m_instance.console();
        m_instance.platform().fileDialogs().queueAnswer(path);
        console.filesPanel().BrowseFilesClick();
        const QString name = QFileInfo(path).fileName();
        const auto *label = qobject_cast<QLabel *>(console.widgetNamed("txt_FileName"));
        whenTrue(
            &m_instance, [label, name] { return label && label->text() == name; }, Ceiling,
            [](bool done) { answer(done ? "browsed 1" : "browsed 0"); });
    }

    void sendFile(int index)
    {
        ConsoleView &console = *m_instance.console();
        const FileSender &sender = console.fileTransfer().sender();
        console.findChild<QComboBox *>(QStringLiteral("cmb_SendTo"))->setCurrentIndex(index);
        console.filesPanel().SendFileGlowClick();
        whenTrue(
            &m_instance,
            [&sender] {
                return sender.timings().sendStarted != TransferTimings::Clock::time_point {}
                && !sender.transferInProgress();
            },
            Ceiling,
            [&sender](bool done) {
                const TransferTimings &t = sender.timings();
                answer(done ? QStringLiteral("sentfile %1 %2 %3 %4")
                                  .arg(ns(t.sendStarted))
                                  .arg(t.compressSeconds)
                                  .arg(t.encryptSeconds)
                                  .arg(ns(t.firstDataSent))
                            : QStringLiteral("sentfile 0"));
            });
    }

    void expect()
    {
        const FileReceiver &receiver = m_instance.console()->fileTransfer().receiver();
        whenTrue(
            &m_instance,
            [&receiver] {
                return receiver.timings().announced != TransferTimings::Clock::time_point {};
            },
            Ceiling,
            [&receiver](bool done) {
                const TransferTimings &t = receiver.timings();
                answer(done ? QStringLiteral("received %1 %2 %3 %4")
                                  .arg(ns(t.announced))
                                  .arg(ns(t.lastDataReceived))
                                  .arg(t.decryptSeconds)
                                  .arg(t.unpackSeconds)
                            : QStringLiteral("received 0"));
            });
    }

    Instance &m_instance;
    QString m_lastShown;
    QString m_watched;
    bool m_watching = false;
};

} // namespace

int runCopyMode(const QStringList &args)
{
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: vqv-bench --copy ADDRESS PORT USER\n");
        return 2;
    }
    QTemporaryDir dir;
    const QString &user = args[2];
    std::unique_ptr<Instance> instance
        = startInstance(args[0], quint16(args[1].toUInt()), dir.path(), user, user.toUpper());
    CopyDriver driver(*instance);
    QByteArray pending;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    input.setEnabled(false);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[4096];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            // The benchmark is gone: so is the copy.
            input.setEnabled(false);
            QCoreApplication::quit();
            return;
        }
        pending.append(buffer, n);
        for (qsizetype end = pending.indexOf('\n'); end >= 0; end = pending.indexOf('\n')) {
            const QString line = QString::fromUtf8(pending.left(end));
            pending.remove(0, end + 1);
            driver.command(line);
        }
    });
    int code = 0;
    whenTrue(
        instance.get(), [&] { return instanceUp(*instance); }, Ceiling,
        [&](bool up) {
            if (!up) {
                answer(QStringLiteral("failed"));
                code = 1;
                QCoreApplication::quit();
                return;
            }
            answer(QStringLiteral("ready %1 %2")
                       .arg(instance->state().localIp,
                           QString::fromLatin1(instance->state().profile.userKey)));
            input.setEnabled(true);
        });
    const int exitCode = QApplication::exec();
    return code ? code : exitCode;
}

} // namespace vqv::bench
