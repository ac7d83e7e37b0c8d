/*
 * Builds one running copy of the program: an Engine made from the options, then a Platform that
 * runs on the engine's clock. Most accessors simply forward to the engine. The four views are
 * created on demand by start(), showLogin(), showPrivacy() and loadConsole(), held through guarded
 * pointers that become null once a view is deleted, and disposed of by hiding them and scheduling
 * deletion. Once m_finishing is set, no show or load call creates a view. The destructor deletes
 * the views before the platform and the engine, because they refer to both.
 */
#include "shell/Instance.h"

#include "platform/Platform.h"
#include "profiles/LoginView.h"
#include "services/Clock.h"
#include "services/Engine.h"
#include "shell/ConsoleView.h"
#include "shell/IntroView.h"
#include "shell/PrivacyView.h"

#include <QCoreApplication>
#include <cstdio>

namespace vqv {

Instance::Instance(const QStringList &args, const InstanceOptions &options, QObject *parent)
    : QObject(parent)
    , m_options(options)
{
    // Only these four fields reach the engine; headless goes to the Platform instead.
    EngineOptions engineOptions;
    engineOptions.installFolder = options.installFolder;
    engineOptions.clockSpeed = options.clockSpeed;
    engineOptions.raisedCapabilities = options.raisedCapabilities;
    engineOptions.keyRounds = options.keyRounds;
    m_engine = std::make_unique<Engine>(args, engineOptions);
    // The Platform takes the engine's clock, so the engine must exist first; destruction runs the
    // other way round.
    m_platform = std::make_unique<Platform>(options.headless, m_engine->clock());
}

Instance::~Instance()
{
    // When finish() has not run, only the clock is stopped here. Setting the flag makes any show
    // or load call reached during teardown return early.
    if (!m_finishing) {
        m_finishing = true;
        m_engine->clock().stop();
    }
    // Views go first: they refer to the clock, the platform and the state.
    for (QWidget *view :
        std::initializer_list<QWidget *> { m_console, m_privacy, m_login, m_intro })
        delete view;
    // The platform goes before the engine because it runs on the engine's clock.
    m_platform.reset();
    m_engine.reset();
}

const QString &Instance::commandLine() const
{
    return m_engine->commandLine();
}

bool Instance::hasSwitch(const QString &sw) const
{
    return m_engine->hasSwitch(sw);
}

const QString &Instance::installFolder() const
{
    return m_engine->installFolder();
}

bool Instance::raisedCapabilities() const
{
    return m_engine->raisedCapabilities();
}

bool Instance::capabilitiesDropped() const
{
    return m_engine->capabilitiesDropped();
}

void Instance::setCapabilitiesDropped()
{
    m_engine->setCapabilitiesDropped();
}

const QString &Instance::bindAddress() const
{
    return m_engine->bindAddress();
}

QString Instance::localIp() const
{
    return m_engine->localIp();
}

QString Instance::parseBindAddress(const QString &commandLine)
{
    return Engine::parseBindAddress(commandLine);
}

EngineState &Instance::state()
{
    return m_engine->state();
}

const EngineState &Instance::state() const
{
    return m_engine->state();
}

Clock &Instance::clock()
{
    return m_engine->clock();
}

Cipher &Instance::crypto1()
{
    return m_engine->crypto1();
}

Cipher &Instance::crypto2()
{
    return m_engine->crypto2();
}

SocketArray &Instance::sckRcv()
{
    return m_engine->sckRcv();
}

SocketArray &Instance::sckSend()
{
    return m_engine->sckSend();
}

SocketArray &Instance::sckFtSend()
{
    return m_engine->sckFtSend();
}

SocketArray &Instance::sckBuddy()
{
    return m_engine->sckBuddy();
}

void Instance::start()
{
    // Runs once: a second call finds m_intro set and does nothing, as does a call made after
    // finish() began.
    if (m_intro || m_finishing)
        return;
    m_intro = new IntroView(*this);
    // When the guard refuses, the intro stays created but never shows; m_intro stays set, so
    // start() cannot run it again.
    if (!m_intro->load())
        return;
    m_intro->show();
    m_intro->activate();
}

namespace {

void raiseView(QWidget *view)
{
    // A view shown for the first time comes up on top anyway.
    const bool shown = view->isVisible();
    view->show();
    if (shown)
        view->raise();
    view->activateWindow();
}

void closeView(QWidget *view)
{
    // Null when the view was never loaded or its deletion already ran.
    if (!view)
        return;
    view->hide();
    // Deletion is deferred, so a view may close itself from inside its own handler without being
    // destroyed under the running call.
    view->deleteLater();
}

} // namespace

IntroView *Instance::introView() const
{
    return m_intro;
}

LoginView *Instance::loginView() const
{
    return m_login;
}

PrivacyView *Instance::privacyView() const
{
    return m_privacy;
}

void Instance::closeIntro()
{
    closeView(m_intro);
}

void Instance::showLogin()
{
    if (m_finishing)
        return;
    // An existing login view is reused and only raised.
    if (!m_login)
        m_login = new LoginView(*this);
    raiseView(m_login);
    // Reported on every showing, not only the first.
    reportReady("ready: login");
}

void Instance::closeLogin()
{
    closeView(m_login);
}

void Instance::showPrivacy()
{
    if (m_finishing)
        return;
    if (!m_privacy)
        m_privacy = new PrivacyView(*this);
    raiseView(m_privacy);
}

void Instance::closePrivacy()
{
    closeView(m_privacy);
}

ConsoleView *Instance::console() const
{
    return m_console;
}

ConsoleView *Instance::loadConsole()
{
    // Callers must expect null once the copy is finishing.
    if (m_finishing)
        return nullptr;
    if (!m_console) {
        m_console = new ConsoleView(*this);
        // Load runs only when the console is created, never on later calls.
        m_console->Load();
    }
    return m_console;
}

void Instance::showConsole()
{
    ConsoleView *console = loadConsole();
    // A normal start-up shows the console itself once it listens.
    if (console && !console->startedNormally())
        raiseView(console);
}

void Instance::closeConsole()
{
    // Only the console laid out for a new profile can stand beside the login view. It goes
    // without ending the program, whether or not the profile was created.
    if (m_console && !m_console->startedNormally())
        consoleClosed(m_console);
}

void Instance::consoleClosed(ConsoleView *console)
{
    // A console that is no longer the current one is ignored.
    if (console != m_console)
        return;
    closeView(m_console);
    // Cleared at once rather than when the deferred deletion runs, so an immediate loadConsole()
    // creates a fresh console.
    m_console = nullptr;
}

void Instance::endWhenNoViewShows()
{
    // The console is not checked: with the login view closed and only the console visible, the
    // copy still ends.
    for (QWidget *view : std::initializer_list<QWidget *> { m_intro, m_login, m_privacy }) {
        if (view && view->isVisible())
            return;
    }
    finish(0);
}

void Instance::reportReady(const char *line)
{
    // Only the variable's presence is tested, not its value.
    if (!qEnvironmentVariableIsSet("VANTRELQV_REPORT_READY"))
        return;
    std::fputs(line, stdout);
    std::fputc('\n', stdout);
    // Flushed so that a script reading through a pipe sees each line at once.
    std::fflush(stdout);
}

void Instance::finish(int exitCode)
{
    // Only the first call counts: finish(1) followed by finish(0) leaves the exit code at 1.
    if (m_finishing)
        return;
    m_finishing = true;
    m_exitCode = exitCode;
    // Every paused handler wakes with "stopped" and returns before anything is torn down.
    m_engine->stop();
    m_platform->shutdown();
    closeView(m_console);
    closeView(m_privacy);
    closeView(m_login);
    closeView(m_intro);
    // Queued, so finished() is emitted from the event loop after finish() has returned; a receiver
    // that deletes this Instance then does so outside this call.
    QMetaObject::invokeMethod(
        this, [this] { Q_EMIT finished(m_exitCode); }, Qt::QueuedConnection);
}

} // namespace vqv
