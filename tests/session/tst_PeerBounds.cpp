// What one peer can make a copy do is bounded: the relayed participants its lists add, the frames
// and bytes waiting on its connection, and the connections one address keeps waiting. A copy
// under such a peer stays in its session with everyone else and still takes calls.
#include "chat/ChatLines.h"
#include "services/Cipher.h"
#include "services/SocketArray.h"
#include "session/CallChecks.h"
#include "session/Frames.h"
#include "session/ParticipantList.h"
#include "session/PeerSessions.h"
#include "shell/ConsoleView.h"
#include "support/PeerHarness.h"
#include "support/SampleFrames.h"

#include <QHostAddress>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <algorithm>

using namespace vqv;
using namespace vqv::test;

namespace {

const QString AliceIp = QStringLiteral("127.0.0.2");
const QString BobIp = QStringLiteral("127.0.0.3");
const QString EveIp = QStringLiteral("127.0.0.20");
const Person Alice { QStringLiteral("alice"), QStringLiteral("Alice Example"), {} };
const Person Bob { QStringLiteral("bob"), QStringLiteral("Bob Example"), {} };

// Records of people nobody in the test is, named "<prefix> n".
QList<ParticipantListEntry> strangers(Cipher &cipher, const QString &prefix, int count)
{
    QList<ParticipantListEntry> entries;
    for (int n = 1; n <= count; ++n) {
        entries.append(ParticipantListEntry::fromRecord(sampleParticipant(cipher, 1,
            QStringLiteral("%1 %2").arg(prefix).arg(n), QStringLiteral("10.2.0.%1").arg(n))));
    }
    return entries;
}

QByteArray listFrame(
    Cipher &cipher, const QByteArray &passKey, const QList<ParticipantListEntry> &entries)
{
    QByteArray text;
    for (const ParticipantListEntry &entry : entries)
        text += composeListRecord(entry);
    return participantListFrame(cipher.encryptText(passKey, text, ParticipantListBits));
}

QByteArray chatFrom(
    Cipher &cipher, const QByteArray &passKey, const HandshakeSelf &self, const QString &text)
{
    const QByteArray sealed
        = sealedChatText(self.displayName, self.sessionToken, self.localIp, text);
    return chatLineFrame("All", cipher.encryptText(passKey, sealed));
}

// Connections from one address that come back as soon as they are closed, and say nothing.
class Flood
{
public:
    Flood(const QString &from, const QString &to, int count)
        : m_from(from)
        , m_to(to)
    {
        for (int n = 0; n < count; ++n) {
            m_sockets.push_back(std::make_unique<QTcpSocket>());
            QTcpSocket *socket = m_sockets.back().get();
            QObject::connect(socket, &QTcpSocket::disconnected, socket, [this, socket] {
                ++m_closed;
                reopenLater(socket);
            });
            QObject::connect(socket, &QTcpSocket::errorOccurred, socket,
                [this, socket] { reopenLater(socket); });
            open(socket);
        }
    }
    ~Flood() { stop(); }

    void stop()
    {
        m_running = false;
        for (const auto &socket : m_sockets)
            socket->abort();
    }
    // Connections the called copy has closed so far.
    int closed() const { return m_closed; }

private:
    // Not from inside the socket's own signal.
    void reopenLater(QTcpSocket *socket)
    {
        QTimer::singleShot(0, socket, [this, socket] {
            if (m_running && socket->state() == QAbstractSocket::UnconnectedState)
                open(socket);
        });
    }
    void open(QTcpSocket *socket)
    {
        socket->abort();
        socket->bind(QHostAddress(m_from), 0);
        socket->connectToHost(QHostAddress(m_to), testPort());
    }

    QString m_from;
    QString m_to;
    std::vector<std::unique_ptr<QTcpSocket>> m_sockets;
    bool m_running = true;
    int m_closed = 0;
};

} // namespace

class TestPeerBounds : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    void listAddsAtMostSixteenPerConnection();
    void busyConnectionIsDropped_data();
    void busyConnectionIsDropped();
    void oneAddressKeepsItsNewestWaiting();
    void callersGetInDuringAndAfterAFlood();

private:
    // Eve, a hand-made participant of Bob on a raw socket, joined and answered.
    bool joinEve(RawPeer &eve);
    // Eve's records as Bob holds them: her own and those her connection carries.
    int relayedByEve() const;
    // The session goes on: Alice and Bob still hold each other, and a line from Alice reaches
    // Bob.
    bool aliceStillTalksToBob(const QString &text);

    QTemporaryDir m_dirA;
    QTemporaryDir m_dirB;
    std::unique_ptr<Instance> m_a;
    std::unique_ptr<Instance> m_b;
    HandshakeSelf m_eve;
};

void TestPeerBounds::initTestCase()
{
    // Bob at real speed: a list of 16 takes him as long as it takes a real copy.
    m_b = startCopy(BobIp, m_dirB, Bob, {}, 1.0);
    m_a = startCopy(AliceIp, m_dirA, Alice);
    QVERIFY(m_a && m_b);
    QVERIFY(joinAndSettle(*m_a, *m_b));
    m_eve = sampleSelf(m_b->crypto1(), QStringLiteral("Eve"), EveIp);
}

void TestPeerBounds::cleanupTestCase()
{
    m_a.reset();
    m_b.reset();
}

// Eve and everyone she carried are gone again from both copies.
void TestPeerBounds::cleanup()
{
    QTRY_COMPARE_WITH_TIMEOUT(participantCount(*m_b), 1, Patience);
    QTRY_COMPARE_WITH_TIMEOUT(participantCount(*m_a), 1, Patience);
    QVERIFY(holdsDirectly(*m_a, *m_b) && holdsDirectly(*m_b, *m_a));
}

bool TestPeerBounds::joinEve(RawPeer &eve)
{
    if (!eve.connectTo(EveIp, BobIp))
        return false;
    eve.send(BuildHandshake(m_b->crypto1(), m_b->state().defaultPassKey, m_eve, QByteArray()));
    return QTest::qWaitFor(
        [&] {
            const ParticipantTable &table = sessionsOf(*m_b).participants();
            const ParticipantRecord *record = table.at(table.findUserKey(m_eve.userKey, true));
            return record && record->handshakeDone && eve.received.contains("<<$$EHR$$>>");
        },
        Patience);
}

int TestPeerBounds::relayedByEve() const
{
    const ParticipantTable &table = sessionsOf(*m_b).participants();
    const ParticipantRecord *eve = table.at(table.findUserKey(m_eve.userKey, true));
    int carried = 0;
    for (int slot = 1; eve && slot <= table.highestUsedSlot(); ++slot) {
        const ParticipantRecord *record = table.at(slot);
        if (record->isParticipant() && record->relayed && record->socketIndex == eve->socketIndex
            && record->incomingSide == eve->incomingSide)
            ++carried;
    }
    return carried;
}

bool TestPeerBounds::aliceStillTalksToBob(const QString &text)
{
    if (!holdsDirectly(*m_a, *m_b) || !holdsDirectly(*m_b, *m_a))
        return false;
    widgetIn<QTextEdit>(m_a->console(), "txt_Message")->setPlainText(text);
    m_a->console()->chatLines().SendGlowClick();
    return QTest::qWaitFor([&] { return linesWith(*m_b, text) == 1; }, Patience);
}

// Eve's list of 40 adds its first 16; once she leaves, they all go before she does.
void TestPeerBounds::listAddsAtMostSixteenPerConnection()
{
    Cipher &cipher = m_b->crypto1();
    const QByteArray key = m_b->state().defaultPassKey;
    PeerSessions &sessions = sessionsOf(*m_b);
    const ParticipantTable &table = sessions.participants();
    RawPeer eve;
    QVERIFY(joinEve(eve));
    const QList<ParticipantListEntry> crowd = strangers(cipher, QStringLiteral("Crowd"), 40);
    eve.send(listFrame(cipher, key, crowd));
    // Once the sixteenth is in, the list is still being read until nothing is under way.
    QTRY_VERIFY_WITH_TIMEOUT(
        relayedByEve() == PeerSessions::MaxRelayedPerConnection && !sessions.listTraffic().underWay,
        Patience);
    for (int n = 0; n < crowd.size(); ++n) {
        const bool added = table.findUserKey(crowd.at(n).userKey, true) != 0;
        QVERIFY2(
            added == (n < PeerSessions::MaxRelayedPerConnection), qPrintable(QString::number(n)));
    }
    QCOMPARE(participantCount(*m_b), 2 + PeerSessions::MaxRelayedPerConnection);

    QSignalSpy left(&sessions, &PeerSessions::left);
    eve.socket->close();
    QTRY_COMPARE_WITH_TIMEOUT(left.size(), 1 + PeerSessions::MaxRelayedPerConnection, Patience);
    QCOMPARE(left.last().first().toString(), m_eve.displayName);
    // Their leave notices reach Alice in turn.
    QTRY_COMPARE_WITH_TIMEOUT(participantCount(*m_a), 1, Patience);
}

void TestPeerBounds::busyConnectionIsDropped_data()
{
    QTest::addColumn<QByteArray>("burst");
    QTest::addColumn<bool>("dropped");

    Cipher &cipher = m_b->crypto1();
    const QByteArray key = m_b->state().defaultPassKey;
    QByteArray notices;
    for (int n = 0; n < 1000; ++n)
        notices += leaveNoticeFrame(Cipher::KeyText(cipher.MakeRandomKey(128)));
    QByteArray bigLines;
    for (int n = 0; n < 6; ++n)
        bigLines += chatLineFrame("All", QByteArray(900 * 1024, 'A'));
    // What a genuine copy may send while its list is being read: the list again, and a busy
    // session's lines, more of them than other frames may wait.
    QByteArray good = listFrame(cipher, key, strangers(cipher, QStringLiteral("Guest"), 16));
    for (int n = 0; n < 300; ++n)
        good += chatFrom(cipher, key, m_eve, QStringLiteral("good line %1").arg(n));

    QTest::newRow("1000 leave notices in one burst") << notices << true;
    QTest::newRow("6 chat frames of 900 KiB") << bigLines << true;
    QTest::newRow("a good peer's list and lines") << good << false;
}

// Each burst comes while Bob reads Eve's list of 16, which keeps her connection busy.
void TestPeerBounds::busyConnectionIsDropped()
{
    QFETCH(QByteArray, burst);
    QFETCH(bool, dropped);
    Cipher &cipher = m_b->crypto1();
    const QByteArray key = m_b->state().defaultPassKey;
    const QString overload = OverloadLine(EveIp);
    const int overloadBefore = linesWith(*m_b, overload);
    RawPeer eve;
    QVERIFY(joinEve(eve));
    eve.send(listFrame(cipher, key, strangers(cipher, QStringLiteral("Guest"), 16)) + burst);

    if (dropped) {
        QTRY_VERIFY_WITH_TIMEOUT(eve.closed(), Patience);
        QTRY_COMPARE_WITH_TIMEOUT(linesWith(*m_b, overload), overloadBefore + 1, Patience);
        QTRY_COMPARE_WITH_TIMEOUT(participantCount(*m_b), 1, Patience);
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(linesWith(*m_b, QStringLiteral("good line 299")), 1, Patience);
        QCOMPARE(relayedByEve(), 16);
        QVERIFY(!eve.closed());
        QCOMPARE(linesWith(*m_b, overload), overloadBefore);
        eve.socket->close();
    }
    QVERIFY(
        aliceStillTalksToBob(QStringLiteral("still here after %1").arg(QTest::currentDataTag())));
}

// Six silent connections from one address, one after the other: the two oldest are closed with
// no word; a waiting connection from another address stays.
void TestPeerBounds::oneAddressKeepsItsNewestWaiting()
{
    SocketArray &rcv = m_b->sckRcv();
    const int before = connectionsOf(rcv);
    RawPeer other;
    QVERIFY(other.connectTo(QStringLiteral("127.0.0.22"), BobIp));
    QTRY_COMPARE_WITH_TIMEOUT(connectionsOf(rcv), before + 1, Patience);
    std::vector<std::unique_ptr<RawPeer>> peers;
    for (int n = 0; n < 6; ++n) {
        peers.push_back(std::make_unique<RawPeer>());
        QVERIFY(peers.back()->connectTo(QStringLiteral("127.0.0.21"), BobIp));
        const int waiting = std::min(n + 1, PeerSessions::MaxWaitingPerAddress);
        QTRY_COMPARE_WITH_TIMEOUT(connectionsOf(rcv), before + 1 + waiting, Patience);
    }
    for (int n = 0; n < 6; ++n) {
        const bool oldest = n < 6 - PeerSessions::MaxWaitingPerAddress;
        QTRY_COMPARE_WITH_TIMEOUT(peers[n]->closed(), oldest, Patience);
        QCOMPARE(peers[n]->received, QByteArray());
    }
    QVERIFY(!other.closed());
    // The silent ones are all closed in the end.
    QTRY_VERIFY_WITH_TIMEOUT(other.closed(), Patience);
    for (const auto &peer : peers)
        QTRY_VERIFY_WITH_TIMEOUT(peer->closed(), Patience);
    QTRY_COMPARE_WITH_TIMEOUT(connectionsOf(rcv), before, Patience);
}

// 300 silent connections from one address, re-opened whenever Frank closes them: Carol calls in
// during the flood and Dave after it. Frank has talked to no hand-made peer, so the lists of the
// three can be seen to settle.
void TestPeerBounds::callersGetInDuringAndAfterAFlood()
{
    QTemporaryDir dirC;
    QTemporaryDir dirD;
    QTemporaryDir dirF;
    const QString frankIp = QStringLiteral("127.0.0.6");
    auto frank = startCopy(frankIp, dirF,
        Person { QStringLiteral("frank"), QStringLiteral("Frank Example"), {} }, {}, 1.0);
    auto carol = startCopy(QStringLiteral("127.0.0.4"), dirC,
        Person { QStringLiteral("carol"), QStringLiteral("Carol Example"), {} }, {}, 1.0);
    auto dave = startCopy(QStringLiteral("127.0.0.5"), dirD,
        Person { QStringLiteral("dave"), QStringLiteral("Dave Example"), {} }, {}, 1.0);
    QVERIFY(frank && carol && dave);
    {
        Flood flood(QStringLiteral("127.0.0.30"), frankIp, 300);
        // The flood has gone round once.
        QTRY_VERIFY_WITH_TIMEOUT(flood.closed() >= 300, Patience);
        const int closedBefore = flood.closed();
        QVERIFY(joinAndSettle(*carol, *frank));
        QVERIFY(flood.closed() > closedBefore);
        flood.stop();
    }
    QVERIFY(joinAndSettle(*dave, *frank, { dave.get(), carol.get(), frank.get() }));
    QVERIFY(knowEachOther({ frank.get(), carol.get(), dave.get() }));
}

QTEST_MAIN(TestPeerBounds)
#include "tst_PeerBounds.moc"
