// Two engines without any view or QApplication: one calls the other on loopback, they join, a
// chat line goes each way, public and private, and a file goes each way.
#include "profiles/ProfilePassPhrase.h"
#include "services/Cipher.h"
#include "services/Clock.h"
#include "services/Engine.h"
#include "session/PeerSessions.h"
#include "support/TestWaits.h"
#include "transfer/FileReceiver.h"
#include "transfer/FileSender.h"
#include "transfer/FileTransfer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>
#include <memory>

using namespace vqv;

using vqv::test::Patience;

namespace {

// An engine on `address`, logged in as `fullName`, listening on the test port.
std::unique_ptr<Engine> listeningEngine(
    const QString &address, const QTemporaryDir &dir, const QString &user, const QString &fullName)
{
    // Arguments go in as on a command line. The test later checks that localIp equals the address
    // given after -b.
    const QStringList args { QStringLiteral("-b"), address };
    EngineOptions options;
    options.installFolder = dir.path();
    options.clockSpeed = 10.0;
    options.keyRounds = test::TestKeyRounds;
    auto engine = std::make_unique<Engine>(args, options);
    engine->startSessions();
    EngineState &state = engine->state();
    state.userName = user;
    // Each engine gets a fresh random 128 key, so the two user keys differ and joined() can tell
    // the engines apart.
    state.profile.userKey = Cipher::KeyText(engine->crypto1().MakeRandomKey(128));
    state.profile.passPhrase = profilePassPhrase("secret1");
    state.profile.fullName = fullName;
    state.profile.location = QStringLiteral("Lisbon");
    state.profile.eMail = user + QStringLiteral("@example.org");
    state.profile.phone = QStringLiteral("555 0100");
    engine->initialiseState();
    engine->refreshPaths();
    engine->loadDefaultPassKey();
    // Both engines use the same port number. They listen on different loopback addresses, so both
    // listens can succeed.
    state.port = QString::number(test::testPort());
    // nullptr when listening fails; the tests QVERIFY that both engines exist.
    if (!engine->listen())
        return nullptr;
    state.acceptingCalls = true;
    return engine;
}

// Looks up the other engine's user key in this engine's table. Because the code checks `record
// &&`, a failed lookup returns false instead of dereferencing a null pointer. Only a direct record
// whose handshake has finished counts.
bool joined(Engine &engine, const Engine &other)
{
    const ParticipantTable &table = engine.sessions().participants();
    const ParticipantRecord *record
        = table.at(table.findUserKey(other.state().profile.userKey, true));
    return record && !record->relayed && record->handshakeDone;
}

} // namespace

class TestTwoEngines : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void exchangeFiles();
    void joinAndChat()
    {
        // QTEST_GUILESS_MAIN creates only a QCoreApplication, so the engines run with no GUI
        // application behind them.
        QVERIFY(!QCoreApplication::instance()->inherits("QGuiApplication"));
        QTemporaryDir dirA, dirB;
        auto ann = listeningEngine(QStringLiteral("127.0.0.2"), dirA, "ann", "Ann Example");
        auto ben = listeningEngine(QStringLiteral("127.0.0.3"), dirB, "ben", "Ben Example");
        QVERIFY(ann && ben);
        QCOMPARE(ann->state().localIp, QStringLiteral("127.0.0.2"));

        QSignalSpy annJoined(&ann->sessions(), &PeerSessions::joined);
        QSignalSpy benJoined(&ben->sessions(), &PeerSessions::joined);
        ann->sessions().call(ben->state().localIp);
        // Both sides finish at different moments, so the test polls for both before it counts the
        // joined signals.
        QTRY_VERIFY_WITH_TIMEOUT(joined(*ann, *ben) && joined(*ben, *ann), Patience);
        QTRY_COMPARE_WITH_TIMEOUT(annJoined.size(), 1, Patience);
        QTRY_COMPARE_WITH_TIMEOUT(benJoined.size(), 1, Patience);
        // The first argument of joined is the other side's full name.
        QCOMPARE(annJoined.first().first().toString(), QStringLiteral("Ben Example"));
        QCOMPARE(benJoined.first().first().toString(), QStringLiteral("Ann Example"));
        // The participants list as a view would show it: the own line, then the other.
        QTRY_COMPARE_WITH_TIMEOUT(ann->sessions().participantLines().size(), 2, Patience);
        QCOMPARE(ann->sessions().participantLines().at(1), QStringLiteral("Ben Example"));

        QSignalSpy benHeard(&ben->sessions(), &PeerSessions::chatLineReceived);
        const QByteArray frame
            = ann->sessions().SendChatLine(PeerSessions::ToAll, QStringLiteral("Hello, Ben"));
        // The frame returned is the one sent. It begins with the To-All header, and the plain text
        // "Hello" does not appear in its bytes.
        QVERIFY(frame.startsWith("<<$$ULD$$>>All<<$$UDE$$>>"));
        QVERIFY(!frame.contains("Hello"));
        QTRY_COMPARE_WITH_TIMEOUT(benHeard.size(), 1, Patience);
        QCOMPARE(benHeard.first().at(0).toString(), QStringLiteral("Ann Example"));
        QCOMPARE(benHeard.first().at(1).toString(), QStringLiteral("Hello, Ben"));
        // The third argument is false for the public line and true for Ben's private line below.
        QCOMPARE(benHeard.first().at(2).toBool(), false);

        // Ben's list position 1 is Ann: a private line to her.
        QSignalSpy annHeard(&ann->sessions(), &PeerSessions::chatLineReceived);
        ben->sessions().SendChatLine(1, QStringLiteral("Only for you"));
        QTRY_COMPARE_WITH_TIMEOUT(annHeard.size(), 1, Patience);
        QCOMPARE(annHeard.first().at(0).toString(), QStringLiteral("Ben Example"));
        QCOMPARE(annHeard.first().at(1).toString(), QStringLiteral("Only for you"));
        QCOMPARE(annHeard.first().at(2).toBool(), true);

        // Ann hangs up; Ben sees her leave.
        QSignalSpy benLeft(&ben->sessions(), &PeerSessions::left);
        ann->sessions().hangUp();
        QTRY_COMPARE_WITH_TIMEOUT(benLeft.size(), 1, Patience);
        QCOMPARE(benLeft.first().first().toString(), QStringLiteral("Ann Example"));
        QTRY_COMPARE_WITH_TIMEOUT(ann->sessions().participants().count(), 0, Patience);
        // Checked without waiting: Ben must already have removed Ann by the time his left signal
        // was seen.
        QCOMPARE(ben->sessions().participants().count(), 0);
    }
};

// Each side sends a file to the other through its transfer engine; each arrives whole under its
// own name, told by the receiver's signal, and the sender's files are gone.
void TestTwoEngines::exchangeFiles()
{
    QTemporaryDir dirA, dirB, files;
    auto ann = listeningEngine(QStringLiteral("127.0.0.2"), dirA, "ann", "Ann Example");
    auto ben = listeningEngine(QStringLiteral("127.0.0.3"), dirB, "ben", "Ben Example");
    QVERIFY(ann && ben);
    // One transfer object per engine. Both live through the whole loop, so Ann's is used twice.
    FileTransfer annFiles(*ann), benFiles(*ben);
    ann->sessions().call(ben->state().localIp);
    QTRY_VERIFY_WITH_TIMEOUT(joined(*ann, *ben) && joined(*ben, *ann), Patience);
    QTRY_COMPARE_WITH_TIMEOUT(ann->sessions().participantLines().size(), 2, Patience);
    QTRY_COMPARE_WITH_TIMEOUT(ben->sessions().participantLines().size(), 2, Patience);

    struct Way {
        FileTransfer &from;
        Engine &fromEngine;
        FileTransfer &to;
        Engine &toEngine;
        QString name;
        QByteArray data;
    };
    // Byte i is (i*7919) % 251, so the pattern repeats every 251 bytes; for example, byte 1 is
    // 7919 - 31*251 = 138.
    QByteArray large(300000, Qt::Uninitialized);
    for (qsizetype i = 0; i < large.size(); ++i)
        large[i] = char((i * 7919) % 251);
    // More than the socket takes at once: the sending waits on the socket and the packing on
    // the sending.
    QByteArray noise(24 * 1024 * 1024, Qt::Uninitialized);
    // A fixed seed gives the same noise on every run. fillRange counts quint32 values, hence
    // size/4, and 24 MiB divides by 4 exactly.
    QRandomGenerator(5).fillRange(reinterpret_cast<quint32 *>(noise.data()), noise.size() / 4);
    // The order gives each engine a turn at sending and at receiving: Ann to Ben, Ben to Ann, then
    // a large file from Ann to Ben.
    const Way ways[] = {
        { annFiles, *ann, benFiles, *ben, QStringLiteral("to ben.txt"), "Hello, Ben\n" },
        { benFiles, *ben, annFiles, *ann, QStringLiteral("reply.bin"), large },
        { annFiles, *ann, benFiles, *ben, QStringLiteral("noise.bin"), noise },
    };
    for (const Way &way : ways) {
        const QString path = files.filePath(way.name);
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(way.data);
        out.close();

        // Both spies exist before SendFile, so no emission can be missed.
        QSignalSpy received(&way.to.receiver(), &FileReceiver::fileReceived);
        QSignalSpy sent(&way.from.sender(), &FileSender::fileSent);
        QVERIFY(way.from.sender().chooseFile(path));
        QCOMPARE(way.fromEngine.state().chosenFile, path);
        // List position 1 is the other side.
        way.from.sender().SendFile(1);
        QTRY_COMPARE_WITH_TIMEOUT(received.size(), 1, Patience);
        // In fileReceived, argument 1 is the sender's full name and argument 2 lists the file
        // names received.
        QCOMPARE(received.first().at(1).toString(), way.fromEngine.state().profile.fullName);
        QCOMPARE(received.first().at(2).toStringList(), QStringList { way.name });
        // The file arrives in the receiver's receivedFilesFolder under its own name and is
        // compared byte for byte.
        QFile in(way.toEngine.state().paths.receivedFilesFolder + QLatin1Char('/') + way.name);
        QVERIFY(in.open(QIODevice::ReadOnly));
        QCOMPARE(in.readAll(), way.data);
        QTRY_COMPARE_WITH_TIMEOUT(sent.size(), 1, Patience);
        // Both sides must be idle before the next way starts, so transfers never overlap.
        QTRY_VERIFY_WITH_TIMEOUT(!way.from.sender().transferInProgress(), Patience);
        QTRY_VERIFY_WITH_TIMEOUT(!way.to.receiver().finishing(), Patience);
        QVERIFY(way.from.sender().containerPath().isEmpty());
    }
}

QTEST_GUILESS_MAIN(TestTwoEngines)
#include "tst_TwoEngines.moc"
