// Bad input from the network: junk, huge frames, bare markers, forged handshakes and values
// holding tag text never add a participant, never block the copy, and never keep a connection
// open for ever.
#include "services/Cipher.h"
#include "services/Clock.h"
#include "services/SocketArray.h"
#include "session/CallChecks.h"
#include "session/Frames.h"
#include "session/Handshake.h"
#include "session/PeerSessions.h"
#include "session/PeerValues.h"
#include "shell/ConsoleView.h"
#include "support/PeerHarness.h"
#include "support/SampleFrames.h"

#include <QListWidget>
#include <QRandomGenerator>
#include <QSemaphore>
#include <QTcpSocket>
#include <QTest>
#include <QThreadPool>

using namespace vqv;
using namespace vqv::test;

namespace {

// Every raw peer connects from RawIp, and the failed-authentication line is looked up by that
// address.
const QString BobIp = QStringLiteral("127.0.0.3");
const QString RawIp = QStringLiteral("127.0.0.5");
const Person Alice { QStringLiteral("alice"), QStringLiteral("Alice Example"), {} };
const Person Bob { QStringLiteral("bob"), QStringLiteral("Bob Example"), {} };

// A fixed seed makes each run produce the same bytes; the different seeds give each payload its
// own bytes.
QByteArray randomBytes(qsizetype size, quint32 seed)
{
    QRandomGenerator random(seed);
    QByteArray bytes(size, Qt::Uninitialized);
    for (char &c : bytes)
        c = char(random.bounded(256));
    return bytes;
}

// A handshake whose plain values the test chooses, encrypted as a copy would.
QByteArray forgedHandshake(Cipher &cipher, const QByteArray &key, const QByteArray &first,
    const QByteArray &userKey, const QByteArray &ip, const QByteArray &person)
{
    // Each of the four values is encrypted on its own under the real key, so decryption succeeds
    // and only the checks on the values themselves can refuse the handshake. The first value
    // carries the session token followed by the proof word.
    return handshakeFrame(Wire::Handshake, cipher.encryptText(key, first),
        cipher.encryptText(key, userKey), cipher.encryptText(key, ip),
        cipher.encryptText(key, person));
}

// Keeps every key worker of a copy busy until it goes, so that a key derivation asked for
// meanwhile waits as long as the test wants.
class PoolHold
{
public:
    // One blocking task is started per worker the pool allows. Each task signals "started" and
    // then waits on the shared release semaphore. The constructor returns only once all of them
    // have started, so no worker is free while the hold exists.
    explicit PoolHold(QThreadPool &pool)
        : m_workers(pool.maxThreadCount())
    {
        auto started = std::make_shared<QSemaphore>();
        for (int n = 0; n < m_workers; ++n) {
            // The semaphores are captured as shared pointers, so they stay alive inside each task
            // for as long as that task runs.
            pool.start([started, release = m_release] {
                started->release();
                release->acquire();
            });
        }
        started->acquire(m_workers);
    }
    // Releases one permit per blocked task, which frees every worker and lets queued key
    // derivations run.
    ~PoolHold() { m_release->release(m_workers); }

private:
    int m_workers;
    std::shared_ptr<QSemaphore> m_release = std::make_shared<QSemaphore>();
};

// Every field holds plain text, so only the value that a row sets on purpose contains tag text.
QByteArray person(const QByteArray &name)
{
    return "<$NAME$>" + name + "<$PHON$>1<$MAIL$>e@x<$WITC$><$LOCA$>Oslo";
}

} // namespace

// All tests share one copy, m_b. Each test expects it to hold no participant when it ends, and
// stillJoinsAfterwards checks that it still accepts a real call afterwards.
class TestPeerHostile : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void badInput_data();
    void badInput();
    void silentInputEndsAfterTheGreetingWait();
    void valuesHoldingTagTextAreCleaned();
    void oversizedFrameEndsAParticipant();
    void waitingConnectionsAreCapped();
    void stillJoinsAfterwards();
    void callerGoneDuringTheKeyDerivation();

private:
    QTemporaryDir m_dir;
    std::unique_ptr<Instance> m_b;
};

void TestPeerHostile::initTestCase()
{
    m_b = startCopy(BobIp, m_dir, Bob);
    QVERIFY(m_b);
}

void TestPeerHostile::cleanupTestCase()
{
    m_b.reset();
}

void TestPeerHostile::badInput_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<bool>("bounced"); // refused with the failed-authentication line

    Cipher &cipher = m_b->crypto1();
    const QByteArray key = m_b->state().defaultPassKey;
    const HandshakeSelf eve = sampleSelf(cipher, QStringLiteral("Eve"), RawIp);
    // This is the first value of a genuine handshake: the session token directly followed by the
    // proof word.
    const QByteArray token = eve.sessionToken + ProofWord.toByteArray();
    const QByteArray ip = RawIp.toLatin1();
    const SampleFrames frames = sampleFrames(cipher, key);

    // A frame this large, sent before any handshake, is dropped without the bounce frame.
    QTest::newRow("chat line of three megabytes")
        << frames.chat + QByteArray(3 * 1024 * 1024, 'A') << false;
    QTest::newRow("handshake marker alone") << Wire::Handshake.toByteArray() << true;
    QTest::newRow("handshake markers without values")
        << handshakeFrame(Wire::Handshake, {}, {}, {}, {}) << true;
    QTest::newRow("handshake under another pass key")
        << BuildHandshake(cipher, "another pass key", eve, {}) << true;
    // "<$NAME$>" has 8 characters and mid(8) drops 8, so the user key keeps its length and differs
    // only in the tag text.
    QTest::newRow("user key holding tag text")
        << forgedHandshake(cipher, key, token, "<$NAME$>" + eve.userKey.mid(8), ip, person("Eve"))
        << true;
    // The six characters "ABCDEF" make a token that is too short, even though the proof word is
    // intact.
    QTest::newRow("short session token") << forgedHandshake(
        cipher, key, "ABCDEF" + ProofWord.toByteArray(), eve.userKey, ip, person("Eve"))
                                         << true;
    // One trailing space after the proof word is enough to refuse the handshake.
    QTest::newRow("proof word with a trailing space")
        << forgedHandshake(cipher, key, token + ' ', eve.userKey, ip, person("Eve")) << true;
    QTest::newRow("reported address holding tag text")
        << forgedHandshake(cipher, key, token, eve.userKey, ip + "<$LOCA$>", person("Eve")) << true;
    // A file-transfer hello followed by 4096 random bytes and a header is closed without a bounce.
    QTest::newRow("file-transfer hello, then junk and a header")
        << frames.hello + randomBytes(4096, 9) + frames.header << false;
}

void TestPeerHostile::badInput()
{
    QFETCH(QByteArray, payload);
    QFETCH(bool, bounced);
    const QString refusedLine = FailedAuthenticationLine(RawIp);
    const int refusedBefore = linesWith(*m_b, refusedLine);

    RawPeer raw;
    QVERIFY(raw.connectTo(RawIp, BobIp));
    raw.send(payload);
    // Refused at once, or dropped for its size or for its file header.
    QTRY_VERIFY_WITH_TIMEOUT(raw.closed(), Patience);
    QTRY_COMPARE_WITH_TIMEOUT(connectionsOf(m_b->sckRcv()), 0, Patience);
    // The bounce frame is the only thing a bounced peer receives; a dropped peer receives nothing.
    QCOMPARE(raw.received, bounced ? bounceFrame() : QByteArray());
    QCOMPARE(linesWith(*m_b, refusedLine), refusedBefore + (bounced ? 1 : 0));
    const ParticipantTable &table = sessionsOf(*m_b).participants();
    // Beyond the count, no slot may be left active and the connections list must be empty.
    QCOMPARE(table.count(), 0);
    for (int slot = 1; slot <= table.highestUsedSlot(); ++slot)
        QVERIFY(!table.at(slot)->active);
    QCOMPARE(widgetIn<QListWidget>(m_b->console(), "lst_Connections")->count(), 0);
}

// Input that says nothing valid keeps its connection only for the greeting wait. They share one
// wait: each comes on its own connection at once.
void TestPeerHostile::silentInputEndsAfterTheGreetingWait()
{
    // All four payloads are sent at once, each on its own connection, so a single greeting wait
    // covers them all.
    const SampleFrames frames = sampleFrames(m_b->crypto1(), m_b->state().defaultPassKey);
    const QList<QByteArray> payloads {
        randomBytes(64 * 1024, 7),
        randomBytes(3 * 1024 * 1024, 8),
        frames.chat + frames.lists.join() + frames.leave + frames.answer + frames.header
            + frames.probe + bounceFrame() + limitFrame() + fileEndFrame(),
        QByteArray("<<$$ULD$$>><<$$UDE$$>><<$$CXS$$>><<$$DXS$$>><<$$DUN$$>><<$$EHR$$>>"
                   "<<$$FTN$$>><<$$FDN$$>><$BUDU$><$BUDT$><$BUDF$>KelboLimit"),
    };
    const QString refusedLine = FailedAuthenticationLine(RawIp);
    const int refusedBefore = linesWith(*m_b, refusedLine);
    std::vector<std::unique_ptr<RawPeer>> peers;
    for (const QByteArray &payload : payloads) {
        peers.push_back(std::make_unique<RawPeer>());
        QVERIFY(peers.back()->connectTo(RawIp, BobIp));
        peers.back()->send(payload);
    }
    for (const auto &peer : peers) {
        QTRY_VERIFY_WITH_TIMEOUT(peer->closed(), Patience);
        // Silent input ends with the wait: the peer gets nothing back, and no
        // failed-authentication line is written.
        QCOMPARE(peer->received, QByteArray());
    }
    QTRY_COMPARE_WITH_TIMEOUT(connectionsOf(m_b->sckRcv()), 0, Patience);
    QCOMPARE(linesWith(*m_b, refusedLine), refusedBefore);
    const ParticipantTable &table = sessionsOf(*m_b).participants();
    QCOMPARE(table.count(), 0);
    for (int slot = 1; slot <= table.highestUsedSlot(); ++slot)
        QVERIFY(!table.at(slot)->active);
    QCOMPARE(widgetIn<QListWidget>(m_b->console(), "lst_Connections")->count(), 0);
}

void TestPeerHostile::valuesHoldingTagTextAreCleaned()
{
    Cipher &cipher = m_b->crypto1();
    const QByteArray key = m_b->state().defaultPassKey;
    HandshakeSelf eve = sampleSelf(cipher, QStringLiteral("Eve"), RawIp);
    // Tag text, CR and LF, and 60 extra characters make the name longer than PeerNameLength once
    // it is cleaned.
    eve.displayName = QStringLiteral("Eve<<$$EHS$$>>\r\n<$KEYR$>$$>>") + QString(60, u'e');
    // The explicit size of 11 (4 + 2 + 4 + 1) keeps the NUL character in the string.
    eve.location = QString::fromUtf8("Oslo\r\n<<>>\0", 11);
    RawPeer raw;
    QVERIFY(raw.connectTo(RawIp, BobIp));
    raw.send(BuildHandshake(cipher, key, eve, QByteArray()));
    QTRY_COMPARE_WITH_TIMEOUT(participantCount(*m_b), 1, Patience);

    PeerSessions &b = sessionsOf(*m_b);
    const ParticipantRecord *record = b.participants().at(b.directParticipant(1, true));
    for (const QString &value : { record->displayName, record->location }) {
        for (const char *bad : { "<$", "$>", "<<", ">>", "\r", "\n" })
            QVERIFY2(!value.contains(QLatin1String(bad)), qPrintable(value));
        QVERIFY(!value.contains(QChar(0)));
    }
    QVERIFY(record->displayName.startsWith(QStringLiteral("Eve")));
    QCOMPARE(record->displayName.size(), PeerNameLength);
    // Everything after "Oslo" is cut from the location.
    QCOMPARE(record->location, QString("Oslo"));
    // The list is redrawn after the participant is taken in.
    const QString shown = record->displayName;
    // Row 1 of the connections list shows the cleaned name once the list has been redrawn.
    QTRY_COMPARE_WITH_TIMEOUT(
        listLines(widgetIn<QListWidget>(m_b->console(), "lst_Connections")).value(1), shown,
        Patience);
    raw.socket->close();
    QTRY_COMPARE_WITH_TIMEOUT(participantCount(*m_b), 0, Patience);
    QTRY_COMPARE_WITH_TIMEOUT(connectionsOf(m_b->sckRcv()), 0, Patience);
}

void TestPeerHostile::oversizedFrameEndsAParticipant()
{
    // A joined participant has no time limit: only the size cap ends an endless frame.
    Cipher &cipher = m_b->crypto1();
    const QByteArray key = m_b->state().defaultPassKey;
    const HandshakeSelf eve = sampleSelf(cipher, QStringLiteral("Eve"), RawIp);
    RawPeer raw;
    QVERIFY(raw.connectTo(RawIp, BobIp));
    raw.send(BuildHandshake(cipher, key, eve, QByteArray()));
    QTRY_COMPARE_WITH_TIMEOUT(participantCount(*m_b), 1, Patience);
    // Waiting for the answer ensures Eve has fully joined before the oversized frame is sent.
    QTRY_VERIFY_WITH_TIMEOUT(raw.received.contains("<<$$EHR$$>>"), Patience);
    raw.send(chatLineFrame("All", QByteArray(3 * 1024 * 1024, 'A')));
    QTRY_VERIFY_WITH_TIMEOUT(raw.closed(), Patience);
    QTRY_COMPARE_WITH_TIMEOUT(participantCount(*m_b), 0, Patience);
    QTRY_COMPARE_WITH_TIMEOUT(connectionsOf(m_b->sckRcv()), 0, Patience);
}

void TestPeerHostile::waitingConnectionsAreCapped()
{
    // Real time: the silent ones must still be waiting when the last one comes. Spread over
    // addresses so that no address reaches its own cap.
    QTemporaryDir dir;
    // Carol runs at speed 1.0 so that the silent connections are still waiting when the last one
    // arrives.
    auto carol = startCopy(QStringLiteral("127.0.0.6"), dir,
        Person { QStringLiteral("carol"), QStringLiteral("Carol"), {} }, {}, 1.0);
    QVERIFY(carol);
    const int perAddress = PeerSessions::MaxWaitingPerAddress;
    const int addresses = PeerSessions::MaxWaitingConnections / perAddress;
    std::vector<std::unique_ptr<RawPeer>> peers;
    for (int n = 0; n < PeerSessions::MaxWaitingConnections; ++n) {
        peers.push_back(std::make_unique<RawPeer>());
        const QString from = QStringLiteral("127.0.0.%1").arg(10 + n % addresses);
        QVERIFY(peers.back()->connectTo(from, QStringLiteral("127.0.0.6")));
    }
    QTRY_COMPARE_WITH_TIMEOUT(
        connectionsOf(carol->sckRcv()), PeerSessions::MaxWaitingConnections, Patience);
    RawPeer oneTooMany;
    // The extra connection comes from an address none of the others used, so its own per-address
    // cap cannot be the reason it is closed.
    QVERIFY(oneTooMany.connectTo(
        QStringLiteral("127.0.0.%1").arg(10 + addresses), QStringLiteral("127.0.0.6")));
    QTRY_VERIFY_WITH_TIMEOUT(oneTooMany.closed(), Patience);
    // The newest connection is the one refused; none of the connections already waiting is closed
    // to make room.
    QCOMPARE(connectionsOf(carol->sckRcv()), PeerSessions::MaxWaitingConnections);
    for (const auto &peer : peers)
        QVERIFY(!peer->closed());
}

// QtTest runs slots in declaration order, so this runs after all the hostile input above and shows
// that a real copy can still join Bob.
void TestPeerHostile::stillJoinsAfterwards()
{
    QTemporaryDir dir;
    auto alice = startCopy(QStringLiteral("127.0.0.2"), dir, Alice);
    QVERIFY(alice);
    typeAndCall(*alice, BobIp);
    QTRY_COMPARE_WITH_TIMEOUT(participantCount(*alice), 1, Patience);
    QTRY_COMPARE_WITH_TIMEOUT(participantCount(*m_b), 1, Patience);
}

// A valid handshake whose caller leaves while the called copy derives its keys, and a second
// caller on the same connection slot meanwhile: when the keys come, the first handler finds its
// connection gone and does nothing, the second joins, and both were served by one derivation.
void TestPeerHostile::callerGoneDuringTheKeyDerivation()
{
    const QString carolIp = QStringLiteral("127.0.0.40");
    QTemporaryDir carolDir;
    // A fresh copy is used so that its count of key derivations starts from nothing this test did
    // not do.
    auto carol = startCopy(
        carolIp, carolDir, Person { QStringLiteral("carol"), QStringLiteral("Carol Example"), {} });
    QVERIFY(carol);
    const QByteArray passKey = carol->state().defaultPassKey;
    // The handshakes are built with a separate cipher, so building them adds nothing to Carol's
    // count of derivations.
    Cipher own;
    own.setKeyRounds(TestKeyRounds);
    auto handshakeFrom = [&](const QString &ip, const QString &name) {
        HandshakeSelf self;
        self.userKey = Cipher::KeyText(own.MakeRandomKey(128));
        self.sessionToken = MakeSessionToken(own);
        self.localIp = ip;
        self.displayName = name;
        return BuildHandshake(own, passKey, self, {});
    };
    const QString goneIp = QStringLiteral("127.0.0.41");
    const QString stayingIp = QStringLiteral("127.0.0.42");
    const QByteArray goneHandshake = handshakeFrom(goneIp, QStringLiteral("Gone Caller"));
    const QByteArray stayingHandshake = handshakeFrom(stayingIp, QStringLiteral("Staying Caller"));
    const int derivedBefore = carol->crypto1().keyDerivations();

    RawPeer gone;
    RawPeer staying;
    QVERIFY(gone.connectTo(goneIp, carolIp));
    QTRY_COMPARE_WITH_TIMEOUT(connectionsOf(carol->sckRcv()), 1, Patience);
    // The receive slot taken by the first caller is remembered, so the test can check that the
    // second caller reuses it.
    const QList<int> firstSlot = carol->sckRcv().loadedIndexes();
    {
        PoolHold hold(carol->crypto1().keyWorkers());
        // A second handshake behind the first ends it: the first goes to its handler at once.
        gone.send(goneHandshake + goneHandshake);
        // Both keys of the session pass key are asked for; neither can be ready yet.
        QTRY_COMPARE_WITH_TIMEOUT(carol->crypto1().keyDerivations(), derivedBefore + 2, Patience);
        // The first caller leaves while both derivations are still blocked by the hold.
        gone.socket->abort();
        QTRY_COMPARE_WITH_TIMEOUT(connectionsOf(carol->sckRcv()), 0, Patience);
        QVERIFY(staying.connectTo(stayingIp, carolIp));
        QTRY_COMPARE_WITH_TIMEOUT(connectionsOf(carol->sckRcv()), 1, Patience);
        QCOMPARE(carol->sckRcv().loadedIndexes(), firstSlot);
        staying.send(stayingHandshake);
        // The staying caller's bytes must be sent before the hold ends and the keys arrive.
        QVERIFY(staying.flushed());
    }
    // Once the hold is released, the keys are computed and only the staying caller joins.
    QTRY_COMPARE_WITH_TIMEOUT(participantCount(*carol), 1, Patience);
    const ParticipantTable &table = sessionsOf(*carol).participants();
    QVERIFY(table.findDisplayName(QStringLiteral("Staying Caller")) != 0);
    QCOMPARE(table.findDisplayName(QStringLiteral("Gone Caller")), 0);
    QTRY_VERIFY_WITH_TIMEOUT(frameKindAt(staying.received) == FrameKind::HandshakeAnswer, Patience);
    QCOMPARE(linesWith(*carol, QStringLiteral("Gone Caller")), 0);
    // The count is still two higher than before, so the staying caller was served by the
    // derivations asked for the first caller.
    QCOMPARE(carol->crypto1().keyDerivations(), derivedBefore + 2);
}

QTEST_MAIN(TestPeerHostile)
#include "tst_PeerHostile.moc"
