// A changed password and the files of the user folder: the profile and the address book are saved
// together, a save cut short loses nothing, leftovers of interrupted saves go at login, and the
// user's folders belong to the user alone.
#include "alerts/MessageDialog.h"
#include "chat/Transcript.h"
#include "contacts/AddressBook.h"
#include "contacts/AddressBookFile.h"
#include "contacts/AddressBookPanel.h"
#include "contacts/Contacts.h"
#include "platform/MessageBoxLayer.h"
#include "platform/Platform.h"
#include "profiles/LoginView.h"
#include "profiles/ProfileEditor.h"
#include "profiles/ProfileFile.h"
#include "profiles/ProfilePassPhrase.h"
#include "profiles/ProfileSave.h"
#include "profiles/UserFolder.h"
#include "services/Cipher.h"
#include "shell/ConsoleView.h"
#include "shell/Instance.h"
#include "shell/PrivacyView.h"
#include "support/TestSupport.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QTest>
#include <sys/stat.h>
#include <unistd.h>

using namespace vqv;
using vqv::test::Patience;
using vqv::test::widgetIn;
using Step = ProfileSaveStep;

namespace {

// Both passwords meet the length rule of 6 to 25 characters and contain no markers, so the saves
// below are not refused for their text.
const QString OldPassword = QStringLiteral("Secret7pw");
const QString NewPassword = QStringLiteral("Changed9pw");
// giveAway hands folders to this user id.
constexpr uid_t Nobody = 65534;

// The order and every field of these three entries are what bookOf results are compared against.
// Only the first entry is a buddy, and the address ends in 10 + i, so i = 2 gives 192.168.1.12.
QList<AddressEntry> people()
{
    QList<AddressEntry> entries;
    const char *names[] = { "Bob Long", "Carol Reed", "Dan Ito" };
    const char *keys[] = { "00112233445566778899AABBCCDDEEFF0123456789ABCDEF01234567",
        "FEDCBA98765432100123456789ABCDEF0011223344556677889900AA",
        "0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF01234567" };
    for (int i = 0; i < 3; ++i) {
        AddressEntry entry;
        entry.fullName = QString::fromLatin1(names[i]);
        entry.userKey = keys[i];
        entry.location = QStringLiteral("Lisbon");
        entry.ip = QStringLiteral("192.168.1.%1").arg(10 + i);
        entry.buddy = i == 0;
        entries.append(entry);
    }
    return entries;
}

// lstat reports on a link itself rather than on its target. The mask keeps the permission and
// special bits, and a path that cannot be read gives 0, which matches no mode the tests expect.
mode_t modeOf(const QString &path)
{
    struct stat info {
    };
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// Root can hand a folder to another user; nobody else can, and the case cannot be made.
bool giveAway(const QString &path)
{
    // When this returns false the callers skip the test rather than fail it.
    return ::geteuid() == 0 && ::chown(QFile::encodeName(path).constData(), Nobody, Nobody) == 0;
}

// An install folder with alice's profile and her address book of three people, both under
// OldPassword, written as the program writes them.
struct Install {
    QTemporaryDir dir;
    // This is initialised after dir because it is declared after it, so dir.path() already names
    // the temporary folder.
    QString profiles = profilesFolderOf(dir.path());
    // The same cipher, with the same key rounds, is used by the tests to read files back.
    Cipher cipher;

    Install()
    {
        // The copies of this test derive keys as test copies do.
        cipher.setKeyRounds(test::TestKeyRounds);
        ProfileRecord alice;
        alice.userKey = "AABBCCDDEEFF00112233445566778899AABBCCDDEEFF001122334455";
        // The pass phrase comes from OldPassword through the same profilePassPhrase that the
        // checks later use.
        alice.passPhrase = profilePassPhrase(OldPassword);
        alice.fullName = QStringLiteral("Alice Liddell");
        alice.location = QStringLiteral("Oxford");
        alice.eMail = QStringLiteral("alice@example.org");
        // QVERIFY only leaves this constructor, but the failure is already recorded for the
        // running test.
        QVERIFY(WriteProfileFile(profiles, QStringLiteral("alice"), alice, cipher));
        AddressBook book;
        for (const AddressEntry &entry : people())
            book.append(entry);
        // The book is written under the profile's own pass phrase, as a completed save would leave
        // it.
        QVERIFY(writeAddressBookFile(bookPath(), alice.passPhrase, book.text(), cipher));
    }

    QString userFolder() const { return userFolderPath(profiles, QStringLiteral("alice")); }
    QString bookPath() const { return addressBookFilePath(profiles, QStringLiteral("alice")); }
    QString profilePath() const { return profileFilePath(profiles, QStringLiteral("alice")); }
    QStringList files() const
    {
        // Only files are listed, including hidden and system ones, never subfolders, and they are
        // sorted by name, so the exact lists compared against must be in name order.
        return QDir(userFolder()).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    }
};

// A copy that logs in as alice over the install and waits for its console to accept calls.
std::unique_ptr<Instance> logIn(Install &install, const QString &password)
{
    // The copy runs on a loopback address with the test port passed as "-p".
    auto instance = test::makeInstance(
        QStringLiteral("127.0.0.2"), install.dir, { "-p", QString::number(test::testPort()) });
    instance->start();
    // A timeout gives back an empty pointer, and every caller checks for it with QVERIFY.
    if (!QTest::qWaitFor(
            [&] { return instance->loginView() && instance->loginView()->isVisible(); }, Patience))
        return {};
    instance->loginView()->txt_User()->setText(QStringLiteral("alice"));
    instance->loginView()->txt_Password()->setText(password);
    Q_EMIT instance->loginView()->btn_Login_Glow()->Click();
    // The copy accepts calls only after the login has gone through, so this wait marks the end of
    // the login.
    if (!QTest::qWaitFor([&] { return instance->state().acceptingCalls; }, Patience))
        return {};
    return instance;
}

QList<AddressEntry> bookOf(Instance &instance)
{
    return instance.console()->contacts().addressBook().book().entries();
}

int linesWith(Instance &instance, const QString &text)
{
    // This counts occurrences of the text, so a note written twice counts 2.
    return int(instance.console()->transcript().plainText().count(text));
}

// Save Profile with a new password, the warning answered with OK.
void saveNewPassword(Instance &instance, const QString &password)
{
    ConsoleView *console = instance.console();
    // The answer is queued before the click, so the password warning is answered without blocking.
    // The callers then wait for this queue to drain.
    instance.platform().messageBox().queueAnswer(MessageBoxLayer::Answer::Ok);
    widgetIn<QLineEdit>(console, "txt_SetPass1")->setText(password);
    // Both fields get the same text, so the confirmation passes.
    widgetIn<QLineEdit>(console, "txt_SetPass2")->setText(password);
    Q_EMIT widgetIn<Picture>(console, "btn_SaveProfile_Glow")->Click();
}

} // namespace

class TestProfileSave : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void privateFolders()
    {
        QTemporaryDir dir;
        const QString made = dir.filePath("made");
        // Without permission to create, a missing folder is only reported and is not made.
        QCOMPARE(ensurePrivateFolder(made, false), PrivateFolder::Missing);
        QCOMPARE(ensurePrivateFolder(made, true), PrivateFolder::Ready);
        QCOMPARE(modeOf(made), mode_t(0700));

        const QString open = dir.filePath("open");
        QVERIFY(QDir().mkdir(open));
        QVERIFY(::chmod(QFile::encodeName(open).constData(), 0777) == 0);
        // inspectFolder reports without changing anything: the folder stays at 0777 until
        // ensurePrivateFolder closes it and reports MadePrivate.
        QCOMPARE(inspectFolder(open), PrivateFolder::Ready);
        QCOMPARE(modeOf(open), mode_t(0777));
        QCOMPARE(ensurePrivateFolder(open, true), PrivateFolder::MadePrivate);
        QCOMPARE(modeOf(open), mode_t(0700));

        // A link is never followed, not even to a folder of this user.
        const QString link = dir.filePath("link");
        // The link points at "made", a private folder of this user, and it is still refused.
        QVERIFY(QFile::link(made, link));
        QCOMPARE(ensurePrivateFolder(link, true), PrivateFolder::NotAFolder);
        const QString file = dir.filePath("file");
        QVERIFY(QFile(file).open(QIODevice::WriteOnly));
        // A plain file at the path gets the same NotAFolder answer.
        QCOMPARE(ensurePrivateFolder(file, true), PrivateFolder::NotAFolder);

        const QString theirs = dir.filePath("theirs");
        QVERIFY(QDir().mkdir(theirs));
        QVERIFY(::chmod(QFile::encodeName(theirs).constData(), 0777) == 0);
        if (!giveAway(theirs))
            QSKIP("Only root can make a folder of another user here");
        QCOMPARE(ensurePrivateFolder(theirs, true), PrivateFolder::OtherOwner);
        // A folder of another owner is refused and its mode is left exactly as it was.
        QCOMPARE(modeOf(theirs), mode_t(0777));
    }

    // Save Profile with a new password, stopped after each step as a kill would stop it; the
    // next login with the password of the profile on disk finds all three people.
    void passwordChangeLosesNothing_data()
    {
        QTest::addColumn<Step>("stopAfter");
        QTest::addColumn<QString>("nextPassword");
        // When the run stops after the pending book, the profile on disk still holds the old
        // password, so the next login uses OldPassword. In the two later cases the profile holds
        // the new one.
        QTest::newRow("stopped after the pending book") << Step::BookStaged << OldPassword;
        QTest::newRow("stopped after the profile") << Step::ProfileReplaced << NewPassword;
        QTest::newRow("not stopped") << Step::None << NewPassword;
    }
    void passwordChangeLosesNothing()
    {
        QFETCH(Step, stopAfter);
        QFETCH(QString, nextPassword);
        Install install;
        {
            auto first = logIn(install, OldPassword);
            QVERIFY(first);
            QCOMPARE(bookOf(*first), people());
            // The editor stops after the given step as if the process had been killed. Step::None
            // lets the save finish.
            first->console()->profileEditor().stopSavesAfter(stopAfter);
            saveNewPassword(*first, NewPassword);
            // The save is over once the editor is idle and the warning's queued answer has been
            // used.
            QTRY_VERIFY_WITH_TIMEOUT(!first->console()->profileEditor().busy()
                    && first->platform().messageBox().queuedAnswers() == 0,
                Patience);
            // Killed here: no shutdown save.
        }
        const QByteArray next = profilePassPhrase(nextPassword);
        if (stopAfter == Step::ProfileReplaced) {
            // The case a plain save could not recover from: the profile under the new password,
            // the book under the old one.
            using Status = AddressBookReadResult::Status;
            QCOMPARE(readAddressBookFile(install.bookPath(), next, install.cipher).status,
                Status::Undecryptable);
        }

        // This login has to settle what the stopped save left behind, recovering the book under
        // the pass phrase now in force.
        auto second = logIn(install, nextPassword);
        QVERIFY(second);
        QCOMPARE(second->state().profile.passPhrase, next);
        QCOMPARE(bookOf(*second), people());
        // Only the profile and the book remain, with no pending book or temporary file beside
        // them.
        QCOMPARE(install.files(), QStringList({ "alice.eab", "alice.enc" }));
        QCOMPARE(linesWith(*second, "could not be opened"), 0);
        // The book is checked on disk as well as in memory, so the recovery must also have been
        // written back.
        const AddressBookReadResult onDisk
            = readAddressBookFile(install.bookPath(), next, install.cipher);
        QCOMPARE(onDisk.status, AddressBookReadResult::Status::Read);
        QCOMPARE(AddressBook::fromText(onDisk.text).entries(), people());
    }

    // A profile that cannot be written leaves both files and the password in force as they were.
    void failedSaveKeepsBoth()
    {
        Install install;
        auto instance = logIn(install, OldPassword);
        QVERIFY(instance);
        // A folder where the profile file should be: it cannot be replaced.
        QVERIFY(QFile::rename(install.profilePath(), install.profilePath() + ".kept"));
        QVERIFY(QDir().mkdir(install.profilePath()));
        saveNewPassword(*instance, NewPassword);
        QTRY_VERIFY_WITH_TIMEOUT(!instance->console()->profileEditor().busy()
                && instance->platform().messageBox().queuedAnswers() == 0,
            Patience);
        QCOMPARE(instance->console()->messageDialog().text(),
            QString("Your profile could not be saved.  Please check that the profiles folder can "
                    "be written."));
        QCOMPARE(instance->state().profile.passPhrase, profilePassPhrase(OldPassword));
        // The folder now at the profile's path is not a file, so files() leaves it out.
        QCOMPARE(install.files(), QStringList({ "alice.eab", "alice.enc.kept" }));
        const AddressBookReadResult book = readAddressBookFile(
            install.bookPath(), profilePassPhrase(OldPassword), install.cipher);
        QCOMPARE(book.status, AddressBookReadResult::Status::Read);
        QCOMPARE(AddressBook::fromText(book.text).entries(), people());
    }

    // What interrupted replacements leave next to the profile and the book goes at login;
    // everything else of the user's stays, a link with such a name included.
    void leftoversGoAtLogin()
    {
        Install install;
        const QString folder = install.userFolder();
        // Each leftover is the profile or book name followed by a dot and six characters, or the
        // pending book with or without such a suffix.
        const QStringList leftovers { "alice.enc.AbC123", "alice.eab.xYz789",
            "alice.eab.new.QwErTy", "alice.eab.new" };
        // These names miss that pattern in one way each: a three-, four- or seven-character
        // suffix, another user's name, an unrelated name, or a link.
        const QStringList kept { "alice.enc.bak", "alice.enc.AbC1234", "alice.eab.AB12",
            "bob.eab.AbC123", "notes.txt", "passkey", "alice.enc.LnK123" };
        for (const QString &name : leftovers + kept) {
            if (name == "alice.enc.LnK123")
                continue;
            QFile file(folder + '/' + name);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("the user's own bytes");
            file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        }
        const QString outside = install.dir.filePath("outside.txt");
        QVERIFY(QFile(outside).open(QIODevice::WriteOnly));
        // A link with a leftover's name points outside the user folder, and neither the link nor
        // its target may be removed.
        QVERIFY(QFile::link(outside, folder + "/alice.enc.LnK123"));
        QVERIFY(QDir().mkpath(folder + "/Saved Chats"));
        // A leftover-like name inside a subfolder must stay, so only the top of the user folder is
        // cleaned.
        QVERIFY(
            QFile(folder + "/Saved Chats/20240101_120000.cht.AbC123").open(QIODevice::WriteOnly));

        auto instance = logIn(install, OldPassword);
        QVERIFY(instance);
        QCOMPARE(bookOf(*instance), people());
        const QStringList left = install.files();
        for (const QString &name : leftovers)
            QVERIFY2(!left.contains(name), qPrintable(name));
        for (const QString &name : kept)
            QVERIFY2(left.contains(name) || QFileInfo(folder + '/' + name).isSymLink(),
                qPrintable(name));
        QVERIFY(QFileInfo::exists(outside));
        QVERIFY(QFileInfo::exists(folder + "/Saved Chats/20240101_120000.cht.AbC123"));
    }

    // A pending book that does not open under the profile's pass phrase never replaces the book.
    void foreignPendingBookGoes()
    {
        Install install;
        // The pending book is sealed under another password's pass phrase, so it cannot open under
        // the profile's.
        QVERIFY(writeAddressBookFile(install.bookPath() + PendingBookSuffix,
            profilePassPhrase("SomeoneElse1"), QStringLiteral("<$FNM$>Mallory"), install.cipher));
        // The clean-up is called directly here, with no login around it.
        const SettledSaves settled = settleInterruptedSaves(
            install.profiles, "alice", profilePassPhrase(OldPassword), install.cipher);
        QVERIFY(!settled.bookRecovered);
        // The pending book is the only file named as removed, and no book was recovered from it.
        QCOMPARE(settled.removed, QStringList { install.bookPath() + PendingBookSuffix });
        QCOMPARE(install.files(), QStringList({ "alice.eab", "alice.enc" }));
        const AddressBookReadResult book = readAddressBookFile(
            install.bookPath(), profilePassPhrase(OldPassword), install.cipher);
        QCOMPARE(AddressBook::fromText(book.text).entries(), people());
    }

    // Saving closes a user folder that others could enter, and says so.
    void savingMakesTheFolderPrivate()
    {
        Install install;
        auto instance = logIn(install, OldPassword);
        QVERIFY(instance);
        // At 0755, other users can list and enter the folder.
        QVERIFY(::chmod(QFile::encodeName(install.userFolder()).constData(), 0755) == 0);
        // This is a plain save with no password change, so no warning has to be answered.
        Q_EMIT widgetIn<Picture>(instance->console(), "btn_SaveProfile_Glow")->Click();
        QCOMPARE(instance->console()->messageDialog().text(),
            QString("Your profile information has been successfully updated."));
        QCOMPARE(modeOf(install.userFolder()), mode_t(0700));
        // The note about the folder must appear exactly once.
        QCOMPARE(linesWith(*instance,
                     "The folder " + QDir::toNativeSeparators(install.userFolder())
                         + " could be opened by other users of this computer.  It is now private "
                           "to you."),
            1);
    }

    // A user folder of another user is never written to; the start-up and the save say so.
    void folderOfAnotherUserIsRefused()
    {
        Install install;
        if (!giveAway(install.userFolder()))
            QSKIP("Only root can make a folder of another user here");
        const QString note = "The folder " + QDir::toNativeSeparators(install.userFolder())
            + " belongs to another user of this computer.  Nothing of yours is saved there.";
        auto instance = logIn(install, OldPassword);
        QVERIFY(instance);
        QCOMPARE(linesWith(*instance, note), 1);
        // An unchanged modification time shows that the save wrote nothing to the profile.
        const QDateTime written = QFileInfo(install.profilePath()).lastModified();
        Q_EMIT widgetIn<Picture>(instance->console(), "btn_SaveProfile_Glow")->Click();
        QCOMPARE(instance->console()->messageDialog().text(),
            "Your profile could not be saved.  Please check that the profiles folder can be "
            "written.\n\n"
                + note);
        QCOMPARE(QFileInfo(install.profilePath()).lastModified(), written);
        // No "Received Files" is created inside another user's folder either.
        QVERIFY(!QFileInfo::exists(install.userFolder() + "/Received Files"));
    }

    // "Received Files" and "Saved Chats" are as private as the user folder.
    void subfoldersArePrivate()
    {
        Install install;
        const QString received = install.userFolder() + "/Received Files";
        QVERIFY(QDir().mkdir(received));
        // An open "Received Files" made before login must be closed at login.
        QVERIFY(::chmod(QFile::encodeName(received).constData(), 0777) == 0);
        auto instance = logIn(install, OldPassword);
        QVERIFY(instance);
        QCOMPARE(modeOf(received), mode_t(0700));
        // "Saved Chats" ends up at 0700 as well, whether or not it existed before the login.
        QCOMPARE(modeOf(install.userFolder() + "/Saved Chats"), mode_t(0700));
        // The user folder itself is already private, so only the subfolder raises the note, once.
        QCOMPARE(linesWith(*instance, "could be opened by other users"), 1);
    }

    // Creating a profile under a name whose folder someone else made first is refused.
    void creationRefusesAFolderNotOfTheUser_data()
    {
        QTest::addColumn<bool>("link"); // a link planted there, else a folder of another user
        QTest::newRow("folder of another user") << false;
        QTest::newRow("link to a folder of the user") << true;
    }
    void creationRefusesAFolderNotOfTheUser()
    {
        QFETCH(bool, link);
        QTemporaryDir dir;
        const QString profiles = profilesFolderOf(dir.path());
        // The name typed below is "Nina", yet the planted "nina" is the folder that blocks it.
        const QString planted = profiles + "/nina";
        QVERIFY(QDir().mkpath(profiles));
        if (link) {
            QVERIFY(QDir().mkpath(dir.filePath("elsewhere")));
            QVERIFY(QFile::link(dir.filePath("elsewhere"), planted));
        } else {
            QVERIFY(QDir().mkdir(planted));
            QVERIFY(::chmod(QFile::encodeName(planted).constData(), 0777) == 0);
            if (!giveAway(planted))
                QSKIP("Only root can make a folder of another user here");
        }
        // No port argument is given, as no call is made in this test.
        auto instance = test::makeInstance(QStringLiteral("127.0.0.2"), dir);
        instance->start();
        QTRY_VERIFY_WITH_TIMEOUT(
            instance->loginView() && instance->loginView()->isVisible(), Patience);
        // Creating a profile goes from the login view through the privacy view to the console.
        Q_EMIT instance->loginView()->btn_Profile_Glow()->Click();
        QTRY_VERIFY_WITH_TIMEOUT(
            instance->privacyView() && instance->privacyView()->isVisible(), Patience);
        Q_EMIT instance->privacyView()->btn_Proceed_Glow()->Click();
        QTRY_VERIFY_WITH_TIMEOUT(instance->console() && instance->console()->isVisible(), Patience);
        ConsoleView *c = instance->console();
        widgetIn<QLineEdit>(c, "txt_UserName")->setText("Nina");
        for (QLineEdit *box :
            { widgetIn<QLineEdit>(c, "txt_SetPass1"), widgetIn<QLineEdit>(c, "txt_SetPass2") })
            box->setText(OldPassword);
        widgetIn<QLineEdit>(c, "txt_FullName")->setText("Nina Newman");
        widgetIn<QLineEdit>(c, "txt_eMail")->setText("nina@example.org");
        widgetIn<QLineEdit>(c, "txt_Location")->setText("Porto");
        Q_EMIT widgetIn<Picture>(c, "btn_CreateProfile_Glow")->Click();
        const QString shown = QDir::toNativeSeparators(planted);
        // A planted link is described as not being a folder of the user, and a folder of another
        // user as belonging to them.
        QCOMPARE(c->messageDialog().text(),
            link ? "User Name already in use.\n" + shown
                    + "\nis not a folder of yours.  Please select another User Name."
                 : "User Name already in use.\nThe folder :\n" + shown
                    + "\nbelongs to another user of this computer.  Please select another "
                      "User Name.");
        QVERIFY(!instance->state().profileCreatedFlag);
        QVERIFY(QDir(dir.filePath("elsewhere")).isEmpty() || !link);
        QVERIFY(!QFileInfo::exists(planted + "/nina.enc"));
    }
};

// This test drives real views, so it needs a GUI application.
QTEST_MAIN(TestProfileSave)
#include "tst_ProfileSave.moc"
