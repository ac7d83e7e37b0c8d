// Two copies on loopback addresses send files to each other through the Files panel.
#include "alerts/MessageDialog.h"
#include "alerts/Sounds.h"
#include "chat/ChatLines.h"
#include "platform/FileDialogLayer.h"
#include "platform/Platform.h"
#include "platform/ShellLayer.h"
#include "profiles/ProfileFile.h"
#include "profiles/ProfileText.h"
#include "services/Cipher.h"
#include "services/SocketArray.h"
#include "session/Frames.h"
#include "session/PeerSessions.h"
#include "shell/ConsoleView.h"
#include "support/ArchiveSamples.h"
#include "support/TransferHarness.h"
#include "transfer/FileReceiver.h"
#include "transfer/FileSender.h"
#include "transfer/FilesPanel.h"
#include "transfer/TransferFolders.h"

#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTcpSocket>
#include <QTest>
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
    void receiverEndingMidReceptionLeavesNothing();
    void ultraSecureLineAndFile();
    void fileLargerThan50MbIsRefused();
    void receivedFilesFolderIsChosenAndStored();
    void viewReceivedOpensTheChosenFile();

private:
    bool startJoined(const QStringList &bobArgs = {});
    QString sampleFile(const QString &name, const QByteArray &data);
    // A file of `size` bytes that takes no room on disk.
    QString sparseFile(const QString &name, qint64 size);
    // A raw sender that sent Bob the first half of a container of `size` zipped bytes, taken.
    bool sendHalfContainer(RawFileSender &raw, const QString &stem, int size, int seed);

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
        qDebug().noquote() << "sender:" << consoleWidget<QLabel>(*m_a, "lbl_SendStatus")->text()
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
    return m_a && m_b && joinAndSettle(*m_a, *m_b);
}

QString TestFileTransfer::sampleFile(const QString &name, const QByteArray &data)
{
    const QString path = m_files->filePath(name);
    return writeAll(path, data) ? path : QString();
}

QString TestFileTransfer::sparseFile(const QString &name, qint64 size)
{
    QFile file(m_files->filePath(name));
    return file.open(QIODevice::WriteOnly) && file.resize(size) ? file.fileName() : QString();
}

bool TestFileTransfer::sendHalfContainer(
    RawFileSender &raw, const QString &stem, int size, int seed)
{
    const QByteArray key = m_b->state().defaultPassKey;
    const QString zip = m_files->filePath(stem + ".zip");
    if (!writeZip(zip, { { (stem + ".txt").toUtf8(), sampleData(size, seed) } }))
        return false;
    const QByteArray container = RawFileSender().seal(key, readAll(zip));
    if (!raw.connect(AliceIp, BobIp))
        return false;
    raw.hello();
    raw.header(key, stem + ".enc", Alice.fullName);
    if (!raw.awaitReady() || !receiverOf(*m_b).fileReceptionUnderWay())
        return false;
    raw.peer.send(container.left(container.size() / 2));
    return QTest::qWaitFor(
        [&] { return receiverOf(*m_b).receivedBytes() == container.size() / 2; }, Patience);
}

void TestFileTransfer::dottedNameArrivesWhole()
{
    QVERIFY(startJoined());
    const QByteArray data = sampleData(700 * 1024 + 3);
    const QString path = sampleFile("report.final.v2.txt", data);
    QVERIFY(chooseAndSend(*m_a, path));
    QTRY_VERIFY_WITH_TIMEOUT(senderOf(*m_a).transferInProgress(), Patience);
    QTRY_COMPARE_WITH_TIMEOUT(receivedFiles(*m_b), QStringList { "report.final.v2.txt" }, Patience);
    QCOMPARE(readAll(receivedFolder(*m_b) + "/report.final.v2.txt"), data);

    // The receiver names the file it unpacked and who sent it.
    const QString arrived = QStringLiteral("An encrypted file (report.final.v2.txt) from Alice "
                                           "Example has arrived.  It has been decrypted and placed "
                                           "in the following folder:");
    QTRY_COMPARE_WITH_TIMEOUT(linesWith(*m_b, arrived), 1, Patience);
    QTRY_COMPARE_WITH_TIMEOUT(
        m_b->console()->messageDialog().kind(), QString("FILEXFER"), Patience);
    QVERIFY(playedSound(*m_b, SoundFile::FileHere));
    QCOMPARE(linesWith(*m_b, FileErrorLine), 0);

    // The sender finishes: end marker, close, alert, sweep.
    QTRY_VERIFY_WITH_TIMEOUT(!senderOf(*m_a).transferInProgress(), Patience);
    QCOMPARE(consoleWidget<QLabel>(*m_a, "lbl_SendStatus")->text(), QString("Complete!"));
    QTRY_COMPARE_WITH_TIMEOUT(linesWith(*m_a, "Your file has been sent."), 1, Patience);
    QVERIFY(playedSound(*m_a, SoundFile::FileSent));
    QVERIFY(consoleWidget<QTextEdit>(*m_a, "txt_FileDetails")
                ->toPlainText()
                .contains("After Compression and Encryption: "));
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
    filesPanelOf(*m_a).SendFileGlowClick();
    QTRY_COMPARE_WITH_TIMEOUT(m_a->console()->messageDialog().text(),
        QString("You may only send one file at a time. Please wait until current file transfer "
                "is complete."),
        Patience);
    QTRY_COMPARE_WITH_TIMEOUT(
        receivedFiles(*m_b), QStringList({ "more.txt", "notes (1).txt", "notes.txt" }), Patience);
}

void TestFileTransfer::noFilesModeRefuses()
{
    QVERIFY(startJoined({ "-f" }));
    QVERIFY(m_b->state().noFilesMode);
    QVERIFY(chooseAndSend(*m_a, sampleFile("refused.txt", sampleData(4096))));
    QTRY_COMPARE_WITH_TIMEOUT(
        consoleWidget<QLabel>(*m_a, "lbl_SendStatus")->text(), QString("Error!"), Patience);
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
    RawFileSender raw;
    QVERIFY(sendHalfContainer(raw, "part", 200000, 7));
    QVERIFY(!privateLeftovers(*m_b).isEmpty());
    raw.peer.socket->close();

    QTRY_COMPARE_WITH_TIMEOUT(linesWith(*m_b, FileErrorLine), 1, Patience);
    QVERIFY(!receiverOf(*m_b).fileReceptionUnderWay());
    QVERIFY(!receiverOf(*m_b).receivedFileOpen());
    QTRY_COMPARE_WITH_TIMEOUT(connectionsOf(m_b->sckRcv()), 1, Patience);
    m_b->console()->TempFileSweep();
    QTRY_COMPARE_WITH_TIMEOUT(privateLeftovers(*m_b), QStringList(), Patience);
    QCOMPARE(receivedFiles(*m_b), QStringList());
}

// The receiving copy ends while half a container is taken and being decrypted: it stops the
// decryption and leaves nothing of the reception.
void TestFileTransfer::receiverEndingMidReceptionLeavesNothing()
{
    QVERIFY(startJoined());
    RawFileSender raw;
    QVERIFY(sendHalfContainer(raw, "cut", 400000, 8));
    QVERIFY(!privateLeftovers(*m_b).isEmpty());
    const QString privateRoot = TransferFolders::privateFolder(m_b->state().paths);
    const QString received = receivedFolder(*m_b);
    m_b.reset();
    QStringList left;
    for (const QString &root : { privateRoot, received }) {
        QDirIterator files(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (files.hasNext())
            left.append(files.next());
    }
    QCOMPARE(left, QStringList());
}

// Both users typed the same Ultra-Secure password. Their copies derive keys and wait as the
// program does (600,000 rounds, a clock at its real pace, so that a handshake wait is not cut
// short while both copies derive keys in this one process), join, and exchange a chat line and a
// file under the custom pass key, which the default pass key cannot read.
void TestFileTransfer::ultraSecureLineAndFile()
{
    const Person alice { Alice.user, Alice.fullName, QStringLiteral("tangerine-42") };
    const Person bob { Bob.user, Bob.fullName, QStringLiteral("tangerine-42") };
    m_a = startCopy(AliceIp, *m_dirA, alice, {}, 1.0, Cipher::DefaultKeyRounds);
    m_b = startCopy(BobIp, *m_dirB, bob, {}, 1.0, Cipher::DefaultKeyRounds);
    QVERIFY(m_a && m_b);
    QCOMPARE(m_a->crypto1().keyRounds(), Cipher::DefaultKeyRounds);
    const QByteArray custom = m_a->state().sessionPassKey;
    const QByteArray secure = m_a->state().defaultPassKey;
    QVERIFY(!custom.isEmpty() && custom != secure);
    QCOMPARE(m_b->state().sessionPassKey, custom);
    QVERIFY(widgetIn<QRadioButton>(m_a->console(), "opt_Ultra")->isChecked()
        && widgetIn<QRadioButton>(m_b->console(), "opt_Ultra")->isChecked());
    QVERIFY(joinAndSettle(*m_a, *m_b));

    widgetIn<QTextEdit>(m_a->console(), "txt_Message")
        ->setPlainText(QStringLiteral("under the custom key"));
    m_a->console()->chatLines().SendGlowClick();
    QTRY_COMPARE_WITH_TIMEOUT(linesWith(*m_b, "under the custom key"), 1, Patience);
    const QByteArray frame = m_a->console()->chatLines().outgoingFrame();
    const QByteArray cipherText = frame.mid(frame.indexOf("<<$$UDE$$>>") + 11);
    QVERIFY(m_a->crypto1().decryptText(custom, cipherText).ok);
    QVERIFY(!m_a->crypto1().decryptText(secure, cipherText).ok);

    // Bob's copy holds only the custom key: what it unpacks was sealed under that key.
    const QByteArray data = sampleData(150 * 1024, 21);
    QVERIFY(chooseAndSend(*m_a, sampleFile("ultra.bin", data)));
    QTRY_COMPARE_WITH_TIMEOUT(receivedFiles(*m_b), QStringList { "ultra.bin" }, Patience);
    QCOMPARE(readAll(receivedFolder(*m_b) + "/ultra.bin"), data);
    QTRY_COMPARE_WITH_TIMEOUT(
        linesWith(*m_b, "An encrypted file (ultra.bin) from Alice Example"), 1, Patience);
    QTRY_VERIFY_WITH_TIMEOUT(!senderOf(*m_a).transferInProgress(), Patience);
    QCOMPARE(consoleWidget<QLabel>(*m_a, "lbl_SendStatus")->text(), QString("Complete!"));
    QCOMPARE(linesWith(*m_b, FileErrorLine), 0);
}

// Sizes compare as single-precision numbers: 55,000,002 bytes still pass, 55,000,003 do not.
void TestFileTransfer::fileLargerThan50MbIsRefused()
{
    m_a = startCopy(AliceIp, *m_dirA, Alice);
    QVERIFY(m_a);
    ConsoleView *console = m_a->console();
    MessageDialog &dialog = console->messageDialog();
    const QString fits = sparseFile("fits.bin", 55000002);
    const QString tooLarge = sparseFile("too.large.bin", 55000003);
    QVERIFY(!fits.isEmpty() && !tooLarge.isEmpty());

    m_a->platform().fileDialogs().queueAnswer(fits);
    filesPanelOf(*m_a).BrowseFilesClick();
    QTRY_COMPARE_WITH_TIMEOUT(
        consoleWidget<QLabel>(*m_a, "txt_FileName")->text(), QString("fits.bin"), Patience);
    QVERIFY(!dialog.isShowing());
    QVERIFY(
        consoleWidget<QTextEdit>(*m_a, "txt_FileDetails")->toPlainText().contains("File Size:  "));

    m_a->platform().fileDialogs().queueAnswer(tooLarge);
    filesPanelOf(*m_a).BrowseFilesClick();
    QTRY_VERIFY_WITH_TIMEOUT(dialog.isShowing(), Patience);
    QCOMPARE(dialog.kind(), QString("OKONLY"));
    QCOMPARE(
        dialog.text(), QString("File is larger than 50Mb.  Please select another file to send."));
    QVERIFY(consoleWidget<QLabel>(*m_a, "txt_FileName")->text().isEmpty());
    // Nothing is left chosen to send.
    filesPanelOf(*m_a).SendFileGlowClick();
    QTRY_COMPARE_WITH_TIMEOUT(dialog.text(), QString("Select a file to send."), Patience);
    QVERIFY(!senderOf(*m_a).transferInProgress());
}

// The folder browser sets the received-files folder: the label, the folder files go to, and the
// profile, which keeps it when the console closes.
void TestFileTransfer::receivedFilesFolderIsChosenAndStored()
{
    QVERIFY(startJoined());
    FileDialogLayer &dialogs = m_b->platform().fileDialogs();
    QPushButton *change = consoleWidget<QPushButton>(*m_b, "btn_SetReceivedFiles");
    const QString before = receivedFolder(*m_b);
    const QString chosen = m_files->filePath("Incoming");
    QVERIFY(QDir().mkpath(chosen));

    // Cancelled: nothing changes.
    dialogs.queueAnswer(QString());
    change->click();
    QTRY_VERIFY_WITH_TIMEOUT(
        dialogs.record().size() == 1 && dialogs.record().first().answer.has_value(), Patience);
    QCOMPARE(receivedFolder(*m_b), before);

    dialogs.queueAnswer(chosen);
    change->click();
    QTRY_COMPARE_WITH_TIMEOUT(receivedFolder(*m_b), chosen, Patience);
    const FileDialogLayer::Request &asked = dialogs.record().last();
    QCOMPARE(asked.kind, FileDialogLayer::Kind::Folder);
    QCOMPARE(asked.title,
        QString("Vantrel QV:  Select a folder for your  received files and press the OK button."));
    QCOMPARE(asked.initialFolder, before);
    QCOMPARE(consoleWidget<QLabel>(*m_b, "lbl_ReceivedFiles")->text(), chosen);
    QCOMPARE(m_b->state().profile.receivedFilesFolder, chosen);

    const QByteArray data = sampleData(10000, 3);
    QVERIFY(chooseAndSend(*m_a, sampleFile("moved.txt", data)));
    QTRY_COMPARE_WITH_TIMEOUT(
        QDir(chosen).entryList(QDir::Files), QStringList { "moved.txt" }, Patience);
    QCOMPARE(readAll(chosen + "/moved.txt"), data);
    QVERIFY(!QFileInfo::exists(before + "/moved.txt"));
    QTRY_VERIFY_WITH_TIMEOUT(!receiverOf(*m_b).finishing(), Patience);

    const QString profiles = m_b->state().paths.profilesFolder;
    const QString user = m_b->state().userName;
    QVERIFY(closeCopy(m_b));
    Cipher cipher;
    cipher.setKeyRounds(TestKeyRounds);
    ProfileRecord stored;
    QVERIFY(ReadProfileFile(profiles, user, QStringLiteral("secret1"), cipher, stored).loaded());
    QCOMPARE(stored.receivedFilesFolder, chosen);
}

// View Received asks for a file in the received-files folder and opens the one chosen.
void TestFileTransfer::viewReceivedOpensTheChosenFile()
{
    m_b = startCopy(BobIp, *m_dirB, Bob);
    QVERIFY(m_b);
    const QString file = receivedFolder(*m_b) + "/report.txt";
    QVERIFY(writeAll(file, "received\n"));
    FileDialogLayer &dialogs = m_b->platform().fileDialogs();
    const ShellLayer &shell = m_b->platform().shell();
    QPushButton *view = consoleWidget<QPushButton>(*m_b, "btn_ViewReceived");

    dialogs.queueAnswer(QString()); // cancelled: nothing opens
    view->click();
    QTRY_VERIFY_WITH_TIMEOUT(
        dialogs.record().size() == 1 && dialogs.record().first().answer.has_value(), Patience);
    QVERIFY(shell.record().isEmpty());

    dialogs.queueAnswer(file);
    view->click();
    QTRY_COMPARE_WITH_TIMEOUT(shell.record().size(), 1, Patience);
    QCOMPARE(shell.record().first().kind, ShellLayer::Kind::Open);
    QCOMPARE(shell.record().first().target, file);
    const FileDialogLayer::Request &asked = dialogs.record().last();
    QCOMPARE(asked.kind, FileDialogLayer::Kind::OpenFile);
    QCOMPARE(asked.title, QString("VantrelQV - View your received files:"));
    QCOMPARE(asked.filter, QString("Received Files|*.*"));
    QCOMPARE(asked.initialFolder, receivedFolder(*m_b));
    QVERIFY(playedSound(*m_b, SoundFile::ButtonClick));
}

QTEST_MAIN(TestFileTransfer)
#include "tst_FileTransfer.moc"
