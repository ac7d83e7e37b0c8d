// The chat-line parser: frames cut into target and cipher text, sealed texts read into name,
// token and message, and both together under the session pass key.
#include "profiles/PassKeys.h"
#include "services/Cipher.h"
#include "session/ChatLineText.h"
#include "session/Frames.h"

#include <QTest>

using namespace vqv;

namespace {

// Tests the chat-line parsing in three layers: splitChatLineFrame cuts a frame at its ULD and UDE
// markers into target and cipher text, readSealedChatText reads a decrypted text at its CLN, PPH,
// SRC and MSG markers into name, token and message, and decryptChatLine joins decrypting under a
// pass key with that reading. The first two run as data-driven tests, each row from a _data
// function giving the input and the expected outcome. Token is the 88-byte fixture that every
// accepted sealed row must give back.
const QByteArray Token(88, 'B');

// Builds a sealed text with the markers in the order the reader expects, with a fixed source
// address; an empty name, token or message tests how the reader handles a missing part.
QByteArray sealed(const QByteArray &name, const QByteArray &token, const QByteArray &message)
{
    return "<<$$CLN$$>>" + name + "<<$$PPH$$>>" + token + "<<$$SRC$$>>127.0.0.2<<$$MSG$$>>"
        + message;
}

} // namespace

class TestChatLineText : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void splitsFrames_data()
    {
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<bool>("read");
        QTest::addColumn<QByteArray>("target");
        QTest::addColumn<QByteArray>("cipherText");
        QTest::newRow("public") << QByteArray("<<$$ULD$$>>All<<$$UDE$$>>abc=") << true
                                << QByteArray("All") << QByteArray("abc=");
        QTest::newRow("private") << QByteArray("<<$$ULD$$>>0123456789<<$$UDE$$>>xyz") << true
                                 << QByteArray("0123456789") << QByteArray("xyz");
        // A frame that ends right after the UDE marker still reads, with an empty cipher text.
        QTest::newRow("no cipher yet")
            << QByteArray("<<$$ULD$$>>All<<$$UDE$$>>") << true << QByteArray("All") << QByteArray();
        // Without the closing UDE marker the frame is refused, so the target and cipher columns
        // are never compared.
        QTest::newRow("no cipher marker")
            << QByteArray("<<$$ULD$$>>All and more") << false << QByteArray() << QByteArray();
    }
    void splitsFrames()
    {
        QFETCH(QByteArray, frame);
        QFETCH(bool, read);
        QFETCH(QByteArray, target);
        QFETCH(QByteArray, cipherText);
        const std::optional<ChatLineFrameParts> parts = splitChatLineFrame(frame);
        QCOMPARE(parts.has_value(), read);
        // Refused frames stop here; the part checks below apply only to frames that were read.
        if (!parts)
            return;
        QCOMPARE(parts->target, target);
        QCOMPARE(parts->cipherText, cipherText);
        // What the sender builds reads back the same.
        QCOMPARE(splitChatLineFrame(chatLineFrame(target, cipherText))->target, target);
    }

    void readsSealedTexts_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("read");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("message");
        QTest::newRow("a line") << sealed("Ann", Token, "Hello\r\nthere") << true << "Ann"
                                << "Hello\r\nthere";
        QTest::newRow("UTF-8") << sealed("Zo\xC3\xAB", Token, "caf\xC3\xA9") << true
                               << QString::fromUtf8("Zo\xC3\xAB")
                               << QString::fromUtf8("caf\xC3\xA9");
        QTest::newRow("empty message") << sealed("Ann", Token, "") << true << "Ann"
                                       << "";
        // The expected name shows what reading keeps: the marker characters and line breaks are
        // dropped from "A<<x\r\n<$B$>", leaving "AxB", and the name is cut to 40 characters, which
        // is "AxB" and 37 of the 60 'y's.
        QTest::newRow("name made harmless as joins keep it")
            << sealed("A<<x\r\n<$B$>" + QByteArray(60, 'y'), Token, "m") << true
            << "AxB" + QString(37, 'y') << "m";
        // An empty name or an empty token makes the whole text unread, although all four markers
        // are there.
        QTest::newRow("no name") << sealed("", Token, "m") << false << ""
                                 << "";
        QTest::newRow("no token") << sealed("Ann", "", "m") << false << ""
                                  << "";
        QTest::newRow("no message marker")
            << QByteArray("<<$$CLN$$>>Ann<<$$PPH$$>>" + Token + "<<$$SRC$$>>x") << false << ""
            << "";
        // All markers are present but PPH comes before CLN, and the text is refused: the reader
        // depends on the order of the markers.
        QTest::newRow("markers out of order")
            << QByteArray("<<$$PPH$$>>" + Token + "<<$$CLN$$>>Ann<<$$SRC$$>>x<<$$MSG$$>>m") << false
            << ""
            << "";
    }
    void readsSealedTexts()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, read);
        QFETCH(QString, name);
        QFETCH(QString, message);
        const std::optional<SealedChatLine> line = readSealedChatText(text);
        QCOMPARE(line.has_value(), read);
        if (!line)
            return;
        QCOMPARE(line->name, name);
        // Every accepted row is built with Token, so the token is checked against the fixture, not
        // against a data column.
        QCOMPARE(line->token, Token);
        QCOMPARE(line->message, message);
    }

    void decryptsUnderThePassKey()
    {
        Cipher cipher;
        const QByteArray passKey(BuiltInDefaultPassKey);
        // The text is built by sealedChatText, not by sealed, so the sender's builder is tested
        // against the reader.
        const QByteArray text = sealedChatText(
            QStringLiteral("Ann"), Token, QStringLiteral("127.0.0.2"), QStringLiteral("hi"));
        const QByteArray cipherText = cipher.encryptText(passKey, text, 256);
        const std::optional<SealedChatLine> line = decryptChatLine(cipher, passKey, cipherText);
        QVERIFY(line);
        QCOMPARE(line->name, QStringLiteral("Ann"));
        QCOMPARE(line->message, QStringLiteral("hi"));
        // Decrypting under the wrong key, or input that is no cipher text at all, gives an empty
        // optional instead of a line.
        QVERIFY(!decryptChatLine(cipher, "another pass key", cipherText));
        QVERIFY(!decryptChatLine(cipher, passKey, "not a cipher"));
    }
};

// No widgets are involved, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(TestChatLineText)
#include "tst_ChatLineText.moc"
