// Two copies on loopback addresses send files to each other through the Files panel.
#include "TransferHarness.h"

#include <QTextEdit>

using namespace vqv;
using namespace vqv::test;

class TestFileTransfer : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void dottedNameArrivesWhole();
    void existingFileIsKept();
    void noFilesModeRefuses();
    void secondFileAfterRefusedOne();
    void senderClosingEarlyLeavesNothing();

private:
    bool startJoined(const QStringList &bobArgs = {});
    QString sampleFile(const QString &name, const QByteArray &data);

    std::unique_ptr<QTemporaryDir> m_dirA, m_dirB, m_files;
    std::unique_ptr<Instance> m_a, m_b;
};

void TestFileTransfer::init()
{
    m_dirA = std::make_unique<QTemporaryDir>();
    m_dirB = std::make_unique<QTemporaryDir>();
    m_files = std::make_unique<QTemporaryDir>();
}

void TestFileTransfer::cleanup()
{
    if (QTest::currentTestFailed() && m_a && m_b) {
        // What each side shows, to tell a slow machine from a stuck transfer.
        qDebug().noquote() << "sender:" << m_a->console()->lbl_SendStatus->text()
                           << senderOf(*m_a).transferInProgress()
                           << m_a->console()->messageDialog().text();
        qDebug().noquote() << "receiver:" << receiverOf(*m_b).fileReceptionUnderWay()
                           << receiverOf(*m_b).receivedFileOpen() << receivedFiles(*m_b)
                           << privateLeftovers(*m_b);
    }
    m_a.reset();
    m_b.reset();
}

bool TestFileTransfer::startJoined(const QStringList &bobArgs)
{
    m_a = startCopy(AliceIp, *m_dirA, Alice);
    m_b = startCopy(BobIp, *m_dirB, Bob, bobArgs);
    return m_a && m_b && joinCopies(*m_a, *m_b, BobIp);
}

QString TestFileTransfer::sampleFile(const QString &name, const QByteArray &data)
{
    const QString path = m_files->filePath(name);
    return writeAll(path, data) ? path : QString();
}

void TestFileTransfer::dottedNameArrivesWhole()
{
    QVERIFY(startJoined());
    const QByteArray data = sampleData(700 * 1024 + 3);
    const QString path = sampleFile("report.final.v2.txt", data);
    QVERIFY(chooseAndSend(*m_a, path));
    QTRY_VERIFY(senderOf(*m_a).transferInProgress());
    QTRY_COMPARE_WITH_TIMEOUT(receivedFiles(*m_b), QStringList { "report.final.v2.txt" }, Patience);
    QCOMPARE(readAll(receivedFolder(*m_b) + "/report.final.v2.txt"), data);

    // The receiver names the file it unpacked and who sent it.
    const QString arrived = QStringLiteral("An encrypted file (report.final.v2.txt) from Alice "
                                           "Example has arrived.  It has been decrypted and placed "
                                           "in the following folder:");
    QTRY_COMPARE_WITH_TIMEOUT(linesWith(*m_b, arrived), 1, Patience);
    QTRY_COMPARE(m_b->console()->messageDialog().kind(), QString("FILEXFER"));
    QVERIFY(playedSound(*m_b, SoundFile::FileHere));
    QCOMPARE(linesWith(*m_b, FileErrorLine), 0);

    // The sender finishes: end marker, close, alert, sweep.
    QTRY_VERIFY_WITH_TIMEOUT(!senderOf(*m_a).transferInProgress(), Patience);
    QCOMPARE(m_a->console()->lbl_SendStatus->text(), QString("Complete!"));
    QTRY_COMPARE_WITH_TIMEOUT(linesWith(*m_a, "Your file has been sent."), 1, Patience);
    QVERIFY(playedSound(*m_a, SoundFile::FileSent));
    QVERIFY(m_a->console()->txt_FileDetails->toPlainText().contains(
        "After Compression and Encryption: "));
    QCOMPARE(connectionsOf(m_a->sckFtSend()), 0);

    // Neither side keeps a connection, a record or a file of the transfer.
    QTRY_COMPARE_WITH_TIMEOUT(connectionsOf(m_b->sckRcv()), 1, Patience);
    QCOMPARE(sessionsOf(*m_b).participants().findFileTransfer(2), 0);
    QVERIFY(!receiverOf(*m_b).fileReceptionUnderWay());
    QTRY_COMPARE_WITH_TIMEOUT(privateLeftovers(*m_a), QStringList(), Patience);
    QTRY_COMPARE_WITH_TIMEOUT(privateLeftovers(*m_b), QStringList(), Patience);
    QCOMPARE(participantCount(*m_a), 1);
    QCOMPARE(participantCount(*m_b), 1);
}

void TestFileTransfer::existingFileIsKept()
{
    QVERIFY(startJoined());
    QVERIFY(writeAll(receivedFolder(*m_b) + "/notes.txt", "the old notes\n"));
    const QByteArray data = sampleData(64 * 1024, 11);
    QVERIFY(chooseAndSend(*m_a, sampleFile("notes.txt", data)));
    QTRY_COMPARE_WITH_TIMEOUT(
        receivedFiles(*m_b), QStringList({ "notes (1).txt", "notes.txt" }), Patience);
    QCOMPARE(readAll(receivedFolder(*m_b) + "/notes.txt"), QByteArray("the old notes\n"));
    QCOMPARE(readAll(receivedFolder(*m_b) + "/notes (1).txt"), data);
    QTRY_COMPARE_WITH_TIMEOUT(
        linesWith(*m_b, "An encrypted file (notes (1).txt) from Alice"), 1, Patience);

    // Sending while the first is on its way is refused with the one-file message.
    QTRY_VERIFY_WITH_TIMEOUT(!senderOf(*m_a).transferInProgress(), Patience);
    QVERIFY(chooseAndSend(*m_a, sampleFile("more.txt", data)));
    senderOf(*m_a).SendFileGlowClick();
    QTRY_COMPARE(m_a->console()->messageDialog().text(),
        QString("You may only send one file at a time. Please wait until current file transfer "
                "is complete."));
    QTRY_COMPARE_WITH_TIMEOUT(
        receivedFiles(*m_b), QStringList({ "more.txt", "notes (1).txt", "notes.txt" }), Patience);
}

void TestFileTransfer::noFilesModeRefuses()
{
    QVERIFY(startJoined({ "-f" }));
    QVERIFY(m_b->state().noFilesMode);
    QVERIFY(chooseAndSend(*m_a, sampleFile("refused.txt", sampleData(4096))));
    QTRY_COMPARE_WITH_TIMEOUT(m_a->console()->lbl_SendStatus->text(), QString("Error!"), Patience);
    QTRY_VERIFY_WITH_TIMEOUT(!senderOf(*m_a).transferInProgress(), Patience);
    QCOMPARE(receivedFiles(*m_b), QStringList());
    QTRY_COMPARE_WITH_TIMEOUT(connectionsOf(m_b->sckRcv()), 1, Patience);
    QCOMPARE(linesWith(*m_a, "Your file has been sent."), 0);
    QTRY_COMPARE_WITH_TIMEOUT(privateLeftovers(*m_a), QStringList(), Patience);
    // A loopback recipient is not private: no advice.
    QVERIFY(!m_a->console()->messageDialog().text().contains("private IP address"));
}

void TestFileTransfer::secondFileAfterRefusedOne()
{
    QVERIFY(startJoined());
    RawFileSender raw;
    QVERIFY(raw.connect(AliceIp, BobIp));
    raw.hello();
    raw.header(m_b->state().defaultPassKey, "../escape.enc", Alice.fullName);
    QVERIFY(raw.awaitClosed());
    QVERIFY(!raw.peer.received.contains("OK"));
    QTRY_COMPARE_WITH_TIMEOUT(linesWith(*m_b, NameRefusedLine), 1, Patience);
    QVERIFY(!receiverOf(*m_b).fileReceptionUnderWay());

    const QByteArray data = sampleData(20000, 5);
    QVERIFY(chooseAndSend(*m_a, sampleFile("after.refusal.bin", data)));
    QTRY_COMPARE_WITH_TIMEOUT(receivedFiles(*m_b), QStringList { "after.refusal.bin" }, Patience);
    QCOMPARE(readAll(receivedFolder(*m_b) + "/after.refusal.bin"), data);
    QVERIFY(!QFileInfo::exists(QFileInfo(receivedFolder(*m_b)).path() + "/escape.enc"));
}

void TestFileTransfer::senderClosingEarlyLeavesNothing()
{
    QVERIFY(startJoined());
    const QByteArray key = m_b->state().defaultPassKey;
    QVERIFY(writeZip(m_files->filePath("part.zip"), { { "part.txt", sampleData(200000) } }));
    const QByteArray container = RawFileSender().seal(key, readAll(m_files->filePath("part.zip")));

    RawFileSender raw;
    QVERIFY(raw.connect(AliceIp, BobIp));
    raw.hello();
    raw.header(key, "part.enc", Alice.fullName);
    QVERIFY(raw.awaitReady());
    QVERIFY(receiverOf(*m_b).fileReceptionUnderWay());
    QTRY_VERIFY(!privateLeftovers(*m_b).isEmpty());
    raw.peer.send(container.left(container.size() / 2));
    QTRY_VERIFY_WITH_TIMEOUT(
        QFileInfo(privateLeftovers(*m_b).value(0)).size() == container.size() / 2, Patience);
    raw.peer.socket->close();

    QTRY_COMPARE_WITH_TIMEOUT(linesWith(*m_b, FileErrorLine), 1, Patience);
    QVERIFY(!receiverOf(*m_b).fileReceptionUnderWay());
    QVERIFY(!receiverOf(*m_b).receivedFileOpen());
    QTRY_COMPARE_WITH_TIMEOUT(connectionsOf(m_b->sckRcv()), 1, Patience);
    m_b->console()->TempFileSweep();
    QTRY_COMPARE_WITH_TIMEOUT(privateLeftovers(*m_b), QStringList(), Patience);
    QCOMPARE(receivedFiles(*m_b), QStringList());
}

QTEST_MAIN(TestFileTransfer)
#include "tst_FileTransfer.moc"
