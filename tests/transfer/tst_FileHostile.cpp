// A receiving copy against a file sender that speaks the wire by hand: what it refuses, what it
// writes, and that every failed reception leaves it ready for the next file.
#include "services/SocketArray.h"
#include "session/Frames.h"
#include "session/PeerSessions.h"
#include "support/ArchiveSamples.h"
#include "support/TransferHarness.h"
#include "transfer/FileReceiver.h"
#include "transfer/FileSender.h"

#include <QLabel>
#include <QTcpSocket>
#include <QTest>
#include <sys/socket.h>

using namespace vqv;
using namespace vqv::test;

namespace {

// The bytes a copy has taken in on its incoming connections while this lives: each arrival
// is read whole as it is announced.
class Intake
{
public:
    explicit Intake(Instance &copy)
    {
        m_connection = QObject::connect(&copy.sckRcv(), &SocketArray::DataArrival,
            [this](int, qint64 bytes) { m_bytes += bytes; });
    }
    ~Intake() { QObject::disconnect(m_connection); }
    qint64 bytes() const { return m_bytes; }

private:
    QMetaObject::Connection m_connection;
    qint64 m_bytes = 0;
};

} // namespace

class TestFileHostile : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    void refusedHeaders_data();
    void refusedHeaders();
    void hostileArchives_data();
    void hostileArchives();
    void endMarker_data();
    void endMarker();
    void oversizeContainerEnds();
    void silentSenderEnds();
    void secondHelloWhileReceiving();
    void largeArrivalIsTakenWhole_data();
    void largeArrivalIsTakenWhole();
    void receivingLabelsFollowTheReception();
    void hangUpEndsTheReception();
    void lastParticipantLeavesMidReception_data();
    void lastParticipantLeavesMidReception();

private:
    QByteArray key() const { return m_b->state().defaultPassKey; }
    QByteArray containerOf(const QList<ArchiveEntry> &entries);
    // Nothing of a reception is left: state, record, element, files.
    void verifyIdle(int participants = 1);

    std::unique_ptr<QTemporaryDir> m_dirA, m_dirB, m_files;
    std::unique_ptr<Instance> m_a, m_b;
};

void TestFileHostile::initTestCase()
{
    m_dirA = std::make_unique<QTemporaryDir>();
    m_dirB = std::make_unique<QTemporaryDir>();
    m_files = std::make_unique<QTemporaryDir>();
    m_a = startCopy(AliceIp, *m_dirA, Alice);
    m_b = startCopy(BobIp, *m_dirB, Bob);
    QVERIFY(m_a && m_b);
    QVERIFY(joinAndSettle(*m_a, *m_b));
}

void TestFileHostile::cleanupTestCase()
{
    m_a.reset();
    m_b.reset();
}

// Each case starts from an empty received-files folder.
void TestFileHostile::cleanup()
{
    QDir(receivedFolder(*m_b)).removeRecursively();
    QDir().mkpath(receivedFolder(*m_b));
    receiverOf(*m_b).setQueueBound(FileReceiver::MaxQueuedBytes);
}

QByteArray TestFileHostile::containerOf(const QList<ArchiveEntry> &entries)
{
    const QString path = m_files->filePath("sample.zip");
    if (!writeZip(path, entries))
        return {};
    return RawFileSender().seal(key(), readAll(path));
}

void TestFileHostile::verifyIdle(int participants)
{
    QTRY_COMPARE_WITH_TIMEOUT(connectionsOf(m_b->sckRcv()), 1, Patience);
    QVERIFY(!receiverOf(*m_b).fileReceptionUnderWay());
    QVERIFY(!receiverOf(*m_b).receivedFileOpen());
    const ParticipantTable &table = sessionsOf(*m_b).participants();
    for (int slot = 1; slot <= table.highestUsedSlot(); ++slot)
        QVERIFY(!(table.at(slot)->active && table.at(slot)->fileTransfer));
    QTRY_COMPARE_WITH_TIMEOUT(privateLeftovers(*m_b), QStringList(), Patience);
    QCOMPARE(participantCount(*m_b), participants);
}

void TestFileHostile::refusedHeaders_data()
{
    QTest::addColumn<QString>("containerName");
    QTest::addColumn<QString>("senderName");
    QTest::addColumn<QString>("from");
    QTest::addColumn<bool>("otherKey");
    QTest::addColumn<bool>("nameLine");
    const QString alice = Alice.fullName;
    QTest::newRow("parent folder") << "../evil.enc" << alice << AliceIp << false << true;
    QTest::newRow("absolute path") << "/tmp/evil.enc" << alice << AliceIp << false << true;
    QTest::newRow("folder part") << "sub/evil.enc" << alice << AliceIp << false << true;
    QTest::newRow("backslash") << "..\\evil.enc" << alice << AliceIp << false << true;
    QTest::newRow("control character") << "evil\x01.enc" << alice << AliceIp << false << true;
    QTest::newRow("not a container") << "evil.sh" << alice << AliceIp << false << true;
    QTest::newRow("unknown sender") << "fine.enc"
                                    << "Mallory" << AliceIp << false << false;
    QTest::newRow("known name, other address")
        << "fine.enc" << alice << StrangerIp << false << false;
    QTest::newRow("another pass key") << "fine.enc" << alice << AliceIp << true << false;
}

void TestFileHostile::refusedHeaders()
{
    QFETCH(QString, containerName);
    QFETCH(QString, senderName);
    QFETCH(QString, from);
    QFETCH(bool, otherKey);
    QFETCH(bool, nameLine);
    const int linesBefore = linesWith(*m_b, NameRefusedLine);
    RawFileSender raw;
    QVERIFY(raw.connect(from, BobIp));
    raw.hello();
    raw.header(otherKey ? QByteArray("some other pass key") : key(), containerName, senderName);
    QVERIFY(raw.awaitClosed());
    QCOMPARE(raw.peer.received, QByteArray());
    QCOMPARE(linesWith(*m_b, NameRefusedLine), linesBefore + (nameLine ? 1 : 0));
    verifyIdle();
    QCOMPARE(receivedFiles(*m_b), QStringList());
    QVERIFY(!QFileInfo::exists(QFileInfo(receivedFolder(*m_b)).path() + "/evil.enc"));
}

void TestFileHostile::hostileArchives_data()
{
    QTest::addColumn<QList<ArchiveEntry>>("entries");
    QTest::addColumn<QStringList>("expected");
    const ArchiveEntry good { "good.txt", "good data\n" };
    QTest::newRow("escaping entry beside a good one")
        << QList<ArchiveEntry> { { "../../evil.txt", "x" }, good } << QStringList { "good.txt" };
    QTest::newRow("link beside a good one")
        << QList<ArchiveEntry> { { "link", "/etc/passwd", S_IFLNK | 0777 }, good }
        << QStringList { "good.txt" };
    QList<ArchiveEntry> many;
    for (int i = 0; i < 17; ++i)
        many.append({ QByteArray("f") + QByteArray::number(i), "x" });
    QTest::newRow("17 entries") << many << QStringList();
    QTest::newRow("only a folder part")
        << QList<ArchiveEntry> { { "a/b.txt", "x" } } << QStringList();
}

void TestFileHostile::hostileArchives()
{
    QFETCH(QList<ArchiveEntry>, entries);
    QFETCH(QStringList, expected);
    const int errorsBefore = linesWith(*m_b, FileErrorLine);
    const QString announced
        = QStringLiteral("An encrypted file (%1) from").arg(expected.join(", "));
    const int announcedBefore = linesWith(*m_b, announced);
    const QByteArray container = containerOf(entries);
    QVERIFY(!container.isEmpty());
    RawFileSender raw;
    QVERIFY(raw.connect(AliceIp, BobIp));
    raw.hello();
    raw.header(key(), "archive.enc", Alice.fullName);
    QVERIFY(raw.awaitReady());
    raw.peer.send(container);
    raw.peer.send(fileEndFrame());
    raw.peer.socket->close();
    // None unpacked gives the error line; otherwise the alert names what was.
    if (expected.isEmpty())
        QTRY_COMPARE_WITH_TIMEOUT(linesWith(*m_b, FileErrorLine), errorsBefore + 1, Patience);
    else
        QTRY_COMPARE_WITH_TIMEOUT(linesWith(*m_b, announced), announcedBefore + 1, Patience);
    QCOMPARE(receivedFiles(*m_b), expected);
    verifyIdle();
    QVERIFY(!QFileInfo::exists(QFileInfo(receivedFolder(*m_b)).path() + "/evil.txt"));
    QVERIFY(!QFileInfo::exists(m_dirB->filePath("evil.txt")));
    cleanup();
    QTRY_VERIFY_WITH_TIMEOUT(!receiverOf(*m_b).finishing(), Patience);
}

void TestFileHostile::endMarker_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("merged with the last data") << "merged";
    QTest::newRow("split over two arrivals") << "split";
    QTest::newRow("no close after it") << "open";
}

void TestFileHostile::endMarker()
{
    QFETCH(QString, how);
    const QByteArray data = sampleData(300000, 9);
    const QByteArray container = containerOf({ { "ends.dat", data } });
    RawFileSender raw;
    QVERIFY(raw.connect(AliceIp, BobIp));
    raw.hello();
    raw.header(key(), "ends.enc", Alice.fullName);
    QVERIFY(raw.awaitReady());
    if (how == "split") {
        // The first part of the marker is taken in before the rest leaves.
        const Intake intake(*m_b);
        const QByteArray first = container + "<<$$FD";
        raw.peer.send(first);
        QTRY_VERIFY_WITH_TIMEOUT(intake.bytes() >= first.size(), Patience);
        raw.peer.send("N$$>>");
    } else {
        raw.peer.send(container + fileEndFrame());
    }
    if (how != "open")
        raw.peer.socket->close();
    // Without a close the file is finished after the wait for it, and the connection goes.
    QTRY_COMPARE_WITH_TIMEOUT(receivedFiles(*m_b), QStringList { "ends.dat" }, Patience);
    QCOMPARE(readAll(receivedFolder(*m_b) + "/ends.dat"), data);
    if (how == "open")
        QVERIFY(raw.awaitClosed());
    verifyIdle();
    QTRY_VERIFY_WITH_TIMEOUT(!receiverOf(*m_b).finishing(), Patience);
}

void TestFileHostile::oversizeContainerEnds()
{
    const int errorsBefore = linesWith(*m_b, FileErrorLine);
    RawFileSender raw;
    QVERIFY(raw.connect(AliceIp, BobIp));
    raw.hello();
    raw.header(key(), "huge.enc", Alice.fullName);
    QVERIFY(raw.awaitReady());
    const QByteArray chunk(1024 * 1024, 'z');
    for (int i = 0; i < 64 && !raw.peer.closed(); ++i) {
        raw.peer.send(chunk);
        QTRY_VERIFY_WITH_TIMEOUT(
            raw.peer.socket->bytesToWrite() == 0 || raw.peer.closed(), Patience);
    }
    raw.peer.send("one byte more");
    QVERIFY(raw.awaitClosed());
    QTRY_COMPARE_WITH_TIMEOUT(linesWith(*m_b, FileErrorLine), errorsBefore + 1, Patience);
    verifyIdle();
    QCOMPARE(receivedFiles(*m_b), QStringList());
}

// A connection that says hello and nothing more, and a sender that stops after a little data:
// each goes after a minute of the copy's clock without data. The two wait side by side.
void TestFileHostile::silentSenderEnds()
{
    const int errorsBefore = linesWith(*m_b, FileErrorLine);
    RawFileSender mute;
    QVERIFY(mute.connect(AliceIp, BobIp));
    mute.hello();
    const auto registered = [this] {
        const ParticipantTable &table = sessionsOf(*m_b).participants();
        for (int slot = 1; slot <= table.highestUsedSlot(); ++slot) {
            if (table.at(slot)->active && table.at(slot)->fileTransfer)
                return true;
        }
        return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(registered(), Patience);

    RawFileSender raw;
    QVERIFY(raw.connect(AliceIp, BobIp));
    raw.hello();
    raw.header(key(), "silent.enc", Alice.fullName);
    QVERIFY(raw.awaitReady());
    raw.peer.send("a little");
    QVERIFY(raw.awaitClosed());
    QCOMPARE(linesWith(*m_b, FileErrorLine), errorsBefore + 1);
    QVERIFY(mute.awaitClosed());
    QCOMPARE(mute.peer.received, QByteArray());
    QCOMPARE(linesWith(*m_b, FileErrorLine), errorsBefore + 1);
    verifyIdle();
}

void TestFileHostile::secondHelloWhileReceiving()
{
    const QByteArray data = sampleData(50000, 13);
    const QByteArray container = containerOf({ { "first.txt", data } });
    RawFileSender first;
    QVERIFY(first.connect(AliceIp, BobIp));
    first.hello();
    first.header(key(), "first.enc", Alice.fullName);
    QVERIFY(first.awaitReady());

    RawFileSender second;
    QVERIFY(second.connect(AliceIp, BobIp));
    second.hello();
    QVERIFY(second.awaitClosed());
    QCOMPARE(second.peer.received, QByteArray());

    first.peer.send(container);
    first.peer.send(fileEndFrame());
    first.peer.socket->close();
    QTRY_COMPARE_WITH_TIMEOUT(receivedFiles(*m_b), QStringList { "first.txt" }, Patience);
    QCOMPARE(readAll(receivedFolder(*m_b) + "/first.txt"), data);
    verifyIdle();
    QTRY_VERIFY_WITH_TIMEOUT(!receiverOf(*m_b).finishing(), Patience);
}

void TestFileHostile::largeArrivalIsTakenWhole_data()
{
    QTest::addColumn<qint64>("bound");
    QTest::newRow("usual bound") << FileReceiver::MaxQueuedBytes;
    QTest::newRow("held after every arrival") << qint64(0);
}

// A fast link hands the receiver several megabytes in one arrival; such an arrival is file data
// like any other, not a flood that ends the connection. The data comes faster than it is
// decrypted: the connection is held back, so what waits to be decrypted stays within its bound,
// and taken up again, also what waited in the connection meanwhile.
void TestFileHostile::largeArrivalIsTakenWhole()
{
    QFETCH(qint64, bound);
    FileReceiver &receiver = receiverOf(*m_b);
    receiver.setQueueBound(bound);
    const QByteArray data = sampleData(24 * 1024 * 1024, 17);
    const QByteArray container = containerOf({ { "large.bin", data } });
    RawFileSender raw;
    QVERIFY(raw.connect(AliceIp, BobIp));
    raw.hello();
    raw.header(key(), "large.enc", Alice.fullName);
    QVERIFY(raw.awaitReady());
    // The first half lets the receiving socket's buffer grow as it does on a fast link; then the
    // copy is busy while the rest pours in: written straight to the kernel, as far as it takes it,
    // without letting the event loop run.
    qsizetype at = container.size() / 2;
    raw.peer.send(container.first(at));
    QVERIFY(raw.peer.flushed());
    const int fd = int(raw.peer.socket->socketDescriptor());
    for (ssize_t n = 1; n > 0 && at < container.size(); at += std::max<ssize_t>(n, 0))
        n = ::send(fd, container.constData() + at, size_t(container.size() - at), MSG_DONTWAIT);
    raw.peer.send(container.sliced(at) + fileEndFrame());
    QVERIFY(raw.peer.flushed());
    raw.peer.socket->close();
    QTRY_COMPARE_WITH_TIMEOUT(receivedFiles(*m_b), QStringList { "large.bin" }, Patience);
    QTRY_VERIFY_WITH_TIMEOUT(!receiverOf(*m_b).finishing(), Patience);
    QCOMPARE(readAll(receivedFolder(*m_b) + "/large.bin"), data);
    QVERIFY2(receiver.queuedHighWater() <= receiver.queueBound(),
        qPrintable(QString::number(receiver.queuedHighWater())));
    if (bound == 0)
        QVERIFY(receiver.holds() > 0);
    verifyIdle();
}

// The Files console tells of a reception under way while it shows, with the sender's name as
// typed, and the light blinks; both go with the reception.
void TestFileHostile::receivingLabelsFollowTheReception()
{
    ConsoleView *console = m_b->console();
    auto *text = consoleWidget<QLabel>(*m_b, "lbl_RcvFileText");
    auto *light = consoleWidget<QLabel>(*m_b, "lbl_RcvFileLight");
    QVERIFY(text && light);
    console->FilesGlowClick();
    RawFileSender raw;
    QVERIFY(raw.connect(AliceIp, BobIp));
    raw.hello();
    raw.header(key(), "shown.enc", Alice.fullName);
    QVERIFY(raw.awaitReady());
    QTRY_VERIFY_WITH_TIMEOUT(text->isVisible(), Patience);
    QCOMPARE(text->text(), "Receiving file from " + Alice.fullName + " !         ");
    QCOMPARE(text->textFormat(), Qt::PlainText);
    QTRY_VERIFY_WITH_TIMEOUT(light->isVisible(), Patience);
    QTRY_VERIFY_WITH_TIMEOUT(!light->isVisible(), Patience);

    // Another console hides them; the Files console shows them again.
    console->ChatGlowClick();
    QVERIFY(!text->isVisible() && !light->isVisible());
    console->FilesGlowClick();
    QVERIFY(text->isVisible());

    raw.peer.send("part of a container");
    raw.peer.socket->close();
    QTRY_VERIFY_WITH_TIMEOUT(!text->isVisible(), Patience);
    QVERIFY(!light->isVisible());
    verifyIdle();
    console->ChatGlowClick();
}

// Hanging up closes the file connection too: the reception on it fails at once, before the
// hang-up is over, rather than after a wait for data that can no longer come.
void TestFileHostile::hangUpEndsTheReception()
{
    const QString disconnected = QStringLiteral("You are disconnected from the chat session.");
    const int errorsBefore = linesWith(*m_b, FileErrorLine);
    const int disconnectedBefore = linesWith(*m_b, disconnected);
    RawFileSender raw;
    QVERIFY(raw.connect(AliceIp, BobIp));
    raw.hello();
    raw.header(key(), "cut.enc", Alice.fullName);
    QVERIFY(raw.awaitReady());
    raw.peer.send("part of a container");

    sessionsOf(*m_b).ActuallyHangUP();
    QTRY_COMPARE_WITH_TIMEOUT(linesWith(*m_b, disconnected), disconnectedBefore + 1, Patience);
    QCOMPARE(linesWith(*m_b, FileErrorLine), errorsBefore + 1);
    QVERIFY(raw.awaitClosed());
    verifyIdle(0);
    // Alice has let Bob go before she calls him again.
    QTRY_VERIFY_WITH_TIMEOUT(sessionsOf(*m_a).participantLines().isEmpty(), Patience);
    QVERIFY(joinAndSettle(*m_a, *m_b));
}

void TestFileHostile::lastParticipantLeavesMidReception_data()
{
    QTest::addColumn<bool>("complete");
    QTest::newRow("the rest and the end marker follow") << true;
    QTest::newRow("closed half way") << false;
}

// The sender's chat connection goes while its file connection still delivers: the session ends,
// the reception does not. It ends through the file connection's close.
void TestFileHostile::lastParticipantLeavesMidReception()
{
    QFETCH(bool, complete);
    const int errorsBefore = linesWith(*m_b, FileErrorLine);
    const QByteArray data = sampleData(200000, 21);
    const QByteArray container = containerOf({ { "late.dat", data } });
    RawFileSender raw;
    QVERIFY(raw.connect(AliceIp, BobIp));
    raw.hello();
    raw.header(key(), "late.enc", Alice.fullName);
    QVERIFY(raw.awaitReady());
    const Intake intake(*m_b);
    const QByteArray half = container.left(container.size() / 2);
    raw.peer.send(half);
    QTRY_VERIFY_WITH_TIMEOUT(intake.bytes() >= half.size(), Patience);

    sessionsOf(*m_a).ActuallyHangUP();
    QTRY_COMPARE_WITH_TIMEOUT(participantCount(*m_b), 0, Patience);
    QTRY_VERIFY_WITH_TIMEOUT(sessionsOf(*m_b).participantLines().isEmpty(), Patience);
    const ParticipantTable &table = sessionsOf(*m_b).participants();
    int fileRecords = 0;
    for (int slot = 1; slot <= table.highestUsedSlot(); ++slot)
        fileRecords += table.at(slot)->active && table.at(slot)->fileTransfer ? 1 : 0;
    QCOMPARE(fileRecords, 1);
    QVERIFY(receiverOf(*m_b).fileReceptionUnderWay());

    if (complete)
        raw.peer.send(container.mid(half.size()) + fileEndFrame());
    raw.peer.socket->close();
    if (complete) {
        QTRY_COMPARE_WITH_TIMEOUT(receivedFiles(*m_b), QStringList { "late.dat" }, Patience);
        QCOMPARE(readAll(receivedFolder(*m_b) + "/late.dat"), data);
        QTRY_VERIFY_WITH_TIMEOUT(!receiverOf(*m_b).finishing(), Patience);
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(linesWith(*m_b, FileErrorLine), errorsBefore + 1, Patience);
        QCOMPARE(receivedFiles(*m_b), QStringList());
    }
    QCOMPARE(linesWith(*m_b, FileErrorLine), errorsBefore + (complete ? 0 : 1));
    verifyIdle(0);
    QTRY_VERIFY_WITH_TIMEOUT(sessionsOf(*m_a).participantLines().isEmpty(), Patience);
    QVERIFY(joinAndSettle(*m_a, *m_b));
}

QTEST_MAIN(TestFileHostile)
#include "tst_FileHostile.moc"
