// The file header as a peer sends it: read from its plain text, and from a whole frame under the
// session pass key.
#include "profiles/PassKeys.h"
#include "services/Cipher.h"
#include "session/Frames.h"
#include "support/TestWaits.h"
#include "transfer/FileHeaderText.h"

#include <QTest>

using namespace vqv;
using Status = FileHeaderText::Status;

// Registering `Status` as a metatype lets it be used as a QTest column and fetched with QFETCH.
Q_DECLARE_METATYPE(FileHeaderText::Status)

class TestFileHeaderText : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void plainHeaders_data();
    void plainHeaders();
    void frames_data();
    void frames();
};

// Each row gives plain header bytes and the status and names `readFileHeaderText` must give back.
// A refused name still reports the names it read, while unreadable text leaves both names empty.
void TestFileHeaderText::plainHeaders_data()
{
    QTest::addColumn<QByteArray>("plain");
    QTest::addColumn<Status>("status");
    QTest::addColumn<QString>("containerName");
    QTest::addColumn<QString>("senderName");

    QTest::newRow("as sent") << fileHeaderText("report.enc", "Ann Example") << Status::Readable
                             << "report.enc"
                             << "Ann Example";
    QTest::newRow("utf-8 on both sides")
        << fileHeaderText("año.enc", "Zoë") << Status::Readable << "año.enc"
        << "Zoë";
    // The container ending alone is accepted; no part before ".enc" is needed.
    QTest::newRow("dot-enc alone") << fileHeaderText(".enc", "Ann") << Status::Readable << ".enc"
                                   << "Ann";
    // The first sender marker splits; the rest is the name, whatever it holds.
    QTest::newRow("two sender markers")
        << QByteArray("a.enc<<$$MFN$$>>Ann<<$$MFN$$>>Bob") << Status::Readable << "a.enc"
        << "Ann<<$$MFN$$>>Bob";
    // An empty sender name does not make the header unreadable.
    QTest::newRow("empty sender") << QByteArray("a.enc<<$$MFN$$>>") << Status::Readable << "a.enc"
                                  << "";

    QTest::newRow("no sender marker") << QByteArray("a.enc Ann") << Status::Unreadable << ""
                                      << "";
    QTest::newRow("empty") << QByteArray() << Status::Unreadable << ""
                           << "";
    // Only the full marker splits the header, so part of one counts as no marker at all.
    QTest::newRow("half a marker") << QByteArray("a.enc<<$$MFN$") << Status::Unreadable << ""
                                   << "";

    // A name with a folder part or without the container ending is refused, and said so.
    QTest::newRow("parent folder")
        << fileHeaderText("../evil.enc", "Ann") << Status::NameRefused << "../evil.enc"
        << "Ann";
    QTest::newRow("absolute path")
        << fileHeaderText("/tmp/x.enc", "Ann") << Status::NameRefused << "/tmp/x.enc"
        << "Ann";
    QTest::newRow("backslash") << fileHeaderText("a\\b.enc", "Ann") << Status::NameRefused
                               << "a\\b.enc"
                               << "Ann";
    QTest::newRow("not a container")
        << fileHeaderText("a.exe", "Ann") << Status::NameRefused << "a.exe"
        << "Ann";
    // An empty container name is refused, not treated as unreadable.
    QTest::newRow("empty name") << fileHeaderText("", "Ann") << Status::NameRefused << ""
                                << "Ann";
    QTest::newRow("line break") << fileHeaderText("a\nb.enc", "Ann") << Status::NameRefused
                                << "a\nb.enc"
                                << "Ann";
    // The length is given explicitly because the bytes hold a NUL, and a plain C string would end
    // at it. The 21 bytes are the 7 of the name, the 11 of the marker and the 3 of "Ann".
    QTest::newRow("NUL") << QByteArray("a\0b.enc<<$$MFN$$>>Ann", 21) << Status::NameRefused
                         << QString::fromUtf8("a\0b.enc", 7) << "Ann";
    // A 304-character name is refused.
    QTest::newRow("too long") << fileHeaderText(QString(300, QLatin1Char('a')) + ".enc", "Ann")
                              << Status::NameRefused << QString(300, QLatin1Char('a')) + ".enc"
                              << "Ann";
}

void TestFileHeaderText::plainHeaders()
{
    QFETCH(QByteArray, plain);
    QFETCH(Status, status);
    QFETCH(QString, containerName);
    QFETCH(QString, senderName);

    const FileHeaderText header = readFileHeaderText(plain);
    QCOMPARE(header.status, status);
    QCOMPARE(header.containerName, containerName);
    QCOMPARE(header.senderName, senderName);
    // `readable()` must agree with the status for every row.
    QCOMPARE(header.readable(), status == Status::Readable);
}

void TestFileHeaderText::frames_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<Status>("status");

    // `frames` builds its cipher the same way. Encryption here and decryption there must use the
    // same key rounds, or the "as sent" row would become unreadable.
    Cipher cipher;
    cipher.setKeyRounds(test::TestKeyRounds);
    const QByteArray passKey(BuiltInDefaultPassKey);
    const QByteArray good = cipher.encryptText(passKey, fileHeaderText("a.enc", "Ann"), 256);
    const QByteArray refused = cipher.encryptText(passKey, fileHeaderText("../a.enc", "Ann"), 256);

    QTest::newRow("as sent") << fileHeaderFrame(good) << Status::Readable;
    // Bytes in front of the header marker are skipped, so the frame is found by its marker.
    QTest::newRow("bytes before the marker") << "junk" + fileHeaderFrame(good) << Status::Readable;
    QTest::newRow("refused name") << fileHeaderFrame(refused) << Status::NameRefused;
    // A header under another pass key is only unreadable, never refused by name, since nothing of
    // it can be read.
    QTest::newRow("other pass key")
        << fileHeaderFrame(cipher.encryptText("another key", fileHeaderText("a.enc", "Ann"), 256))
        << Status::Unreadable;
    // Plain text inside a frame is not accepted; the header must decrypt.
    QTest::newRow("plain text sent")
        << fileHeaderFrame(fileHeaderText("a.enc", "Ann")) << Status::Unreadable;
    // Valid ciphertext without the frame marker is unreadable.
    QTest::newRow("no header marker") << good << Status::Unreadable;
    QTest::newRow("marker only") << fileHeaderFrame(QByteArray()) << Status::Unreadable;
    // Half of the ciphertext fails to decrypt and gives no partial header.
    QTest::newRow("cut short") << fileHeaderFrame(good.left(good.size() / 2)) << Status::Unreadable;
}

void TestFileHeaderText::frames()
{
    QFETCH(QByteArray, frame);
    QFETCH(Status, status);

    Cipher cipher;
    cipher.setKeyRounds(test::TestKeyRounds);
    const FileHeaderText header
        = decryptFileHeader(cipher, QByteArray(BuiltInDefaultPassKey), frame);
    QCOMPARE(header.status, status);
    // Only readable rows carry names to check; all of them encrypt "a.enc" from "Ann".
    if (status == Status::Readable) {
        QCOMPARE(header.containerName, QString("a.enc"));
        QCOMPARE(header.senderName, QString("Ann"));
    }
}

QTEST_GUILESS_MAIN(TestFileHeaderText)
#include "tst_FileHeaderText.moc"
