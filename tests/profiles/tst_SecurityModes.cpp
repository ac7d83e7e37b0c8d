/*
 * Qt Test checks for how the console picks its security mode and pass keys: deriving the custom
 * key, start-up from a stored profile, the Secure and Ultra-Secure boxes, Set Password, the mode
 * guard, the start-up setting boxes and the passkey file. Each test builds a ModesFixture, which
 * writes the profile and an optional passkey file before showConsole and then waits until calls
 * are accepted. The test then drives widgets by object name and compares the ConsoleState fields
 * defaultPassKey, customPassKey and sessionPassKey, the message dialog text, the recorded click
 * sounds and the transcript.
 */
#include "alerts/MessageDialog.h"
#include "chat/Transcript.h"
#include "platform/Platform.h"
#include "platform/SoundLayer.h"
#include "profiles/PassKeyFile.h"
#include "profiles/PassKeys.h"
#include "profiles/ProfileEditor.h"
#include "profiles/ProfileFile.h"
#include "profiles/ProfilePassPhrase.h"
#include "profiles/SecurityModes.h"
#include "services/Cipher.h"
#include "shell/ConsoleView.h"
#include "shell/Instance.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <optional>

using namespace vqv;
using vqv::test::Patience;
using vqv::test::widgetIn;

namespace {

// Expected key wherever Secure mode is in force and no passkey file replaces the default.
const QByteArray BuiltIn(BuiltInDefaultPassKey);
// Compared in full against the dialog text, so any wording change in the console breaks these
// tests.
const QString Confirmation = QStringLiteral(
    "Custom Passkey for Ultra-Secure Mode has been generated.  You are now operating in "
    "Ultra-Secure mode.\n\nThe only VantrelQV users that can now communicate with you are those "
    "users who have entered the exact same password.");
const QString TooShort = QStringLiteral("Please enter a password at least 6 characters long.");

// Content and permissions the fixture writes to the user's passkey file before the console starts.
struct PassKeyFile {
    QByteArray content;
    QFile::Permissions permissions;
};

// A user logged in with the given security settings, the console started normally.
struct ModesFixture {
    QTemporaryDir dir;
    std::unique_ptr<Instance> instance;

    // The defaults give a Secure-mode user with no stored Ultra-Secure password and no passkey
    // file.
    explicit ModesFixture(const QString &mode = "NSEC", const QString &storedPassword = {},
        const std::optional<PassKeyFile> &passKey = std::nullopt)
    {
        instance = test::makeInstance(
            QStringLiteral("127.0.0.2"), dir, { "-p", QString::number(test::testPort()) });
        ConsoleState &state = instance->state();
        state.userName = "alice";
        // A fresh random 128-bit user key per fixture, so no test depends on another's profile.
        state.profile.userKey = Cipher::KeyText(instance->crypto1().MakeRandomKey(128));
        state.profile.passPhrase = profilePassPhrase("secret1");
        state.profile.fullName = "Alice Liddell";
        state.profile.location = "Oxford";
        state.profile.eMail = "alice@example.org";
        state.profile.securityMode = mode;
        state.profile.ultraPassword = storedPassword;
        // The file must exist before showConsole, because start-up reads it to settle
        // defaultPassKey.
        if (passKey) {
            const QString folder = userFolderPath(profilesFolderOf(dir.path()), "alice");
            QVERIFY(QDir().mkpath(folder));
            QFile file(folder + "/passkey");
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(passKey->content);
            file.close();
            // Permissions are set after the write and close so the test can always write the file,
            // even for rows with restrictive modes.
            QVERIFY(file.setPermissions(passKey->permissions));
        }
        instance->showConsole();
        // Start-up finishes asynchronously, so tests only inspect state once acceptingCalls turns
        // true or Patience runs out.
        QTRY_VERIFY_WITH_TIMEOUT(state.acceptingCalls, Patience);
    }

    ConsoleView *console() const { return instance->console(); }
    ConsoleState &state() const { return instance->state(); }
    SecurityModes &modes() const { return console()->securityModes(); }
    // Number of sounds the platform sound layer has recorded since its last clearRecord.
    int sounds() const { return int(instance->platform().sound().record().size()); }
    QString transcript() const { return console()->transcript().plainText(); }

    // Exactly one of the two mode boxes is on; the custom pass key box is usable with
    // Ultra-Secure only (Set Password hides it again).
    bool ultra() const
    {
        ConsoleView *c = console();
        // QVERIFY and QCOMPARE return from the enclosing function without a value, so they run
        // inside a void lambda; ultra() can still return a bool, and a failed check marks the test
        // failed.
        [&] {
            // Inequality of the two states means exactly one box is checked.
            QVERIFY(widgetIn<QRadioButton>(c, "opt_Normal")->isChecked()
                != widgetIn<QRadioButton>(c, "opt_Ultra")->isChecked());
            QCOMPARE(widgetIn<QLineEdit>(c, "txt_Password")->isEnabled(),
                widgetIn<QRadioButton>(c, "opt_Ultra")->isChecked());
            // In Secure mode both the password box and the Set Password button must be hidden, not
            // merely disabled.
            if (widgetIn<QRadioButton>(c, "opt_Normal")->isChecked())
                QVERIFY(widgetIn<QLineEdit>(c, "txt_Password")->isHidden()
                    && widgetIn<QPushButton>(c, "btn_SetPW")->isHidden());
        }();
        return widgetIn<QRadioButton>(c, "opt_Ultra")->isChecked();
    }
};

} // namespace

// Each slot pair named x_data and x runs x once per row added in x_data, fetching the columns by
// name.
class TestSecurityModes : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void customPassKey_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QByteArray>("key");
        const QByteArray suffix(UltraSuffix);
        // The rows expect the password followed by UltraSuffix, capped at 63 bytes: 6 characters
        // leave room for at most 57 suffix bytes (6 + 57 = 63).
        QTest::newRow("6 characters") << "abcdef"
                                      << "abcdef" + suffix.left(57);
        QTest::newRow("10 characters keep the whole suffix") << "abcdefghij"
                                                             << "abcdefghij" + suffix;
        // At 63 characters no suffix fits, so the key is the password alone.
        QTest::newRow("63 characters") << QString(63, 'x') << QByteArray(63, 'x');
        // The 7 extra characters fall past the 63-byte cap, so this gives the same key as the
        // 63-character row.
        QTest::newRow("70 characters, cut to the same key")
            << QString(63, 'x') + "yyyyyyy" << QByteArray(63, 'x');
    }
    void customPassKey()
    {
        QFETCH(QString, password);
        QFETCH(QByteArray, key);
        QCOMPARE(vqv::customPassKey(password), key);
    }

    // The stored password takes effect with 6 characters or more; Ultra-Secure start-up applies
    // it with Set Password.
    void startupModes_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("ultra");
        QTest::newRow("Secure") << "NSEC"
                                << "" << false;
        QTest::newRow("Secure with a stored password") << "NSEC"
                                                       << "abcdef" << false;
        // Five characters fall below the 6-character minimum, so the stored USEC mode must fall
        // back to Secure.
        QTest::newRow("Ultra-Secure with 5 characters") << "USEC"
                                                        << "abcde" << false;
        QTest::newRow("Ultra-Secure with 6 characters") << "USEC"
                                                        << "abcdef" << true;
    }
    void startupModes()
    {
        QFETCH(QString, mode);
        QFETCH(QString, stored);
        QFETCH(bool, ultra);
        ModesFixture f(mode, stored);
        ConsoleView *c = f.console();
        QCOMPARE(f.ultra(), ultra);
        // The profile itself is rewritten to NSEC when the stored password is too short to use.
        QCOMPARE(f.state().profile.securityMode, QString(ultra ? "USEC" : "NSEC"));
        QCOMPARE(widgetIn<QRadioButton>(c, "opt_SecConfig2")->isChecked(), ultra);
        QCOMPARE(widgetIn<QRadioButton>(c, "opt_SecConfig1")->isChecked(), !ultra);
        QCOMPARE(widgetIn<QLineEdit>(c, "txt_ConfigPass")->isEnabled(), ultra);
        QCOMPARE(widgetIn<QLineEdit>(c, "txt_ConfigPass")->text(), stored);
        QCOMPARE(f.state().profile.ultraPassword, stored);
        QCOMPARE(f.state().defaultPassKey, BuiltIn);
        if (ultra) {
            // Start-up applies the stored password as if Set Password had been pressed, so session
            // and custom keys match.
            QCOMPARE(f.state().customPassKey, vqv::customPassKey(stored));
            QCOMPARE(f.state().sessionPassKey, f.state().customPassKey);
            QCOMPARE(c->selectSessionKey(), vqv::customPassKey(stored));
            QCOMPARE(c->messageDialog().text(), Confirmation);
            // Set Password hides its box and button even though Ultra-Secure is on.
            QVERIFY(widgetIn<QLineEdit>(c, "txt_Password")->isHidden());
            QVERIFY(widgetIn<QPushButton>(c, "btn_SetPW")->isHidden());
        } else {
            QVERIFY(f.state().customPassKey.isEmpty());
            QCOMPARE(c->selectSessionKey(), BuiltIn);
            // A Secure start-up must not have shown any message, so the dialog is expected to have
            // no window.
            QVERIFY(!c->messageDialog().window());
        }
    }

    // Clicks and settings from code run the handlers; every chain ends with one box on and one
    // click sound per handler run.
    void modeChains_data()
    {
        QTest::addColumn<QStringList>("actions");
        QTest::addColumn<bool>("ultra");
        QTest::addColumn<int>("sounds");
        // Each row lists actions applied in order; "click" uses click(), otherwise setChecked gets
        // true only when the action ends with "on".
        QTest::newRow("click Ultra-Secure") << QStringList { "click Ultra" } << true << 1;
        // The handlers toggle the mode, so clicking the Secure box while it is on switches to
        // Ultra-Secure.
        QTest::newRow("click Secure while it is on") << QStringList { "click Normal" } << true << 1;
        QTest::newRow("Ultra-Secure and back")
            << QStringList { "click Ultra", "click Normal" } << false << 2;
        QTest::newRow("Ultra-Secure clicked off")
            << QStringList { "click Ultra", "click Ultra" } << false << 2;
        QTest::newRow("Secure set off from code") << QStringList { "Normal off" } << true << 1;
        QTest::newRow("Ultra-Secure set on, then off, from code")
            << QStringList { "Ultra on", "Ultra off" } << false << 2;
        // setChecked with the box's current state emits no change, so no handler runs and no sound
        // plays.
        QTest::newRow("setting a box to its state runs nothing")
            << QStringList { "Normal on", "Ultra off" } << false << 0;
    }
    void modeChains()
    {
        QFETCH(QStringList, actions);
        QFETCH(bool, ultra);
        QFETCH(int, sounds);
        ModesFixture f;
        ConsoleView *c = f.console();
        // Clears the sounds of start-up so only this row's handler runs are counted.
        f.instance->platform().sound().clearRecord();
        for (const QString &action : actions) {
            QRadioButton *box = action.contains("Normal") ? widgetIn<QRadioButton>(c, "opt_Normal")
                                                          : widgetIn<QRadioButton>(c, "opt_Ultra");
            if (action.startsWith("click"))
                box->click();
            else
                box->setChecked(action.endsWith("on"));
        }
        QCOMPARE(f.ultra(), ultra);
        QCOMPARE(f.sounds(), sounds);
        // The session key waits for Set Password; Secure mode puts the default key in force.
        QCOMPARE(f.state().sessionPassKey, BuiltIn);
    }

    void setPassword()
    {
        ModesFixture f;
        ConsoleView *c = f.console();
        widgetIn<QRadioButton>(c, "opt_Ultra")->click();
        widgetIn<QLineEdit>(c, "txt_Password")->setText("short");
        // Return in the password box takes the same path as the Set Password button.
        QTest::keyClick(widgetIn<QLineEdit>(c, "txt_Password"), Qt::Key_Return);
        QCOMPARE(c->messageDialog().text(), TooShort);
        QVERIFY(f.state().customPassKey.isEmpty());
        QCOMPARE(f.state().sessionPassKey, BuiltIn);
        // After a rejected password the box stays visible so the user can try again.
        QVERIFY(!widgetIn<QLineEdit>(c, "txt_Password")->isHidden());

        widgetIn<QLineEdit>(c, "txt_Password")->setText("abcdefghij");
        widgetIn<QPushButton>(c, "btn_SetPW")->click();
        const QByteArray custom = "abcdefghij" + QByteArray(UltraSuffix);
        QCOMPARE(f.state().customPassKey, custom);
        QCOMPARE(f.state().sessionPassKey, custom);
        QCOMPARE(c->messageDialog().text(), Confirmation);
        QVERIFY(widgetIn<QLineEdit>(c, "txt_Password")->isHidden());
        QVERIFY(widgetIn<QPushButton>(c, "btn_SetPW")->isHidden());

        // Secure mode keeps the custom key for the run; Ultra-Secure brings it back unset again.
        widgetIn<QRadioButton>(c, "opt_Normal")->click();
        QCOMPARE(c->selectSessionKey(), BuiltIn);
        widgetIn<QRadioButton>(c, "opt_Ultra")->click();
        // Entering Ultra-Secure again puts the built-in key back in the session until Set Password
        // runs, yet selectSessionKey still finds the custom key kept from before.
        QCOMPARE(f.state().sessionPassKey, BuiltIn);
        QCOMPARE(c->selectSessionKey(), custom);
        QVERIFY(f.ultra());
    }

    void guardAndFallback_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("setPassword");
        QTest::addColumn<bool>("keptByGuard");
        QTest::addColumn<bool>("ultraAfterSelection");
        // Columns: whether SetPasswordClick runs, whether the guard keeps Ultra-Secure on, and
        // whether it is still on after key selection.
        QTest::newRow("5 characters") << "abcde" << false << false << false;
        // The guard only looks at password length; selectSessionKey still falls back because no
        // custom key was made.
        QTest::newRow("6 characters, never set") << "abcdef" << false << true << false;
        QTest::newRow("6 characters, set") << "abcdef" << true << true << true;
    }
    void guardAndFallback()
    {
        QFETCH(QString, password);
        QFETCH(bool, setPassword);
        QFETCH(bool, keptByGuard);
        QFETCH(bool, ultraAfterSelection);
        ModesFixture f;
        ConsoleView *c = f.console();
        widgetIn<QRadioButton>(c, "opt_Ultra")->click();
        widgetIn<QLineEdit>(c, "txt_Password")->setText(password);
        if (setPassword)
            c->SetPasswordClick();
        // The guard runs on its own here, before and apart from key selection, so each step's
        // effect can be seen.
        f.modes().securityModeGuard();
        QCOMPARE(f.ultra(), keptByGuard);
        // The selection falls back to Secure mode when no custom key was made.
        const QByteArray key = c->selectSessionKey();
        QCOMPARE(f.ultra(), ultraAfterSelection);
        QCOMPARE(key, ultraAfterSelection ? vqv::customPassKey(password) : BuiltIn);
        // selectSessionKey also stores its result as the session key.
        QCOMPARE(f.state().sessionPassKey, key);
    }

    // The start-up boxes behave as check boxes kept apart by their handlers.
    void startupBoxes()
    {
        ModesFixture f("NSEC", "abcdef");
        ConsoleView *c = f.console();
        ProfileRecord &profile = f.state().profile;
        // opt_SecConfig2 is the start-up Ultra-Secure choice and opt_SecConfig1 the Secure one;
        // their handlers write profile.securityMode.
        widgetIn<QRadioButton>(c, "opt_SecConfig2")->click();
        QVERIFY(!widgetIn<QRadioButton>(c, "opt_SecConfig1")->isChecked());
        QCOMPARE(profile.securityMode, QString("USEC"));
        QVERIFY(widgetIn<QLineEdit>(c, "txt_ConfigPass")->isEnabled());

        // Clicking the box that is on leaves both off and the mode as it was.
        widgetIn<QRadioButton>(c, "opt_SecConfig2")->click();
        QVERIFY(!widgetIn<QRadioButton>(c, "opt_SecConfig1")->isChecked()
            && !widgetIn<QRadioButton>(c, "opt_SecConfig2")->isChecked());
        QCOMPARE(profile.securityMode, QString("USEC"));

        // Edits to the start-up password box go straight into the profile.
        widgetIn<QLineEdit>(c, "txt_ConfigPass")->setText("ghijkl");
        QCOMPARE(profile.ultraPassword, QString("ghijkl"));
        // Text with a marker pair is rejected: the message is shown, focus returns to the box, and
        // the profile keeps the last accepted value.
        widgetIn<QLineEdit>(c, "txt_ConfigPass")->setText("gh<$ij");
        QCOMPARE(c->messageDialog().text(), QString::fromLatin1(MarkerPairsText));
        QCOMPARE(c->focusWidget(), widgetIn<QLineEdit>(c, "txt_ConfigPass"));
        QCOMPARE(profile.ultraPassword, QString("ghijkl"));

        widgetIn<QRadioButton>(c, "opt_SecConfig1")->click();
        QVERIFY(!widgetIn<QRadioButton>(c, "opt_SecConfig2")->isChecked());
        QCOMPARE(profile.securityMode, QString("NSEC"));
        QVERIFY(!widgetIn<QLineEdit>(c, "txt_ConfigPass")->isEnabled());
        // Turning Ultra-Secure off disables the box but leaves its text.
        QCOMPARE(widgetIn<QLineEdit>(c, "txt_ConfigPass")->text(), QString("ghijkl"));

        f.instance->platform().sound().clearRecord();
        // Opening the Encryption panel plays one click and must keep the config box state as the
        // NSEC profile sets it.
        widgetIn<QPushButton>(c, "btn_Encryption")->click();
        QCOMPARE(f.sounds(), 1);
        QCOMPARE(c->currentOptionPanel, QString("frame_Encryption"));
        QVERIFY(!widgetIn<QLineEdit>(c, "txt_ConfigPass")->isEnabled());
        // Neither mode box changed.
        QVERIFY(!f.ultra());
    }

    void passKeyFile_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("permissions");
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<QString>("line");
        // Owner read and write only: the one permission set under which the file's phrase is used.
        const int owner = int(QFile::ReadOwner | QFile::WriteOwner);
        const QString used = "Secure mode uses the pass key of the passkey file";
        const QString shared = "other users may read or change it";
        const QString notAPhrase = "must hold one line of 1 to 256 printable characters";
        QTest::newRow("private") << QByteArray("our group phrase\n") << owner
                                 << QByteArray("our group phrase") << used;
        // A trailing LF or CR LF ends the line and is not part of the key.
        QTest::newRow("CR LF ending")
            << QByteArray("phrase\r\n") << owner << QByteArray("phrase") << used;
        QTest::newRow("256 characters")
            << QByteArray(256, 'k') << owner << QByteArray(256, 'k') << used;
        // Any group or other read bit, or group write bit, makes the console ignore the file and
        // keep the built-in key.
        QTest::newRow("readable by the group")
            << QByteArray("our group phrase") << int(owner | QFile::ReadGroup) << BuiltIn << shared;
        QTest::newRow("readable by others")
            << QByteArray("our group phrase") << int(owner | QFile::ReadOther) << BuiltIn << shared;
        QTest::newRow("writable by the group")
            << QByteArray("our group phrase") << int(owner | QFile::WriteGroup) << BuiltIn
            << shared;
        QTest::newRow("empty") << QByteArray("\n") << owner << BuiltIn << notAPhrase;
        QTest::newRow("257 characters") << QByteArray(257, 'k') << owner << BuiltIn << notAPhrase;
        QTest::newRow("two lines") << QByteArray("one\ntwo\n") << owner << BuiltIn << notAPhrase;
        // The three bytes ahead of the text make the line fail the printable-character check.
        QTest::newRow("byte-order mark")
            << QByteArray("\xEF\xBB\xBFphrase") << owner << BuiltIn << notAPhrase;
    }
    void passKeyFile()
    {
        QFETCH(QByteArray, content);
        QFETCH(int, permissions);
        QFETCH(QByteArray, key);
        QFETCH(QString, line);
        // Every row starts in Secure mode, so the session key is whatever default the file check
        // settled.
        ModesFixture f("NSEC", {}, PassKeyFile { content, QFile::Permissions(permissions) });
        QCOMPARE(f.state().defaultPassKey, key);
        QCOMPARE(f.state().sessionPassKey, key);
        QCOMPARE(f.console()->selectSessionKey(), key);
        // The transcript names the passkey file once, in the single expected status line.
        QCOMPARE(f.transcript().count(line), 1);
        QCOMPARE(f.transcript().count("passkey file"), 1);
    }

    void withoutPassKeyFile()
    {
        ModesFixture f;
        QCOMPARE(f.state().defaultPassKey, BuiltIn);
        QCOMPARE(f.state().sessionPassKey, BuiltIn);
        // With no file there is no transcript line about it at all.
        QVERIFY(!f.transcript().contains("passkey"));
        // An empty path reads as an absent file, not as an error.
        QCOMPARE(readPassKeyFile(QString()).status, PassKeyFileStatus::Absent);
    }
};

// Builds the application object and runs every private slot of TestSecurityModes as a test.
QTEST_MAIN(TestSecurityModes)
#include "tst_SecurityModes.moc"
