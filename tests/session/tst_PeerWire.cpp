// Frames on the wire however TCP cuts or merges them: copies joined through a relay that cuts
// the stream into bytes, and hand-made peers that merge frames, split them and add junk.
#include "services/Cipher.h"
#include "services/SocketArray.h"
#include "session/CallChecks.h"
#include "session/Frames.h"
#include "session/PeerSessions.h"
#include "shell/ConsoleView.h"
#include "support/ByteRelay.h"
#include "support/PeerHarness.h"
#include "support/SampleFrames.h"

#include <QListWidget>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

using namespace vqv;
using namespace vqv::test;

namespace {

// Each copy, the relay and the raw peer get their own loopback address. A peer record can then
// tell a direct connection from one through the relay: the relay test expects connectionAddress to
// be RelayIp while reportedIp stays the copy's own address.
const QString AliceIp = QStringLiteral("127.0.0.2");
const QString BobIp = QStringLiteral("127.0.0.3");
const QString RelayIp = QStringLiteral("127.0.0.4");
const QString RawIp = QStringLiteral("127.0.0.5");
const Person Alice { QStringLiteral("alice"), QStringLiteral("Alice Example"), {} };
const Person Bob { QStringLiteral("bob"), QStringLiteral("Bob Example"), {} };

// A called copy made by hand: it takes one call and lets the test answer it.
struct FakeCallee {
    // Listens on BobIp at the test port, so a call that Alice places to BobIp lands here.
    QTcpServer server;
    // Null until takeHandshake has accepted a connection. send, sendAlone and the tests'
    // socket->close() all assume that takeHandshake succeeded.
    QTcpSocket *socket = nullptr;
    // Collects everything read from the caller. CheckHandshake runs again over the whole buffer on
    // each poll, so a handshake that has only partly arrived fails the check until the rest comes
    // in.
    QByteArray received;
    HandshakeCheck handshake;

    bool listen() { return server.listen(QHostAddress(BobIp), testPort()); }
    // Waits for the call and its whole handshake, read with `passKey`.
    bool takeHandshake(Instance &caller, const QByteArray &passKey)
    {
        // Returns false if no call arrives within Patience. socket then stays null.
        if (!QTest::qWaitFor([this] { return server.hasPendingConnections(); }, Patience))
            return false;
        socket = server.nextPendingConnection();
        // The socket is the context object, so the lambda is disconnected when the socket is
        // destroyed.
        QObject::connect(
            socket, &QTcpSocket::readyRead, socket, [this] { received += socket->readAll(); });
        return QTest::qWaitFor(
            [&] {
                // The last result is kept in `handshake`, so a test can read the caller's userKey
                // and sessionToken from it once this returns true.
                handshake = CheckHandshake(caller.crypto1(), passKey, received, QByteArray());
                return handshake.accepted();
            },
            Patience);
    }
    void send(const QByteArray &bytes)
    {
        // flush() writes as much as it can at once instead of waiting for the event loop.
        socket->write(bytes);
        socket->flush();
    }
    // Sends `bytes` and waits until the caller has taken them in, so that the next piece
    // arrives on its own.
    bool sendAlone(Instance &caller, const QByteArray &bytes)
    {
        // The spy watches the caller's sending array. One DataArrival means the caller has read
        // these bytes, so a later send cannot be joined with them in one read.
        QSignalSpy arrivals(&caller.sckSend(), &SocketArray::DataArrival);
        send(bytes);
        return QTest::qWaitFor([&] { return !arrivals.isEmpty(); }, Patience);
    }
};

} // namespace

class TestPeerWire : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void joinThroughACuttingRelay_data();
    void joinThroughACuttingRelay();
    void answersCutAndMerged_data();
    void answersCutAndMerged();
    void mergedFramesOnTheCalledSide();
    void noAnswerEndsTheCall();
};

void TestPeerWire::joinThroughACuttingRelay_data()
{
    QTest::addColumn<int>("pieceSize");
    QTest::newRow("one byte at a time") << 1;
    QTest::newRow("seven bytes at a time") << 7;
}

void TestPeerWire::joinThroughACuttingRelay()
{
    QFETCH(int, pieceSize);
    // Real time: the caller waits 30 seconds for its answer, and the bytes trickle in.
    QTemporaryDir dirA, dirB;
    auto alice = startCopy(AliceIp, dirA, Alice, {}, 1.0);
    auto bob = startCopy(BobIp, dirB, Bob, {}, 1.0);
    QVERIFY(alice && bob);
    ByteRelay relay;
    relay.setPieceSize(pieceSize, 1);
    // The relay accepts on RelayIp and forwards to Bob on BobIp. Both use testPort because the two
    // addresses differ.
    QVERIFY(relay.listen(QHostAddress(RelayIp), testPort(), QHostAddress(BobIp), testPort()));

    typeAndCall(*alice, RelayIp);
    QTRY_COMPARE_WITH_TIMEOUT(participantCount(*alice), 1, Patience);
    QTRY_COMPARE_WITH_TIMEOUT(participantCount(*bob), 1, Patience);
    // Both handshakes went through in pieces.
    QVERIFY(relay.bytesForwarded() > 1000);
    // Integer division rounds down. For example, 1400 bytes forwarded in 7-byte pieces need at
    // least 200 writes, which shows the relay really cut the stream.
    QVERIFY(relay.writeCount() >= relay.bytesForwarded() / pieceSize);

    PeerSessions &a = sessionsOf(*alice);
    // Position 1 is looked up with the flag false on the calling side; Bob's lookup uses true.
    const ParticipantRecord *bobAtAlice = a.participants().at(a.directParticipant(1, false));
    QCOMPARE(bobAtAlice->reportedIp, BobIp);
    QCOMPARE(bobAtAlice->connectionAddress, RelayIp);
    // The tokens cross: each side holds the token of the other, taken from its handshake.
    QCOMPARE(bobAtAlice->sessionToken, sessionsOf(*bob).sessionToken());
    PeerSessions &b = sessionsOf(*bob);
    const ParticipantRecord *aliceAtBob = b.participants().at(b.directParticipant(1, true));
    QCOMPARE(aliceAtBob->reportedIp, AliceIp);
    QCOMPARE(aliceAtBob->connectionAddress, RelayIp);
    QCOMPARE(aliceAtBob->sessionToken, a.sessionToken());
    QCOMPARE(linesWith(*alice, "rejected"), 0);
    QCOMPARE(linesWith(*bob, "rejected"), 0);
}

void TestPeerWire::answersCutAndMerged_data()
{
    QTest::addColumn<QString>("delivery");
    QTest::addColumn<bool>("joins");
    QTest::addColumn<QString>("line"); // a line Alice writes once; empty: none
    // "merged" puts junk before the answer and a bounce, a leave notice and a chat line after it,
    // all in a single write. The call is still expected to join.
    QTest::newRow("junk, answer, refusals and a leave notice in one write")
        << "merged" << true << QString();
    QTest::newRow("answer one byte at a time") << "bytes" << true << QString();
    QTest::newRow("answer in two cuts, the second merged with a refusal")
        << "halves" << true << QString();
    // Only the first refusal may act: the final checks expect one SessionFull line and no Bounced
    // line.
    QTest::newRow("both refusal words merged")
        << "refusals" << false << QString(CallText::SessionFull);
    // The answer is addressed to another user key, so Alice must not join and writes the
    // failed-authentication line for BobIp once.
    QTest::newRow("answer for another caller")
        << "foreign" << false << FailedAuthenticationLine(BobIp);
}

void TestPeerWire::answersCutAndMerged()
{
    QFETCH(QString, delivery);
    QFETCH(bool, joins);
    QFETCH(QString, line);
    QTemporaryDir dir;
    auto alice = startCopy(AliceIp, dir, Alice);
    QVERIFY(alice);
    FakeCallee bob;
    QVERIFY(bob.listen());
    typeAndCall(*alice, BobIp);
    // The fake callee checks the handshake and builds the reply with Alice's own cipher and
    // default pass key, so both sides share one key.
    const QByteArray key = alice->state().defaultPassKey;
    QVERIFY(bob.takeHandshake(*alice, key));
    const PeerHandshake caller = bob.handshake.peer;
    QCOMPARE(caller.userKey, alice->state().profile.userKey);
    QCOMPARE(caller.sessionToken, sessionsOf(*alice).sessionToken());

    Cipher &cipher = alice->crypto1();
    // Bob's handshake identity. The location expected later is whatever sampleSelf writes.
    const HandshakeSelf self = sampleSelf(cipher, Bob.fullName, BobIp);
    const QByteArray answer
        = EncryptReturnHandshake(cipher, key, self, caller.userKey, caller.sessionToken);
    const QByteArray chat = sampleChatLine(cipher, key, QStringLiteral("hi"));
    if (delivery == "merged") {
        // The junk ends in a partial frame marker, "<<$", so the reader has to skip it before it
        // finds the real start of the answer.
        bob.send("xyz<<$" + answer + bounceFrame() + leaveNoticeFrame(self.userKey) + chat);
    } else if (delivery == "bytes") {
        // Each byte goes in its own read, so the answer is parsed across answer.size() separate
        // arrivals.
        for (const char c : answer)
            QVERIFY(bob.sendAlone(*alice, QByteArray(1, c)));
    } else if (delivery == "halves") {
        // left() takes size/2 rounded down. A 201-byte answer goes as 100 bytes, then 101 bytes
        // joined with a limit frame.
        QVERIFY(bob.sendAlone(*alice, answer.left(answer.size() / 2)));
        bob.send(answer.mid(answer.size() / 2) + limitFrame());
    } else if (delivery == "refusals") {
        // No answer at all, only two refusals in a single write.
        bob.send(limitFrame() + bounceFrame());
    } else if (delivery == "foreign") {
        const HandshakeSelf other = sampleSelf(cipher, QStringLiteral("Eve"), RawIp);
        // The answer is encrypted for other.userKey instead of caller.userKey.
        bob.send(EncryptReturnHandshake(cipher, key, self, other.userKey, caller.sessionToken));
    }

    if (joins) {
        QTRY_COMPARE_WITH_TIMEOUT(participantCount(*alice), 1, Patience);
        PeerSessions &a = sessionsOf(*alice);
        const ParticipantRecord *record = a.participants().at(a.directParticipant(1, false));
        QCOMPARE(record->userKey, self.userKey);
        QCOMPARE(record->sessionToken, self.sessionToken);
        QCOMPARE(record->location, QString("Malmö"));
        // The list is redrawn after the participant is taken in.
        QTRY_COMPARE_WITH_TIMEOUT(
            listLines(widgetIn<QListWidget>(alice->console(), "lst_Connections")),
            QStringList({ "Alice Example      (me)", "Bob Example" }), Patience);
    } else {
        // Failure path: the line comes first. The fake callee then closes its end, and Alice must
        // drop her sending connection and hold no participant.
        QTRY_COMPARE_WITH_TIMEOUT(linesWith(*alice, line), 1, Patience);
        bob.socket->close();
        QTRY_COMPARE_WITH_TIMEOUT(connectionsOf(alice->sckSend()), 0, Patience);
        QCOMPARE(participantCount(*alice), 0);
    }
    // Whatever followed the first reply was not taken for a second one.
    QCOMPARE(linesWith(*alice, CallText::Bounced), 0);
    // Only the "refusals" row writes SessionFull. In "halves" the limit frame that follows the
    // finished answer writes nothing.
    QCOMPARE(linesWith(*alice, CallText::SessionFull), delivery == "refusals" ? 1 : 0);
}

void TestPeerWire::mergedFramesOnTheCalledSide()
{
    QTemporaryDir dir;
    auto bob = startCopy(BobIp, dir, Bob);
    QVERIFY(bob);
    Cipher &cipher = bob->crypto1();
    const QByteArray key = bob->state().defaultPassKey;
    const HandshakeSelf eve = sampleSelf(cipher, QStringLiteral("Eve"), RawIp);
    const HandshakeSelf mallory = sampleSelf(cipher, QStringLiteral("Mallory"), RawIp);
    RawPeer raw;
    // RawPeer connects from RawIp to Bob, so Bob is the called side this time.
    QVERIFY(raw.connectTo(RawIp, BobIp));
    // A handshake with refusal words, a second handshake and a chat line behind it, and
    // junk before it.
    raw.send("<<$$EH" + BuildHandshake(cipher, key, eve, QByteArray()) + bounceFrame()
        + limitFrame() + BuildHandshake(cipher, key, mallory, QByteArray())
        + sampleChatLine(cipher, key, QStringLiteral("hello")));

    // Only the first handshake is taken: the single participant carries the first identity's key.
    QTRY_COMPARE_WITH_TIMEOUT(participantCount(*bob), 1, Patience);
    PeerSessions &b = sessionsOf(*bob);
    const ParticipantRecord *record = b.participants().at(b.directParticipant(1, true));
    QCOMPARE(record->userKey, eve.userKey);
    QCOMPARE(record->displayName, QString("Eve"));
    // One answer, readable by Eve, and nothing else.
    QTRY_VERIFY_WITH_TIMEOUT(
        ReadReturnHandshake(cipher, key, raw.received, eve.userKey, eve.sessionToken).accepted(),
        Patience);
    QTRY_VERIFY_WITH_TIMEOUT(record->handshakeDone, Patience);
    // The answer marker appears exactly once, so the second handshake got no answer.
    QCOMPARE(raw.received.count("<<$$EHR$$>>"), 1);
    QVERIFY(!raw.received.contains("Kelbo"));
    // The first frame Bob sent is the handshake answer, with nothing written before it.
    QCOMPARE(frameKindAt(raw.received), FrameKind::HandshakeAnswer);

    // Closing the raw socket must remove the participant, the receiving connection and the list
    // entry.
    raw.socket->close();
    QTRY_COMPARE_WITH_TIMEOUT(participantCount(*bob), 0, Patience);
    QTRY_COMPARE_WITH_TIMEOUT(connectionsOf(bob->sckRcv()), 0, Patience);
    QCOMPARE(widgetIn<QListWidget>(bob->console(), "lst_Connections")->count(), 0);
}

void TestPeerWire::noAnswerEndsTheCall()
{
    QTemporaryDir dir;
    auto alice = startCopy(AliceIp, dir, Alice);
    QVERIFY(alice);
    FakeCallee bob;
    QVERIFY(bob.listen());
    typeAndCall(*alice, BobIp);
    QVERIFY(bob.takeHandshake(*alice, alice->state().defaultPassKey));
    // The fake callee takes the handshake but never answers, so Alice gives up on her own and
    // writes the no-answer line.
    QTRY_COMPARE_WITH_TIMEOUT(linesWith(*alice, NoAnswerLine(BobIp)), 1, Patience);
    QTRY_COMPARE_WITH_TIMEOUT(connectionsOf(alice->sckSend()), 0, Patience);
    // The callee never closes its socket, so this state can only come from Alice closing the
    // connection.
    QTRY_COMPARE_WITH_TIMEOUT(bob.socket->state(), QAbstractSocket::UnconnectedState, Patience);
    QCOMPARE(participantCount(*alice), 0);
}

QTEST_MAIN(TestPeerWire)
#include "tst_PeerWire.moc"
