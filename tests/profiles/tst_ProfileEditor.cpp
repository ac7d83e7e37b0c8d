/*
 * Tests the profile editor along two paths. The first is creation: the login view's create-profile
 * button, the privacy notice's Proceed, and then the console laid out for a new profile. The
 * second is saving changes in a console that already runs with a logged-in profile.
 * CreationFixture starts an instance that has one stored profile and one bare folder, then clicks
 * through to the console. RunningFixture fills the console state directly and shows the console.
 * Entries, boxes() and fill() pair values with the seven line edits by position. create() clicks
 * the glow button and waits for the editor's worker, so every check runs after the key is made.
 * All dialog texts are compared verbatim.
 */
#include "alerts/MessageDialog.h"
#include "platform/MessageBoxLayer.h"
#include "platform/Platform.h"
#include "platform/SoundLayer.h"
#include "profiles/LoginView.h"
#include "profiles/ProfileEditor.h"
#include "profiles/ProfileFile.h"
#include "profiles/ProfilePassPhrase.h"
#include "services/Cipher.h"
#include "shell/ConsoleView.h"
#include "shell/Instance.h"
#include "shell/PrivacyView.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QLineEdit>
#include <QTest>

using namespace vqv;
using vqv::test::Patience;
using vqv::test::widgetIn;

namespace {

// The password of the stored profile and of valid(). It mixes cases so that the row whose second
// box differs only in letter case must be refused.
const QString Password = QStringLiteral("Secret7pw");

// Expected dialog texts, each compared whole with QCOMPARE. Any change of wording on either side
// fails every row that uses the constant.
const QString EmptyName = QStringLiteral("You must enter a User Name for this profile.");
const QString SpecialCharacters = QStringLiteral(
    "You may not use special characters for your User Name.  Please limit your User Name to "
    "letters and/or numbers only.");
// %1: the folder of the name in use.
const QString InUse = QStringLiteral(
    "User Name already in use.\nPlease select another User Name, or delete the folder :\n%1");
const QString ShortName = QStringLiteral(
    "User Name not valid - enter more than one character.\n\nPlease re-enter your user name.");
const QString ShortPassword
    = QStringLiteral("Password is not long enough.\n\nPlease enter at least 6 characters.");
const QString Mismatch = QStringLiteral("Passwords do not match.\n\nPlease re-enter passwords.");
const QString ShortFullName = QStringLiteral(
    "Full Name not valid - enter more than one character.\n\nPlease re-enter your full name.");
const QString ShortLocation = QStringLiteral(
    "Location not valid - enter more than one character.\n\nPlease re-enter your location.");
const QString BadEMail
    = QStringLiteral("Email Address not valid.\n\nPlease re-enter e-mail address.");
// Taken from MarkerPairsText and not written out here, so that every marker row expects that same
// text.
const QString Markers = QString::fromLatin1(MarkerPairsText);
const QString NotSaved = QStringLiteral(
    "Your profile could not be saved.  Please check that the profiles folder can be written.");
const QString Updated = QStringLiteral("Your profile information has been successfully updated.");
// Shown through the platform message box layer, not the console's dialog, and only when a running
// console saves a changed password.
const QString PasswordWarning = QStringLiteral(
    "NOTE:  Saved Chats are encrypted using a key generated from your user password.\n\nIf you "
    "change your current password, then any saved chats you may have previously created will "
    "become inaccessible.\n\nContinue?");

// Built from the row's own full name, so the expected text follows whatever fullName the row
// entered.
QString welcome(const QString &fullName)
{
    return "Welcome " + fullName
        + ".\n\nYour profile was successfully created.\n\nPlease enter password to login.";
}

// The entries of frame_AboutYou, in the order of its rows.
struct Entries {
    // fill() pairs these with boxes() by position, so this order and the order of that list must
    // stay the same.
    QString userName, password1, password2, fullName, eMail, phone, location;
};

// The order here is also the order in which Enter moves focus; enterMovesThroughTheBoxes walks
// this list to check it.
QList<QLineEdit *> boxes(ConsoleView *c)
{
    return { widgetIn<QLineEdit>(c, "txt_UserName"), widgetIn<QLineEdit>(c, "txt_SetPass1"),
        widgetIn<QLineEdit>(c, "txt_SetPass2"), widgetIn<QLineEdit>(c, "txt_FullName"),
        widgetIn<QLineEdit>(c, "txt_eMail"), widgetIn<QLineEdit>(c, "txt_Phone"),
        widgetIn<QLineEdit>(c, "txt_Location") };
}

// Read-only boxes are skipped, so a value meant for one of them is dropped silently and the box
// keeps its text.
void fill(ConsoleView *c, const Entries &e)
{
    const QStringList values { e.userName, e.password1, e.password2, e.fullName, e.eMail, e.phone,
        e.location };
    const QList<QLineEdit *> all = boxes(c);
    for (int i = 0; i < all.size(); ++i) {
        if (!all[i]->isReadOnly())
            all[i]->setText(values[i]);
    }
}

// The login view's Create Profile, the privacy notice's Proceed, and the console laid out for a
// new profile. An "alice" profile and a folder "q" exist already.
struct CreationFixture {
    // Declared before instance, so it is destroyed after it: the instance is gone before the
    // temporary folder is removed.
    QTemporaryDir dir;
    std::unique_ptr<Instance> instance;
    QString profiles;

    // With profilesFolderIsAFile, an empty file takes the place of the profiles folder so that no
    // profile can be written under it. No profile or folder is then made.
    explicit CreationFixture(bool profilesFolderIsAFile = false)
    {
        instance = test::makeInstance(QStringLiteral("127.0.0.2"), dir);
        profiles = profilesFolderOf(dir.path());
        if (profilesFolderIsAFile) {
            // Opening for writing creates the file; it closes when blocker goes out of scope.
            QFile blocker(profiles);
            QVERIFY(blocker.open(QIODevice::WriteOnly));
        } else {
            ProfileRecord alice;
            // A 128-bit random key, the same size creationChecks expects in a newly created
            // profile.
            alice.userKey = Cipher::KeyText(instance->crypto1().MakeRandomKey(128));
            alice.passPhrase = profilePassPhrase(Password);
            alice.fullName = "Alice Liddell";
            alice.location = "Oxford";
            alice.eMail = "alice@example.org";
            QVERIFY(WriteProfileFile(profiles, "alice", alice, instance->crypto1()));
            // A folder with no profile file in it. The "one character, in use" row shows that the
            // name counts as taken anyway, and that this check comes before the length check.
            QVERIFY(QDir().mkpath(profiles + "/q"));
        }
        instance->start();
        QTRY_VERIFY_WITH_TIMEOUT(
            instance->loginView() && instance->loginView()->isVisible(), Patience);
        // Each click is followed by a wait for the next view to be visible, because the views
        // appear asynchronously.
        Q_EMIT instance->loginView()->btn_Profile_Glow()->Click();
        QTRY_VERIFY_WITH_TIMEOUT(
            instance->privacyView() && instance->privacyView()->isVisible(), Patience);
        Q_EMIT instance->privacyView()->btn_Proceed_Glow()->Click();
        QTRY_VERIFY_WITH_TIMEOUT(console() && console()->isVisible(), Patience);
    }

    ConsoleView *console() const { return instance->console(); }
    MessageDialog &dialog() const { return console()->messageDialog(); }

    // Entries go into the boxes first and then the glow picture gets the click. The glow picture
    // is the one shown while the pointer is over the button.
    void create(const Entries &entries)
    {
        fill(console(), entries);
        Q_EMIT widgetIn<Picture>(console(), "btn_CreateProfile_Glow")->Click();
        // The key of the new password comes from a worker.
        QTRY_VERIFY_WITH_TIMEOUT(!console()->profileEditor().busy(), Patience);
    }
};

// A user logged in and the console started normally.
struct RunningFixture {
    QTemporaryDir dir;
    std::unique_ptr<Instance> instance;

    // The console state is filled directly, with no profile file on disk, and "-p" gives the test
    // port. The constructor returns only once the state accepts calls.
    RunningFixture()
    {
        instance = test::makeInstance(
            QStringLiteral("127.0.0.2"), dir, { "-p", QString::number(test::testPort()) });
        ConsoleState &state = instance->state();
        state.userName = "alice";
        state.profile.userKey = Cipher::KeyText(instance->crypto1().MakeRandomKey(128));
        state.profile.passPhrase = profilePassPhrase(Password);
        state.profile.fullName = "Alice Liddell";
        state.profile.location = "Oxford";
        state.profile.eMail = "alice@example.org";
        state.profile.phone = "555 0100";
        instance->showConsole();
        QTRY_VERIFY_WITH_TIMEOUT(state.acceptingCalls, Patience);
    }

    ConsoleView *console() const { return instance->console(); }
};

// The default name mixes cases, so the success row also checks that the name is stored lower-case.
Entries valid(const QString &userName = QStringLiteral("NewUser7"))
{
    return { userName, Password, Password, "Nina Newman", "nina@example.org", "555 0101", "Porto" };
}

} // namespace

class TestProfileEditor : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Each refused entry shows its message and focuses its box; the first failing check wins.
    void creationChecks_data()
    {
        QTest::addColumn<QString>("userName");
        QTest::addColumn<QString>("password1");
        QTest::addColumn<QString>("password2");
        QTest::addColumn<QString>("fullName");
        QTest::addColumn<QString>("eMail");
        QTest::addColumn<QString>("phone");
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("message"); // empty: the profile is created
        QTest::addColumn<QString>("focus"); // the box focused and selected, if any

        const Entries v = valid();
        // An empty focus string marks a row whose focused box is not checked.
        auto row = [](const char *name, Entries e, const QString &message, const char *focus) {
            QTest::newRow(name) << e.userName << e.password1 << e.password2 << e.fullName << e.eMail
                                << e.phone << e.location << message << QString::fromLatin1(focus);
        };
        // Copies the valid entries and applies one change, so each row differs from a valid
        // profile in a single field.
        auto with = [&v](auto change) {
            Entries e = v;
            change(e);
            return e;
        };
        row("empty name", valid(""), EmptyName, "");
        row("blank in name", valid("new user"), SpecialCharacters, "");
        row("underscore in name", valid("new_user"), SpecialCharacters, "");
        row("backquote in name", valid("new`user"), SpecialCharacters, "");
        // A non-ASCII letter counts as a special character, not as a letter.
        row("letter beyond ASCII", valid("nin\u00e9"), SpecialCharacters, "");
        row("one special character", valid("_"), SpecialCharacters, "");
        // The in-use check ignores letter case. The "alice" argument only tags the row;
        // creationChecks rebuilds the message with the real native folder path.
        row("in use in another case", valid("ALICE"), InUse.arg("alice"), "txt_UserName");
        row("one character, in use", valid("Q"), InUse.arg("q"), "txt_UserName");
        // A one-character name that is not taken gets the length message. The row above shows that
        // the in-use check wins over this one.
        row("one character", valid("z"), ShortName, "txt_UserName");
        row("short password", with([](Entries &e) { e.password1 = e.password2 = "Abc12"; }),
            ShortPassword, "txt_SetPass1");
        // Passwords are compared with letter case, so "secret7pw" does not match "Secret7pw".
        row("passwords differ in case", with([](Entries &e) { e.password2 = "secret7pw"; }),
            Mismatch, "txt_SetPass1");
        row("one-character full name", with([](Entries &e) { e.fullName = "N"; }), ShortFullName,
            "txt_FullName");
        row("one-character location", with([](Entries &e) { e.location = "P"; }), ShortLocation,
            "txt_Location");
        // A leading @ is refused and a missing @ is refused. The success row "x@" shows that
        // nothing is needed after the @.
        row("e-mail starting with @", with([](Entries &e) { e.eMail = "@x"; }), BadEMail,
            "txt_eMail");
        row("e-mail without @", with([](Entries &e) { e.eMail = "nina.example.org"; }), BadEMail,
            "txt_eMail");
        row("marker in password", with([](Entries &e) { e.password1 = e.password2 = "Sec$>ret"; }),
            Markers, "txt_SetPass1");
        row("marker in full name", with([](Entries &e) { e.fullName = "Nina <$PHON$>"; }), Markers,
            "txt_FullName");
        row("marker in location", with([](Entries &e) { e.location = "Por$>to"; }), Markers,
            "txt_Location");
        row("marker in e-mail", with([](Entries &e) { e.eMail = "n@<$x"; }), Markers, "txt_eMail");
        // The phone gets the marker check even though it has no length check; an empty phone is
        // accepted below.
        row("marker in phone", with([](Entries &e) { e.phone = "<$1"; }), Markers, "txt_Phone");
        row("mixed case, stored lower-case", v, "", "");
        row("e-mail of one character and @", with([](Entries &e) { e.eMail = "x@"; }), "", "");
        row("empty phone", with([](Entries &e) { e.phone.clear(); }), "", "");
        // 25 characters is the longest password that passPhrase in the file tests can still
        // recover from its pass phrase.
        row("25-character password",
            with([](Entries &e) { e.password1 = e.password2 = "Abcdefghijklmnopqrstuvw25"; }), "",
            "");
    }
    void creationChecks()
    {
        QFETCH(QString, userName);
        QFETCH(QString, password1);
        QFETCH(QString, password2);
        QFETCH(QString, fullName);
        QFETCH(QString, eMail);
        QFETCH(QString, phone);
        QFETCH(QString, location);
        QFETCH(QString, message);
        QFETCH(QString, focus);
        CreationFixture f;
        ConsoleView *c = f.console();
        const ConsoleState &state = f.instance->state();
        f.create({ userName, password1, password2, fullName, eMail, phone, location });
        const QString lower = userName.toLower();

        if (!message.isEmpty()) {
            if (message.startsWith("User Name already in use."))
                message = InUse.arg(QDir::toNativeSeparators(f.profiles + "/" + lower));
            QCOMPARE(f.dialog().kind(), QString(MessageKind::OkOnly));
            QCOMPARE(f.dialog().text(), message);
            QVERIFY(c->isVisible());
            // An empty user key shows that no key was made for a refused profile.
            QVERIFY(state.profile.userKey.isEmpty());
            QVERIFY(!state.profileCreatedFlag);
            // The file check is skipped for names in use, whose folder already exists. It is also
            // skipped for an empty name, whose path would be the profiles folder itself.
            if (!message.startsWith("User Name already in use.") && !lower.isEmpty())
                QVERIFY(!QFileInfo::exists(f.profiles + "/" + lower));
            if (!focus.isEmpty()) {
                auto *box = c->findChild<QLineEdit *>(focus);
                QCOMPARE(c->focusWidget(), box);
                // The focused box has its whole text selected, ready to be typed over.
                QCOMPARE(box->selectedText(), box->text());
                // When focus goes back to the first password box, the second one is emptied.
                if (box == widgetIn<QLineEdit>(c, "txt_SetPass1"))
                    QVERIFY(widgetIn<QLineEdit>(c, "txt_SetPass2")->text().isEmpty());
            }
            return;
        }

        // On success the console hides; its hiding is the first sign that creation finished.
        QTRY_VERIFY_WITH_TIMEOUT(!c->isVisible(), Patience);
        QVERIFY(state.profileCreatedFlag);
        QVERIFY(!state.profileCreationFlag);
        QCOMPARE(state.userName, lower);
        QCOMPARE(f.dialog().text(), welcome(fullName));
        LoginView *login = f.instance->loginView();
        QVERIFY(login && login->isVisible());
        // The login view is prefilled with the lower-case name and an empty password, and focus
        // waits in the password box.
        QCOMPARE(login->txt_User()->text(), lower);
        QVERIFY(login->txt_Password()->text().isEmpty());
        QCOMPARE(login->focusWidget(), login->txt_Password());

        QVERIFY(QFileInfo::exists(f.profiles + "/" + lower + "/" + lower + ".enc"));
        ProfileRecord read;
        // The profile is read back under the name as entered, not lower-cased, so lookup must
        // ignore letter case.
        QVERIFY(ReadProfileFile(f.profiles, userName, password1, f.instance->crypto1(), read));
        QCOMPARE(read.userKey, state.profile.userKey);
        QCOMPARE(Cipher::KeyFromText(read.userKey).bits, 128);
        QCOMPARE(read.fullName, fullName);
        QCOMPARE(read.eMail, eMail);
        QCOMPARE(read.phone, phone);
        QCOMPARE(read.location, location);
        QCOMPARE(read.passPhrase, profilePassPhrase(password1));
        // The settings of a new profile.
        const ProfileRecord fresh;
        QCOMPARE(read.alertOptions, fresh.alertOptions);
        QCOMPARE(read.securityMode, QString("NSEC"));
        QVERIFY(read.ultraPassword.isEmpty());
        QVERIFY(read.notifyBuddies);
        QVERIFY(read.autoAddBuddies);
    }

    // A profile that cannot be written leaves nothing behind: the view stays for another try.
    void unwritableProfilesFolder()
    {
        // The profiles path is a plain file, so the write fails at the folder.
        CreationFixture f(true);
        const ConsoleState &state = f.instance->state();
        f.create(valid());
        QCOMPARE(f.dialog().text(), NotSaved);
        QVERIFY(f.console()->isVisible());
        QVERIFY(!state.profileCreatedFlag);
        // A failed save clears the name, key and pass phrase from the state, so a retry starts
        // from the entries alone.
        QVERIFY(state.userName.isEmpty());
        QVERIFY(state.profile.userKey.isEmpty());
        QVERIFY(state.profile.passPhrase.isEmpty());

        // The blocker is removed and the same entries, still in the boxes, are saved again with a
        // second click.
        QVERIFY(QFile::remove(f.profiles));
        Q_EMIT widgetIn<Picture>(f.console(), "btn_CreateProfile_Glow")->Click();
        QTRY_VERIFY_WITH_TIMEOUT(!f.console()->isVisible(), Patience);
        QCOMPARE(f.dialog().text(), welcome("Nina Newman"));
        QVERIFY(profileExists(f.profiles, "newuser7"));
    }

    void enterMovesThroughTheBoxes()
    {
        CreationFixture f;
        ConsoleView *c = f.console();
        const QList<QLineEdit *> all = boxes(c);
        // Alternates Return and Enter (the keypad key) on even and odd boxes, so both keys are
        // checked to move focus.
        for (int i = 0; i + 1 < all.size(); ++i) {
            all[i]->setFocus();
            QTest::keyClick(all[i], i % 2 ? Qt::Key_Enter : Qt::Key_Return);
            QCOMPARE(c->focusWidget(), all[i + 1]);
        }
        // Enter in the last box stays there and creates nothing.
        fill(c, valid());
        QTest::keyClick(widgetIn<QLineEdit>(c, "txt_Location"), Qt::Key_Return);
        QCOMPARE(c->focusWidget(), widgetIn<QLineEdit>(c, "txt_Location"));
        // A null dialog window means no message was shown.
        QVERIFY(!f.dialog().window());
        QVERIFY(f.instance->state().profile.userKey.isEmpty());
    }

    void glowPairs()
    {
        CreationFixture f;
        ConsoleView *c = f.console();
        ProfileEditor &editor = c->profileEditor();
        // The creation layout shows the create button and hides the save button. The running
        // layout below is the reverse.
        QVERIFY(widgetIn<Picture>(c, "btn_CreateProfile")->isVisible());
        QVERIFY(widgetIn<Picture>(c, "btn_SaveProfile")->isHidden());
        Q_EMIT widgetIn<Picture>(c, "btn_CreateProfile")->MouseMove();
        QVERIFY(widgetIn<Picture>(c, "btn_CreateProfile_Glow")->isVisible());
        QVERIFY(widgetIn<Picture>(c, "btn_SaveProfile_Glow")->isHidden());
        QVERIFY(widgetIn<Picture>(c, "btn_SaveProfile")->isHidden());
        // Moving over Image3 takes away the glow that the button's own MouseMove put up.
        Q_EMIT editor.Image3()->MouseMove();
        QVERIFY(widgetIn<Picture>(c, "btn_CreateProfile_Glow")->isHidden());
        // The box limits names to 15 characters, fewer than the 20 that isValidUserName accepts.
        QCOMPARE(widgetIn<QLineEdit>(c, "txt_UserName")->maxLength(), 15);

        RunningFixture r;
        ConsoleView *rc = r.console();
        QVERIFY(widgetIn<Picture>(rc, "btn_CreateProfile")->isHidden());
        QVERIFY(!widgetIn<Picture>(rc, "btn_SaveProfile")->isHidden());
        Q_EMIT widgetIn<Picture>(rc, "btn_SaveProfile")->MouseMove();
        QVERIFY(!widgetIn<Picture>(rc, "btn_SaveProfile_Glow")->isHidden());
        Q_EMIT rc->profileEditor().Image3()->MouseMove();
        QVERIFY(widgetIn<Picture>(rc, "btn_SaveProfile_Glow")->isHidden());
        // The creation button does nothing in a normal run.
        Q_EMIT widgetIn<Picture>(rc, "btn_CreateProfile_Glow")->Click();
        QVERIFY(!rc->messageDialog().window());
    }

    void saveChanges_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("phone");
        QTest::addColumn<bool>("warned");
        QTest::addColumn<bool>("ok"); // the answer to the warning
        QTest::addColumn<QString>("message");
        QTest::newRow("unchanged password, empty phone")
            << Password << "" << false << true << Updated;
        QTest::newRow("changed password, OK") << "NewSecret8"
                                              << "555" << true << true << Updated;
        // An empty message marks the Cancel row: no dialog text is checked, only that nothing
        // changed.
        QTest::newRow("changed password, Cancel") << "NewSecret8"
                                                  << "555" << true << false << "";
        // A short password is refused before any warning, so the message box record stays empty.
        QTest::newRow("short password") << "Short"
                                        << "555" << false << true << ShortPassword;
    }
    void saveChanges()
    {
        QFETCH(QString, password);
        QFETCH(QString, phone);
        QFETCH(bool, warned);
        QFETCH(bool, ok);
        QFETCH(QString, message);
        RunningFixture f;
        ConsoleView *c = f.console();
        ConsoleState &state = f.instance->state();
        // Snapshot of the profile, for rows that must leave it unchanged.
        const ProfileRecord before = state.profile;
        // A running console shows the current password in the box; the warning rows depend on the
        // new text differing from it.
        QCOMPARE(widgetIn<QLineEdit>(c, "txt_SetPass1")->text(), Password);
        MessageBoxLayer &boxes = f.instance->platform().messageBox();
        boxes.clearRecord();
        // The answer is queued before the click, so a warning box, if one is shown, is answered
        // with it.
        boxes.queueAnswer(ok ? MessageBoxLayer::Answer::Ok : MessageBoxLayer::Answer::Cancel);
        f.instance->platform().sound().clearRecord();

        widgetIn<QLineEdit>(c, "txt_SetPass1")->setText(password);
        widgetIn<QLineEdit>(c, "txt_SetPass2")->setText(password);
        widgetIn<QLineEdit>(c, "txt_FullName")->setText("Alice P. Liddell");
        widgetIn<QLineEdit>(c, "txt_Phone")->setText(phone);
        Q_EMIT widgetIn<Picture>(c, "btn_SaveProfile_Glow")->Click();
        // Exactly one button-click sound per save, whatever the outcome, including Cancel and
        // refusals.
        int clicks = 0;
        for (const SoundLayer::Request &sound : f.instance->platform().sound().record())
            clicks += sound.path.endsWith("PXM_Buttonclick.wav");
        QCOMPARE(clicks, 1);

        if (warned) {
            // The warning can arrive after the click returns, hence the timed wait for exactly one
            // box.
            QTRY_COMPARE_WITH_TIMEOUT(boxes.record().size(), 1, Patience);
            QCOMPARE(boxes.record()[0].title, QString("Vantrel Quorivane"));
            QCOMPARE(boxes.record()[0].text, PasswordWarning);
            QCOMPARE(boxes.record()[0].buttons, MessageBoxLayer::Buttons::OkCancel);
            QTRY_VERIFY_WITH_TIMEOUT(!c->profileEditor().busy(), Patience);
        } else {
            QVERIFY(boxes.record().isEmpty());
        }
        // The key of the password comes from a worker.
        QTRY_VERIFY_WITH_TIMEOUT(!c->profileEditor().busy(), Patience);
        // On Cancel both password boxes get the old password back; on a refusal the dialog shows
        // the message. In both cases the stored profile is unchanged.
        if (message != Updated) {
            QCOMPARE(state.profile, before);
            if (!ok) {
                QCOMPARE(widgetIn<QLineEdit>(c, "txt_SetPass1")->text(), Password);
                QCOMPARE(widgetIn<QLineEdit>(c, "txt_SetPass2")->text(), Password);
            } else {
                QCOMPARE(c->messageDialog().text(), message);
            }
            return;
        }
        QCOMPARE(c->messageDialog().text(), Updated);
        QCOMPARE(state.profile.passPhrase, profilePassPhrase(password));
        QCOMPARE(state.profile.fullName, QString("Alice P. Liddell"));
        QCOMPARE(state.profile.phone, phone);
        // A password change keeps the user key; only the pass phrase follows the new password.
        QCOMPARE(state.profile.userKey, before.userKey);
        QCOMPARE(state.userName, QString("alice"));
    }
};

// QTEST_MAIN creates a GUI application, which the views need.
QTEST_MAIN(TestProfileEditor)
#include "tst_ProfileEditor.moc"
