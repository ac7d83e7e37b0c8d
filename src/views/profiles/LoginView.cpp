/*
 * Runs the login window: it builds the two text boxes, three button pairs whose highlighted copy
 * appears under the mouse, and two timers that blink the Login and Create Profile highlights.
 * Construction ends with load(), which fills the engine state's paths and pass keys and starts the
 * Login blink. logIn checks that a profile exists, waits for the engine to prepare the pass
 * phrase's key, and reads the profile file. It then lets judgeLogin choose between entering the
 * console, a denial message, or a last message that ends the program. m_answerPending and
 * m_deriving keep a second login from starting while one waits on a message or a key.
 */
#include "profiles/LoginView.h"

#include "alerts/Sounds.h"
#include "console/Artwork.h"
#include "platform/MessageBoxLayer.h"
#include "platform/Platform.h"
#include "profiles/PassKeys.h"
#include "profiles/ProfileFile.h"
#include "profiles/ProfilePassPhrase.h"
#include "profiles/ProfileRules.h"
#include "profiles/ProfileSave.h"
#include "services/Clock.h"
#include "services/Engine.h"
#include "services/EngineState.h"
#include "shell/ConsoleView.h"
#include "shell/Instance.h"
#include "startup/InstallLayout.h"

#include <QCloseEvent>
#include <QDir>
#include <QIcon>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <utility>

namespace vqv {

namespace {

// The window size is fixed, and the button row sits 56 pixels above its bottom, so at 340 high
// every button's top is at y 284.
constexpr QSize ViewSize(520, 340);

// The title of every message box this view opens.
constexpr char MessageTitle[] = "Vantrel Quorivane";

constexpr char NoProfileText[] = "No profile for this user exists.\n\n"
                                 "If this is your first time using the VantrelQV,\n"
                                 "you will need to first create a profile.\n\n"
                                 "Click OK, then click the Create Profile button.\n\n";

constexpr char AccessDeniedText[] = "ACCESS DENIED\n\n"
                                    "Ensure CAPS Lock is not on.\n"
                                    "User Name is NOT case sensitive.\n"
                                    "Password IS case sensitive.\n\n"
                                    "If you've forgotten your password, it can NOT be\n"
                                    "recovered.  You will need to create a new profile.\n";

// Shown only when judgeLogin answers DeniedAndEnd, just before the program finishes with code 1.
constexpr char AccessDeniedLastText[] = "ACCESS DENIED\n\n"
                                        "You have failed to provide the correct password 5 "
                                        "times.\n\n"
                                        "Closing Vantrel QV.";

// Return is the main keyboard's key and Enter is the keypad's, and both count. Any event other
// than a key press answers false, so the cast below only ever sees a key event.
bool isEnterKey(const QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    const int key = static_cast<const QKeyEvent *>(event)->key();
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

// Built from the shared art palette on each call, and both boxes get the same sheet. The password
// character setting shows only in a box whose echo mode is Password.
QString textBoxStyle()
{
    const art::Palette &colors = art::palette();
    // 42 is "*": the password shows one for each character.
    return QStringLiteral("QLineEdit { background: %1; color: %2; border: 1px solid %3;"
                          " border-radius: 6px; padding: 2px 8px; font-size: 14px;"
                          " lineedit-password-character: 42; }"
                          " QLineEdit:focus { border-color: %4; }")
        .arg(colors.backgroundBottom.name(), colors.text.name(), colors.panelEdge.name(),
            colors.accent.name());
}

} // namespace

// Children are created in stacking order, and a later sibling draws over an earlier one. So the
// background covers the command button, and the text boxes and button pairs sit above the
// background.
LoginView::LoginView(Instance &instance, QWidget *parent)
    : QWidget(parent)
    , m_instance(instance)
{
    setObjectName(QStringLiteral("frm_Login"));
    setWindowTitle(QStringLiteral("VantrelQV Login"));
    setWindowIcon(QIcon(art::appIcon(64)));
    setFixedSize(ViewSize);

    // Beneath the background: it takes no pointer, only what is asked of it directly.
    m_loginCommand = new QPushButton(QStringLiteral("Login"), this);
    m_loginCommand->setObjectName(QStringLiteral("btn_LoginCommand"));
    m_loginCommand->setFocusPolicy(Qt::NoFocus);
    // The same rectangle as the Login pair built below, so it lies exactly under it.
    m_loginCommand->setGeometry(24, ViewSize.height() - 56, 152, 40);
    connect(m_loginCommand, &QPushButton::clicked, this, [this] { logIn(true); });

    m_imgBak = new Picture(this, QStringLiteral("img_Lgn_Bak"));
    m_imgBak->setGeometry(rect());
    m_imgBak->setPixmap(art::noticePicture(ViewSize, QStringLiteral("VantrelQV Login"),
        { QStringLiteral("Enter your user name and password. First time here? Create a "
                         "profile first.") }));

    m_txtUser = new QLineEdit(this);
    m_txtUser->setObjectName(QStringLiteral("txt_User"));
    m_txtUser->setMaxLength(UserNameMaxLength);
    m_txtUser->setPlaceholderText(QStringLiteral("User Name"));
    m_txtUser->setGeometry(64, 150, 392, 32);
    m_txtPassword = new QLineEdit(this);
    m_txtPassword->setObjectName(QStringLiteral("txt_Password"));
    m_txtPassword->setMaxLength(PasswordMaxLength);
    m_txtPassword->setEchoMode(QLineEdit::Password);
    m_txtPassword->setPlaceholderText(QStringLiteral("Password"));
    m_txtPassword->setGeometry(64, 196, 392, 32);
    for (QLineEdit *box : { m_txtUser, m_txtPassword }) {
        box->setStyleSheet(textBoxStyle());
        // The view filters both boxes' events; eventFilter handles Enter in both and the mouse in
        // the password box.
        box->installEventFilter(this);
    }

    const int y = ViewSize.height() - 56;
    m_login = GlowPair::make(this, QStringLiteral("btn_Login"), QStringLiteral("btn_Login_Glow"),
        QStringLiteral("Login"), QRect(24, y, 152, 40), QStringLiteral("Login"));
    m_profile = GlowPair::make(this, QStringLiteral("btn_Profile"),
        QStringLiteral("btn_Profile_Glow"), QStringLiteral("Create Profile"),
        QRect(184, y, 152, 40), QStringLiteral("Create Profile"));
    m_exit = GlowPair::make(this, QStringLiteral("btn_loginExit"),
        QStringLiteral("btn_LoginExit_Glow"), QStringLiteral("Exit"), QRect(344, y, 152, 40),
        QStringLiteral("Exit VantrelQV"));
    setReadingOrder({ m_txtUser, m_txtPassword, m_login.plain, m_profile.plain, m_exit.plain });

    // The highlighted copy of each pair plays the click sound before acting; the plain copy does
    // not.
    connect(m_login.glow, &Picture::Click, this, [this] { logIn(true); });
    // Reachable only while a blink hides the highlighted copy.
    connect(m_login.plain, &Picture::Click, this, [this] { logIn(false); });
    connect(m_profile.glow, &Picture::Click, this, &LoginView::startProfileCreation);
    // The plain Create Profile copy only raises the creation flag and shows the console. Unlike
    // startProfileCreation, it plays no sound, clears no profile item and shows no privacy notice.
    connect(m_profile.plain, &Picture::Click, this, [this] {
        m_instance.state().profileCreationFlag = true;
        m_instance.showConsole();
    });
    connect(m_exit.glow, &Picture::Click, this, [this] {
        playClick(m_instance);
        m_instance.finish(0);
    });
    connect(m_exit.plain, &Picture::Click, this, [this] { m_instance.finish(0); });
    // Hovering a plain copy brings up its own highlight and hides the other two, and moving over
    // the background hides all three. The highlight is captured by value for each pair.
    for (const GlowPair *pair : { &m_login, &m_profile, &m_exit }) {
        Picture *glow = pair->glow;
        connect(pair->plain, &Picture::MouseMove, this, [this, glow] { showOnlyGlow(glow); });
    }
    connect(m_imgBak, &Picture::MouseMove, this, [this] { showOnlyGlow(nullptr); });

    // Both timers come from the instance's clock with this view as parent, and tick every
    // BlinkIntervalMs, 250 ms.
    Clock &clock = instance.clock();
    m_blinkLogin = clock.makeTimer(QStringLiteral("tmr_BlinkLoginButton"), BlinkIntervalMs, this);
    m_blinkProfile
        = clock.makeTimer(QStringLiteral("tmr_BlinkProfileButton"), BlinkIntervalMs, this);
    // Each timer has its own counter, so both buttons can blink at the same time without
    // disturbing each other.
    connect(m_blinkLogin, &ClockTimer::timeout, this,
        [this] { blinkStep(m_blinkLogin, m_blinkLoginCount, m_login.glow); });
    connect(m_blinkProfile, &ClockTimer::timeout, this,
        [this] { blinkStep(m_blinkProfile, m_blinkProfileCount, m_profile.glow); });

    load();
}

// Sets up what a login needs before anything is typed: silent mode from the -s switch, the
// profiles folder resolved from the absolute install folder, and a session pass key reset to the
// built-in default.
void LoginView::load()
{
    EngineState &state = m_instance.state();
    state.silentMode = m_instance.hasSwitch(QStringLiteral("-s"));
    state.paths.profilesFolder
        = resolveInstallLayout(QDir(m_instance.installFolder()).absolutePath()).profilesFolder;
    state.defaultPassKey = QByteArray(BuiltInDefaultPassKey);
    state.sessionPassKey = state.defaultPassKey;
    // All highlights are hidden first, so the Login blink starts from a hidden highlight.
    showOnlyGlow(nullptr);
    startBlink(m_blinkLogin);
}

// Stopping first restarts the interval from zero if the timer is already running. Setting the
// interval again restores BlinkIntervalMs whatever it held.
void LoginView::startBlink(ClockTimer *timer)
{
    timer->stop();
    timer->setInterval(BlinkIntervalMs);
    timer->start();
}

// Toggles the highlight on each tick and stops after the sixth. Starting hidden, ticks 1 to 6
// show, hide, show, hide, show and hide it, so it flashes three times over 1.5 s and ends hidden.
// The count returns to 0 for the next blink.
void LoginView::blinkStep(ClockTimer *timer, int &count, Picture *glow)
{
    ++count;
    glow->setVisible(glow->isHidden());
    if (count > 5) {
        timer->stop();
        count = 0;
    }
}

// Every plain copy is shown again, whichever highlight is chosen.
void LoginView::showOnlyGlow(Picture *glow)
{
    for (const GlowPair *pair : { &m_login, &m_profile, &m_exit }) {
        pair->plain->show();
        pair->glow->setVisible(pair->glow == glow);
    }
}

// After each co_await the code checks self first, because the view may be destroyed while a
// message or the key is awaited. The instance is held in a local reference for the steps that
// follow.
QCoro::Task<> LoginView::logIn(bool withSound)
{
    // Returns at once while a message of this view is open, a key is being derived, or the program
    // is ending. A double click or Enter therefore cannot run two logins at once.
    if (m_answerPending || m_deriving || m_instance.isFinishing())
        co_return;
    QPointer<LoginView> self(this);
    Instance &instance = m_instance;
    if (withSound)
        playClick(instance);
    // A console left hidden after profile creation goes first.
    instance.closeConsole();
    EngineState &state = instance.state();
    // Cleared at each attempt; ProfileEditor raises it only once a new profile has been written.
    state.profileCreatedFlag = false;

    // The user name is lower-cased because profiles live under the lower-case name. The password
    // is taken as typed, since it is case sensitive.
    const QString userName = m_txtUser->text().toLower();
    const QString password = m_txtPassword->text();
    const QString profilesFolder = state.paths.profilesFolder;
    MessageBoxLayer &messages = instance.platform().messageBox();

    // A name that is not valid has no profile, whichever button was used.
    if (!profileExists(profilesFolder, userName)) {
        m_answerPending = true;
        co_await messages.ask(QLatin1String(MessageTitle), QLatin1String(NoProfileText),
            MessageBoxLayer::Icon::Information, MessageBoxLayer::Buttons::Ok);
        // If the view is gone or the program is ending when the message closes, nothing more runs
        // and m_answerPending is left set.
        if (!self || instance.isFinishing())
            co_return;
        m_answerPending = false;
        // The Create Profile highlight blinks to point the user to it.
        startBlink(m_blinkProfile);
        co_return;
    }

    // The profile's key comes from a worker when the cache lacks it: the window goes on, and a
    // second login waits for this one.
    m_deriving = true;
    // If the key is not ready, the attempt ends with no message and no change to the
    // failed-attempt count.
    const bool keyReady = co_await instance.engine().prepareKey(profilePassPhrase(password), 256);
    if (!self)
        co_return;
    m_deriving = false;
    if (!keyReady || instance.isFinishing())
        co_return;

    ProfileRecord profile;
    // The profile file is read with the typed password, and result.loaded() tells whether it
    // opened.
    const ProfileReadResult result
        = ReadProfileFile(profilesFolder, userName, password, instance.crypto1(), profile);
    // judgeLogin gets whether the file opened and the failed attempts so far. It returns the
    // outcome and the new count, which is stored on the instance so the count carries across
    // attempts in this run.
    const LoginVerdict verdict = judgeLogin(result.loaded(), instance.failedLoginAttempts());
    instance.setFailedLoginAttempts(verdict.failedAttempts);
    if (verdict.outcome == LoginOutcome::LoggedIn) {
        // What a save cut short left behind, before the console reads the address book.
        settleInterruptedSaves(profilesFolder, userName, profile.passPhrase, instance.crypto1());
        if (result.settingsStopped)
            m_txtPassword->clear();
        // A creation left unfinished (notice declined, console closed) ends with a login too.
        enterProfile(state, userName, profile);
        // Read again after enterProfile, so the -s switch decides silent mode whatever
        // enterProfile wrote.
        state.silentMode = instance.hasSwitch(QStringLiteral("-s"));
        // The login window closes before the console shows.
        instance.closeLogin();
        instance.showConsole();
        co_return;
    }

    // Any refusal empties the password box.
    m_txtPassword->clear();
    if (verdict.outcome == LoginOutcome::DeniedAndEnd) {
        // Not awaited: the last message runs on its own and then ends the program.
        denyAccessAndEnd();
        co_return;
    }
    m_answerPending = true;
    co_await messages.ask(QLatin1String(MessageTitle), QLatin1String(AccessDeniedText),
        MessageBoxLayer::Icon::Critical, MessageBoxLayer::Buttons::Ok);
    // Cleared only if the view survived the message.
    if (self)
        m_answerPending = false;
}

QCoro::Task<> LoginView::denyAccessAndEnd()
{
    // The instance is watched rather than the view, since finishing is all that follows the
    // message. m_answerPending stays set, so no login starts in the meantime.
    QPointer<Instance> instance(&m_instance);
    m_answerPending = true;
    co_await m_instance.platform().messageBox().ask(QLatin1String(MessageTitle),
        QLatin1String(AccessDeniedLastText), MessageBoxLayer::Icon::Critical,
        MessageBoxLayer::Buttons::Ok);
    if (instance && !instance->isFinishing())
        instance->finish(1);
}

// Clears the user name and every profile item before creation starts. The raised flag is what
// ProfileEditor reads to choose its creation mode.
void LoginView::startProfileCreation()
{
    playClick(m_instance);
    EngineState &state = m_instance.state();
    state.profileCreationFlag = true;
    state.userName.clear();
    state.profile.userKey.clear();
    state.profile.fullName.clear();
    state.profile.location.clear();
    state.profile.phone.clear();
    state.profile.eMail.clear();
    state.profile.passPhrase.clear();
    // Emptying the console's boxes loads it unseen, laid out for the new profile.
    if (ConsoleView *console = m_instance.loadConsole())
        console->clearProfileBoxes();
    // The privacy notice comes next.
    m_instance.showPrivacy();
}

// Focus goes to the password box, so the new user only has to type the password and press Enter.
void LoginView::showCreatedProfile(const QString &userName)
{
    m_txtUser->setText(userName);
    m_txtPassword->clear();
    m_txtPassword->setFocus(Qt::OtherFocusReason);
}

bool LoginView::eventFilter(QObject *watched, QEvent *event)
{
    // Enter in the user box moves to the password box instead of logging in.
    if (watched == m_txtUser && isEnterKey(event)) {
        m_txtPassword->setFocus(Qt::OtherFocusReason);
        return true;
    }
    if (watched == m_txtPassword) {
        if (isEnterKey(event)) {
            logIn(true);
            return true;
        }
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            // With an empty box the press goes through, and the cursor is placed as usual.
            if (m_txtPassword->text().isEmpty())
                break;
            // Taken whole, so that the box does not put the cursor where the press was.
            m_txtPassword->setFocus(Qt::MouseFocusReason);
            m_txtPassword->selectAll();
            m_passwordPressSelected = true;
            return true;
        case QEvent::MouseMove:
            // Swallowed so that a drag after the press cannot shrink the whole-text selection.
            if (m_passwordPressSelected)
                return true;
            break;
        case QEvent::MouseButtonRelease:
            // std::exchange returns the old flag and clears it, so only the release that ends a
            // selecting press is swallowed.
            if (std::exchange(m_passwordPressSelected, false))
                return true;
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// When the window is closed by its frame, login closes and the program ends if no other view is
// showing.
void LoginView::closeEvent(QCloseEvent *event)
{
    event->accept();
    m_instance.closeLogin();
    m_instance.endWhenNoViewShows();
}

} // namespace vqv
