// A tour of the program's views for scripts/screenshots.sh: runs one real copy of the program
// (real windows, real platform layers) on a display, logs in to a profile it makes, walks
// through every view and grabs each from the screen into a PNG file.
//
//   vqv-screenshots BIN_FOLDER OUTPUT_FOLDER
#include "alerts/MessageDialog.h"
#include "console/Picture.h"
#include "platform/HotkeyLayer.h"
#include "platform/Platform.h"
#include "profiles/LoginView.h"
#include "profiles/ProfileFile.h"
#include "profiles/ProfilePassPhrase.h"
#include "services/Cipher.h"
#include "shell/ConsoleView.h"
#include "shell/Instance.h"
#include "shell/LockView.h"
#include "shell/PrivacyView.h"
#include "shell/TrayHotkeysLock.h"
#include "startup/InstallLayout.h"

#include <QApplication>
#include <QComboBox>
#include <QCoroTimer>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QLineEdit>
#include <QMetaEnum>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>
#include <chrono>
#include <cstdio>

using namespace vqv;
using namespace std::chrono_literals;

namespace {

// The absolute output folder, set in main before the tour starts; shoot joins it with each shot's
// name and ".png".
QString g_output;
// Counts views that were missing, hidden or not saved; the tour's exit code is 1 whenever this is
// above zero.
int g_failures = 0;

// Wayland lets no client read the screen: the compositor takes the picture, of the whole output.
bool shootCompositor(const QString &path)
{
    // The shooter writes its file into its working folder under a name this code does not choose,
    // so it runs in a fresh temporary folder and the first PNG found there is taken as the shot.
    const QString shooter = QStandardPaths::findExecutable(QStringLiteral("weston-screenshooter"));
    QTemporaryDir folder;
    if (shooter.isEmpty() || !folder.isValid())
        return false;
    QProcess process;
    process.setWorkingDirectory(folder.path());
    process.start(shooter, {});
    // A run longer than 30 seconds or a nonzero exit code counts as no shot.
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return false;
    const QStringList shots = QDir(folder.path()).entryList({ QStringLiteral("*.png") });
    // QFile::rename does not overwrite, so a shot left at this path by an earlier run is removed
    // first.
    QFile::remove(path);
    return !shots.isEmpty() && QFile::rename(folder.filePath(shots.first()), path);
}

void shoot(QWidget *window, const QString &name)
{
    // A missing or hidden window counts as a failure but does not stop the tour, which goes on to
    // the next view.
    if (!window || !window->isVisible()) {
        std::fprintf(stderr, "not shown: %s\n", qPrintable(name));
        ++g_failures;
        return;
    }
    // Here the file holds the whole output rather than the window, and its path is printed even
    // when the compositor gave no shot.
    if (QGuiApplication::platformName() == QLatin1String("wayland")) {
        const QString path = g_output + QLatin1Char('/') + name + QStringLiteral(".png");
        if (!shootCompositor(path))
            ++g_failures;
        std::printf("%s\n", qPrintable(path));
        return;
    }
    // What the screen shows where the window is, frame and all.
    const QRect area = window->frameGeometry();
    QScreen *screen = window->screen();
    // Grabbing window 0 takes the screen itself, whose coordinates start at its own top-left, so
    // the frame's global position is shifted by the screen's origin: a frame at (1960, 40) on a
    // screen starting at (1920, 0) is grabbed from (40, 40).
    const QPoint origin = screen->geometry().topLeft();
    const QPixmap shot = screen->grabWindow(
        0, area.x() - origin.x(), area.y() - origin.y(), area.width(), area.height());
    const QString path = g_output + QLatin1Char('/') + name + QStringLiteral(".png");
    if (!shot.save(path))
        ++g_failures;
    // Each path is printed on standard output, one per line, whether or not saving succeeded.
    std::printf("%s\n", qPrintable(path));
}

// A widget of the console by its object name.
template <class W> W *widgetIn(const QWidget *view, const char *name)
{
    // findChild searches all descendants, not only direct children, and gives null when no widget
    // has that name and type.
    return view->findChild<W *>(QLatin1String(name));
}

// As a person does: over the button, click its twin, then away over the background.
void clickGlow(ConsoleView *console, const QString &name)
{
    // The twin is found by adding "_Glow" to the button's name, so a button named "btn_Files" is
    // clicked through "btn_Files_Glow"; the last two moves take the pointer off the button so its
    // glow does not stay into the next shot.
    Q_EMIT console->findChild<Picture *>(name)->MouseMove();
    Q_EMIT console->findChild<Picture *>(name + QStringLiteral("_Glow"))->Click();
    Q_EMIT widgetIn<Picture>(console, "btn_Glow_Reset")->MouseMove();
    Q_EMIT widgetIn<Picture>(console, "img_Config")->MouseMove();
}

// main starts this coroutine without awaiting it: it runs until its first sleep, then resumes
// inside app.exec, each sleep letting windows show and paint before the next shot; it ends the
// event loop with 0 or 1.
QCoro::Task<> tour(Instance &instance, QString password)
{
    co_await QCoro::sleepFor(1500ms);
    LoginView *login = instance.loginView();
    // Later steps all need the login view and then the console, so without either the tour stops
    // at once with exit code 1.
    if (!login) {
        ++g_failures;
        QCoreApplication::exit(1);
        co_return;
    }
    login->txt_User()->setText(QStringLiteral("alice"));
    login->txt_Password()->setText(password);
    co_await QCoro::sleepFor(300ms);
    shoot(login, QStringLiteral("01-login"));
    // The keyboard on the Login button.
    login->btn_Login()->setFocus(Qt::TabFocusReason);
    co_await QCoro::sleepFor(300ms);
    shoot(login, QStringLiteral("01b-login-focus"));
    instance.showPrivacy();
    co_await QCoro::sleepFor(500ms);
    shoot(instance.privacyView(), QStringLiteral("01c-privacy"));
    instance.closePrivacy();
    co_await QCoro::sleepFor(300ms);
    // The wait after logging in gives the console time to open before it is looked up.
    login->logIn(false);
    co_await QCoro::sleepFor(2500ms);

    ConsoleView *console = instance.console();
    if (!console) {
        ++g_failures;
        QCoreApplication::exit(1);
        co_return;
    }
    console->move(40, 40);
    // Prints each hotkey request the platform's hotkey layer recorded, with its outcome's enum
    // name, so the run's output shows which hotkeys were taken.
    for (const HotkeyLayer::Request &request : instance.platform().hotkeys().record()) {
        std::printf("hotkey %s: %s\n", qPrintable(request.keys),
            QMetaEnum::fromType<HotkeyLayer::Outcome>().valueToKey(int(request.outcome)));
    }
    co_await QCoro::sleepFor(500ms);
    shoot(console, QStringLiteral("02-console-chat"));
    // The call button's glow twin over its button.
    Q_EMIT widgetIn<Picture>(console, "btn_Call")->MouseMove();
    co_await QCoro::sleepFor(200ms);
    shoot(console, QStringLiteral("03-console-chat-glow"));
    // Moving over the chat picture takes the pointer off the call button before the next view.
    Q_EMIT widgetIn<Picture>(console, "img_chat")->MouseMove();
    // The open send-to list, with a second name as a session would add it, and the keyboard's
    // place on the Call button.
    QComboBox *sendTo = widgetIn<QComboBox>(console, "cmb_SendTo");
    // This name is removed again after the files view's shot, so the list is left as the session
    // made it.
    sendTo->addItem(QStringLiteral("Bob Example"));
    widgetIn<Picture>(console, "btn_Call")->setFocus(Qt::TabFocusReason);
    sendTo->showPopup();
    co_await QCoro::sleepFor(400ms);
    shoot(console, QStringLiteral("03b-console-chat-sendto"));
    sendTo->hidePopup();

    clickGlow(console, QStringLiteral("btn_Files"));
    co_await QCoro::sleepFor(400ms);
    shoot(console, QStringLiteral("04-console-files"));
    sendTo->showPopup();
    co_await QCoro::sleepFor(400ms);
    shoot(console, QStringLiteral("04b-console-files-sendto"));
    sendTo->hidePopup();
    // The added name was appended last, so removing the last item takes out just that name.
    sendTo->removeItem(sendTo->count() - 1);

    clickGlow(console, QStringLiteral("btn_Config"));
    co_await QCoro::sleepFor(400ms);
    shoot(console, QStringLiteral("05-panel-aboutyou"));
    // Clicked and shot in array order, each 400 ms after its click; the About-you panel was
    // already shot, straight after the config button.
    const struct {
        QPushButton *button;
        const char *name;
    } panels[] = {
        { widgetIn<QPushButton>(console, "btn_Encryption"), "06-panel-encryption" },
        { widgetIn<QPushButton>(console, "btn_BuddyList"), "07-panel-buddylist" },
        { widgetIn<QPushButton>(console, "btn_Alerts"), "08-panel-alerts" },
        { widgetIn<QPushButton>(console, "btn_FileTransfer"), "09-panel-filetransfer" },
    };
    for (const auto &panel : panels) {
        panel.button->click();
        co_await QCoro::sleepFor(400ms);
        shoot(console, QLatin1String(panel.name));
    }

    clickGlow(console, QStringLiteral("btn_Chat"));
    co_await QCoro::sleepFor(300ms);
    clickGlow(console, QStringLiteral("btn_AddressBook"));
    co_await QCoro::sleepFor(600ms);
    shoot(console, QStringLiteral("10-address-book"));

    clickGlow(console, QStringLiteral("btn_Chat"));
    // Called twice: once to show the buddies for the shot, and once more afterwards to put the
    // chat view back.
    console->Image6Click();
    co_await QCoro::sleepFor(400ms);
    shoot(console, QStringLiteral("11-console-chat-buddies"));
    console->Image6Click();

    console->ExpandViewClick();
    co_await QCoro::sleepFor(1200ms);
    // When no expanded window exists, no shot is taken and no failure is counted.
    if (QWidget *expanded = console->expandedWindow()) {
        expanded->move(40, 40);
        co_await QCoro::sleepFor(300ms);
        shoot(expanded, QStringLiteral("12-expanded"));
    }
    console->ReturnFromExpandedView();
    co_await QCoro::sleepFor(800ms);

    console->Lock();
    co_await QCoro::sleepFor(1500ms);
    LockView *lock = console->trayHotkeysLock().lockView();
    // A null lock view is counted as a failure by shoot; unlocking uses the same password the
    // profile's pass phrase was made from.
    shoot(lock, QStringLiteral("13-lock"));
    if (lock) {
        lock->txt_LockedPassword->setText(password);
        lock->unlockCheck();
    }
    co_await QCoro::sleepFor(1200ms);

    const struct {
        const char *kind;
        const char *text;
        const char *name;
    } messages[] = {
        { MessageKind::OkOnly,
            "Custom Passkey for Ultra-Secure Mode has been generated.  You are "
            "now operating in Ultra-Secure mode.\n\nThe only VantrelQV users "
            "that can now communicate with you are those users who have "
            "entered the exact same password.",
            "14-message-okonly" },
        { MessageKind::YesNo,
            "Other people are connected to the chat session through you.  If "
            "you leave now, they will be disconnected.\n\nDo you want to leave?",
            "15-message-yesno" },
        { MessageKind::OkCancel,
            "Bob Example (192.0.2.10) wants to send you a file.\n\n"
            "report-final.pdf  (2.4 MB)",
            "16-message-okcancel" },
        { MessageKind::FileTransfer,
            "You have received a file from Bob Example:\n\n"
            "report-final.pdf",
            "17-message-filexfer" },
    };
    // The one message dialog is reused for every kind in turn and closed only after the last shot.
    for (const auto &message : messages) {
        console->messageDialog().ShowMessage(
            QLatin1String(message.kind), QString::fromUtf8(message.text));
        co_await QCoro::sleepFor(600ms);
        shoot(console->messageDialog().window(), QLatin1String(message.name));
    }
    console->messageDialog().closeDialog();
    // Ends app.exec in main, which then finishes the instance.
    QCoreApplication::exit(g_failures == 0 ? 0 : 1);
}

} // namespace

int main(int argc, char *argv[])
{
    const Platform::WindowSystemChoice windows = Platform::chooseWindowSystem();
    Platform::configureQuickBackend();
    QApplication app(argc, argv);
    Platform::forgetWindowSystemChoice(windows);
    // The tour closes the privacy view, popups and dialogs, so only its own exit call may end the
    // event loop.
    QApplication::setQuitOnLastWindowClosed(false);
    // Arguments after the second are ignored.
    if (argc < 3) {
        std::fprintf(stderr, "usage: vqv-screenshots BIN_FOLDER OUTPUT_FOLDER\n");
        return 2;
    }
    // Absolute paths are needed because the bin folder becomes a symbolic link's target inside
    // another folder, where a relative target would resolve from the link's place.
    const QString binFolder = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath();
    g_output = QFileInfo(QString::fromLocal8Bit(argv[2])).absoluteFilePath();
    QDir().mkpath(g_output);

    // An install folder of its own: the build's bin folder, and a profile made for the tour.
    QTemporaryDir install;
    // The install folder is temporary and removed when main returns; the link gives it the build's
    // bin folder without copying.
    QFile::link(binFolder, install.path() + QStringLiteral("/bin"));
    const QString password = QStringLiteral("Tour-Secret1");
    ProfileRecord profile;
    Cipher cipher;
    // A fresh random user key each run, stored as text in the profile.
    profile.userKey = Cipher::KeyText(cipher.MakeRandomKey(128));
    // The profile keeps a pass phrase made from the password, while the tour types the password
    // itself at login and at the lock view.
    profile.passPhrase = profilePassPhrase(password);
    profile.fullName = QStringLiteral("Alice Example");
    profile.eMail = QStringLiteral("alice@example.org");
    profile.phone = QStringLiteral("+351 21 000 0000");
    profile.location = QStringLiteral("Lisbon");
    profile.securityMode = QStringLiteral("NSEC");
    // The profiles folder comes from the layout of the same install folder the instance is given,
    // so the login finds this profile.
    const QString profiles = resolveInstallLayout(install.path()).profilesFolder;
    QDir().mkpath(profiles);
    // Written under "alice", the user name the tour types at login.
    if (!WriteProfileFile(profiles, QStringLiteral("alice"), profile, cipher)) {
        std::fprintf(stderr, "could not write the tour's profile\n");
        return 1;
    }

    InstanceOptions options;
    options.installFolder = install.path();
    Instance instance(
        { QStringLiteral("-i"), QStringLiteral("-s"), QStringLiteral("-p"), QStringLiteral("24169"),
            QStringLiteral("-b"), QStringLiteral("127.0.0.1") },
        options);
    // Straight to the login view: the single-copy guard would refuse the tour while the
    // program itself runs elsewhere on the machine.
    instance.showLogin();
    // Not awaited: the returned task starts running here and continues once the event loop runs.
    tour(instance, password);
    const int code = app.exec();
    // Runs only after the tour has ended the event loop, before the temporary install folder is
    // removed.
    instance.finish(0);
    return code;
}
