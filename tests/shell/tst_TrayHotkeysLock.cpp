/*
 * Exercises the tray, the four global hotkeys and the lock view of a logged-in console. Desktop
 * sets up a user with the pass phrase "Secret1", queues the results the hotkey layer gives for
 * each registration, writes a small lock movie file into bin and shows the console, which
 * registers the hotkeys. The hotkey and tray layers record every request and let a test deliver a
 * key press or a tray message. Each test drives the console only through those inputs, then reads
 * the records, the transcript and the views' states. A press only counts once the dispatch it
 * posts has run.
 */
#include "alerts/MessageDialog.h"
#include "chat/ExpandedView.h"
#include "chat/Transcript.h"
#include "platform/HotkeyLayer.h"
#include "platform/MessageBoxLayer.h"
#include "platform/MoviePlayer.h"
#include "platform/Platform.h"
#include "platform/TrayLayer.h"
#include "profiles/ProfilePassPhrase.h"
#include "services/Cipher.h"
#include "services/Clock.h"
#include "shell/ConsoleView.h"
#include "shell/LockView.h"
#include "shell/TrayHotkeysLock.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QScreen>
#include <QTest>

using namespace vqv;
using vqv::test::Patience;
using vqv::test::widgetIn;

namespace {

// A logged-in user with a running console; the hotkey layer answers from `grabs`.
struct Desktop {
    QTemporaryDir dir;
    std::unique_ptr<Instance> instance;
    ConsoleView *console = nullptr;

    explicit Desktop(const QList<bool> &grabs = {}, const QStringList &extra = {})
    {
        // A test port is passed with -p ahead of any extra switches.
        instance = test::makeInstance(
            "127.0.0.2", dir, QStringList { "-p", QString::number(test::testPort()) } + extra);
        // The console later reads the user name and profile set here; the lock view shows this
        // user name.
        ConsoleState &state = instance->state();
        state.userName = "alice";
        // The unlock tests type "Secret1", the phrase stored here.
        state.profile.userKey = Cipher::KeyText(instance->crypto1().MakeRandomKey(128));
        state.profile.passPhrase = profilePassPhrase("Secret1");
        state.profile.fullName = "Alice Example";
        state.profile.location = "Lisbon";
        // Results are used in registration order: Ctrl+L, Ctrl+M, Ctrl+E, then Ctrl+O. So { true,
        // false, true, true } refuses Ctrl+M alone.
        for (bool grab : grabs)
            instance->platform().hotkeys().queueResult(grab);
        QDir(dir.path()).mkpath("bin");
        // The lock view's movie loads from this file, whose content is only a comment line.
        QFile movie(dir.path() + "/bin/zor_locked.swf");
        if (movie.open(QIODevice::WriteOnly))
            movie.write("// lock movie\n");
        instance->showConsole();
        console = instance->console();
    }
    // Ctrl+O is registered last, so its registration shows that the console has finished
    // registering.
    bool started() const { return instance->platform().hotkeys().isRegistered(Hotkey::Off); }
    TrayHotkeysLock &desk() const { return console->trayHotkeysLock(); }
    HotkeyLayer &hotkeys() const { return instance->platform().hotkeys(); }
    TrayLayer &tray() const { return instance->platform().tray(); }
    // A press of a hotkey, and the dispatch it posts has run (or the press was dropped).
    void press(int identifier) const
    {
        hotkeys().deliver(identifier);
        // A failed check here returns from press only; the test is marked failed but goes on.
        QVERIFY(test::runPosted(&hotkeys()));
    }
    // Counts the occurrences of the text anywhere in the transcript.
    int lines(const QString &text) const { return console->transcript().plainText().count(text); }
};

constexpr char Deactivated[]
    = "Hotkeys deactivated.  To reactivate hotkeys, restart the application.";

} // namespace

class TestTrayHotkeysLock : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void hotkeysGrabbedAtStartAFailureReportedOnce()
    {
        Desktop d({ true, false, true, true });
        QTRY_VERIFY_WITH_TIMEOUT(d.console->isLoaded() && d.started(), Patience);
        const auto &record = d.hotkeys().record();
        // Four registrations, with identifiers 0 to 3 in key order, whatever their outcome.
        QCOMPARE(record.size(), 4);
        const QStringList keys { "Ctrl+L", "Ctrl+M", "Ctrl+E", "Ctrl+O" };
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(record[i].kind, HotkeyLayer::Kind::Register);
            QCOMPARE(record[i].identifier, i);
            QCOMPARE(record[i].keys, keys[i]);
        }
        QCOMPARE(record[1].outcome, HotkeyLayer::Outcome::Failed);
        // The failure appears once in the transcript, and the general phrase occurs only in that
        // one line.
        QTRY_COMPARE_WITH_TIMEOUT(d.lines("Ctrl+M could not be registered"), 1, Patience);
        QCOMPARE(d.lines("could not be registered"), 1);
        // The refused key does nothing; the others still work.
        d.press(Hotkey::Tray);
        QVERIFY(!d.desk().inTray());
        QVERIFY(d.console->isVisible());
        d.press(Hotkey::Lock);
        QTRY_VERIFY_WITH_TIMEOUT(d.desk().isLocked(), Patience);
    }

    void trayRoundTripWithItsRecord()
    {
        Desktop d;
        QTRY_VERIFY_WITH_TIMEOUT(d.started(), Patience);
        d.press(Hotkey::Tray);
        // Ctrl+M hides the console and shows the tray icon.
        QTRY_VERIFY_WITH_TIMEOUT(d.console->isHidden(), Patience);
        QVERIFY(d.desk().inTray());
        QVERIFY(d.tray().isShowing());

        // In the tray, lock and expand do nothing.
        d.press(Hotkey::Lock);
        d.press(Hotkey::Expand);
        QVERIFY(!d.desk().isLocked());
        QVERIFY(!d.console->expandedActive());
        QVERIFY(d.console->isHidden());

        d.press(Hotkey::Tray);
        QTRY_VERIFY_WITH_TIMEOUT(d.console->isVisible(), Patience);
        QVERIFY(!d.console->isMinimized());
        QVERIFY(!d.desk().inTray());
        QVERIFY(!d.tray().isShowing());

        const auto &record = d.tray().record();
        // One Add when the console went to the tray and one Delete when it came back, both
        // succeeding.
        QCOMPARE(record.size(), 2);
        QCOMPARE(record[0].kind, TrayLayer::Kind::Add);
        QVERIFY(record[0].result);
        QCOMPARE(record[1].kind, TrayLayer::Kind::Delete);
        QVERIFY(record[1].result);
        // The same record every time.
        for (const TrayLayer::Request &request : record) {
            QCOMPARE(request.record.size, 88);
            QCOMPARE(request.record.window, QString("frm_QV_Main"));
            QCOMPARE(request.record.identifier, 1);
            QCOMPARE(request.record.flags, 7);
            QCOMPARE(request.record.callbackMessage, 512);
            QCOMPARE(request.record.tip, QString("Vantrel Quorivane <Press CTRL + M>"));
        }
    }

    void withoutATrayTheConsoleOnlyMinimises()
    {
        Desktop d;
        QTRY_VERIFY_WITH_TIMEOUT(d.started(), Patience);
        // Here the tray refuses the icon: the console counts as in the tray but is only minimised,
        // and the next press restores it.
        d.tray().queueResult(false);
        d.press(Hotkey::Tray);
        QTRY_COMPARE_WITH_TIMEOUT(d.tray().record().size(), 1, Patience);
        QVERIFY(!d.tray().record()[0].result);
        QVERIFY(d.desk().inTray());
        QVERIFY(d.console->isMinimized());
        QVERIFY(!d.console->isHidden());
        d.press(Hotkey::Tray);
        QTRY_VERIFY_WITH_TIMEOUT(!d.console->isMinimized(), Patience);
        QVERIFY(!d.desk().inTray());
    }

    void iconDoubleClickBringsBackThenCtrlMSendsAgain()
    {
        Desktop d;
        QTRY_VERIFY_WITH_TIMEOUT(d.started(), Patience);
        d.press(Hotkey::Tray);
        QTRY_VERIFY_WITH_TIMEOUT(d.console->isHidden(), Patience);
        // Messages are handled as they come.
        d.tray().deliverMessage(TrayMessage::LeftButtonUp);
        QVERIFY(d.console->isHidden());
        d.tray().deliverMessage(TrayMessage::LeftDoubleClick);
        QTRY_VERIFY_WITH_TIMEOUT(d.console->isVisible(), Patience);
        QVERIFY(!d.desk().inTray());
        d.press(Hotkey::Tray);
        QTRY_VERIFY_WITH_TIMEOUT(d.console->isHidden(), Patience);
        QVERIFY(d.desk().inTray());
    }

    void ctrlOInTheTrayBringsBackBeforeTheHotkeysGo()
    {
        Desktop d;
        QTRY_VERIFY_WITH_TIMEOUT(d.started(), Patience);
        d.press(Hotkey::Tray);
        QTRY_VERIFY_WITH_TIMEOUT(d.console->isHidden(), Patience);
        // The record is cleared so that only the requests made by Ctrl+O are counted.
        d.hotkeys().clearRecord();
        d.press(Hotkey::Off);
        // Ctrl+O brings the console back from the tray, unregisters all four keys and writes the
        // deactivation line once.
        QTRY_VERIFY_WITH_TIMEOUT(!d.hotkeys().isRegistered(Hotkey::Lock), Patience);
        QVERIFY(d.console->isVisible());
        QVERIFY(!d.desk().inTray());
        QCOMPARE(d.lines(Deactivated), 1);
        const auto &record = d.hotkeys().record();
        QCOMPARE(record.size(), 4);
        for (const HotkeyLayer::Request &request : record)
            QCOMPARE(request.kind, HotkeyLayer::Kind::Unregister);
        // Gone for the rest of the run.
        d.press(Hotkey::Lock);
        QVERIFY(!d.desk().isLocked());
        // Asking for registration again after Ctrl+O registers nothing.
        d.console->RegisterHotkeys();
        QVERIFY(!d.hotkeys().isRegistered(Hotkey::Lock));
    }

    void hotkeysDoNothingWhileLocked_data()
    {
        QTest::addColumn<int>("identifier");
        QTest::newRow("Ctrl+L") << Hotkey::Lock;
        QTest::newRow("Ctrl+M") << Hotkey::Tray;
        QTest::newRow("Ctrl+E") << Hotkey::Expand;
        QTest::newRow("Ctrl+O") << Hotkey::Off;
    }
    void hotkeysDoNothingWhileLocked()
    {
        QFETCH(int, identifier);
        Desktop d;
        QTRY_VERIFY_WITH_TIMEOUT(d.started(), Patience);
        // Each row locks first, then presses one key. The same lock view stays, nothing reaches
        // the tray, Ctrl+O is still registered and no deactivation line is written.
        d.press(Hotkey::Lock);
        QTRY_VERIFY_WITH_TIMEOUT(d.desk().isLocked(), Patience);
        LockView *lock = d.desk().lockView();
        QVERIFY(d.console->isHidden());
        d.press(identifier);
        QVERIFY(d.desk().isLocked());
        QCOMPARE(d.desk().lockView(), lock);
        QVERIFY(d.console->isHidden());
        QVERIFY(!d.desk().inTray());
        QVERIFY(!d.console->expandedActive());
        QVERIFY(d.hotkeys().isRegistered(Hotkey::Off));
        QCOMPARE(d.lines(Deactivated), 0);
        QVERIFY(d.tray().record().isEmpty());
    }

    void expandedViewFollowsTheHotkeys()
    {
        Desktop d;
        QTRY_VERIFY_WITH_TIMEOUT(d.started(), Patience);
        QWidget *expanded = d.console->expandedWindow();
        QVERIFY(expanded);
        // Ctrl+E swaps the console for the expanded view.
        d.press(Hotkey::Expand);
        QTRY_VERIFY_WITH_TIMEOUT(expanded->isVisible(), Patience);
        // The window shows before its activation marks it as the view in use.
        QTRY_VERIFY_WITH_TIMEOUT(d.console->expandedActive(), Patience);
        QVERIFY(d.console->isHidden());

        // To the tray and back: the expanded view, not the console.
        d.press(Hotkey::Tray);
        // Going to the tray hides the expanded view, and coming back shows it rather than the
        // console.
        QTRY_VERIFY_WITH_TIMEOUT(expanded->isHidden(), Patience);
        QVERIFY(d.desk().inTray());
        QVERIFY(d.console->isHidden());
        d.press(Hotkey::Tray);
        QTRY_VERIFY_WITH_TIMEOUT(expanded->isVisible(), Patience);
        QVERIFY(d.console->isHidden());
        QVERIFY(!d.tray().isShowing());

        // Locked and unlocked: the expanded view comes back in front.
        d.press(Hotkey::Lock);
        QTRY_VERIFY_WITH_TIMEOUT(d.desk().isLocked(), Patience);
        QVERIFY(expanded->isHidden());
        // Unlocking with the profile's phrase brings back the expanded view, the one in use before
        // the lock.
        d.desk().lockView()->txt_LockedPassword->setText("Secret1");
        d.desk().lockView()->unlockCheck();
        QTRY_VERIFY_WITH_TIMEOUT(!d.desk().lockView(), Patience);
        QTRY_VERIFY_WITH_TIMEOUT(expanded->isVisible(), Patience);
        QVERIFY(d.console->isHidden());

        // The expanded view's own lock button locks the program.
        QTest::mouseClick(
            widgetIn<Picture>(&d.console->expandedView(), "btn_Lock"), Qt::LeftButton);
        // The expanded view's button locks just as Ctrl+L does and hides the expanded view.
        QTRY_VERIFY_WITH_TIMEOUT(d.desk().isLocked(), Patience);
        QVERIFY(expanded->isHidden());
        d.desk().lockView()->txt_LockedPassword->setText("Secret1");
        d.desk().lockView()->unlockCheck();
        QTRY_VERIFY_WITH_TIMEOUT(expanded->isVisible(), Patience);

        // Ctrl+E again switches back to the console and marks the expanded view as no longer in
        // use.
        d.press(Hotkey::Expand);
        QTRY_VERIFY_WITH_TIMEOUT(d.console->isVisible(), Patience);
        QVERIFY(expanded->isHidden());
        QVERIFY(!d.console->expandedActive());
    }

    void unlockNeedsTheExactPassword_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("unlocks");
        // Only the exact phrase opens the lock: a change of case, a trailing blank, a prefix and
        // an empty entry all fail.
        QTest::newRow("exact") << "Secret1" << true;
        QTest::newRow("lower case") << "secret1" << false;
        QTest::newRow("upper case") << "SECRET1" << false;
        QTest::newRow("trailing blank") << "Secret1 " << false;
        QTest::newRow("prefix") << "Secret" << false;
        QTest::newRow("empty") << "" << false;
    }
    void unlockNeedsTheExactPassword()
    {
        QFETCH(QString, typed);
        QFETCH(bool, unlocks);
        Desktop d;
        QTRY_VERIFY_WITH_TIMEOUT(d.started(), Patience);
        // A message shown before the lock is hidden while locked and shown again after a
        // successful unlock.
        d.console->messageDialog().ShowMessage("OKONLY", "Before the lock");
        QVERIFY(d.console->messageDialog().isShowing());
        d.console->Lock();
        QVERIFY(d.desk().isLocked());
        QVERIFY(!d.console->messageDialog().isShowing());
        QPointer<LockView> lock = d.desk().lockView();
        QCOMPARE(lock->txt_LockedUserName->text(), QString("alice"));
        QCOMPARE(lock->windowTitle(), QString("VantrelQV is locked"));
        // The movie comes from the file Desktop wrote into bin.
        QTRY_VERIFY_WITH_TIMEOUT(lock->movie()->isLoaded(), Patience);

        // Messages arriving meanwhile are dropped.
        d.console->messageDialog().ShowMessage("OKONLY", "While locked");
        QCOMPARE(d.console->messageDialog().text(), QString("Before the lock"));

        lock->txt_LockedPassword->setText(typed);
        // Return submits the typed password.
        QTest::keyClick(lock->txt_LockedPassword, Qt::Key_Return);
        const auto &boxes = d.instance->platform().messageBox().record();
        if (unlocks) {
            // A match only starts the kill timer. The lock view is gone once the timer fires,
            // which the QPointer shows by turning null.
            QVERIFY(lock->tmr_Kill->isActive());
            QTRY_VERIFY_WITH_TIMEOUT(!lock, Patience);
            QVERIFY(d.console->isVisible());
            QVERIFY(d.console->messageDialog().isShowing());
            QCOMPARE(d.console->messageDialog().text(), QString("Before the lock"));
            QVERIFY(boxes.isEmpty());
        } else {
            // A wrong entry leaves the timer idle, clears the field and shows one critical box.
            QVERIFY(!lock->tmr_Kill->isActive());
            QVERIFY(lock->txt_LockedPassword->text().isEmpty());
            QCOMPARE(boxes.size(), 1);
            QCOMPARE(boxes[0].title, QString("Vantrel Quorivane"));
            QCOMPARE(boxes[0].icon, MessageBoxLayer::Icon::Critical);
            // The box text begins with the access-denied notice and the Caps Lock hint.
            QVERIFY(boxes[0].text.startsWith("ACCESS DENIED\n\nEnsure CAPS Lock is not on.\n"));
            // Only the kill timer opens the lock, and it does not run.
            QVERIFY(d.desk().isLocked());
            QVERIFY(d.console->isHidden());
        }
    }

    void theMovieUnlocksOnlyWithItsWord()
    {
        Desktop d;
        QTRY_VERIFY_WITH_TIMEOUT(d.started(), Patience);
        d.console->Lock();
        QPointer<LockView> lock = d.desk().lockView();
        QTRY_VERIFY_WITH_TIMEOUT(lock->movie()->isLoaded(), Patience);
        lock->txt_LockedPassword->setText("Secret1");
        // The movie's unlock command needs its argument in upper case; lower case changes nothing,
        // not even the typed password.
        Q_EMIT lock->movie()->command("unlock", "unlock");
        QVERIFY(!lock->tmr_Kill->isActive());
        QCOMPARE(lock->txt_LockedPassword->text(), QString("Secret1"));
        // With the upper-case word, the kill timer starts and the lock view is deleted, as after a
        // typed match.
        Q_EMIT lock->movie()->command("unlock", "UNLOCK");
        QVERIFY(lock->tmr_Kill->isActive());
        QTRY_VERIFY_WITH_TIMEOUT(!lock, Patience);
        QVERIFY(d.console->isVisible());
    }

    void theLockViewCannotBeClosedAway()
    {
        Desktop d;
        QTRY_VERIFY_WITH_TIMEOUT(d.started(), Patience);
        d.console->Lock();
        LockView *lock = d.desk().lockView();
        // At the bottom right of the area windows may use, its frame included.
        const QRect area = lock->screen()->availableGeometry();
        // Waited for, since the window's final placement may come after it is shown.
        QTRY_COMPARE(lock->frameGeometry().bottomRight(), area.bottomRight());
        // close() returns false: the lock view refuses to close while locked.
        QVERIFY(!lock->close());
        QVERIFY(d.desk().isLocked());
        // Clicking into the password box empties it.
        lock->txt_LockedPassword->setText("Secre");
        QTest::mouseClick(lock->txt_LockedPassword, Qt::LeftButton);
        QVERIFY(lock->txt_LockedPassword->text().isEmpty());
    }
};

QTEST_MAIN(TestTrayHotkeysLock)
#include "tst_TrayHotkeysLock.moc"
