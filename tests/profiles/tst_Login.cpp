/*
 * Drives the login view of a headless instance through Qt Test, checking what each way of logging
 * in does with good, wrong, damaged and partly unreadable profiles. A fixture writes encrypted
 * profile files into a temporary folder and only then starts the instance. Each test types a name
 * and password into the view and triggers one of four login ways. It then checks the message box
 * and sound records kept by the platform layers, the instance's console state and its
 * failed-attempt counter. The pass key is derived on a worker, so logIn waits until the view is
 * gone or has stopped logging in before anything is checked.
 */
#include "platform/MessageBoxLayer.h"
#include "platform/Platform.h"
#include "platform/SoundLayer.h"
#include "profiles/LoginView.h"
#include "profiles/PassKeys.h"
#include "profiles/ProfileFile.h"
#include "profiles/ProfilePassPhrase.h"
#include "profiles/ProfileText.h"
#include "services/Cipher.h"
#include "services/Clock.h"
#include "shell/ConsoleView.h"
#include "shell/Instance.h"
#include "shell/PrivacyView.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace vqv;
using vqv::test::Patience;
using Icon = MessageBoxLayer::Icon;

namespace {

// Opens both the alice and the dave profile, so a failure on dave comes from its damaged setting
// and not from its password.
const QString AlicePassword = QStringLiteral("Secret7pw");
// Its length equals the password box's maximum of 25 checked in pressInPasswordSelectsAll, so the
// "one character short" row tries 24 characters.
const QString BobPassword = QStringLiteral("Abcdefghijklmnopqrstuvw25"); // 25 characters

// Compared exactly against the recorded message, so any change in wording must be matched here.
const QString NoProfileText = QStringLiteral("No profile for this user exists.\n\n"
                                             "If this is your first time using the VantrelQV,\n"
                                             "you will need to first create a profile.\n\n"
                                             "Click OK, then click the Create Profile button.\n\n");
// Expected after every wrong password or unreadable profile file, up to and including the fourth
// in a row.
const QString DeniedText = QStringLiteral("ACCESS DENIED\n\n"
                                          "Ensure CAPS Lock is not on.\n"
                                          "User Name is NOT case sensitive.\n"
                                          "Password IS case sensitive.\n\n"
                                          "If you've forgotten your password, it can NOT be\n"
                                          "recovered.  You will need to create a new profile.\n");
// Replaces DeniedText on the fifth failure in a row, just before the instance finishes with code
// 1.
const QString LastDeniedText
    = QStringLiteral("ACCESS DENIED\n\n"
                     "You have failed to provide the correct password 5 times.\n\n"
                     "Closing Vantrel QV.");

// The ways of logging in: the highlighted copy, the plain picture (while a blink hides the copy),
// the command button, and Enter in the password box.
enum class Way { Glow, Plain, Command, Enter };

// Every profile gets the same fixed key and extra values; only the name and password differ.
ProfileRecord profileFor(const QString &fullName, const QString &password)
{
    ProfileRecord profile;
    profile.userKey = "00112233445566778899AABBCCDDEEFF0123456789ABCDEF01234567";
    // The record holds the phrase derived from the password, so tests compare state against
    // profilePassPhrase(password) rather than the password itself.
    profile.passPhrase = profilePassPhrase(password);
    profile.fullName = fullName;
    profile.location = QStringLiteral("Lisbon");
    profile.eMail = QStringLiteral("x@example.org");
    // "USEC" makes the console start in Ultra-Secure mode, which the logIn test counts as three
    // extra sounds and a session key made from the ultra password.
    profile.securityMode = QStringLiteral("USEC");
    profile.ultraPassword = QStringLiteral("UltraPass1");
    return profile;
}

// Counts the times a widget was shown or hidden.
class VisibilityCounter : public QObject
{
public:
    // Counting starts at construction, so toggles made before the counter exists are not included.
    explicit VisibilityCounter(QWidget *widget) { widget->installEventFilter(this); }
    int toggles = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        // ShowToParent and HideToParent come from showing or hiding this widget itself, not from a
        // parent's visibility changing.
        if (event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent)
            ++toggles;
        // Returning false lets the widget handle the event as usual; the counter only watches.
        return false;
    }
};

void sendMouse(QWidget *widget, QEvent::Type type, Qt::MouseButtons held)
{
    // Four pixels in from the left edge and halfway down, so the point lies inside the widget's
    // text area.
    const QPointF at(4, widget->height() / 2.0);
    // A move carries no button of its own; press and release report the left button, while held
    // gives the buttons still down afterwards.
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, at, widget->mapToGlobal(at), button, held, Qt::NoModifier);
    // sendEvent delivers synchronously, so the selection can be checked on the next line without
    // waiting.
    QCoreApplication::sendEvent(widget, &event);
}

// A headless instance at its login view, with profiles for alice, bob, a damaged one for carol
// and one for dave whose settings cannot all be read.
struct LoginFixture {
    // Declared before instance, so the instance is destroyed first and the folder is deleted after
    // it, giving each test fresh profiles.
    QTemporaryDir dir;
    std::unique_ptr<Instance> instance;
    QString profiles;

    explicit LoginFixture(const QStringList &args = {})
    {
        // The console that follows a login listens on this test's own port.
        instance = test::makeInstance(QStringLiteral("127.0.0.2"), dir,
            args + QStringList { "-p", QString::number(test::testPort()) });
        profiles = profilesFolderOf(dir.path());
        // Files are encrypted with the instance's own cipher so the login view can decrypt them.
        Cipher &cipher = instance->crypto1();
        WriteProfileFile(profiles, "alice", profileFor("Alice Liddell", AlicePassword), cipher);
        WriteProfileFile(profiles, "bob", profileFor("Bob Long", BobPassword), cipher);
        // Plain text instead of an encrypted record, so reading it fails and login is denied with
        // the same message as a wrong password.
        writeFile("carol", "this is no profile");

        const ProfileRecord dave = profileFor("Dave Stopped", AlicePassword);
        QByteArray text = composeProfileText(dave);
        // The value after the first alert-option tag is replaced by "Maybe", up to the next "<$"
        // that follows it.
        const QByteArray firstSetting = alertOptionTag(0);
        // The start is just past the tag; the replaced length is the position of the next "<$"
        // minus that start, so only the old value goes.
        const qsizetype at = text.indexOf(firstSetting) + firstSetting.size();
        text.replace(at, text.indexOf("<$", at) - at, "Maybe");
        // Encrypted with dave's own phrase, so AlicePassword still decrypts the file and only the
        // setting is unreadable.
        writeFile("dave", cipher.encryptText(dave.passPhrase, text, 256));

        // Called only after every file is written.
        instance->start();
    }

    void writeFile(const QString &user, const QByteArray &content)
    {
        // The user's folder is made first because opening the file for writing does not create
        // missing folders.
        QDir().mkpath(profiles + "/" + user);
        QFile file(profileFilePath(profiles, user));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    // Becomes null after a successful login, which the tests use as the sign of success.
    LoginView *login() const { return instance->loginView(); }
    const QList<MessageBoxLayer::Request> &messages() const
    {
        return instance->platform().messageBox().record();
    }
    // The sound layer records one entry per sound played, so the record's size is the count of
    // clicks.
    int clicks() const { return int(instance->platform().sound().record().size()); }

    void type(const QString &name, const QString &password)
    {
        // setText sends no key events, so typing here plays no sound and starts no login.
        login()->txt_User()->setText(name);
        login()->txt_Password()->setText(password);
    }

    void logIn(Way way)
    {
        // A successful login can delete the view; QPointer turns null then, so the wait below
        // never touches a deleted view.
        const QPointer<LoginView> view = login();
        switch (way) {
        case Way::Glow:
            // The picture's signal is emitted directly, with no mouse events involved.
            Q_EMIT view->btn_Login_Glow()->Click();
            break;
        case Way::Plain:
            Q_EMIT view->btn_Login()->Click();
            break;
        case Way::Command:
            view->loginCommand()->click();
            break;
        case Way::Enter:
            QTest::keyClick(view->txt_Password(), Qt::Key_Return);
            break;
        }
        // The password's key comes from a worker.
        QTRY_VERIFY_WITH_TIMEOUT(!view || !view->loggingIn(), Patience);
    }

    // Logs in with a wrong password and waits until its message has been answered.
    void failOnce(Way way)
    {
        // The message record grows across calls, so the new message is counted from the size
        // before this attempt.
        const qsizetype before = messages().size();
        type("Alice", "wrong");
        logIn(way);
        QTRY_COMPARE_WITH_TIMEOUT(messages().size(), before + 1, Patience);
        QCOMPARE(messages().constLast().text, DeniedText);
        // Waits for the denial to be answered so the next attempt does not meet an open message.
        QTRY_VERIFY_WITH_TIMEOUT(!login()->answerPending(), Patience);
    }
};

} // namespace

// Needed so Way can be used as a column type in QTest data tables.
Q_DECLARE_METATYPE(Way)

class TestLogin : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void logIn_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("password");
        QTest::addColumn<Way>("way");
        QTest::addColumn<QString>("fullName"); // empty: access denied
        // Whether the password box still holds its text after the attempt; false for every denial
        // and for dave's unreadable setting.
        QTest::addColumn<bool>("passwordKept");
        const QString alice = "Alice Liddell";
        QTest::newRow("lower-case name") << "alice" << AlicePassword << Way::Glow << alice << true;
        QTest::newRow("upper-case name") << "ALICE" << AlicePassword << Way::Plain << alice << true;
        QTest::newRow("mixed-case name")
            << "AlIcE" << AlicePassword << Way::Command << alice << true;
        QTest::newRow("Enter in the password box")
            << "aLICE" << AlicePassword << Way::Enter << alice << true;
        QTest::newRow("25-character password")
            << "bob" << BobPassword << Way::Glow << "Bob Long" << true;
        QTest::newRow("settings not all readable")
            << "dave" << AlicePassword << Way::Glow << "Dave Stopped" << false;
        QTest::newRow("password in another letter case")
            << "alice" << AlicePassword.toLower() << Way::Glow << "" << false;
        QTest::newRow("password one character short")
            << "bob" << BobPassword.chopped(1) << Way::Plain << "" << false;
        QTest::newRow("damaged profile file")
            << "carol" << AlicePassword << Way::Enter << "" << false;
    }
    void logIn()
    {
        QFETCH(QString, name);
        QFETCH(QString, password);
        QFETCH(Way, way);
        QFETCH(QString, fullName);
        QFETCH(bool, passwordKept);
        LoginFixture f;
        QVERIFY(f.login()->isVisible());
        f.type(name, password);
        f.logIn(way);
        // A denied attempt or a profile with an unreadable setting clears the password box; a
        // clean success leaves it filled.
        QCOMPARE(f.login()->txt_Password()->text().isEmpty(), !passwordKept);
        // A console that starts in Ultra-Secure mode switches Secure mode off (a click), sets the
        // password (a click) and confirms it (a pop-up).
        int startupSounds = 0;
        // Only a successful login into an Ultra-Secure profile adds the console's three startup
        // sounds.
        if (!fullName.isEmpty() && f.instance->state().profile.securityMode == "USEC")
            startupSounds = 3;
        // The plain picture plays no click, every other way plays one. For example, alice by Glow
        // gives 1 + 3 = 4, and carol by Enter gives 1 + 0 = 1.
        QCOMPARE(f.clicks(), (way == Way::Plain ? 0 : 1) + startupSounds);

        const ConsoleState &state = f.instance->state();
        if (fullName.isEmpty()) {
            // A denial records exactly one critical message, counts one failed attempt and leaves
            // the view shown with nothing loaded into state.
            QTRY_COMPARE_WITH_TIMEOUT(f.messages().size(), 1, Patience);
            QCOMPARE(f.messages()[0].title, QString("Vantrel Quorivane"));
            QCOMPARE(f.messages()[0].text, DeniedText);
            QCOMPARE(f.messages()[0].icon, Icon::Critical);
            QCOMPARE(f.instance->failedLoginAttempts(), 1);
            QVERIFY(f.login()->isVisible());
            QVERIFY(state.userName.isEmpty());
            QVERIFY(state.profile.fullName.isEmpty());
            return;
        }
        // Success deletes the login view without showing any message.
        QTRY_VERIFY_WITH_TIMEOUT(!f.instance->loginView(), Patience);
        QVERIFY(f.messages().isEmpty());
        // The user name is kept in lower case whatever case was typed.
        QCOMPARE(state.userName, name.toLower());
        QCOMPARE(state.profile.fullName, fullName);
        // Settings after one that cannot be read keep the values of a new profile.
        QCOMPARE(state.profile.securityMode, QString(passwordKept ? "USEC" : "NSEC"));
        QCOMPARE(state.profile.passPhrase, profilePassPhrase(password));
        // The default key stays built in whatever the profile's mode.
        QCOMPARE(state.defaultPassKey, QByteArray(BuiltInDefaultPassKey));
        // The console starts in the profile's mode: Ultra-Secure puts the custom key in force.
        QCOMPARE(state.sessionPassKey,
            passwordKept ? customPassKey("UltraPass1") : QByteArray(BuiltInDefaultPassKey));
        QCOMPARE(state.paths.profilesFolder, f.profiles);
        QVERIFY(!state.profileCreatedFlag);
        QVERIFY(!state.silentMode);
        QCOMPARE(f.instance->failedLoginAttempts(), 0);
    }

    // Every way of logging in counts; a success sets the count back to 0; the fifth failure in a
    // row ends the program.
    void attemptCount()
    {
        LoginFixture f;
        // Records the exit code the instance finishes with.
        QSignalSpy finished(f.instance.get(), &Instance::finished);
        for (Way way : { Way::Glow, Way::Plain, Way::Command, Way::Enter })
            f.failOnce(way);
        // One failure for each way, proving each one counts.
        QCOMPARE(f.instance->failedLoginAttempts(), 4);

        f.type("alice", AlicePassword);
        f.logIn(Way::Glow);
        QCOMPARE(f.instance->failedLoginAttempts(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(!f.instance->loginView(), Patience);

        // Brings the view back after the success; the count was reset, so four more failures still
        // leave the program running.
        f.instance->showLogin();
        for (int i = 0; i < 4; ++i)
            f.failOnce(i % 2 ? Way::Plain : Way::Glow);
        QVERIFY(!f.instance->isFinishing());
        QCOMPARE(f.instance->failedLoginAttempts(), 4);

        f.type("alice", "wrong");
        f.logIn(Way::Plain);
        // The fifth failure in a row finishes the program with exit code 1.
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, Patience);
        QCOMPARE(finished[0][0].toInt(), 1);
        // Eight denials plus the final message; the successful login in between recorded none.
        QCOMPARE(f.messages().size(), 9);
        QCOMPARE(f.messages().constLast().title, QString("Vantrel Quorivane"));
        QCOMPARE(f.messages().constLast().text, LastDeniedText);
        QCOMPARE(f.messages().constLast().icon, Icon::Critical);
        // The final message is answered before the instance finishes.
        QVERIFY(f.messages().constLast().answer.has_value());
    }

    // Names for which no profile file is found, including ones leaving the folder or holding
    // characters a profile name does not have.
    void namesWithoutProfileNeverEnd_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("unknown") << "nobody";
        QTest::newRow("empty") << "";
        QTest::newRow("path out of the folder") << "../alice";
        QTest::newRow("blank inside") << "ali ce";
        QTest::newRow("letter beyond ASCII") << "alicé";
        // The user box holds at most 20 characters, so twenty 'a's are looked up and no profile
        // exists for them.
        QTest::newRow("21 characters, cut to 20") << QString(21, 'a');
    }
    void namesWithoutProfileNeverEnd()
    {
        QFETCH(QString, name);
        LoginFixture f;
        // Seven attempts, more than the five that end the program on wrong passwords, show these
        // attempts are never counted.
        for (int i = 0; i < 7; ++i) {
            f.type(name, AlicePassword);
            f.logIn(i % 2 ? Way::Plain : Way::Glow);
            QTRY_COMPARE_WITH_TIMEOUT(f.messages().size(), i + 1, Patience);
            QCOMPARE(f.messages()[i].title, QString("Vantrel Quorivane"));
            QCOMPARE(f.messages()[i].text, NoProfileText);
            QCOMPARE(f.messages()[i].icon, Icon::Information);
            QTRY_VERIFY_WITH_TIMEOUT(!f.login()->answerPending(), Patience);
        }
        QVERIFY(!f.instance->isFinishing());
        QCOMPARE(f.instance->failedLoginAttempts(), 0);
        QVERIFY(f.instance->state().userName.isEmpty());
        // The Create Profile blink is still running after the last no-profile message.
        QVERIFY(f.login()->tmr_BlinkProfileButton()->isActive());
        // Nothing was made for the name.
        QCOMPARE(QDir(f.profiles).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
            QStringList({ "alice", "bob", "carol", "dave" }));
    }

    void enterKeys()
    {
        LoginFixture f;
        LoginView *login = f.login();
        login->txt_User()->setFocus();
        // Both the main Return key and the keypad Enter in the name box move focus to the password
        // box without trying a login.
        for (Qt::Key key : { Qt::Key_Return, Qt::Key_Enter }) {
            login->txt_User()->setText("alice");
            login->txt_User()->setFocus();
            QTest::keyClick(login->txt_User(), key);
            QCOMPARE(login->focusWidget(), login->txt_Password());
        }
        QVERIFY(f.messages().isEmpty());
        QCOMPARE(f.clicks(), 0);

        login->txt_Password()->setText(AlicePassword);
        // Enter in the password box logs in, just as Return does in the logIn test.
        QTest::keyClick(login->txt_Password(), Qt::Key_Enter);
        QTRY_VERIFY_WITH_TIMEOUT(!f.instance->loginView(), Patience);
        QCOMPARE(f.instance->state().userName, QString("alice"));
    }

    void pressInPasswordSelectsAll()
    {
        LoginFixture f;
        QLineEdit *box = f.login()->txt_Password();
        QCOMPARE(box->echoMode(), QLineEdit::Password);
        QCOMPARE(box->maxLength(), 25);
        QCOMPARE(f.login()->txt_User()->maxLength(), 20);

        sendMouse(box, QEvent::MouseButtonPress, Qt::LeftButton);
        // Pressing in an empty box selects nothing.
        QVERIFY(!box->hasSelectedText());

        box->setText("hunter22");
        // With the cursor inside the text, a press selects all 8 characters, and a following drag
        // and release keep the whole selection.
        box->setCursorPosition(3);
        sendMouse(box, QEvent::MouseButtonPress, Qt::LeftButton);
        QCOMPARE(box->selectionLength(), 8);
        sendMouse(box, QEvent::MouseMove, Qt::LeftButton);
        sendMouse(box, QEvent::MouseButtonRelease, Qt::NoButton);
        QCOMPARE(box->selectionLength(), 8);
    }

    void blinkEndsInItsStartState_data()
    {
        QTest::addColumn<bool>("shownAtStart");
        QTest::newRow("hidden") << false;
        QTest::newRow("shown") << true;
    }
    void blinkEndsInItsStartState()
    {
        QFETCH(bool, shownAtStart);
        LoginFixture f;
        LoginView *login = f.login();
        // The login blink starts with the view.
        QVERIFY(login->tmr_BlinkLoginButton()->isActive());
        // The blink runs every 250 ms; six toggles are three show-hide pairs, so the highlight
        // ends hidden.
        QCOMPARE(login->tmr_BlinkLoginButton()->interval(), 250);
        VisibilityCounter loginToggles(login->btn_Login_Glow());
        QTRY_VERIFY_WITH_TIMEOUT(!login->tmr_BlinkLoginButton()->isActive(), Patience);
        QCOMPARE(loginToggles.toggles, 6);
        QVERIFY(login->btn_Login_Glow()->isHidden());

        // The Create Profile blink follows a name without a profile.
        if (shownAtStart)
            Q_EMIT login->btn_Profile()->MouseMove();
        QCOMPARE(login->btn_Profile_Glow()->isVisible(), shownAtStart);
        VisibilityCounter profileToggles(login->btn_Profile_Glow());
        // A name without a profile starts the Create Profile blink, which must end in the state it
        // started in.
        f.type("nobody", "x");
        f.logIn(Way::Plain);
        QTRY_VERIFY_WITH_TIMEOUT(login->tmr_BlinkProfileButton()->isActive(), Patience);
        QCOMPARE(login->tmr_BlinkProfileButton()->interval(), 250);
        QTRY_VERIFY_WITH_TIMEOUT(!login->tmr_BlinkProfileButton()->isActive(), Patience);
        QCOMPARE(profileToggles.toggles, 6);
        QCOMPARE(login->btn_Profile_Glow()->isVisible(), shownAtStart);
    }

    void pointerShowsOneHighlight()
    {
        LoginFixture f;
        LoginView *login = f.login();
        // Waits for the login blink to end so its toggles cannot change what the pointer shows.
        QTRY_VERIFY_WITH_TIMEOUT(!login->tmr_BlinkLoginButton()->isActive(), Patience);
        // Plain pictures and highlights are paired by index: login, Create Profile, exit.
        const QList<Picture *> plains { login->btn_Login(), login->btn_Profile(),
            login->btn_loginExit() };
        const QList<Picture *> glows { login->btn_Login_Glow(), login->btn_Profile_Glow(),
            login->btn_LoginExit_Glow() };
        // Moving over plain picture i shows highlight i and hides the other two.
        for (int i = 0; i < 3; ++i) {
            Q_EMIT plains[i]->MouseMove();
            for (int j = 0; j < 3; ++j)
                QCOMPARE(glows[j]->isVisible(), i == j);
        }
        // Moving over the background hides every highlight and leaves every plain picture shown.
        Q_EMIT login->img_Lgn_Bak()->MouseMove();
        for (int j = 0; j < 3; ++j) {
            QVERIFY(glows[j]->isHidden());
            QVERIFY(plains[j]->isVisible());
        }
    }

    void exitButtons_data()
    {
        QTest::addColumn<bool>("glow");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("clicks");
        // Only the highlighted exit clicks, and not in silent mode; both exits finish with code 0.
        QTest::newRow("highlighted") << true << QStringList {} << 1;
        QTest::newRow("highlighted, silent") << true << QStringList { "-s" } << 0;
        QTest::newRow("plain") << false << QStringList {} << 0;
    }
    void exitButtons()
    {
        QFETCH(bool, glow);
        QFETCH(QStringList, args);
        QFETCH(int, clicks);
        LoginFixture f(args);
        QSignalSpy finished(f.instance.get(), &Instance::finished);
        LoginView *login = f.login();
        Q_EMIT(glow ? login->btn_LoginExit_Glow() : login->btn_loginExit())->Click();
        // The instance is already finishing as soon as the click is emitted, before finished
        // arrives.
        QVERIFY(f.instance->isFinishing());
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, Patience);
        QCOMPARE(finished[0][0].toInt(), 0);
        QCOMPARE(f.clicks(), clicks);
        QVERIFY(f.messages().isEmpty());
    }

    void createProfile()
    {
        LoginFixture f;
        ConsoleState &state = f.instance->state();
        // Personal items, a phone and a port are preset so the test can tell which values the
        // highlighted Create Profile clears.
        state.userName = "alice";
        state.profile = profileFor("Alice Liddell", AlicePassword);
        state.profile.phone = "555";
        state.port = "25000";

        Q_EMIT f.login()->btn_Profile_Glow()->Click();
        // The highlighted picture plays one click.
        QCOMPARE(f.clicks(), 1);
        // The console was loaded unseen for the new profile, its Load lowering the flag.
        QVERIFY(!state.profileCreationFlag);
        QVERIFY(f.instance->console() && !f.instance->console()->isVisible());
        QVERIFY(!f.instance->console()->startedNormally());
        QVERIFY(state.userName.isEmpty());
        QVERIFY(state.profile.userKey.isEmpty());
        QVERIFY(state.profile.fullName.isEmpty());
        QVERIFY(state.profile.location.isEmpty());
        QVERIFY(state.profile.phone.isEmpty());
        QVERIFY(state.profile.eMail.isEmpty());
        QVERIFY(state.profile.passPhrase.isEmpty());
        // Only the personal items go.
        QCOMPARE(state.profile.securityMode, QString("USEC"));
        QCOMPARE(state.port, QString("25000"));
        // The privacy view opens while the login view stays shown.
        QVERIFY(f.instance->privacyView() && f.instance->privacyView()->isVisible());
        QVERIFY(f.login()->isVisible());
    }

    void createProfileFromThePlainPicture()
    {
        LoginFixture f;
        ConsoleState &state = f.instance->state();
        state.userName = "alice";
        state.profile.fullName = "Alice Liddell";
        // The plain picture plays no click, keeps the user's state, opens no privacy view and
        // shows the console at its About You panel.
        Q_EMIT f.login()->btn_Profile()->Click();
        // The console is shown at once, laid out for a new profile (its Load lowered the flag).
        QVERIFY(f.instance->console() && f.instance->console()->isVisible());
        QCOMPARE(f.instance->console()->currentOptionPanel, QString("frame_AboutYou"));
        QVERIFY(!state.profileCreationFlag);
        QCOMPARE(state.userName, QString("alice"));
        QCOMPARE(state.profile.fullName, QString("Alice Liddell"));
        QVERIFY(!f.instance->privacyView());
        QCOMPARE(f.clicks(), 0);
    }

    void silentSwitch()
    {
        // "-s" turns silent mode on; logging in plays no sound and leaves silent mode on.
        LoginFixture f({ "-s" });
        QVERIFY(f.instance->state().silentMode);
        f.type("alice", AlicePassword);
        f.logIn(Way::Glow);
        QCOMPARE(f.clicks(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(!f.instance->loginView(), Patience);
        QVERIFY(f.instance->state().silentMode);
    }
};

// QTEST_MAIN supplies main; the moc include is needed because TestLogin uses Q_OBJECT inside a
// .cpp file.
QTEST_MAIN(TestLogin)
#include "tst_Login.moc"
