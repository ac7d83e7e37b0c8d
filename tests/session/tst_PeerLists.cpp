// Participant lists between copies on loopback addresses: a chain of calls becomes one session,
// relayed participants count towards the limit, and lists add no one twice, nobody who is this
// copy, and no one past a session of 64.
#include "alerts/MessageDialog.h"
#include "chat/Transcript.h"
#include "services/Cipher.h"
#include "services/SocketArray.h"
#include "session/CallChecks.h"
#include "session/Frames.h"
#include "session/ParticipantList.h"
#include "session/PeerSessions.h"
#include "session/SessionTexts.h"
#include "shell/ConsoleView.h"
#include "support/PeerHarness.h"
#include "support/SampleFrames.h"

#include <QComboBox>
#include <QCoroTask>
#include <QListWidget>
#include <QTest>
#include <cstdlib>

using namespace vqv;
using namespace vqv::test;

namespace {

const QStringList Names { QStringLiteral("Ann Chain"), QStringLiteral("Ben Chain"),
    QStringLiteral("Cleo Chain"), QStringLiteral("Dan Chain"), QStringLiteral("Eva Chain"),
    QStringLiteral("Finn Chain") };
const QString EveIp = QStringLiteral("127.0.0.20");
const QString FilesIp = QStringLiteral("127.0.0.21");

QString addressOf(int n)
{
    return QStringLiteral("127.0.0.%1").arg(n + 2);
}

QByteArray keyOf(Instance &copy)
{
    return copy.state().profile.userKey;
}

QString joinedLine(const QString &name)
{
    return name + QStringLiteral(" has joined this session.");
}

QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

// Another user key with the same address as `userKey`.
QByteArray sameAddress(Cipher &cipher, const QByteArray &userKey)
{
    QByteArray other = Cipher::KeyText(cipher.MakeRandomKey(128));
    other.replace(other.size() - 10, 10, userKey.right(10));
    return other;
}

ParticipantListEntry someone(Cipher &cipher, const QString &name, const QString &ip)
{
    return ParticipantListEntry::fromRecord(sampleParticipant(cipher, 1, name, ip));
}

QByteArray listFrame(
    Cipher &cipher, const QByteArray &passKey, const QList<ParticipantListEntry> &entries)
{
    QByteArray text;
    for (const ParticipantListEntry &entry : entries)
        text += composeListRecord(entry);
    return participantListFrame(cipher.encryptText(passKey, text, 128));
}

// The participant lists in what a peer received, frame by frame; a frame not yet whole reads
// as nothing.
QList<QList<ParticipantListEntry>> listsIn(
    Cipher &cipher, const QByteArray &passKey, const QByteArray &received)
{
    QList<QList<ParticipantListEntry>> lists;
    qsizetype at = received.indexOf("<<$$CXS$$>>");
    while (at >= 0) {
        const qsizetype next = received.indexOf("<<$$CXS$$>>", at + 11);
        lists.append(
            ReadParticipantList(cipher, passKey, received.mid(at, next < 0 ? -1 : next - at)));
        at = next;
    }
    return lists;
}

} // namespace

class TestPeerLists : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void cleanup();
    void chainOfFourIsOneSession();
    void fifthCallerIsRefused();
    void sameComputerNotAddedThroughList();
    void listFromANeighbourOnTheWire();
    void sessionTakesAtMost64FromLists();

private:
    // Copies 0 to n - 1 on 127.0.0.2 and up, each with its own folder.
    bool startCopies(int n);
    QList<Instance *> copies(int first, int n) const;
    Instance &copy(int n) { return *m_copies.at(n); }
    // A hand-made participant of `called` on a raw socket, joined and answered.
    bool joinRaw(Instance &called, RawPeer &peer, const HandshakeSelf &self);

    std::vector<std::unique_ptr<QTemporaryDir>> m_dirs;
    std::vector<std::unique_ptr<Instance>> m_copies;
};

void TestPeerLists::cleanup()
{
    m_copies.clear();
    m_dirs.clear();
}

bool TestPeerLists::startCopies(int n)
{
    for (int k = 0; k < n; ++k) {
        m_dirs.push_back(std::make_unique<QTemporaryDir>());
        const Person person { Names.at(k).section(u' ', 0, 0).toLower(), Names.at(k), {} };
        m_copies.push_back(startCopy(addressOf(k), *m_dirs.back(), person));
        if (!m_copies.back())
            return false;
    }
    return true;
}

QList<Instance *> TestPeerLists::copies(int first, int n) const
{
    QList<Instance *> list;
    for (int k = first; k < first + n; ++k)
        list.append(m_copies.at(k).get());
    return list;
}

bool TestPeerLists::joinRaw(Instance &called, RawPeer &peer, const HandshakeSelf &self)
{
    if (!peer.connectTo(self.localIp, called.state().localIp))
        return false;
    peer.send(BuildHandshake(called.crypto1(), called.state().defaultPassKey, self, QByteArray()));
    return QTest::qWaitFor(
        [&] {
            const ParticipantTable &table = sessionsOf(called).participants();
            const ParticipantRecord *record = table.at(table.findUserKey(self.userKey, true));
            return record && record->handshakeDone;
        },
        Patience);
}

// A calls B, B calls C, C calls D: every copy holds the other three, relayed through the
// neighbour on the way to them, and shows them with the right title.
void TestPeerLists::chainOfFourIsOneSession()
{
    QVERIFY(startCopies(4));
    QVERIFY(formChain(copies(0, 4)));

    for (int k = 0; k < 4; ++k) {
        Instance &self = copy(k);
        PeerSessions &sessions = sessionsOf(self);
        const ParticipantTable &table = sessions.participants();
        ConsoleView *view = self.console();
        QCOMPARE(view->windowTitle(),
            QStringLiteral("VantrelQV - Connecting %1 with 3 others.").arg(Names.at(k)));
        const QStringList lines = listLines(widgetIn<QListWidget>(view, "lst_Connections"));
        QCOMPARE(lines.first(), Names.at(k) + QStringLiteral("      (me)"));
        QStringList others = Names.mid(0, 4);
        others.removeAt(k);
        QCOMPARE(sorted(lines.mid(1)), sorted(others));
        QCOMPARE(
            comboLines(widgetIn<QComboBox>(view, "cmb_SendTo")), QStringList("All") + lines.mid(1));
        // Nobody twice, and nothing added and dropped again.
        QCOMPARE(table.highestUsedSlot(), 3);

        for (int j = 0; j < 4; ++j) {
            if (j == k)
                continue;
            Instance &other = copy(j);
            const ParticipantRecord *record = table.at(table.findUserKey(keyOf(other), true));
            QVERIFY(record);
            QCOMPARE(record->relayed, std::abs(j - k) != 1);
            QCOMPARE(record->displayName, Names.at(j));
            QCOMPARE(record->reportedIp, addressOf(j));
            QCOMPARE(record->address, keyOf(other).right(10));
            QCOMPARE(record->sessionToken, sessionsOf(other).sessionToken());
            QVERIFY(record->handshakeDone);
            QCOMPARE(lines.at(record->listPosition), Names.at(j));
            // Carried by the neighbour on the way to j; the one that called this copy is on
            // the incoming side.
            const int step = j > k ? k + 1 : k - 1;
            const ParticipantRecord *carrier
                = table.at(sessions.directParticipant(record->socketIndex, record->incomingSide));
            QVERIFY(carrier);
            QCOMPARE(carrier->userKey, keyOf(copy(step)));
            QCOMPARE(record->incomingSide, step < k);
            QCOMPARE(record->carrierAddress, addressOf(step));
            QTRY_COMPARE_WITH_TIMEOUT(linesWith(self, joinedLine(Names.at(j))), 1, Patience);
        }
    }

    // Once the lists have settled, a list from a neighbour that names no one new adds nothing
    // and makes this copy send nothing more.
    QVERIFY(listsSettled(copies(0, 4)));
    Instance &ann = copy(0);
    Instance &ben = copy(1);
    const QList<QByteArray> frames = BuildParticipantListFrames(
        ben.crypto1(), ben.state().defaultPassKey, sessionsOf(ben).participants());
    QCOMPARE(frames.size(), 1);
    const ParticipantTable &table = sessionsOf(ann).participants();
    const ParticipantRecord *benAtAnn = table.at(table.findUserKey(keyOf(ben), true));
    const QString transcript = ann.console()->transcript().plainText();
    const QStringList lines = listLines(widgetIn<QListWidget>(ann.console(), "lst_Connections"));
    QCoro::waitFor(sessionsOf(ann).ReceiveParticipantList(
        frames.first(), benAtAnn->socketIndex, benAtAnn->incomingSide));
    QCOMPARE(table.count(), 3);
    QCOMPARE(table.highestUsedSlot(), 3);
    QVERIFY(!sessionsOf(ann).listTraffic().underWay);
    QCOMPARE(listLines(widgetIn<QListWidget>(ann.console(), "lst_Connections")), lines);
    QCOMPARE(ann.console()->transcript().plainText(), transcript);
}

// A session of five: Ann talks to Ben alone, who relays the three others, so Ann is at the
// limit both ways.
void TestPeerLists::fifthCallerIsRefused()
{
    QVERIFY(startCopies(6));
    QVERIFY(formChain(copies(0, 4)));
    Instance &ann = copy(0);
    Instance &eva = copy(4);
    Instance &finn = copy(5);
    QVERIFY(joinAndSettle(eva, copy(3), copies(0, 5)));
    QVERIFY(knowEachOther(copies(0, 5)));
    const ParticipantTable &table = sessionsOf(ann).participants();
    int direct = 0;
    for (int slot = 1; slot <= table.highestUsedSlot(); ++slot)
        direct += table.at(slot)->relayed ? 0 : 1;
    QCOMPARE(direct, 1);
    QCOMPARE(ann.console()->windowTitle(),
        QStringLiteral("VantrelQV - Connecting Ann Chain with 4 others."));

    typeAndCall(finn, addressOf(0));
    QTRY_COMPARE_WITH_TIMEOUT(linesWith(finn, CallText::SessionFull), 1, Patience);
    QTRY_COMPARE_WITH_TIMEOUT(connectionsOf(finn.sckSend()), 0, Patience);
    QCOMPARE(participantCount(finn), 0);
    QCOMPARE(table.count(), 4);

    typeAndCall(ann, addressOf(5));
    QCOMPARE(ann.console()->messageDialog().text(),
        QString("You have reached the limit of 4 participants in one session."));
    QCOMPARE(connectionsOf(ann.sckSend()), 1);
}

// Cleo runs on Ann's computer (she reports Ann's address); both call Ben, and Dan calls Ben
// after them. Lists make Dan known to all, but Ann and Cleo never to each other.
void TestPeerLists::sameComputerNotAddedThroughList()
{
    QVERIFY(startCopies(4));
    Instance &ann = copy(0);
    Instance &ben = copy(1);
    Instance &cleo = copy(2);
    Instance &dan = copy(3);
    cleo.state().localIp = addressOf(0);
    for (Instance *caller : { &ann, &cleo, &dan })
        QVERIFY(joinAndSettle(*caller, ben, copies(0, 4)));
    const auto holds = [](Instance &copy, Instance &other) {
        return sessionsOf(copy).participants().findUserKey(keyOf(other), true) != 0;
    };
    // The lists have settled: Dan is known to all, Ann and Cleo never to each other.
    QVERIFY(holds(ann, dan) && holds(dan, ann) && holds(cleo, dan) && holds(dan, cleo));
    QCOMPARE(sessionsOf(ann).participants().findUserKey(keyOf(cleo), false), 0);
    QCOMPARE(sessionsOf(cleo).participants().findUserKey(keyOf(ann), false), 0);
    QCOMPARE(participantCount(ann), 2);
    QCOMPARE(participantCount(cleo), 2);
    QCOMPARE(participantCount(ben), 3);
    QCOMPARE(participantCount(dan), 3);
    QCOMPARE(linesWith(ann, joinedLine(Names.at(2))), 0);
    QCOMPARE(linesWith(cleo, joinedLine(Names.at(0))), 0);
}

// A neighbour made by hand tells Ben of three new people among records that must be ignored;
// Ben answers with his list of four in two frames, and never on a file-transfer connection.
void TestPeerLists::listFromANeighbourOnTheWire()
{
    QVERIFY(startCopies(2));
    Instance &ann = copy(0);
    Instance &ben = copy(1);
    Cipher &cipher = ben.crypto1();
    const QByteArray passKey = ben.state().defaultPassKey;
    PeerSessions &sessions = sessionsOf(ben);
    const ParticipantTable &table = sessions.participants();

    RawPeer files;
    QVERIFY(files.connectTo(FilesIp, ben.state().localIp));
    files.send(fileHelloFrame());
    QTRY_VERIFY_WITH_TIMEOUT(table.findFileTransfer(1) != 0, Patience);
    RawPeer eve;
    const HandshakeSelf eveSelf = sampleSelf(cipher, QStringLiteral("Eve"), EveIp);
    QVERIFY(joinRaw(ben, eve, eveSelf));

    const ParticipantListEntry s1 = someone(cipher, QStringLiteral("Sam One"), "10.0.0.11");
    const ParticipantListEntry s2 = someone(cipher, QStringLiteral("Sam Two"), "10.0.0.12");
    const ParticipantListEntry s3 = someone(cipher, QStringLiteral("Sam Three"), "10.0.0.13");
    const auto ignored = [&](int n, const QByteArray &userKey, const QString &ip) {
        ParticipantListEntry e = someone(cipher, QStringLiteral("Ignored %1").arg(n), ip);
        if (!userKey.isEmpty())
            e.userKey = userKey;
        return e;
    };
    const QByteArray benKey = keyOf(ben);
    // The Sams among records to be ignored.
    QList<ParticipantListEntry> list;
    list << ignored(1, benKey, "10.0.0.21"); // Ben himself
    list << s1;
    list << ignored(2, sameAddress(cipher, benKey), "10.0.0.22"); // Ben's key address
    list << s2;
    list << ignored(3, QByteArray(), ben.state().localIp); // reports Ben's IP address
    list << ignored(4, sameAddress(cipher, eveSelf.userKey), "10.0.0.24"); // Eve's key address
    list << s3;
    list << ignored(5, sameAddress(cipher, s1.userKey), "10.0.0.25"); // learned from this list
    list << ignored(6, s2.userKey, "10.0.0.26"); // Sam Two again
    eve.send(listFrame(cipher, passKey, list));
    QTRY_COMPARE_WITH_TIMEOUT(table.count(), 4, Patience);
    QTRY_COMPARE_WITH_TIMEOUT(listLines(widgetIn<QListWidget>(ben.console(), "lst_Connections")),
        QStringList({ "Ben Chain      (me)", "Eve", "Sam One", "Sam Two", "Sam Three" }), Patience);
    QCOMPARE(table.highestUsedSlot(), 5); // the file connection, Eve, three Sams
    QCOMPARE(ben.console()->windowTitle(),
        QStringLiteral("VantrelQV - Connecting Ben Chain with 4 others."));
    QCOMPARE(linesWith(ben, QStringLiteral("Ignored")), 0);
    for (const ParticipantListEntry &sam : { s1, s2, s3 })
        QTRY_COMPARE_WITH_TIMEOUT(linesWith(ben, joinedLine(sam.displayName)), 1, Patience);

    const int eveSlot = table.findUserKey(eveSelf.userKey, true);
    const ParticipantRecord *eveRecord = table.at(eveSlot);
    const ParticipantRecord *sam = table.at(table.findUserKey(s1.userKey, true));
    QVERIFY(sam->relayed && sam->handshakeDone && !sam->fileTransfer);
    QCOMPARE(sam->socketIndex, eveRecord->socketIndex);
    QCOMPARE(sam->incomingSide, true);
    QCOMPARE(sam->carrierAddress, EveIp);
    QCOMPARE(sam->remotePort, eveRecord->remotePort);
    QCOMPARE(sam->listPosition, 2);
    QCOMPARE(sam->address, s1.userKey.right(10));
    QCOMPARE(ParticipantListEntry::fromRecord(*sam), s1);

    // Ben's list of four: Eve and the first two Sams, then the third.
    const QList<ParticipantListEntry> firstFrame { ParticipantListEntry::fromRecord(*eveRecord), s1,
        s2 };
    const QList<ParticipantListEntry> secondFrame { s3 };
    const auto splitInTwo = [&] {
        const QList<QList<ParticipantListEntry>> lists = listsIn(cipher, passKey, eve.received);
        for (qsizetype n = 0; n + 1 < lists.size(); ++n) {
            if (lists[n] == firstFrame && lists[n + 1] == secondFrame)
                return true;
        }
        return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(splitInTwo(), Patience);
    QCOMPARE(files.received, QByteArray());

    // Ben talks to Eve alone, who relays three others: he is at the limit.
    typeAndCall(ann, ben.state().localIp);
    QTRY_COMPARE_WITH_TIMEOUT(linesWith(ann, CallText::SessionFull), 1, Patience);
    QCOMPARE(table.count(), 4);
}

// Four neighbours each tell Ann of 20 people: each connection brings at most 16, and the fourth
// only as many as fill the session to 64.
void TestPeerLists::sessionTakesAtMost64FromLists()
{
    QVERIFY(startCopies(1));
    Instance &ann = copy(0);
    Cipher &cipher = ann.crypto1();
    PeerSessions &sessions = sessionsOf(ann);
    const ParticipantTable &table = sessions.participants();
    std::vector<std::unique_ptr<RawPeer>> neighbours;
    QList<HandshakeSelf> selves;
    for (int k = 0; k < 4; ++k) {
        neighbours.push_back(std::make_unique<RawPeer>());
        selves.append(sampleSelf(cipher, QStringLiteral("Neighbour %1").arg(k),
            QStringLiteral("127.0.0.%1").arg(22 + k)));
        QVERIFY(joinRaw(ann, *neighbours.back(), selves.last()));
    }

    QList<ParticipantListEntry> lastCrowd;
    for (int k = 0; k < 4; ++k) {
        QList<ParticipantListEntry> crowd;
        for (int n = 1; n <= 20; ++n)
            crowd.append(someone(cipher, QStringLiteral("Guest %1.%2").arg(k).arg(n),
                QStringLiteral("10.1.%1.%2").arg(k).arg(n)));
        const ParticipantRecord *neighbour = table.at(table.findUserKey(selves[k].userKey, true));
        QVERIFY(neighbour);
        QCoro::waitFor(
            sessions.ReceiveParticipantList(listFrame(cipher, ann.state().defaultPassKey, crowd),
                neighbour->socketIndex, neighbour->incomingSide));
        lastCrowd = crowd;
    }
    QCOMPARE(table.count(), 64);
    QCOMPARE(table.highestUsedSlot(), 64);
    // 4 neighbours and 3 times 16 before the fourth list; it adds 12.
    QCOMPARE(table.findUserKey(lastCrowd.at(11).userKey, true), 64);
    QCOMPARE(table.findUserKey(lastCrowd.at(12).userKey, false), 0);
    QCOMPARE(widgetIn<QListWidget>(ann.console(), "lst_Connections")->count(), 65);
    QCOMPARE(ann.console()->windowTitle(),
        QStringLiteral("VantrelQV - Connecting Ann Chain with 64 others."));
}

QTEST_MAIN(TestPeerLists)
#include "tst_PeerLists.moc"
