/*
 * Checks the desktop notifications that alerts raise, using fake platform layers that record calls
 * instead of showing anything. Each test builds a Desktop and waits until the console is loaded
 * and the Off hotkey is registered. It then moves the console off the screen in one of several
 * ways, fires an alert through the console's alerts object and reads the notification layer's
 * record. Clicks are delivered through the same layer, and its activated signal is watched to see
 * where the console ends up afterwards.
 */
#include "alerts/Alerts.h"
#include "alerts/MessageDialog.h"
#include "chat/Transcript.h"
#include "platform/HotkeyLayer.h"
#include "platform/NotificationLayer.h"
#include "platform/Platform.h"
#include "profiles/ProfilePassPhrase.h"
#include "services/Cipher.h"
#include "shell/ConsoleView.h"
#include "shell/TrayHotkeysLock.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

using namespace vqv;
using vqv::test::Patience;

namespace {

const QString CrLf = "\r\n";

// A logged-in user with a running console whose alerts all pop up.
struct Desktop {
    // Declared first on purpose: members are destroyed in reverse order, so the instance built
    // inside this folder goes before the folder does.
    QTemporaryDir dir;
    std::unique_ptr<Instance> instance;
    // Taken from the instance after showConsole and not owned here; it stays valid only while the
    // instance lives.
    ConsoleView *console = nullptr;

    Desktop()
    {
        instance = test::makeInstance(
            "127.0.0.2", dir, QStringList { "-p", QString::number(test::testPort()) });
        ConsoleState &state = instance->state();
        state.userName = "alice";
        // A fresh random 128 key for each Desktop, together with a pass phrase and full name, so
        // the console starts as a logged-in user.
        state.profile.userKey = Cipher::KeyText(instance->crypto1().MakeRandomKey(128));
        state.profile.passPhrase = profilePassPhrase("Secret1");
        state.profile.fullName = "Alice Example";
        // Every alert option is turned on, so a missing notification in these tests never comes
        // from a disabled option; chatLinesWithoutPopUpNotifyNothing turns one off on purpose.
        state.profile.alertOptions.fill(true);
        // Creates bin/zor_locked.swf in the temporary folder before the console is shown; its text
        // is a single placeholder line, and a failed open is ignored.
        QDir(dir.path()).mkpath("bin");
        QFile movie(dir.path() + "/bin/zor_locked.swf");
        if (movie.open(QIODevice::WriteOnly))
            movie.write("// lock movie\n");
        instance->showConsole();
        console = instance->console();
    }
    // Tests poll this with QTRY before changing anything, because loading and hotkey registration
    // may finish after showConsole returns.
    bool started() const
    {
        return console && console->isLoaded()
            && instance->platform().hotkeys().isRegistered(Hotkey::Off);
    }
    NotificationLayer &notifications() const { return instance->platform().notifications(); }
    TrayHotkeysLock &desk() const { return console->trayHotkeysLock(); }
    // A console that is hidden, in the tray or behind the lock is not visible, so it fails this
    // check.
    bool consoleInFront() const { return console->isVisible() && !console->isMinimized(); }
};

} // namespace

class TestDesktopNotices : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Only the on-screen row expects no notification, and only the locked row keeps the console
    // away after the notification is clicked.
    void onlyWhileTheConsoleIsOffTheScreen_data()
    {
        QTest::addColumn<QString>("where");
        QTest::addColumn<bool>("notified");
        QTest::addColumn<bool>("clickBringsBack");
        QTest::newRow("on the screen") << "shown" << false << false;
        QTest::newRow("minimised") << "minimised" << true << true;
        QTest::newRow("hidden") << "hidden" << true << true;
        QTest::newRow("in the notification area") << "tray" << true << true;
        QTest::newRow("locked") << "locked" << true << false;
    }

    void onlyWhileTheConsoleIsOffTheScreen()
    {
        QFETCH(QString, where);
        QFETCH(bool, notified);
        QFETCH(bool, clickBringsBack);
        Desktop d;
        QTRY_VERIFY_WITH_TIMEOUT(d.started(), Patience);
        // Minimising and moving to the tray settle later and are waited for; hide takes effect at
        // once, so the hidden case is not waited on.
        if (where == "minimised") {
            d.console->showMinimized();
            QTRY_VERIFY_WITH_TIMEOUT(d.console->isMinimized(), Patience);
        } else if (where == "hidden") {
            d.console->hide();
        } else if (where == "tray") {
            // Moves the console to the tray the way a user would, by delivering the Tray hotkey.
            d.instance->platform().hotkeys().deliver(Hotkey::Tray);
            QTRY_VERIFY_WITH_TIMEOUT(d.desk().inTray() && !d.console->isVisible(), Patience);
        } else if (where == "locked") {
            d.console->Lock();
            QTRY_VERIFY_WITH_TIMEOUT(d.desk().isLocked(), Patience);
        }

        // Blocks until the alert coroutine has finished, so the dialog text and the notification
        // record checked below are complete.
        QCoro::waitFor(d.console->alerts().AlertJoin("Bob Example"));
        // The program's own pop-up comes whatever the desktop does (behind the lock it is
        // dropped; the desktop's notification still tells that something happened).
        QCOMPARE(d.console->messageDialog().text(),
            where == "locked" ? QString() : QString("Bob Example has joined this session."));
        const auto &record = d.notifications().record();
        // An alert yields at most one notification here: none while the console is on the screen.
        QCOMPARE(record.size(), notified ? 1 : 0);
        if (!notified)
            return;
        QCOMPARE(record[0].summary, QString("Bob Example has joined this session."));
        QCOMPARE(record[0].body, QString());
        QCOMPARE(record[0].icon, QString("vantrelqv")); // no installed icon in this folder

        // The spy is attached before the click so the activated signal cannot be missed.
        QSignalSpy clicked(&d.notifications(), &NotificationLayer::activated);
        d.notifications().deliverClick();
        QTRY_COMPARE_WITH_TIMEOUT(clicked.size(), 1, Patience);
        if (clickBringsBack) {
            QTRY_VERIFY_WITH_TIMEOUT(d.consoleInFront(), Patience);
            // Bringing the console back also takes it out of tray mode.
            QVERIFY(!d.desk().inTray());
        } else {
            // Behind the lock only the password brings the console back.
            QVERIFY(d.desk().isLocked());
            QVERIFY(!d.console->isVisible());
        }
    }

    void noticeOfEachEventWithoutThePeersWords_data()
    {
        // The event is kept as an int and cast back to AlertEvent in the test, so the data column
        // needs no registered enum type.
        QTest::addColumn<int>("event");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<QString>("body");
        QTest::newRow("leave") << int(AlertEvent::Leave) << "Bob Example has left this session."
                               << "";
        QTest::newRow("new chat line")
            << int(AlertEvent::NewChat) << "New text available in chat window."
            << "";
        QTest::newRow("file sent") << int(AlertEvent::FileSent) << "Your file has been sent."
                                   << "";
        QTest::newRow("buddies") << int(AlertEvent::BuddyOnline) << "Current Buddies Online:"
                                 << "";
    }

    // Each row locks the console first, then checks that the notification carries only the event's
    // fixed summary and an empty body.
    void noticeOfEachEventWithoutThePeersWords()
    {
        QFETCH(int, event);
        QFETCH(QString, summary);
        QFETCH(QString, body);
        Desktop d;
        QTRY_VERIFY_WITH_TIMEOUT(d.started(), Patience);
        d.console->Lock();
        QTRY_VERIFY_WITH_TIMEOUT(d.desk().isLocked(), Patience);
        switch (AlertEvent(event)) {
        case AlertEvent::Leave:
            QCoro::waitFor(d.console->alerts().AlertLeave("Bob Example"));
            break;
        case AlertEvent::NewChat:
            QCoro::waitFor(d.console->alerts().AlertNewChat());
            break;
        case AlertEvent::FileSent:
            QCoro::waitFor(d.console->alerts().FileSentAlert());
            break;
        // The default branch serves the BuddyOnline row, the only row not named above.
        default:
            QCoro::waitFor(d.console->alerts().AlertBuddyOnline());
            break;
        }
        const auto &record = d.notifications().record();
        QCOMPARE(record.size(), 1);
        QCOMPARE(record[0].summary, summary);
        QCOMPARE(record[0].body, body);
    }

    // Once a file exists at the packaged icon path under the install folder, the notification's
    // icon is that file's URL rather than the bare name seen in the other tests.
    void aReceivedFileNamesItsFolderInTheBody()
    {
        Desktop d;
        QTRY_VERIFY_WITH_TIMEOUT(d.started(), Patience);
        // The program's icon where the package put it.
        const QString icon = d.instance->state().paths.installFolder
            + "/share/icons/hicolor/256x256/apps/vantrelqv.png";
        // Only an empty file is written; the icon check needs it to exist, not to hold an image.
        QDir().mkpath(QFileInfo(icon).absolutePath());
        QFile(icon).open(QIODevice::WriteOnly);
        // Both lookups are replaced so the summary is predictable: the name "report" given below
        // becomes report.pdf, sent by Bob Example.
        d.console->alerts().FindReceivedFile
            = [](const QString &) { return QString("report.pdf"); };
        d.console->alerts().receivedFileSender = [] { return QString("Bob Example"); };
        d.console->showMinimized();
        QTRY_VERIFY_WITH_TIMEOUT(d.console->isMinimized(), Patience);
        QCoro::waitFor(d.console->alerts().FileReceivedAlert("report"));
        const auto &record = d.notifications().record();
        QCOMPARE(record.size(), 1);
        QCOMPARE(record[0].summary,
            QString("An encrypted file (report.pdf) from Bob Example has arrived.  It has been "
                    "decrypted and placed in the following folder:"));
        QCOMPARE(record[0].body,
            QDir::toNativeSeparators(d.instance->state().paths.receivedFilesFolder));
        QCOMPARE(record[0].icon, QUrl::fromLocalFile(icon).toString());
    }

    void withoutANotificationServiceTheAlertsStillRun()
    {
        Desktop d;
        QTRY_VERIFY_WITH_TIMEOUT(d.started(), Patience);
        // One queued false result makes only the next notification fail, with the NoService
        // outcome.
        d.notifications().queueResult(false);
        d.console->hide();
        QCoro::waitFor(d.console->alerts().AlertJoin("Bob Example"));
        QCOMPARE(d.notifications().record().size(), 1);
        QCOMPARE(d.notifications().record()[0].outcome, NotificationLayer::Outcome::NoService);
        QVERIFY(!d.notifications().isShowing());
        // Nothing shows, so nothing can be clicked; the other ways of the alert all ran.
        d.notifications().deliverClick();
        QCOMPARE(
            d.console->messageDialog().text(), QString("Bob Example has joined this session."));
        QVERIFY(
            d.console->transcript().plainText().contains("Bob Example has joined this session."));
        QCoro::waitFor(d.console->alerts().AlertLeave("Bob Example"));
        // The queued failure was used up by the first alert, so this second one is recorded and
        // showing.
        QCOMPARE(d.notifications().record().size(), 2);
        QVERIFY(d.notifications().isShowing());
        // The click made while nothing was showing left the console hidden.
        QVERIFY(!d.console->isVisible());
    }

    void chatLinesWithoutPopUpNotifyNothing()
    {
        Desktop d;
        QTRY_VERIFY_WITH_TIMEOUT(d.started(), Patience);
        // Only the PopUp kind of the NewChat alert is turned off, and with the console hidden that
        // alone keeps the desktop notification away.
        d.console->alerts().setOption(AlertEvent::NewChat, AlertKind::PopUp, false);
        d.console->hide();
        QCoro::waitFor(d.console->alerts().AlertNewChat());
        QVERIFY(d.notifications().record().isEmpty());
    }
};

QTEST_MAIN(TestDesktopNotices)
#include "tst_DesktopNotices.moc"
