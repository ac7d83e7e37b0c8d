/*
 * Holds one program run: the shared clock, two Cipher objects, the platform layer, four socket
 * arrays, the console state and the four views (intro, login, privacy, console). It creates the
 * views on demand and closes them through closeView's hide and deleteLater. None of the four opens
 * once m_finishing is set. finish stops the clock, closes the sockets and the platform, closes
 * every view and emits finished through a queued call. The destructor deletes any views still
 * held, then the sockets, before the clock and the other members go.
 */
#include "shell/Instance.h"

#include "platform/Platform.h"
#include "profiles/LoginView.h"
#include "services/Cipher.h"
#include "services/Clock.h"
#include "services/LocalAddress.h"
#include "services/SocketArray.h"
#include "shell/ConsoleState.h"
#include "shell/ConsoleView.h"
#include "shell/IntroView.h"
#include "shell/PrivacyView.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <cstdio>

namespace vqv {

// Arguments are joined with spaces, so the "-b " search sees the flag and its value as one text.
// The install folder defaults to the executable's folder.
Instance::Instance(const QStringList &args, const InstanceOptions &options, QObject *parent)
    : QObject(parent)
    , m_options(options)
    , m_commandLine(args.join(QLatin1Char(' ')))
    , m_state(std::make_unique<ConsoleState>())
{
    m_installFolder = options.installFolder.isEmpty() ? QCoreApplication::applicationDirPath()
                                                      : options.installFolder;
    // The bind address is parsed before the socket arrays are made, since each array takes it.
    m_bindAddress = parseBindAddress(m_commandLine);

    m_clock = std::make_unique<Clock>();
    m_clock->setSpeed(options.clockSpeed);
    m_crypto1 = std::make_unique<Cipher>();
    // A round count of zero or less keeps the Cipher default.
    if (options.keyRounds > 0)
        m_crypto1->setKeyRounds(options.keyRounds);
    m_crypto2 = std::make_unique<Cipher>(nullptr, m_crypto1.get());
    m_platform = std::make_unique<Platform>(options.headless, *m_clock);

    // All four arrays share the clock and the bind address and differ only by name.
    auto makeArray = [this](const char *name) {
        auto array = std::make_unique<SocketArray>(QString::fromLatin1(name), *m_clock);
        array->setBindAddress(m_bindAddress);
        return array;
    };
    m_sckRcv = makeArray("sck_Rcv");
    m_sckSend = makeArray("sck_Send");
    m_sckFtSend = makeArray("sck_FT_Send");
    m_sckBuddy = makeArray("sck_Buddy");
}

Instance::~Instance()
{
    // A destructor reached without finish still stops the clock, once.
    if (!m_finishing) {
        m_finishing = true;
        m_clock->stop();
    }
    // Views go first: they refer to the clock, the platform and the state.
    for (QWidget *view :
        std::initializer_list<QWidget *> { m_console, m_privacy, m_login, m_intro })
        delete view;
    // Sockets go before the clock they may still refer to.
    m_sckBuddy.reset();
    m_sckFtSend.reset();
    m_sckSend.reset();
    m_sckRcv.reset();
}

QString Instance::localIp() const
{
    // A valid -b address wins over the first local IPv4 address.
    if (!m_bindAddress.isEmpty())
        return m_bindAddress;
    return firstLocalIPv4();
}

QString Instance::parseBindAddress(const QString &commandLine)
{
    const qsizetype at = commandLine.indexOf(QLatin1String("-b "));
    if (at < 0)
        return {};
    const qsizetype start = at + 3;
    qsizetype end = commandLine.indexOf(QLatin1Char(' '), start);
    if (end < 0)
        end = commandLine.size();
    const QString text = commandLine.mid(start, end - start);
    QHostAddress address;
    if (!address.setAddress(text) || address.protocol() != QAbstractSocket::IPv4Protocol)
        return {};
    // Only the canonical dotted form counts ("127.1" and the like are refused).
    if (address.toString() != text)
        return {};
    return text;
}

void Instance::start()
{
    // A second start, or a start while finishing, does nothing.
    if (m_intro || m_finishing)
        return;
    m_intro = new IntroView(*this);
    // When the intro fails to load, it is neither shown nor activated.
    if (!m_intro->load())
        return;
    m_intro->show();
    m_intro->activate();
}

namespace {

// Shows the view, raising and activating it.
void raiseView(QWidget *view)
{
    // A view shown for the first time comes up on top anyway.
    const bool shown = view->isVisible();
    view->show();
    if (shown)
        view->raise();
    view->activateWindow();
}

// Hides the view at once and deletes it only after the current event, so a view closed from its
// own handler is not deleted under it.
void closeView(QWidget *view)
{
    if (!view)
        return;
    view->hide();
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
    // The login view is made once and reused on later calls.
    if (!m_login)
        m_login = new LoginView(*this);
    raiseView(m_login);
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
    if (m_finishing)
        return nullptr;
    // Load is started without being awaited; the console is returned while it runs.
    if (!m_console) {
        m_console = new ConsoleView(*this);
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
    // A call for a console that is no longer current is ignored.
    if (console != m_console)
        return;
    closeView(m_console);
    m_console = nullptr;
}

void Instance::endWhenNoViewShows()
{
    // The console is not counted: the run ends with code 0 once intro, login and privacy are all
    // absent or hidden.
    for (QWidget *view : std::initializer_list<QWidget *> { m_intro, m_login, m_privacy }) {
        if (view && view->isVisible())
            return;
    }
    finish(0);
}

void Instance::reportReady(const char *line)
{
    // The line is written only when the environment variable is set, and it is flushed at once so
    // a reading process sees it immediately.
    if (!qEnvironmentVariableIsSet("VANTRELQV_REPORT_READY"))
        return;
    std::fputs(line, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void Instance::finish(int exitCode)
{
    // A second call is ignored and keeps the first exit code.
    if (m_finishing)
        return;
    m_finishing = true;
    m_exitCode = exitCode;
    // Every paused handler wakes with "stopped" and returns before anything is torn down.
    m_clock->stop();
    // The sockets close before the platform shuts down and before the views go.
    for (SocketArray *array :
        { m_sckRcv.get(), m_sckSend.get(), m_sckFtSend.get(), m_sckBuddy.get() })
        array->closeAll();
    m_platform->shutdown();
    closeView(m_console);
    closeView(m_privacy);
    closeView(m_login);
    closeView(m_intro);
    // The signal is queued, so receivers get it after finish has returned and the views are
    // closing.
    QMetaObject::invokeMethod(
        this, [this] { Q_EMIT finished(m_exitCode); }, Qt::QueuedConnection);
}

} // namespace vqv
