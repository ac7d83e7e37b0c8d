/*
 * Tests the hotkey, shell-opener and tray layers in two modes. Constructed with true, a layer
 * answers from a queue of results the test fills and records each request. Constructed with false,
 * it works against the offscreen platform or against a generic XDG desktop that the helpers build
 * in a temporary folder. The console cases start a whole instance and read its transcript to check
 * what the user is told. Presses, failures and messages arrive through the event loop, so most
 * checks wait with QTRY macros bounded by Patience.
 */
#include "chat/Transcript.h"
#include "platform/HotkeyLayer.h"
#include "platform/Platform.h"
#include "platform/ShellLayer.h"
#include "platform/TrayLayer.h"
#include "services/Clock.h"
#include "shell/ConsoleView.h"
#include "shell/TrayHotkeysLock.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace vqv;
using vqv::test::Patience;

namespace {

// Makes the parent folders first, so callers can name a file in folders that don't exist yet.
// WriteOnly truncates, so each call replaces any earlier content, and the file closes when `file`
// goes out of scope.
void writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// Sets environment variables for one test and puts the old values back.
class ScopedEnvironment
{
public:
    // Saves whether the variable existed and its old value before overwriting it. If the same name
    // is set twice, two entries are kept, and the reverse walk in the destructor restores the
    // oldest value last, so the state from before the first set wins.
    void set(const char *name, const QByteArray &value)
    {
        m_saved.append({ name, qEnvironmentVariableIsSet(name), qgetenv(name) });
        qputenv(name, value);
    }
    // Walks the saved entries newest first, so repeated sets of one name unwind back to the state
    // from before the test.
    ~ScopedEnvironment()
    {
        for (auto it = m_saved.crbegin(); it != m_saved.crend(); ++it) {
            if (it->wasSet)
                qputenv(it->name, it->value);
            else
                qunsetenv(it->name);
        }
    }

private:
    // `name` is the caller's pointer, not a copy; every caller here passes a string literal, which
    // lives for the whole run.
    struct Saved {
        const char *name;
        // Tells an unset variable apart from one that was set to empty, so restoring can unset it
        // rather than leave an empty value behind.
        bool wasSet;
        QByteArray value;
    };
    QList<Saved> m_saved;
};

// A desktop of the opener's generic kind in `dir`: files of plain text open with the menu entry
// `entry`, whose command is `exec`.
void makeGenericDesktop(ScopedEnvironment &env, const QString &dir, const QByteArray &exec)
{
    // A menu entry that claims text/plain and runs `exec` for it; `%f` in `exec` is replaced by
    // the opened file's path.
    writeFile(dir + "/data/applications/vqv-test-viewer.desktop",
        "[Desktop Entry]\nType=Application\nName=Test viewer\nExec=" + exec
            + "\nMimeType=text/plain;\n");
    // Makes the entry above the default application for text/plain, so opening a .txt file picks
    // it.
    writeFile(dir + "/config/mimeapps.list",
        "[Default Applications]\ntext/plain=vqv-test-viewer.desktop;\n");
    env.set("XDG_CURRENT_DESKTOP", "X-Generic");
    // Config and data both point into the temporary folder. The data dirs keep /usr/share after
    // it, so system-wide data stays reachable while the test's entry is found first.
    env.set("XDG_CONFIG_HOME", (dir + "/config").toUtf8());
    env.set("XDG_CONFIG_DIRS", (dir + "/config").toUtf8());
    env.set("XDG_DATA_HOME", (dir + "/data").toUtf8());
    env.set("XDG_DATA_DIRS", (dir + "/data:/usr/share").toUtf8());
    // The opener only looks for programs where a display is named.
    env.set("WAYLAND_DISPLAY", "vqv-test-display");
    // Overrides any BROWSER value from the user's own environment, so it cannot take part in the
    // opening.
    env.set("BROWSER", "vqv-no-browser");
}

// Ends in two blanks because the console line continues with the key list, as the _data rows build
// it. The tests count this prefix to prove the line is written at most once.
constexpr char NotSystemWide[] = "This desktop does not let programs use system-wide hotkeys.  ";

} // namespace

class TestDesktopLayers : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // With true, registrations take their results from the queue: the one queued false fails the
    // first registration, and once the queue is empty the next succeeds. Every registration goes
    // into the record with its key text and outcome; the lowercase 'l' appears as Ctrl+L.
    void hotkeysAnswerFromTheirQueue()
    {
        HotkeyLayer hotkeys(true);
        QSignalSpy pressed(&hotkeys, &HotkeyLayer::hotkeyPressed);
        hotkeys.queueResult(false);
        QVERIFY(!hotkeys.registerHotkey(0, 'l'));
        QVERIFY(hotkeys.registerHotkey(1, 'M'));
        QVERIFY(!hotkeys.isRegistered(0));
        QVERIFY(hotkeys.isRegistered(1));
        QCOMPARE(hotkeys.record().size(), 2);
        QCOMPARE(hotkeys.record()[0].keys, QString("Ctrl+L"));
        QCOMPARE(hotkeys.record()[0].outcome, HotkeyLayer::Outcome::Failed);
        QCOMPARE(hotkeys.record()[1].outcome, HotkeyLayer::Outcome::Recorded);

        // A press arrives later, as a posted message, and only for a registered key.
        hotkeys.deliver(0);
        // Key 0 failed to register, so only this delivery may produce a press.
        hotkeys.deliver(1);
        // Still zero right after deliver(), which shows the press is posted and not emitted from
        // inside the call.
        QCOMPARE(pressed.count(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(pressed.count(), 1, Patience);
        QCOMPARE(pressed[0][0].toInt(), 1);

        // Unregistered before the posted press runs: it is dropped.
        hotkeys.deliver(1);
        // Shutting down before the posted press runs unregisters key 1. After the posted events
        // are drained, the count is still one, so the late press was dropped. The last record
        // entry is that unregister.
        hotkeys.shutdown();
        QVERIFY(test::runPosted(&hotkeys));
        QCOMPARE(pressed.count(), 1);
        QCOMPARE(hotkeys.record().last().kind, HotkeyLayer::Kind::Unregister);
        QCOMPARE(hotkeys.record().last().identifier, 1);
    }

    void hotkeysWorkWhileTheProgramHasTheFocus()
    {
        // No X11 here (offscreen), as on a Wayland desktop: the keys work inside the program.
        HotkeyLayer hotkeys(false);
        QSignalSpy pressed(&hotkeys, &HotkeyLayer::hotkeyPressed);
        // Without a system-wide grab the outcome is InApplication: the key is caught only while a
        // window of the program has the focus.
        QVERIFY(hotkeys.registerHotkey(1, 'M'));
        QCOMPARE(hotkeys.outcome(1), HotkeyLayer::Outcome::InApplication);
        QCOMPARE(hotkeys.record()[0].outcome, HotkeyLayer::Outcome::InApplication);
        QLineEdit focus;
        focus.show();
        focus.setFocus();
        // Ctrl+Shift+M and Ctrl+K must not fire: only the exact chord Ctrl+M counts, and the
        // modifiers must match exactly.
        QTest::keyClick(&focus, Qt::Key_M, Qt::ControlModifier | Qt::ShiftModifier);
        QTest::keyClick(&focus, Qt::Key_K, Qt::ControlModifier);
        QTest::keyClick(&focus, Qt::Key_M, Qt::ControlModifier);
        QTRY_COMPARE_WITH_TIMEOUT(pressed.count(), 1, Patience);
        QCOMPARE(pressed[0][0].toInt(), 1);
        // The key went to the hotkey, not into the box.
        QVERIFY(focus.text().isEmpty());
        // Once unregistered, Ctrl+M fires nothing, and the plain 'a' shows the box gets typed keys
        // again.
        hotkeys.unregisterHotkey(1);
        QTest::keyClick(&focus, Qt::Key_M, Qt::ControlModifier);
        QTest::keyClick(&focus, Qt::Key_A);
        QCOMPARE(focus.text(), QString("a"));
        QCOMPARE(pressed.count(), 1);
    }

    // Each row queues four outcomes, taken in order by the instance's registrations of Ctrl+L,
    // Ctrl+M, Ctrl+E and Ctrl+O. When all of them grab, no line is expected. When the keys work
    // only in the program, all four are listed. A key that failed outright, here the second, is
    // left out of the list.
    void theConsoleSaysOnceThatHotkeysAreNotSystemWide_data()
    {
        QTest::addColumn<QList<HotkeyLayer::Outcome>>("outcomes");
        QTest::addColumn<QString>("line"); // empty: none
        using O = HotkeyLayer::Outcome;
        QTest::newRow("grabbed") << QList<O> { O::Recorded, O::Recorded, O::Recorded, O::Recorded }
                                 << QString();
        QTest::newRow("in the program only")
            << QList<O> { O::InApplication, O::InApplication, O::InApplication, O::InApplication }
            << QString(NotSystemWide)
                + "Ctrl+L, Ctrl+M, Ctrl+E, Ctrl+O work while VantrelQV has the focus.";
        QTest::newRow("one refused") << QList<O> {
            O::InApplication, O::Failed, O::InApplication, O::InApplication
        } << QString(NotSystemWide) + "Ctrl+L, Ctrl+E, Ctrl+O work while VantrelQV has the focus.";
    }

    // The outcomes are queued before showConsole so that the registrations made at start-up
    // consume them. The wait for identifier 3 means all four registrations have happened before
    // the transcript is read.
    void theConsoleSaysOnceThatHotkeysAreNotSystemWide()
    {
        QFETCH(QList<HotkeyLayer::Outcome>, outcomes);
        QFETCH(QString, line);
        QTemporaryDir dir;
        std::unique_ptr<Instance> instance = test::makeInstance(
            "127.0.0.2", dir, QStringList { "-p", QString::number(test::testPort()) });
        instance->state().userName = "alice";
        instance->state().profile.fullName = "Alice Example";
        HotkeyLayer &hotkeys = instance->platform().hotkeys();
        for (HotkeyLayer::Outcome outcome : outcomes)
            hotkeys.queueOutcome(outcome);
        instance->showConsole();
        ConsoleView *console = instance->console();
        QTRY_VERIFY_WITH_TIMEOUT(
            console && console->isLoaded() && hotkeys.isRegistered(3), Patience);
        const QString text = console->transcript().plainText();
        // Exactly one occurrence, or none for the "grabbed" row; a second copy would mean the line
        // was repeated.
        QCOMPARE(text.count(NotSystemWide), line.isEmpty() ? 0 : 1);
        if (!line.isEmpty())
            QVERIFY2(text.contains(line), qPrintable(text));
        // Said at the start only, not again when the keys are used.
        hotkeys.deliver(3);
        // Waiting for the deactivation text proves the press on key 3 was handled before the
        // recount below.
        QTRY_VERIFY_WITH_TIMEOUT(
            console->transcript().plainText().contains("Hotkeys deactivated."), Patience);
        QCOMPARE(console->transcript().plainText().count(NotSystemWide), line.isEmpty() ? 0 : 1);
    }

    // PATH points only at an empty temporary folder, so no opener program can be found. open()
    // fails at once and records false, and openFailed still arrives later with the page and
    // NoOpener.
    void aMissingOpenerIsOurFailure()
    {
        QTemporaryDir dir;
        ScopedEnvironment env;
        env.set("PATH", dir.path().toUtf8()); // nothing to run here
        ShellLayer shell(false);
        QSignalSpy failed(&shell, &ShellLayer::openFailed);
        const QString page = dir.filePath("chat.html");
        writeFile(page, "<p>help</p>");
        QVERIFY(!shell.open(page));
        QCOMPARE(shell.record().constLast().result, false);
        // The failure signal is queued rather than emitted inside open(), hence the wait.
        QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 1, Patience);
        QCOMPARE(failed[0][0].toString(), page);
        QCOMPARE(failed[0][1].value<ShellLayer::Failure>(), ShellLayer::Failure::NoOpener);
    }

    // The desktop's command copies the opened file to `copy`. If the copy exists with the same
    // bytes, the path with a blank and a ";" reached the program intact as one argument. The long
    // scaled wait allows for the opener starting external processes.
    void theOpenerHandsThePathToTheDesktopsProgram()
    {
        if (QStandardPaths::findExecutable("xdg-open").isEmpty())
            QSKIP("xdg-open is not installed (package xdg-utils)");
        QTemporaryDir dir;
        ScopedEnvironment env;
        const QString copy = dir.filePath("opened-copy");
        makeGenericDesktop(env, dir.path(), "cp %f " + copy.toUtf8());
        ShellLayer shell(false);
        QSignalSpy failed(&shell, &ShellLayer::openFailed);
        // A blank and a ";" stay inside the one path.
        const QString note = dir.filePath("a note; rm.txt");
        writeFile(note, "plain words\n");
        QVERIFY(shell.open(note));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(copy), test::scaledWait(60000));
        QFile opened(copy);
        QVERIFY(opened.open(QIODevice::ReadOnly));
        QCOMPARE(opened.readAll(), QByteArray("plain words\n"));
        // No failure was reported while the desktop's program ran.
        QVERIFY(failed.isEmpty());
    }

    // The desktop's program here is `false`, which exits with an error. open() still succeeds
    // because the opener accepted the file, and only later does openFailed come with NotOpened,
    // unlike the NoOpener case above.
    void aProgramThatFailsIsReported()
    {
        if (QStandardPaths::findExecutable("xdg-open").isEmpty())
            QSKIP("xdg-open is not installed (package xdg-utils)");
        QTemporaryDir dir;
        ScopedEnvironment env;
        makeGenericDesktop(env, dir.path(), "false %f");
        ShellLayer shell(false);
        QSignalSpy failed(&shell, &ShellLayer::openFailed);
        const QString note = dir.filePath("note.txt");
        writeFile(note, "plain words\n");
        QVERIFY(shell.open(note)); // the opener took it ...
        QTRY_COMPARE_WITH_TIMEOUT(
            failed.size(), 1, test::scaledWait(60000)); // ... and then could not open it
        QCOMPARE(failed[0][0].toString(), note);
        QCOMPARE(failed[0][1].value<ShellLayer::Failure>(), ShellLayer::Failure::NotOpened);
    }

    void theConsoleTellsWhatCouldNotBeOpened_data()
    {
        QTest::addColumn<bool>("opened");
        QTest::newRow("opened") << true;
        QTest::newRow("not opened") << false;
    }

    // queueResult decides whether the help page opens. The console must write the "Could not open"
    // line only when it doesn't.
    void theConsoleTellsWhatCouldNotBeOpened()
    {
        QFETCH(bool, opened);
        QTemporaryDir dir;
        std::unique_ptr<Instance> instance = test::makeInstance("127.0.0.2", dir);
        instance->state().userName = "alice";
        instance->showConsole();
        ConsoleView *console = instance->console();
        QTRY_VERIFY_WITH_TIMEOUT(console && console->isLoaded(), Patience);
        // The page is written into the instance's own help folder, so the target exists and only
        // the queued result decides the outcome.
        const QString help = instance->state().paths.helpFolder;
        writeFile(help + "/chat.html", "<p>help</p>");
        instance->platform().shell().queueResult(opened);
        console->ShowHelpPage("chat.html");
        const QString line = "Could not open " + help
            + "/chat.html.  The desktop has no program "
              "for it, or the program failed.";
        if (opened) {
            // The marker: a failure queued after it arrives after it.
            instance->platform().shell().queueResult(false);
            instance->platform().shell().open("marker");
            QTRY_VERIFY_WITH_TIMEOUT(
                console->transcript().plainText().contains("Could not open marker."), Patience);
            QVERIFY(!console->transcript().plainText().contains(line));
        } else {
            QTRY_VERIFY2_WITH_TIMEOUT(console->transcript().plainText().contains(line),
                qPrintable(console->transcript().plainText()), Patience);
        }
    }

    // The queued false makes the tray report itself unavailable and fails the first add. After
    // that, the empty queue lets add and the first remove succeed. The second remove fails because
    // no icon is left.
    void trayAnswersFromItsQueue()
    {
        Clock clock;
        TrayLayer tray(true, clock);
        QSignalSpy messages(&tray, &TrayLayer::message);
        NotifyIconRecord record;
        record.tip = "tip";
        tray.queueResult(false);
        QVERIFY(!tray.isAvailable());
        QVERIFY(!tray.add(record));
        QVERIFY(!tray.isShowing());
        tray.deliverMessage(TrayMessage::LeftDoubleClick); // no icon: no message
        QCOMPARE(messages.count(), 0);
        QVERIFY(tray.add(record));
        QVERIFY(tray.isShowing());
        tray.deliverMessage(TrayMessage::LeftDoubleClick);
        QCOMPARE(messages.count(), 1);
        QCOMPARE(messages[0][0].toInt(), TrayMessage::LeftDoubleClick);
        QVERIFY(tray.remove(record));
        QVERIFY(!tray.remove(record));
        // Only add and remove go into the record, giving four entries: the failed add, the add,
        // the delete and the failed second remove.
        const auto &asked = tray.record();
        QCOMPARE(asked.size(), 4);
        QCOMPARE(asked[0].result, false);
        QCOMPARE(asked[1].result, true);
        QCOMPARE(asked[2].kind, TrayLayer::Kind::Delete);
        QCOMPARE(asked[2].result, true);
        QCOMPARE(asked[3].result, false);
        // The record keeps the icon data it was given with each add.
        QCOMPARE(asked[1].record.tip, QString("tip"));
    }
};

QTEST_MAIN(TestDesktopLayers)
#include "tst_DesktopLayers.moc"
