#pragma once

#include "platform/MoviePlayer.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>

namespace vqv {

class Clock;
class LauncherShell;
class LauncherView;
class MessageBoxLayer;
class MovieLayer;

// Names in the launcher's folders.
namespace LauncherName {
inline constexpr char Menu[] = "ZOR_Menu.swf";
inline constexpr char QuickStart[] = "VantrelQV QuickStart.rtf";
// The same document for desktops without a program for RTF.
inline constexpr char QuickStartHtml[] = "VantrelQV QuickStart.html";
inline constexpr char MainProgram[] = "VantrelQV";
} // namespace LauncherName

// Where the launcher finds its files: the menu movie in its own folder, the main program and the
// quick-start document in the folder above (the install folder). Found from the launcher's own
// folder, never the current one, so that where it was started from cannot change what it runs.
struct LauncherPaths {
    QString movie;
    QString quickStart;
    QString quickStartHtml;
    QString mainProgram;
};
LauncherPaths launcherPaths(const QString &ownFolder);

// The launcher menu Lumivex: its window with the menu movie, the movie's commands and the three
// actions. One per program; tests make headless ones whose message boxes and shell answer from
// queues.
class LauncherMenu : public QObject
{
    Q_OBJECT
public:
    // ownFolder: the folder of the launcher's program file.
    LauncherMenu(const QString &ownFolder, bool headless, QObject *parent = nullptr);
    ~LauncherMenu() override;

    // The Load event of Form1: makes the window and plays the menu movie in it (nothing plays
    // when the movie is missing). show() puts the window on screen.
    void load();
    void show();

    // The movie's command event: the argument "QUICKSTART", "LAUNCH" or "QUIT", exactly so;
    // any other text does nothing.
    void onMovieCommand(const QString &command, const QString &argument);

    // Opens the quick-start document: the RTF one where the desktop has a program for RTF,
    // otherwise its HTML twin. A failure is reported and the menu stays.
    QCoro::Task<> quickStart();
    // Starts the main program and ends the launcher, after the failure message if it failed.
    QCoro::Task<> launch();
    // Hides the window, lets pending events run, ends.
    QCoro::Task<> quit();

    // The failure message for a shell result code of 32 or less; empty for unknown codes.
    static QString errorText(int code);
    static constexpr char ErrorTitle[] = "Error running program";

    const LauncherPaths &paths() const { return m_paths; }
    Clock &clock() { return *m_clock; }
    MessageBoxLayer &messageBox() { return *m_messageBox; }
    MovieLayer &movies() { return *m_movies; }
    LauncherShell &shell() { return *m_shell; }
    LauncherView *view() const;
    MoviePlayer *movie() const { return m_movie; }
    bool isFinishing() const { return m_finishing; }

Q_SIGNALS:
    void finished(int exitCode);

private:
    QCoro::Task<> reportFailure(int code);
    void finish();

    LauncherPaths m_paths;
    bool m_finishing = false;
    std::unique_ptr<Clock> m_clock;
    std::unique_ptr<MessageBoxLayer> m_messageBox;
    std::unique_ptr<MovieLayer> m_movies;
    std::unique_ptr<LauncherShell> m_shell;
    QPointer<LauncherView> m_view;
    QPointer<MoviePlayer> m_movie;
};

} // namespace vqv
