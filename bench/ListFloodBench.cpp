// list_flood_rss_before_mb / list_flood_rss_after_mb: the resident memory of this process, which
// runs one copy at real speed, before and after a joined peer sends participant lists of about
// 800 KiB as fast as it can, for 60 seconds (VQV_BENCH_FLOOD_SECONDS for a quick run).
// list_flood_drops: how often the copy dropped the peer for sending too much; the peer then joins
// again. list_flood_mib_sent: what the peer got onto the wire.
#include "Bench.h"
#include "chat/Transcript.h"
#include "profiles/ProfilePassPhrase.h"
#include "services/Cipher.h"
#include "services/EngineState.h"
#include "session/Frames.h"
#include "session/Handshake.h"
#include "session/ParticipantList.h"
#include "shell/ConsoleView.h"
#include "shell/Instance.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <functional>
#include <memory>

namespace vqv::bench {

namespace {

constexpr quint16 BenchPort = 24192;
const QString CopyIp = QStringLiteral("127.0.0.3");
const QString PeerIp = QStringLiteral("127.0.0.20");
// Kept on the wire ahead of what the copy has read.
constexpr qint64 WriteAhead = 4 * 1024 * 1024;

double residentMb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return -1;
}

// About 600 KiB of records of people nobody is: one list frame of about 800 KiB, whole within
// what a connection takes for one frame.
QByteArray bigList(Cipher &cipher, const QByteArray &passKey, int serial)
{
    QByteArray text;
    for (int n = 0; text.size() < 600 * 1024; ++n) {
        ParticipantListEntry entry;
        entry.userKey = Cipher::KeyText(cipher.MakeRandomKey(128));
        entry.connectionAddress
            = QStringLiteral("10.%1.%2.%3").arg(serial).arg(n / 250).arg(n % 250);
        entry.reportedIp = entry.connectionAddress;
        entry.displayName = QStringLiteral("Nobody %1.%2").arg(serial).arg(n);
        entry.sessionToken = MakeSessionToken(cipher);
        entry.location = QStringLiteral("Nowhere");
        text += composeListRecord(entry);
    }
    return participantListFrame(cipher.encryptText(passKey, text, ParticipantListBits));
}

} // namespace

void runListFloodBench()
{
    const int seconds = qEnvironmentVariableIsSet("VQV_BENCH_FLOOD_SECONDS")
        ? qEnvironmentVariableIntValue("VQV_BENCH_FLOOD_SECONDS")
        : 60;
    QTemporaryDir dir;
    InstanceOptions options;
    options.installFolder = dir.path();
    options.headless = true;
    Instance copy({ QStringLiteral("-i"), QStringLiteral("-b"), CopyIp, QStringLiteral("-p"),
                      QString::number(BenchPort) },
        options);
    EngineState &state = copy.state();
    state.userName = QStringLiteral("bob");
    state.profile.userKey = Cipher::KeyText(copy.crypto1().MakeRandomKey(128));
    state.profile.passPhrase = profilePassPhrase(QStringLiteral("secret1"));
    state.profile.fullName = QStringLiteral("Bob");
    copy.showConsole();
    if (!waitUntil(
            [&] {
                return copy.console() && state.acceptingCalls
                    && copy.console()->transcript().plainText().contains(
                        QStringLiteral("Welcome to the VantrelQV"));
            },
            60000)) {
        std::fprintf(stderr, "list_flood: the copy did not start\n");
        return;
    }

    Cipher cipher;
    const QByteArray passKey = state.defaultPassKey;
    HandshakeSelf peer;
    peer.userKey = Cipher::KeyText(cipher.MakeRandomKey(128));
    peer.sessionToken = MakeSessionToken(cipher);
    peer.localIp = PeerIp;
    peer.displayName = QStringLiteral("Flooder");
    const QByteArray handshake = BuildHandshake(cipher, passKey, peer, QByteArray());
    QList<QByteArray> lists;
    for (int serial = 1; serial <= 4; ++serial)
        lists.append(bigList(cipher, passKey, serial));

    // Settled after start-up, before the peer says a word.
    waitUntil([] { return false; }, 2000);
    const double before = residentMb();

    QTcpSocket socket;
    QByteArray received;
    bool joined = false;
    int drops = 0;
    qint64 sent = 0;
    int next = 0;
    const auto join = [&] {
        received.clear();
        joined = false;
        socket.abort();
        socket.bind(QHostAddress(PeerIp), 0);
        socket.connectToHost(QHostAddress(CopyIp), BenchPort);
    };
    QObject::connect(&socket, &QTcpSocket::connected, [&] { socket.write(handshake); });
    QObject::connect(&socket, &QTcpSocket::readyRead, [&] {
        received += socket.readAll();
        joined = joined || received.contains(Wire::HandshakeAnswer.toByteArray());
    });
    QObject::connect(&socket, &QTcpSocket::disconnected, [&] {
        if (joined)
            ++drops;
        joined = false;
    });
    join();

    QElapsedTimer flood;
    flood.start();
    while (flood.elapsed() < qint64(seconds) * 1000) {
        if (socket.state() == QAbstractSocket::UnconnectedState)
            join();
        while (joined && socket.bytesToWrite() < WriteAhead) {
            const QByteArray &list = lists.at(next++ % lists.size());
            socket.write(list);
            sent += list.size();
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    const double after = residentMb();
    socket.abort();

    report("list_flood_rss_before_mb", before, "MB");
    report("list_flood_rss_after_mb", after, "MB");
    report("list_flood_drops", drops, "");
    report("list_flood_mib_sent", double(sent) / (1024.0 * 1024.0), "MiB");
}

} // namespace vqv::bench
