/*
 * Tests the launcher companion: LauncherMenu finds its movie, main program and quick-start
 * documents from its own folder, plays the movie's FSCommand words as actions and reports failures
 * in message boxes. Passing true to LauncherMenu gives it a shell, movie layer and message-box
 * layer whose record() the cases read and into which they queue answers (viewers, results,
 * movies); LauncherShell(false) is the real shell. Each case builds a temporary install with
 * makeInstall, then calls load(), often show(), and an action, and waits with QTRY for the
 * asynchronous records. The last cases check the real menu scene offscreen and that the HTML quick
 * start has the same words as the RTF one.
 */
#include "companions/launcher/LauncherMenu.h"
#include "companions/launcher/LauncherShell.h"
#include "companions/launcher/LauncherView.h"
#include "platform/MessageBoxLayer.h"
#include "platform/MovieLayer.h"
#include "platform/MoviePlayer.h"
#include "platform/Platform.h"
#include "services/Clock.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QQuickItem>
#include <QQuickWidget>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace vqv;
using vqv::test::Patience;
using Icon = MessageBoxLayer::Icon;

namespace {

// A QVERIFY failure here only returns from this helper: it is recorded as a failure, but the
// calling case carries on.
void writeFile(const QString &path, const QByteArray &content, QFile::Permissions permissions)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();
    // Set after close; this replaces every permission bit, so readWrite alone leaves the file not
    // executable.
    QVERIFY(file.setPermissions(permissions));
}

constexpr QFile::Permissions readWrite = QFile::ReadOwner | QFile::WriteOwner;
constexpr QFile::Permissions runnable = readWrite | QFile::ExeOwner;

// An install folder with the launcher's files: launcher/ZOR_Menu.swf, the main program (a
// script that does nothing) and the quick-start document.
void makeInstall(const QString &folder)
{
    // QML text under the .swf name, which is how the install places the menu scene.
    writeFile(folder + QStringLiteral("/launcher/ZOR_Menu.swf"), "Item {}\n", readWrite);
    // A shell script that exits 0, so starting it succeeds and does nothing else.
    writeFile(folder + QStringLiteral("/VantrelQV"), "#!/bin/sh\nexit 0\n", runnable);
    writeFile(folder + QStringLiteral("/VantrelQV QuickStart.rtf"), "{\\rtf1 Hello}\n", readWrite);
}

// A movie command with the word in argument, sent at clock time at; the movieCommands case uses at
// = 1 as "a clock second later".
MovieCommand fsCommand(const char *argument, double at = 0)
{
    return { QStringLiteral("FSCommand"), QString::fromLatin1(argument), at };
}

} // namespace

class TestLauncher : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void pathsFollowOwnFolder_data();
    void pathsFollowOwnFolder();
    void pathsIgnoreCurrentFolder();
    void movieCommands_data();
    void movieCommands();
    void hiddenButtonsRunTheActions();
    void failureMessages_data();
    void failureMessages();
    void quickStartFailureKeepsMenu();
    void errorTexts_data();
    void errorTexts();
    void missingMovieLeavesEmptyView();
    void menuSceneSendsTheCommands();
    void quickStartOpensWhatTheDesktopCanShow_data();
    void quickStartOpensWhatTheDesktopCanShow();
    void withoutTheDesktopsOpenerTheLauncherSaysSo();
    void theHtmlTwinSaysWhatTheRtfSays();
};

void TestLauncher::pathsFollowOwnFolder_data()
{
    QTest::addColumn<QString>("own");
    QTest::addColumn<QString>("movie");
    QTest::addColumn<QString>("install");
    // The install folder is the parent of the launcher's own folder, and the movie lies inside the
    // launcher's own folder.
    QTest::newRow("opt") << "/opt/VantrelQV/launcher"
                         << "/opt/VantrelQV/launcher/ZOR_Menu.swf"
                         << "/opt/VantrelQV";
    // A trailing slash adds no empty component: the results match the "opt" row.
    QTest::newRow("trailing slash") << "/opt/VantrelQV/launcher/"
                                    << "/opt/VantrelQV/launcher/ZOR_Menu.swf"
                                    << "/opt/VantrelQV";
    // The parent is the root, so install is empty and the main program becomes "/VantrelQV".
    QTest::newRow("below root") << "/launcher"
                                << "/launcher/ZOR_Menu.swf"
                                << "";
    // At the root, the movie is "/ZOR_Menu.swf" and install stays empty, as in the row above.
    QTest::newRow("root") << "/"
                          << "/ZOR_Menu.swf"
                          << "";
}

void TestLauncher::pathsFollowOwnFolder()
{
    QFETCH(QString, own);
    QFETCH(QString, movie);
    QFETCH(QString, install);
    const LauncherPaths paths = launcherPaths(own);
    QCOMPARE(paths.movie, movie);
    QCOMPARE(paths.mainProgram, install + QStringLiteral("/VantrelQV"));
    QCOMPARE(paths.quickStart, install + QStringLiteral("/VantrelQV QuickStart.rtf"));
}

void TestLauncher::quickStartOpensWhatTheDesktopCanShow_data()
{
    QTest::addColumn<bool>("twin"); // the HTML twin is installed
    QTest::addColumn<bool>("rtfViewer"); // the desktop has a program for RTF
    QTest::addColumn<QString>("opened");
    // The RTF opens whenever the desktop can show it, the HTML twin only when it cannot and the
    // twin exists, and the RTF is still tried when there is no twin.
    QTest::newRow("RTF viewer") << true << true << "VantrelQV QuickStart.rtf";
    QTest::newRow("no RTF viewer") << true << false << "VantrelQV QuickStart.html";
    QTest::newRow("no twin") << false << false << "VantrelQV QuickStart.rtf";
}

void TestLauncher::quickStartOpensWhatTheDesktopCanShow()
{
    QFETCH(bool, twin);
    QFETCH(bool, rtfViewer);
    QFETCH(QString, opened);
    QTemporaryDir install;
    makeInstall(install.path());
    if (twin) {
        writeFile(install.path() + QStringLiteral("/VantrelQV QuickStart.html"),
            "<!DOCTYPE html><p>Hello</p>\n", readWrite);
    }
    LauncherMenu menu(install.path() + QStringLiteral("/launcher"), true);
    QCOMPARE(
        menu.paths().quickStartHtml, install.path() + QStringLiteral("/VantrelQV QuickStart.html"));
    // Tells the recording shell whether an RTF viewer exists; it has to be queued before
    // quickStart asks.
    menu.shell().queueViewer(rtfViewer);
    menu.load();
    menu.show();
    menu.quickStart();
    // The open is recorded asynchronously, hence the wait.
    QTRY_COMPARE_WITH_TIMEOUT(menu.shell().record().size(), 1, Patience);
    QCOMPARE(menu.shell().record()[0].kind, LauncherShell::Kind::Open);
    QCOMPARE(menu.shell().record()[0].target, install.path() + QLatin1Char('/') + opened);
    QVERIFY(LauncherShell::succeeded(menu.shell().record()[0].result));
    QVERIFY(menu.messageBox().record().isEmpty());
    QVERIFY(menu.view()->isVisible());
}

void TestLauncher::withoutTheDesktopsOpenerTheLauncherSaysSo()
{
    // The real shell on a system without xdg-utils: no opener, no type query.
    QTemporaryDir install;
    makeInstall(install.path());
    // PATH is saved and then pointed at the install folder, which has no opener programs, so the
    // real shell finds none.
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", install.path().toUtf8());
    LauncherShell shell(false);
    const QString document = install.path() + QStringLiteral("/VantrelQV QuickStart.rtf");
    // QCoro::waitFor runs each coroutine to completion before the next line.
    const bool rtfOpens = QCoro::waitFor(shell.canOpen(document));
    const int result = QCoro::waitFor(shell.open(document));
    // Restored before any check, because a failing QVERIFY returns at once and would leave PATH
    // changed for the later cases.
    qputenv("PATH", path);
    QVERIFY(!rtfOpens);
    QCOMPARE(result, LauncherShell::NoAssociation);
    // Only open() adds an entry; the canOpen() query leaves no record.
    QCOMPARE(shell.record().size(), 1);
    QCOMPARE(shell.record()[0].result, LauncherShell::NoAssociation);
    // Which the menu reports in its own words.
    QVERIFY(LauncherMenu::errorText(result).startsWith(
        QStringLiteral("There is no application associated with the given file name extension.")));
}

namespace {

// The words of a document, without its markup.
QStringList wordsOfRtf(QString rtf)
{
    // Drops everything before the first "{\\pard" group, so header tables add no words.
    rtf = rtf.mid(rtf.indexOf(QStringLiteral("{\\pard")));
    // Removes control words: a backslash, lower-case letters, an optional signed number and one
    // optional space, so "\\fs24 Hello" leaves "Hello".
    rtf.remove(QRegularExpression(QStringLiteral("\\\\[a-z]+-?[0-9]* ?")));
    rtf.remove(QLatin1Char('{'));
    rtf.remove(QLatin1Char('}'));
    // Splitting on any whitespace and skipping empty parts makes line breaks and spacing
    // irrelevant to the comparison.
    return rtf.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
}

QStringList wordsOfHtml(QString html)
{
    // Starts at <body>, removes every tag and decodes only "&amp;"; any other entity stays as
    // written.
    html = html.mid(html.indexOf(QStringLiteral("<body>")));
    html.remove(QRegularExpression(QStringLiteral("<[^>]*>")));
    html.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    return html.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
}

} // namespace

void TestLauncher::theHtmlTwinSaysWhatTheRtfSays()
{
    QFile rtf(QStringLiteral(VQV_QUICKSTART) + QStringLiteral(".rtf"));
    QFile html(QStringLiteral(VQV_QUICKSTART) + QStringLiteral(".html"));
    QVERIFY(rtf.open(QIODevice::ReadOnly));
    QVERIFY(html.open(QIODevice::ReadOnly));
    const QStringList rtfWords = wordsOfRtf(QString::fromUtf8(rtf.readAll()));
    const QStringList htmlWords = wordsOfHtml(QString::fromUtf8(html.readAll()));
    // More than 300 words, so two extractors that both come back nearly empty cannot match
    // trivially.
    QVERIFY(rtfWords.size() > 300);
    QCOMPARE(htmlWords, rtfWords);
}

void TestLauncher::pathsIgnoreCurrentFolder()
{
    // A decoy program above the current folder must not be the one started.
    QTemporaryDir install;
    QTemporaryDir decoy;
    makeInstall(install.path());
    makeInstall(decoy.path());
    const QString previous = QDir::currentPath();
    // From the decoy's launcher folder, a path relative to the current folder would reach the
    // decoy's program; the menu must use the folder it is given instead.
    QDir::setCurrent(decoy.path() + QStringLiteral("/launcher"));

    LauncherMenu menu(install.path() + QStringLiteral("/launcher"), true);
    QSignalSpy finished(&menu, &LauncherMenu::finished);
    menu.load();
    menu.launch();
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, Patience);
    // Restored before the checks, since a failing QCOMPARE returns early.
    QDir::setCurrent(previous);

    QCOMPARE(menu.shell().record().size(), 1);
    QCOMPARE(menu.shell().record()[0].target, install.path() + QStringLiteral("/VantrelQV"));
    // value(0) gives a default entry when no movie was recorded, so the comparison fails instead
    // of reading out of range.
    QCOMPARE(menu.movies().record().value(0).path,
        install.path() + QStringLiteral("/launcher/ZOR_Menu.swf"));
}

void TestLauncher::movieCommands_data()
{
    QTest::addColumn<QString>("argument");
    QTest::addColumn<QString>("expected"); // "open", "start", "quit" or "" (nothing)
    QTest::newRow("QUICKSTART") << "QUICKSTART"
                                << "open";
    QTest::newRow("LAUNCH") << "LAUNCH"
                            << "start";
    QTest::newRow("QUIT") << "QUIT"
                          << "quit";
    // Only the exact upper-case words act; changed case, a trailing blank, an empty word and
    // UNLOCK all do nothing.
    QTest::newRow("lower case launch") << "launch"
                                       << "";
    QTest::newRow("mixed case Quit") << "Quit"
                                     << "";
    QTest::newRow("trailing blank") << "LAUNCH "
                                    << "";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("the lock movie's word") << "UNLOCK"
                                           << "";
}

void TestLauncher::movieCommands()
{
    QFETCH(QString, argument);
    QFETCH(QString, expected);
    QTemporaryDir install;
    makeInstall(install.path());
    LauncherMenu menu(install.path() + QStringLiteral("/launcher"), true);
    QSignalSpy finished(&menu, &LauncherMenu::finished);

    // The command under test, then, a clock second later, a quick-start request as a marker
    // that it has been handled. A launcher that ended never sees the marker.
    menu.clock().setSpeed(10);
    const QByteArray text = argument.toLatin1();
    // The queued movie sends the word under test at time 0 and QUICKSTART at time 1.
    HeadlessMovie movie { -1, { fsCommand(text.constData()), fsCommand("QUICKSTART", 1) } };
    menu.movies().queueMovie(movie);
    menu.load();
    menu.show();
    QVERIFY(menu.movie()->isLoaded());

    const auto &record = menu.shell().record();
    // A word that does nothing: only the marker's Open is recorded, and the launcher stays up.
    if (expected.isEmpty()) {
        QTRY_COMPARE_WITH_TIMEOUT(record.size(), 1, Patience);
        QCOMPARE(record[0].kind, LauncherShell::Kind::Open);
        QVERIFY(finished.isEmpty());
        QVERIFY(menu.view()->isVisible());
        return;
    }
    if (expected == QLatin1String("open")) {
        // Two Opens: one from QUICKSTART under test, one from the marker.
        QTRY_COMPARE_WITH_TIMEOUT(record.size(), 2, Patience);
        QCOMPARE(record[0].kind, LauncherShell::Kind::Open);
        QCOMPARE(record[0].target, install.path() + QStringLiteral("/VantrelQV QuickStart.rtf"));
        QVERIFY(LauncherShell::succeeded(record[0].result));
        QVERIFY(finished.isEmpty());
        QVERIFY(menu.view()->isVisible());
    } else if (expected == QLatin1String("start")) {
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, Patience);
        QCOMPARE(record.size(), 1); // the launcher ended before the marker
        QCOMPARE(record[0].kind, LauncherShell::Kind::StartProgram);
        QCOMPARE(record[0].target, install.path() + QStringLiteral("/VantrelQV"));
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, Patience);
        // QUIT ends the launcher without starting or opening anything.
        QVERIFY(record.isEmpty());
    }
    if (expected != QLatin1String("open"))
        QVERIFY(!menu.view() || !menu.view()->isVisible());
    QVERIFY(menu.messageBox().record().isEmpty());
}

void TestLauncher::hiddenButtonsRunTheActions()
{
    QTemporaryDir install;
    makeInstall(install.path());
    LauncherMenu menu(install.path() + QStringLiteral("/launcher"), true);
    QSignalSpy finished(&menu, &LauncherMenu::finished);
    menu.load();
    LauncherView *view = menu.view();
    QCOMPARE(view->windowTitle(), QStringLiteral("Welcome to the VantrelQV"));
    QCOMPARE(view->objectName(), QStringLiteral("Form1"));
    // Each button starts at or past the right edge, out of sight, yet click() still runs its
    // action.
    for (QPushButton *button : { view->btn_QuickStart, view->btn_LaunchQV, view->btn_Quit })
        QVERIFY2(button->geometry().left() >= view->width(), qPrintable(button->objectName()));
    QCOMPARE(view->btn_QuickStart->text(), QStringLiteral("QuickStart"));
    QCOMPARE(view->btn_LaunchQV->text(), QStringLiteral("VantrelQV"));
    QCOMPARE(view->btn_Quit->text(), QStringLiteral("Quit"));

    view->btn_QuickStart->click();
    // Checked right after the click, with no wait: the Open entry is already recorded when click()
    // returns.
    QCOMPARE(menu.shell().record().size(), 1);
    QCOMPARE(menu.shell().record()[0].kind, LauncherShell::Kind::Open);
    view->btn_LaunchQV->click();
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, Patience);
    QCOMPARE(menu.shell().record().size(), 2);
    QCOMPARE(menu.shell().record()[1].kind, LauncherShell::Kind::StartProgram);
}

void TestLauncher::failureMessages_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("text");
    QTest::newRow("no main program") << "missing"
                                     << "The specified file was not found.";
    QTest::newRow("no install folder") << "no folder"
                                       << "The specified path was not found.";
    // The trailing blank belongs to the expected text.
    QTest::newRow("not runnable") << "no permission"
                                  << "The operating system denied access to the specified file. ";
    QTest::newRow("not a program")
        << "garbage"
        << "The .exe file is invalid (non-Win32® .exe or error in .exe image).";
}

void TestLauncher::failureMessages()
{
    QFETCH(QString, setup);
    QFETCH(QString, text);
    QTemporaryDir dir;
    QString own = dir.path() + QStringLiteral("/launcher");
    makeInstall(dir.path());
    const QString program = dir.path() + QStringLiteral("/VantrelQV");
    // Setups: remove the program, point the own folder at a path that does not exist, drop the
    // execute bit, or replace the program with runnable bytes that are not a program.
    if (setup == QLatin1String("missing"))
        QVERIFY(QFile::remove(program));
    else if (setup == QLatin1String("no folder"))
        own = dir.path() + QStringLiteral("/gone/launcher");
    else if (setup == QLatin1String("no permission"))
        QVERIFY(QFile::setPermissions(program, readWrite));
    else
        writeFile(program, "MZ not for this system", runnable);

    LauncherMenu menu(own, true);
    QSignalSpy finished(&menu, &LauncherMenu::finished);
    menu.load();
    menu.launch();
    // The launcher ends after the message, even though nothing started.
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, Patience);
    const auto &boxes = menu.messageBox().record();
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes[0].title, QStringLiteral("Error running program"));
    QCOMPARE(boxes[0].text, text);
    QCOMPARE(boxes[0].icon, Icon::Warning);
    QCOMPARE(boxes[0].buttons, MessageBoxLayer::Buttons::Ok);
    // The shell's first record is the failed start that produced the message.
    QVERIFY(!LauncherShell::succeeded(menu.shell().record()[0].result));
}

void TestLauncher::quickStartFailureKeepsMenu()
{
    QTemporaryDir install;
    makeInstall(install.path());
    QVERIFY(QFile::remove(install.path() + QStringLiteral("/VantrelQV QuickStart.rtf")));
    LauncherMenu menu(install.path() + QStringLiteral("/launcher"), true);
    QSignalSpy finished(&menu, &LauncherMenu::finished);
    menu.load();
    menu.show();
    menu.quickStart();
    QTRY_COMPARE_WITH_TIMEOUT(menu.messageBox().record().size(), 1, Patience);
    QCOMPARE(
        menu.messageBox().record()[0].text, QStringLiteral("The specified file was not found."));
    // The menu is still there to choose again; a desktop without a viewer reports that too.
    QTRY_VERIFY_WITH_TIMEOUT(menu.messageBox().record()[0].answer.has_value(), Patience);
    QVERIFY(finished.isEmpty());
    QVERIFY(menu.view()->isVisible());
    // The shell's next result is NoAssociation, which yields the no-viewer text.
    menu.shell().queueResult(LauncherShell::NoAssociation);
    menu.quickStart();
    QTRY_COMPARE_WITH_TIMEOUT(menu.messageBox().record().size(), 2, Patience);
    QVERIFY(menu.messageBox().record()[1].text.startsWith(
        QStringLiteral("There is no application associated with the given file name extension.")));
}

void TestLauncher::errorTexts_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    // Each listed code maps to a fixed text; a code with no text, such as 0 or 4, gives an empty
    // string.
    QTest::newRow("2") << 2 << "The specified file was not found.";
    QTest::newRow("5 ends with a blank")
        << 5 << "The operating system denied access to the specified file. ";
    QTest::newRow("8") << 8 << "There was not enough memory to complete the operation.";
    QTest::newRow("26") << 26 << "A sharing violation occurred.";
    QTest::newRow("30") << 30
                        << "The DDE transaction could not be completed because other DDE "
                           "transactions were being processed.";
    QTest::newRow("32 ends with a blank")
        << 32 << "The specified dynamic-link library was not found. ";
    QTest::newRow("other failure") << 0 << "";
    QTest::newRow("unknown 4") << 4 << "";
}

void TestLauncher::errorTexts()
{
    QFETCH(int, code);
    QFETCH(QString, text);
    QCOMPARE(LauncherMenu::errorText(code), text);
}

void TestLauncher::missingMovieLeavesEmptyView()
{
    QTemporaryDir install;
    makeInstall(install.path());
    // The movie file is removed, so the queued LAUNCH movie never plays and queuedMovies() stays
    // at 1.
    QVERIFY(QFile::remove(install.path() + QStringLiteral("/launcher/ZOR_Menu.swf")));
    LauncherMenu menu(install.path() + QStringLiteral("/launcher"), true);
    menu.movies().queueMovie(HeadlessMovie { -1, { fsCommand("LAUNCH") } });
    menu.load();
    menu.show();
    QVERIFY(!menu.movie()->isLoaded());
    QVERIFY(menu.view()->isVisible());
    // Nothing plays, so nothing is ever asked for; closing the window ends the launcher.
    QSignalSpy finished(&menu, &LauncherMenu::finished);
    QCOMPARE(menu.movies().queuedMovies(), 1);
    // Closing the window is the only way this launcher ends, and nothing is started or opened.
    menu.view()->close();
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, Patience);
    QVERIFY(menu.shell().record().isEmpty());
}

void TestLauncher::menuSceneSendsTheCommands()
{
    // The real scene, drawn offscreen: each of its buttons sends its argument text.
    Clock clock;
    // false here gives the real movie layer, which draws the scene instead of recording it.
    MovieLayer movies(false, clock);
    QWidget host;
    host.resize(300, 400);
    host.show();
    MoviePlayer *player = movies.createPlayer(&host);
    QVERIFY(player->load(QStringLiteral(VQV_MENU_SCENE)));
    QSignalSpy commands(player, &MoviePlayer::command);
    QSignalSpy ended(player, &MoviePlayer::ended);
    player->play();
    QVERIFY(player->isPlaying());
    // Waits for the entrance to end, so the buttons are in their final places before their
    // positions are checked.
    QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, Patience);

    QQuickItem *root = player->view()->rootObject();
    QVERIFY(root);
    const QList<std::pair<const char *, const char *>> buttons {
        { "quickStartButton", "QUICKSTART" }, { "launchButton", "LAUNCH" }, { "quitButton", "QUIT" }
    };
    for (const auto &[name, argument] : buttons) {
        auto *button = root->findChild<QQuickItem *>(QString::fromLatin1(name));
        QVERIFY2(button, name);
        QVERIFY(button->isVisible());
        // Inside the view, after the entrance.
        QVERIFY(button->x() >= 0 && button->x() + button->width() <= root->width());
        // Calls the button's "activated" member directly, as a press would trigger it.
        QVERIFY(QMetaObject::invokeMethod(button, "activated"));
        QCOMPARE(commands.size(), 1);
        // The word is the second argument of the command signal; takeFirst empties the spy for the
        // next button.
        QCOMPARE(commands.takeFirst().at(1).toString(), QString::fromLatin1(argument));
    }
}

int main(int argc, char *argv[])
{
    // Called before QApplication exists, which is why main is written out instead of using
    // QTEST_MAIN.
    Platform::configureQuickBackend();
    QApplication app(argc, argv);
    TestLauncher test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_Launcher.moc"
