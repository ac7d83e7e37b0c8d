#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <memory>

namespace vqv {

class Clock;
class Cipher;
class ConsoleView;
class Engine;
struct EngineState;
using ConsoleState = EngineState;
class IntroView;
class LoginView;
class Platform;
class PrivacyView;
class SocketArray;

struct InstanceOptions {
    // Folder that holds the program file; empty means the running program's own folder.
    QString installFolder;
    // Tests run the clock faster (1 to 10).
    double clockSpeed = 1.0;
    // Headless: the platform layers answer from their queues instead of showing windows.
    bool headless = false;
    // Started with the right to listen on port 80: no other port below 1024, and the right goes
    // once the listening socket is bound.
    bool raisedCapabilities = false;
    // Rounds of key derivation from pass phrases; 0 keeps the program's own count. Only tests and
    // benchmarks set it, for copies whose keys never leave the test: main() passes no options.
    int keyRounds = 0;
};

// One running copy of the program. It owns all of its state; several may run side by side in one
// process. finish() tears it down without ending the process: only main() ends the process.
class Instance : public QObject
{
    Q_OBJECT
public:
    // args: the program's arguments after its own name.
    explicit Instance(
        const QStringList &args, const InstanceOptions &options = {}, QObject *parent = nullptr);
    ~Instance() override;

    // What this copy holds that is not a view; the accessors below forward to it.
    Engine &engine() { return *m_engine; }
    const Engine &engine() const { return *m_engine; }

    // The arguments joined by single blanks; switches are found in it by substring search.
    const QString &commandLine() const;
    bool hasSwitch(const QString &sw) const;
    const QString &installFolder() const;
    bool isHeadless() const { return m_options.headless; }
    bool raisedCapabilities() const;
    // True once the right to listen below 1024 was given up (never without raised capabilities).
    bool capabilitiesDropped() const;
    void setCapabilitiesDropped();
    // "-b" address when given and valid, else empty.
    const QString &bindAddress() const;
    // The bind address when given, else the machine's first non-loopback IPv4 address, else
    // "127.0.0.1".
    QString localIp() const;

    EngineState &state();
    const EngineState &state() const;

    Clock &clock();
    Cipher &crypto1();
    Cipher &crypto2();
    Platform &platform() { return *m_platform; }

    SocketArray &sckRcv();
    SocketArray &sckSend();
    SocketArray &sckFtSend();
    SocketArray &sckBuddy();

    // Shows the first view, frm_Intro: the guard, the install layout, the intro movie, then the
    // login view.
    void start();

    // The views this copy owns; null while a view is not loaded. Closing a view hides it and
    // deletes it later.
    IntroView *introView() const;
    LoginView *loginView() const;
    PrivacyView *privacyView() const;
    void closeIntro();
    // Loads frm_Login when needed and shows it.
    void showLogin();
    void closeLogin();
    void showPrivacy();
    void closePrivacy();
    // The console: shown after a login or for profile creation, closed before a new login.
    ConsoleView *console() const;
    // Loads the console unseen when it is not loaded yet; its Load event decides the layout.
    ConsoleView *loadConsole();
    void showConsole();
    void closeConsole();
    // The console went (after a profile was created, or closed unstarted).
    void consoleClosed(ConsoleView *console);
    // Ends this copy when none of its views shows any more (the user closed the last one).
    void endWhenNoViewShows();

    // Wrong passwords for existing profiles in this run, across login views; a successful login
    // sets it back to 0.
    int failedLoginAttempts() const { return m_failedLoginAttempts; }
    void setFailedLoginAttempts(int count) { m_failedLoginAttempts = count; }

    // Prints `line` on standard output when the environment names VANTRELQV_REPORT_READY, so that
    // scripts and benchmarks can follow the start-up.
    static void reportReady(const char *line);
    // Ends this copy: pending pauses end, sockets close, views go; finished() follows.
    void finish(int exitCode = 0);
    bool isFinishing() const { return m_finishing; }
    int exitCode() const { return m_exitCode; }

    // Reads "-b 127.0.0.2" style switches: one blank, then up to the next blank.
    static QString parseBindAddress(const QString &commandLine);

Q_SIGNALS:
    void finished(int exitCode);

private:
    InstanceOptions m_options;
    bool m_finishing = false;
    int m_exitCode = 0;
    int m_failedLoginAttempts = 0;
    // The engine outlives the platform layers, which run on its clock.
    std::unique_ptr<Engine> m_engine;
    std::unique_ptr<Platform> m_platform;

    QPointer<IntroView> m_intro;
    QPointer<LoginView> m_login;
    QPointer<PrivacyView> m_privacy;
    QPointer<ConsoleView> m_console;
};

} // namespace vqv
