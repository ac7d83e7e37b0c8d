#include "alerts/MessageDialog.h"
#include "chat/Transcript.h"
#include "platform/MessageBoxLayer.h"
#include "platform/Platform.h"
#include "platform/SoundLayer.h"
#include "profiles/ProfileFile.h"
#include "profiles/ProfilePassPhrase.h"
#include "services/Cipher.h"
#include "services/Clock.h"
#include "services/SocketArray.h"
#include "shell/ConsoleView.h"
#include "startup/Switches.h"
#include "support/TestSupport.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>
#include <QTextEdit>

using namespace vqv;
using vqv::test::Patience;
using vqv::test::widgetIn;

namespace {

// Transcript text whose count shows whether the start-up welcome was written, and how many times.
const QString Welcome = "Welcome to the VantrelQV";

// A logged-in user, as the login leaves the instance.
void logIn(Instance &instance)
{
    ConsoleState &state = instance.state();
    state.userName = "alice";
    state.profile.userKey = Cipher::KeyText(instance.crypto1().MakeRandomKey(128));
    state.profile.passPhrase = profilePassPhrase("secret1");
    state.profile.fullName = "Alice Example";
    state.profile.location = "Lisbon";
    state.profile.eMail = "alice@example.org";
}

// Counts every occurrence of text anywhere in the transcript's plain text, not whole lines, so a
// short phrase such as "accepting incoming calls" also matches inside longer lines.
int countLines(Instance &instance, const QString &text)
{
    return instance.console()->transcript().plainText().count(text);
}

} // namespace

class TestConsole : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The rows show the parser's rules. Exactly one character after "-p" is skipped before the
    // number, so "-p25000" loses its "2" and reads 5000. Only 11 to 64999 are accepted, and a
    // twenty-digit value is out of range rather than not a number. Nothing, or another switch,
    // after "-p" is NotANumber. The port is 0 whenever the result is not Accepted.
    void customPort_data()
    {
        QTest::addColumn<QString>("commandLine");
        QTest::addColumn<int>("result");
        QTest::addColumn<int>("port");
        using R = CustomPortSwitch::Result;
        QTest::newRow("with other switches") << "-p 25000 -o" << int(R::Accepted) << 25000;
        QTest::newRow("one character is always skipped") << "-p25000" << int(R::Accepted) << 5000;
        QTest::newRow("10 refused") << "-p 10" << int(R::OutOfRange) << 0;
        QTest::newRow("11 taken") << "-p 11" << int(R::Accepted) << 11;
        QTest::newRow("64999 taken") << "-i -p 64999 -s" << int(R::Accepted) << 64999;
        QTest::newRow("65000 refused") << "-p 65000" << int(R::OutOfRange) << 0;
        QTest::newRow("huge refused") << "-p 99999999999999999999" << int(R::OutOfRange) << 0;
        QTest::newRow("not a number") << "-p abc" << int(R::NotANumber) << 0;
        QTest::newRow("empty") << "-i -p" << int(R::NotANumber) << 0;
        QTest::newRow("empty before next switch") << "-p -o" << int(R::NotANumber) << 0;
        QTest::newRow("absent") << "-i -o" << int(R::Absent) << 0;
    }
    void customPort()
    {
        QFETCH(QString, commandLine);
        QFETCH(int, result);
        QFETCH(int, port);
        const CustomPortSwitch sw = parseCustomPort(commandLine);
        QCOMPARE(int(sw.result), result);
        QCOMPARE(sw.port, port);
    }

    // Start-up with "-p", "-f" and "-s": each accepted switch writes exactly one line, socket 0
    // listens, silent mode records no sound, and the console boxes are filled from the profile.
    void startupWritesSwitchLinesAndWelcomeOnce()
    {
        QTemporaryDir dir;
        auto instance = test::makeInstance(
            "127.0.0.2", dir, { "-p", QString::number(test::testPort()), "-f", "-s" });
        logIn(*instance);
        instance->showConsole();
        ConsoleView *console = instance->console();
        QVERIFY(console);
        QTRY_VERIFY_WITH_TIMEOUT(instance->state().acceptingCalls, Patience);
        QTRY_COMPARE_WITH_TIMEOUT(countLines(*instance, Welcome), 1, Patience);
        // Activating the console again after start-up must not write the welcome a second time.
        console->Activate();
        QCOMPARE(countLines(*instance, Welcome), 1);

        const ConsoleState &state = instance->state();
        QCOMPARE(state.port, QString::number(test::testPort()));
        QVERIFY(state.noFilesMode);
        QVERIFY(state.silentMode);
        QVERIFY(!state.outboundOnly);
        QCOMPARE(state.localIp, QString("127.0.0.2"));
        QCOMPARE(widgetIn<QLabel>(console, "lbl_LocalIP")->text(), QString("127.0.0.2"));
        QCOMPARE(countLines(*instance,
                     "Custom Port switch accepted.  Now sending and receiving on "
                     "Port "
                         + state.port),
            1);
        QCOMPARE(countLines(*instance, "No files switch accepted."), 1);
        QCOMPARE(countLines(*instance, "Silent Mode switch accepted."), 1);
        QCOMPARE(countLines(*instance, "You are now accepting incoming calls."), 1);
        QCOMPARE(instance->sckRcv().element(0)->State(), int(sckListening));
        QVERIFY(instance->platform().sound().record().isEmpty()); // silent

        // Folders of the user, and the boxes filled from the profile.
        QVERIFY(QFileInfo(state.paths.receivedFilesFolder).isDir());
        QVERIFY(QFileInfo(state.paths.savedChatsFolder).isDir());
        QCOMPARE(widgetIn<QLineEdit>(console, "txt_UserName")->text(), QString("alice"));
        QVERIFY(widgetIn<QLineEdit>(console, "txt_UserName")->isReadOnly());
        QCOMPARE(widgetIn<QLineEdit>(console, "txt_SetPass1")->text(), QString("secret1"));
        QCOMPARE(widgetIn<QLineEdit>(console, "txt_FullName")->text(), QString("Alice Example"));
        QVERIFY(console->findChild<QCheckBox *>("chk_JoinSound")->isChecked());
        QVERIFY(!console->findChild<QCheckBox *>("chk_JoinPopUp")->isChecked());

        // Accept/reject flips with its lines and pictures.
        console->AcceptCallsClick();
        QVERIFY(!state.acceptingCalls);
        QCOMPARE(countLines(*instance, "You are now rejecting incoming calls."), 1);
        QCOMPARE(widgetIn<Picture>(console, "btn_AcceptCalls")->toolTip(),
            QString("You are currently rejecting calls.  Click here to accept calls."));
        // The second click returns to accepting and writes the accepting line again, so its count
        // becomes 2.
        console->AcceptCallsClick();
        QVERIFY(state.acceptingCalls);
        QCOMPARE(countLines(*instance, "You are now accepting incoming calls."), 2);
    }

    // With "-o", socket 0 still listens but the instance never accepts calls. No accept or reject
    // line is written, and clicking the button leaves acceptingCalls false.
    void outboundOnlyListensButNeverAccepts()
    {
        QTemporaryDir dir;
        auto instance = test::makeInstance(
            "127.0.0.2", dir, { "-p", QString::number(test::testPort()), "-o" });
        logIn(*instance);
        instance->showConsole();
        QTRY_COMPARE_WITH_TIMEOUT(countLines(*instance, Welcome), 1, Patience);
        QCOMPARE(countLines(*instance, "Outbound only switch accepted."), 1);
        QCOMPARE(countLines(*instance, "accepting incoming calls"), 0);
        instance->console()->AcceptCallsClick();
        QVERIFY(!instance->state().acceptingCalls);
        QCOMPARE(countLines(*instance, "rejecting incoming calls"), 0);
        QCOMPARE(instance->sckRcv().element(0)->State(), int(sckListening));
    }

    // The listen fails because the blocker holds the port, so the instance must end itself with
    // exactly one critical box.
    void portTakenEndsTheInstance()
    {
        QTcpServer blocker;
        // The blocker must own the same address and port before showConsole runs, and it stays
        // alive until the test returns.
        QVERIFY(blocker.listen(QHostAddress("127.0.0.2"), test::testPort()));
        QTemporaryDir dir;
        auto instance
            = test::makeInstance("127.0.0.2", dir, { "-p", QString::number(test::testPort()) });
        logIn(*instance);
        QSignalSpy finished(instance.get(), &Instance::finished);
        instance->showConsole();
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, Patience);
        const auto &asked = instance->platform().messageBox().record();
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked[0].title, QString("Vantrel Quorivane"));
        QVERIFY(asked[0].text.startsWith("Unable to initialize VantrelQV."));
        // The port that could not be used, and advice for this system.
        QVERIFY(asked[0].text.contains(
            QStringLiteral("LOCAL TCP port %1 is not already in use").arg(test::testPort())));
        QVERIFY(asked[0].text.contains("system monitor or kill"));
        QVERIFY(!asked[0].text.contains("Windows"));
        QCOMPARE(asked[0].icon, MessageBoxLayer::Icon::Critical);
        // The close saved the profile on its way out.
        QVERIFY(QFileInfo::exists(instance->state().paths.profileFile));
    }

    // An out-of-range "-p" shows CustomPortErrorText in a critical box and leaves the port at
    // "80". Unlike the non-number case, this test does not wait for the instance to finish.
    void customPortOutOfRangeKeepsPort80()
    {
        QTemporaryDir dir;
        auto instance = test::makeInstance("127.0.0.2", dir, { "-p", "65000" });
        logIn(*instance);
        instance->showConsole();
        QTRY_VERIFY_WITH_TIMEOUT(!instance->platform().messageBox().record().isEmpty(), Patience);
        const auto &first = instance->platform().messageBox().record().first();
        QCOMPARE(first.text, QString::fromLatin1(CustomPortErrorText));
        QCOMPARE(first.icon, MessageBoxLayer::Icon::Critical);
        QCOMPARE(instance->state().port, QString("80"));
    }

    // A non-number after "-p" takes the failed start-up path: the instance finishes, and its first
    // box starts with "Unable".
    void notANumberTakesTheFailurePath()
    {
        QTemporaryDir dir;
        auto instance = test::makeInstance("127.0.0.2", dir, { "-p", "x" });
        logIn(*instance);
        QSignalSpy finished(instance.get(), &Instance::finished);
        instance->showConsole();
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, Patience);
        QVERIFY(instance->platform().messageBox().record().first().text.startsWith("Unable"));
    }

    // The phone is changed only after start-up, so finding it in the file proves the close wrote
    // the profile again. Reading it back with "secret1" and the same crypto1 must report Loaded
    // and return the same user key.
    void closingSavesAndEnds()
    {
        QTemporaryDir dir;
        auto instance
            = test::makeInstance("127.0.0.2", dir, { "-p", QString::number(test::testPort()) });
        logIn(*instance);
        instance->showConsole();
        QTRY_COMPARE_WITH_TIMEOUT(countLines(*instance, Welcome), 1, Patience);
        instance->state().profile.phone = "555 0100";
        QSignalSpy finished(instance.get(), &Instance::finished);
        instance->console()->close();
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, Patience);
        ProfileRecord saved;
        const QString profiles = instance->state().paths.profilesFolder;
        QCOMPARE(ReadProfileFile(profiles, "alice", "secret1", instance->crypto1(), saved).status,
            ProfileReadStatus::Loaded);
        QCOMPARE(saved.phone, QString("555 0100"));
        QCOMPARE(saved.userKey, instance->state().profile.userKey);
    }

    // With both profile-creation flags set, the console opens on the About You panel with the user
    // name editable. Closing it destroys the console but does not finish the instance.
    void consoleOfANewProfileClosesWithoutEnding()
    {
        QTemporaryDir dir;
        auto instance
            = test::makeInstance("127.0.0.2", dir, { "-p", QString::number(test::testPort()) });
        logIn(*instance);
        instance->state().profileCreatedFlag = true;
        instance->state().profileCreationFlag = true;
        instance->showConsole();
        QTRY_VERIFY_WITH_TIMEOUT(instance->console() && instance->console()->isLoaded(), Patience);
        QCOMPARE(instance->console()->currentOptionPanel, QString("frame_AboutYou"));
        QVERIFY(!widgetIn<QLineEdit>(instance->console(), "txt_UserName")->isReadOnly());
        // The QPointer turns null once the console object is deleted, which is what the wait below
        // watches for.
        QPointer<ConsoleView> console = instance->console();
        console->close();
        QTRY_VERIFY_WITH_TIMEOUT(!console, Patience);
        QVERIFY(!instance->isFinishing());
        QVERIFY(!instance->console());
    }
};

QTEST_MAIN(TestConsole)
#include "tst_Console.moc"
