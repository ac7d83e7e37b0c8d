/*
 * Checks a relay that sits between a client socket and a target server on loopback: it must carry
 * bytes both ways, cut a stream into pieces, merge several reads into one write, and leave frames
 * a FrameSplitter can still rebuild whole. init starts the target listening first and the relay
 * second, each test then connects a client through the relay, and cleanup drops client, relay and
 * target in that order.
 */
#include "services/Cipher.h"
#include "session/FrameSplitter.h"
#include "session/Frames.h"
#include "support/ByteRelay.h"
#include "support/SampleFrames.h"
#include "support/TestSupport.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <functional>

using namespace vqv;
using vqv::test::ByteRelay;
using vqv::test::DefaultPassKey;
using vqv::test::Patience;

namespace {

// Both listen on the same test port and differ only by loopback address, so they can be bound at
// the same time.
const QHostAddress RelayAddress(QStringLiteral("127.0.0.2"));
const QHostAddress TargetAddress(QStringLiteral("127.0.0.3"));

// The far end: accepts one connection and records every arrival on it.
class Target : public QObject
{
public:
    Target()
    {
        // Each new connection replaces `socket`; the tests open only one, so it is always the
        // relay's link.
        QObject::connect(&server, &QTcpServer::newConnection, this, [this] {
            socket = server.nextPendingConnection();
            QObject::connect(socket, &QTcpSocket::readyRead, this, [this] {
                // Each readyRead chunk is kept apart, so a test can see how many pieces the
                // relay's writes arrived as.
                arrivals.append(socket->readAll());
                if (onArrival)
                    onArrival(arrivals.last());
            });
            QObject::connect(socket, &QTcpSocket::disconnected, this, [this] { closed = true; });
        });
    }
    // Joined with no separator, this is the whole stream in order.
    QByteArray received() const { return arrivals.join(); }

    QTcpServer server;
    QTcpSocket *socket = nullptr;
    QList<QByteArray> arrivals;
    // When set, this sees each chunk right after it is recorded.
    std::function<void(const QByteArray &)> onArrival;
    bool closed = false;
};

} // namespace

class TestByteRelay : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void forwardsBothWays();
    void cutsIntoPieces();
    void mergesArrivals();
    void framesComeOutWholeFromTheSplitter_data();
    void framesComeOutWholeFromTheSplitter();

private:
    void connectClient();

    std::unique_ptr<Target> m_target;
    std::unique_ptr<ByteRelay> m_relay;
    std::unique_ptr<QTcpSocket> m_client;
};

void TestByteRelay::init()
{
    const quint16 port = vqv::test::testPort();
    m_target = std::make_unique<Target>();
    QVERIFY(m_target->server.listen(TargetAddress, port));
    m_relay = std::make_unique<ByteRelay>();
    QVERIFY(m_relay->listen(RelayAddress, port, TargetAddress, port));
}

void TestByteRelay::cleanup()
{
    m_client.reset();
    m_relay.reset();
    m_target.reset();
}

void TestByteRelay::connectClient()
{
    m_client = std::make_unique<QTcpSocket>();
    m_client->connectToHost(RelayAddress, vqv::test::testPort());
    QVERIFY(m_client->waitForConnected(Patience));
    // The relay opens its own link to the target after accepting the client, so the target's
    // socket appears later than the client connects.
    QTRY_VERIFY_WITH_TIMEOUT(m_target->socket, Patience);
    // A peer address equal to the relay's shows the bytes come through the relay and not straight
    // from the client.
    QCOMPARE(m_target->socket->peerAddress(), RelayAddress);
}

void TestByteRelay::forwardsBothWays()
{
    connectClient();
    m_client->write("hello");
    QTRY_COMPARE_WITH_TIMEOUT(m_target->received(), QByteArray("hello"), Patience);
    m_target->socket->write("world");
    QByteArray back;
    // The reply may come in several reads, so each retry appends what has arrived before
    // comparing.
    QTRY_VERIFY_WITH_TIMEOUT((back += m_client->readAll()) == "world", Patience);
    QCOMPARE(m_relay->connectionCount(), 1);
    // Both directions count: 5 bytes of "hello" plus 5 of "world" gives 10.
    QCOMPARE(m_relay->bytesForwarded(), 10);

    m_client->disconnectFromHost();
    QTRY_VERIFY_WITH_TIMEOUT(m_target->closed, Patience);
}

void TestByteRelay::cutsIntoPieces()
{
    m_relay->setPieceSize(3, 5);
    connectClient();
    const QByteArray data = "0123456789abcdefghijklmnopqrst";
    m_client->write(data);
    QTRY_COMPARE_WITH_TIMEOUT(m_target->received(), data, Patience);
    // 30 bytes in pieces of 3 gives 10 writes.
    QCOMPARE(m_relay->writeCount(), 10);
    // TCP may join pieces on arrival, so only more than one arrival is required.
    QVERIFY(m_target->arrivals.size() > 1);
}

void TestByteRelay::mergesArrivals()
{
    m_relay->setMerge(3, 60000);
    connectClient();
    for (const char *part : { "aa", "bb", "cc" }) {
        const int reads = m_relay->readCount();
        m_client->write(part);
        m_client->flush();
        // Waiting for each read keeps the three parts as separate reads, so the relay really has
        // three to merge.
        QTRY_COMPARE_WITH_TIMEOUT(m_relay->readCount(), reads + 1, Patience);
    }
    // Three reads merged into one write: one write and one arrival of all six bytes.
    QTRY_COMPARE_WITH_TIMEOUT(m_target->received(), QByteArray("aabbcc"), Patience);
    QCOMPARE(m_relay->writeCount(), 1);
    QCOMPARE(m_target->arrivals.first(), QByteArray("aabbcc"));
}

void TestByteRelay::framesComeOutWholeFromTheSplitter_data()
{
    QTest::addColumn<int>("pieceSize");
    QTest::addColumn<bool>("merge");
    QTest::newRow("one byte at a time") << 1 << false;
    QTest::newRow("pieces of 7") << 7 << false;
    QTest::newRow("all frames in one write") << 0 << true;
}

// Whatever the relay does to the stream, each frame comes out of the splitter whole and once.
void TestByteRelay::framesComeOutWholeFromTheSplitter()
{
    QFETCH(int, pieceSize);
    QFETCH(bool, merge);

    Cipher cipher;
    cipher.setKeyRounds(vqv::test::TestKeyRounds);
    const vqv::test::SampleFrames s = vqv::test::sampleFrames(cipher, DefaultPassKey);
    const QList<QByteArray> frames
        = { s.handshake, s.leave, s.chat, s.lists[0], s.lists[1], bounceFrame(), s.chatEndingInK };
    m_relay->setPieceSize(pieceSize, 0);
    // The merge count equals the number of frames, so every frame ends up in a single write.
    if (merge)
        m_relay->setMerge(int(frames.size()), 60000);
    connectClient();

    // The callback reports whether a candidate decrypts under the default pass key with the given
    // bit count.
    FrameSplitter splitter([&](const QByteArray &printable, int bits) {
        return cipher.decryptText(DefaultPassKey, printable, bits).ok;
    });
    QList<QByteArray> out;
    m_target->onArrival = [&](const QByteArray &arrival) {
        splitter.append(arrival);
        // One arrival can hold several frames, part of one, or none, so every complete piece is
        // drained after each append.
        while (auto piece = splitter.next())
            out.append(piece->bytes);
    };
    for (const QByteArray &frame : frames) {
        const int reads = m_relay->readCount();
        m_client->write(frame);
        m_client->flush();
        if (merge)
            QTRY_COMPARE_WITH_TIMEOUT(m_relay->readCount(), reads + 1, Patience);
    }
    QTRY_COMPARE_WITH_TIMEOUT(out.size(), frames.size(), Patience);
    // Same content and order shows no frame was split, repeated or reordered.
    QCOMPARE(out, frames);
    // Nothing may be left half read in the splitter.
    QCOMPARE(splitter.waitingFrame(), 0u);
    if (merge)
        QCOMPARE(m_relay->writeCount(), 1);
}

QTEST_GUILESS_MAIN(TestByteRelay)
#include "tst_ByteRelay.moc"
