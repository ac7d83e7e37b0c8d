// login_freeze_ms: the longest time the event loop did not run while a user logged in through the
// login view, from the click to the console shown. handshake_freeze_ms: the same while two copies
// join, from the click on Call until both hold each other and their participant lists are sent.
// Both with the program's own key derivation; kdf_one_ms is one such derivation on the calling
// thread, the freeze each derivation on the window's thread would cost. A 1 ms timer records the
// largest gap between its ticks.
#include "Bench.h"
#include "console/Picture.h"
#include "profiles/LoginView.h"
#include "profiles/ProfileFile.h"
#include "profiles/ProfilePassPhrase.h"
#include "services/Cipher.h"
#include "services/Clock.h"
#include "services/EngineState.h"
#include "session/ParticipantsPanel.h"
#include "session/PeerSessions.h"
#include "shell/ConsoleView.h"
#include "shell/Instance.h"
#include "startup/InstallLayout.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <memory>

namespace vqv::bench {

namespace {

constexpr quint16 FreezePort = 24290;

// The largest gap between ticks of a 1 ms timer while it runs.
class GapMeter
{
public:
    GapMeter()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
    }
    void start()
    {
        m_largest = 0;
        m_since.start();
        m_timer.start();
    }
    double stop()
    {
        tick();
        m_timer.stop();
        return m_largest;
    }

private:
    void tick()
    {
        m_largest = std::max(m_largest, double(m_since.nsecsElapsed()) / 1e6);
        m_since.restart();
    }
    QTimer m_timer;
    QElapsedTimer m_since;
    double m_largest = 0;
};

std::unique_ptr<Instance> makeCopy(const QTemporaryDir &dir, const QString &address)
{
    InstanceOptions options;
    options.installFolder = dir.path();
    options.headless = true;
    return std::make_unique<Instance>(
        QStringList { QStringLiteral("-i"), QStringLiteral("-b"), address, QStringLiteral("-p"),
            QString::number(FreezePort) },
        options);
}

ProfileRecord benchProfile(const QString &fullName, const QString &password)
{
    Cipher keys;
    ProfileRecord profile;
    profile.userKey = Cipher::KeyText(keys.MakeRandomKey(128));
    profile.passPhrase = profilePassPhrase(password);
    profile.fullName = fullName;
    profile.location = QStringLiteral("Lisbon");
    return profile;
}

// -1 when the login did not go through.
double loginFreeze()
{
    QTemporaryDir dir;
    const QString password = QStringLiteral("bench-password");
    {
        // Written by a cipher of its own: the copy's cache knows nothing of the key.
        Cipher writer;
        const QString profiles
            = resolveInstallLayout(QDir(dir.path()).absolutePath()).profilesFolder;
        if (!WriteProfileFile(
                profiles, QStringLiteral("ann"), benchProfile("Ann", password), writer))
            return -1;
    }
    std::unique_ptr<Instance> copy = makeCopy(dir, QStringLiteral("127.0.0.2"));
    copy->start();
    if (!waitUntil([&] { return copy->loginView() && copy->loginView()->isVisible(); }))
        return -1;
    LoginView *login = copy->loginView();
    login->txt_User()->setText(QStringLiteral("ann"));
    login->txt_Password()->setText(password);
    GapMeter meter;
    meter.start();
    Q_EMIT login->btn_Login()->Click();
    const bool in = waitUntil([&] {
        return copy->console() && copy->console()->isVisible()
            && copy->state().userName == QLatin1String("ann");
    });
    const double freeze = meter.stop();
    return in ? freeze : -1;
}

struct Copy {
    QTemporaryDir dir;
    std::unique_ptr<Instance> instance;
};

std::unique_ptr<Copy> consoleCopy(const QString &address, const QString &user)
{
    auto copy = std::make_unique<Copy>();
    copy->instance = makeCopy(copy->dir, address);
    Instance &instance = *copy->instance;
    EngineState &state = instance.state();
    state.userName = user;
    state.profile = benchProfile(user.toUpper(), QStringLiteral("secret1"));
    instance.showConsole();
    const bool started
        = waitUntil([&] { return instance.console() && instance.state().acceptingCalls; });
    return started ? std::move(copy) : nullptr;
}

bool holds(Instance &copy, Instance &other)
{
    const ParticipantTable &table = copy.console()->sessions().participants();
    const ParticipantRecord *record
        = table.at(table.findUserKey(other.state().profile.userKey, true));
    return record && record->handshakeDone;
}

bool listsSent(Instance &copy)
{
    for (const char *name : { "tmr_SendListOfClients", "tmr_ReSendListOfClients" }) {
        const auto *timer = copy.console()->sessions().findChild<ClockTimer *>(QLatin1String(name));
        if (!timer || timer->isActive())
            return false;
    }
    return true;
}

// -1 when the two did not join.
double handshakeFreeze()
{
    std::unique_ptr<Copy> a = consoleCopy(QStringLiteral("127.0.0.2"), QStringLiteral("ann"));
    std::unique_ptr<Copy> b = consoleCopy(QStringLiteral("127.0.0.3"), QStringLiteral("ben"));
    if (!a || !b)
        return -1;
    Instance &caller = *a->instance;
    Instance &called = *b->instance;
    GapMeter meter;
    meter.start();
    caller.console()
        ->findChild<QLineEdit *>(QStringLiteral("txt_IP"))
        ->setText(called.state().localIp);
    caller.console()->participantsPanel().CallGlowClick();
    const bool joined = waitUntil([&] {
        return holds(caller, called) && holds(called, caller) && listsSent(caller)
            && listsSent(called);
    });
    const double freeze = meter.stop();
    return joined ? freeze : -1;
}

} // namespace

void runFreezeBench()
{
    {
        Cipher cipher;
        QElapsedTimer timer;
        timer.start();
        cipher.MakeKey("vqv-bench one derivation", 256);
        report("kdf_one_ms", double(timer.nsecsElapsed()) / 1e6, "ms");
    }
    const double login = loginFreeze();
    if (login < 0)
        std::fprintf(stderr, "freeze: the login did not go through\n");
    else
        report("login_freeze_ms", login, "ms");
    const double handshake = handshakeFreeze();
    if (handshake < 0)
        std::fprintf(stderr, "freeze: the copies did not join\n");
    else
        report("handshake_freeze_ms", handshake, "ms");
}

} // namespace vqv::bench
