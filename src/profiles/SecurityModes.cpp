/*
 * Wires the console's encryption widgets to the pass keys in ConsoleState and to the start-up mode
 * in the profile record. Two pairs of radio buttons are kept exclusive by hand: Secure or
 * Ultra-Secure chooses the session key, and the two start-up boxes choose the profile's
 * securityMode. A handler changes its partner box from code, and m_inClick makes the toggled
 * signal this raises return at once. loadDefaultPassKey sets the default and session keys from the
 * built-in key or the passkey file, Set Password turns typed text into the custom key, and
 * selectSessionKey and securityModeGuard settle the mode before a call.
 */
#include "profiles/SecurityModes.h"

#include "alerts/MessageDialog.h"
#include "alerts/Sounds.h"
#include "profiles/PassKeyFile.h"
#include "profiles/PassKeys.h"
#include "profiles/ProfileEditor.h"
#include "profiles/ProfileFile.h"
#include "shell/ConsoleState.h"
#include "shell/ConsoleView.h"
#include "shell/InstallLayout.h"
#include "shell/Instance.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace vqv {

namespace {

// Used by the Set Password check and by securityModeGuard; the tool tips and the refusal dialog
// spell out 6 in their own text, so they do not follow a change here.
constexpr int MinimumPasswordLength = 6;

// Grey marks a box that cannot be typed in; WhiteBox, with black text, marks the start-up pass box
// while Ultra-Secure start-up is chosen.
const QString GreyBox = QStringLiteral("background: rgb(128,128,128);");
const QString WhiteBox = QStringLiteral("background: white; color: black;");

// Turns the read status of the passkey file into the system line shown at start; an empty result
// tells loadDefaultPassKey there is nothing to show.
QString passKeyFileLine(PassKeyFileStatus status)
{
    switch (status) {
    case PassKeyFileStatus::Loaded:
        return QStringLiteral("Secure mode uses the pass key of the passkey file in your profile "
                              "folder.  Only people who hold the same pass key can talk to you "
                              "in Secure mode.");
    case PassKeyFileStatus::NotPrivate:
        return QStringLiteral("The passkey file in your profile folder was not used: other users "
                              "may read or change it.  Make it readable and writable by you alone "
                              "to use it.  Secure mode uses the built-in pass key.");
    case PassKeyFileStatus::Unreadable:
        return QStringLiteral("The passkey file in your profile folder could not be read.  Secure "
                              "mode uses the built-in pass key.");
    case PassKeyFileStatus::NotAPassPhrase:
        return QStringLiteral("The passkey file in your profile folder was not used: it must hold "
                              "one line of 1 to %1 printable characters.  Secure mode uses the "
                              "built-in pass key.")
            .arg(PassKeyFileMaxLength);
    // Having no file is the ordinary case and adds no line.
    case PassKeyFileStatus::Absent:
        break;
    }
    return {};
}

} // namespace

// Parented to the console, so it is deleted with the console view whose widgets it drives.
SecurityModes::SecurityModes(ConsoleView &console)
    : QObject(&console)
    , m_console(console)
{
    // Check boxes in behaviour: a click on a box that is on turns it off, and only the handlers
    // below keep the pairs apart.
    for (QRadioButton *box :
        { console.opt_Normal, console.opt_Ultra, console.opt_SecConfig1, console.opt_SecConfig2 })
        box->setAutoExclusive(false);
    console.opt_Normal->setToolTip(
        QStringLiteral("Select Secure Mode (256-bit AES encryption, DEFAULT PassKey)"));
    console.opt_Ultra->setToolTip(
        QStringLiteral("Select Ultra Secure Mode (256-bit AES encryption, CUSTOM PassKey)"));
    console.txt_Password->setToolTip(QStringLiteral("Enter Password at least 6 characters long."));
    console.btn_SetPW->setToolTip(QStringLiteral("Set Password"));
    console.opt_SecConfig1->setText(QStringLiteral("Start Up in Secure Mode"));
    console.opt_SecConfig2->setText(QStringLiteral("Start Up in Ultra Secure Mode"));
    console.txt_ConfigPass->setToolTip(
        QStringLiteral("Enter Password for Ultra-Secure Mode.  Must be at least 6 characters."));

    // A console starts in Secure mode, start-up mode Secure; the profile's settings change that
    // through the handlers below.
    console.opt_Normal->setChecked(true);
    // These checks are made before the toggled connections below, so they run no handler and play
    // no click sound.
    console.opt_SecConfig1->setChecked(true);
    // Secure mode needs no custom key, so the password box and its Set Password button start
    // hidden and grey.
    showCustomPassKeyBox(false);
    console.txt_ConfigPass->setEnabled(false);
    console.txt_ConfigPass->setStyleSheet(GreyBox);

    // toggled, not clicked: a box set from code runs its handler as a click would.
    connect(console.opt_Normal, &QAbstractButton::toggled, this, &SecurityModes::NormalClick);
    connect(console.opt_Ultra, &QAbstractButton::toggled, this, &SecurityModes::UltraClick);
    connect(
        console.opt_SecConfig1, &QAbstractButton::toggled, this, &SecurityModes::SecConfig1Click);
    connect(
        console.opt_SecConfig2, &QAbstractButton::toggled, this, &SecurityModes::SecConfig2Click);
    connect(
        console.txt_ConfigPass, &QLineEdit::textChanged, this, &SecurityModes::ConfigPassChange);
    connect(console.btn_SetPW, &QPushButton::clicked, this, &SecurityModes::SetPasswordClick);
    connect(console.btn_Encryption, &QPushButton::clicked, this, &SecurityModes::EncryptionClick);
    // Lets Return or Enter in the password box act as Set Password; see eventFilter.
    console.txt_Password->installEventFilter(this);
}

// The custom key is built from the typed text and also becomes the session key at once, so
// Ultra-Secure is in force from here on. The box and button are then hidden until
// showCustomPassKeyBox shows them again.
void SecurityModes::SetPasswordClick()
{
    Instance &instance = m_console.instance();
    ConsoleState &state = instance.state();
    playClick(instance);
    const QString password = m_console.txt_Password->text();
    // The length counts the QString's UTF-16 units: "abcde" (5) is refused and "abcdef" (6)
    // passes. A refusal leaves both keys unchanged.
    if (password.size() < MinimumPasswordLength) {
        m_console.messageDialog().ShowMessage(QLatin1String(MessageKind::OkOnly),
            QStringLiteral("Please enter a password at least 6 characters long."));
        return;
    }
    state.customPassKey = customPassKey(password);
    state.sessionPassKey = state.customPassKey;
    m_console.txt_Password->hide();
    m_console.btn_SetPW->hide();
    m_console.messageDialog().ShowMessage(QLatin1String(MessageKind::OkOnly),
        QStringLiteral("Custom Passkey for Ultra-Secure Mode has been generated.  You are now "
                       "operating in Ultra-Secure mode.\n\nThe only VantrelQV users that can now "
                       "communicate with you are those users who have entered the exact same "
                       "password."));
}

// Chooses the key for a session from the Secure box: the default key while it is checked,
// otherwise the custom key made by Set Password.
QByteArray SecurityModes::selectSessionKey()
{
    ConsoleState &state = m_console.instance().state();
    state.sessionPassKey
        = m_console.opt_Normal->isChecked() ? state.defaultPassKey : state.customPassKey;
    if (state.sessionPassKey.isEmpty()) {
        // Ultra-Secure chosen, Set Password never done: Secure mode, with its handler's effects.
        m_console.opt_Normal->setChecked(true);
        state.sessionPassKey = state.defaultPassKey;
    }
    return state.sessionPassKey;
}

// Judges Ultra-Secure by the length of the text still in the password box, not by whether a key
// was made: Ultra with "abc" typed falls back to Secure through NormalClick.
void SecurityModes::securityModeGuard()
{
    if (m_console.opt_Ultra->isChecked()
        && m_console.txt_Password->text().size() < MinimumPasswordLength)
        m_console.opt_Normal->setChecked(true);
}

// Needs state.userName to be set already, because it names the profile folder searched. Only a
// Loaded file replaces the built-in key; every other status keeps it and may add a system line.
void SecurityModes::loadDefaultPassKey()
{
    ConsoleState &state = m_console.instance().state();
    state.defaultPassKey = QByteArray(BuiltInDefaultPassKey);
    const QString userFolder = userFolderPath(
        resolveInstallLayout(m_console.instance().installFolder()).profilesFolder, state.userName);
    const PassKeyFileResult file = readPassKeyFile(userFolder);
    if (file.status == PassKeyFileStatus::Loaded)
        state.defaultPassKey = file.passKey;
    const QString line = passKeyFileLine(file.status);
    if (!line.isEmpty())
        m_console.systemLine(line);
    // A console starts in Secure mode; an Ultra-Secure start-up sets its own key later.
    state.sessionPassKey = state.defaultPassKey;
}

// Settles the start-up boxes before the panel shows, so the pass box's enabled state and colour
// match the start-up box that is checked.
void SecurityModes::EncryptionClick()
{
    playClick(m_console.instance());
    settleStartupBoxes();
    m_console.txt_ConfigPass->update();
    m_console.ShowOptionPanel(QStringLiteral("frame_Encryption"));
}

// If both boxes are on, the first block turns SecConfig2 off, so the second block is skipped and
// Secure start-up wins. If neither is on, nothing changes. Each setChecked(false) raises a handler
// that returns at once, since it acts only on a box turning on.
void SecurityModes::settleStartupBoxes()
{
    QLineEdit *box = m_console.txt_ConfigPass;
    if (m_console.opt_SecConfig1->isChecked()) {
        m_console.opt_SecConfig2->setChecked(false);
        box->setEnabled(false);
        box->setStyleSheet(GreyBox);
    }
    if (m_console.opt_SecConfig2->isChecked()) {
        m_console.opt_SecConfig1->setChecked(false);
        box->setEnabled(true);
        box->setStyleSheet(WhiteBox);
    }
}

// Keeps Secure and Ultra opposite. Turning Secure on clears Ultra and restores the default session
// key; turning it off checks Ultra, whose key waits for Set Password. The partner's handler
// returns at once through m_inClick, so one click sound plays per change.
void SecurityModes::NormalClick(bool on)
{
    if (m_inClick)
        return;
    m_inClick = true;
    ConsoleState &state = m_console.instance().state();
    if (on) {
        m_console.opt_Ultra->setChecked(false);
        state.sessionPassKey = state.defaultPassKey;
    } else {
        m_console.opt_Ultra->setChecked(true);
    }
    showCustomPassKeyBox(!on);
    m_inClick = false;
    playClick(m_console.instance());
}

// Mirror of NormalClick. Here only turning Ultra off changes the session key.
void SecurityModes::UltraClick(bool on)
{
    if (m_inClick)
        return;
    m_inClick = true;
    ConsoleState &state = m_console.instance().state();
    // The session pass key waits for Set Password when Ultra-Secure is chosen.
    if (on) {
        m_console.opt_Normal->setChecked(false);
    } else {
        m_console.opt_Normal->setChecked(true);
        state.sessionPassKey = state.defaultPassKey;
    }
    showCustomPassKeyBox(on);
    m_inClick = false;
    playClick(m_console.instance());
}

// An empty style sheet gives the password box back its default look. In Secure mode the box is
// grey, disabled and hidden together with Set Password.
void SecurityModes::showCustomPassKeyBox(bool ultra)
{
    QLineEdit *box = m_console.txt_Password;
    box->setEnabled(ultra);
    box->setStyleSheet(ultra ? QString() : GreyBox);
    box->setVisible(ultra);
    m_console.btn_SetPW->setVisible(ultra);
}

// Only a box turning on acts. A box the user turns off changes nothing, so both start-up boxes can
// end up unchecked and the profile keeps its last securityMode.
void SecurityModes::SecConfig1Click(bool on)
{
    if (m_inClick || !on)
        return;
    m_inClick = true;
    ProfileRecord &profile = m_console.instance().state().profile;
    m_console.opt_SecConfig2->setChecked(false);
    // NSEC and USEC are the two values written to the profile's securityMode.
    profile.securityMode = QStringLiteral("NSEC");
    m_console.txt_ConfigPass->setEnabled(false);
    m_console.txt_ConfigPass->setStyleSheet(GreyBox);
    // The pass box shows the stored ultra password in both start-up modes. When the text differs,
    // setText raises textChanged and ConfigPassChange stores the same text back.
    m_console.txt_ConfigPass->setText(profile.ultraPassword);
    m_inClick = false;
}

void SecurityModes::SecConfig2Click(bool on)
{
    if (m_inClick || !on)
        return;
    m_inClick = true;
    ProfileRecord &profile = m_console.instance().state().profile;
    m_console.opt_SecConfig1->setChecked(false);
    profile.securityMode = QStringLiteral("USEC");
    // Ultra start-up opens the pass box for typing.
    m_console.txt_ConfigPass->setEnabled(true);
    m_console.txt_ConfigPass->setStyleSheet(WhiteBox);
    m_console.txt_ConfigPass->setText(profile.ultraPassword);
    m_inClick = false;
}

// Each change in the start-up pass box is stored at once. Text holding a marker pair gets a dialog
// and is not stored, so the profile keeps the last text that was accepted.
void SecurityModes::ConfigPassChange(const QString &text)
{
    // Stored in the profile: marker text would cut the fields that follow it.
    if (holdsMarkerPair(text)) {
        m_console.messageDialog().ShowMessage(
            QLatin1String(MessageKind::OkOnly), QLatin1String(MarkerPairsText));
        focusAndSelect(m_console.txt_ConfigPass);
        return;
    }
    m_console.instance().state().profile.ultraPassword = text;
}

// Return and Enter in the password box run Set Password and are consumed by returning true; every
// other event goes on to the base filter.
bool SecurityModes::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_console.txt_Password && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            SetPasswordClick();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace vqv
