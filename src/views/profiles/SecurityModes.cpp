/*
 * Builds and drives the two pairs of mode boxes: the call-row pair that sets the engine's security
 * mode and the session pass key, and the start-up pair that writes "NSEC" or "USEC" and the
 * Ultra-Secure password into the profile record. The build methods must run before wire(), which
 * sets the starting state and only then connects the handlers, so that state runs no handler.
 * After that, any setChecked on a box, from a click, from applyStartupMode, from securityModeGuard
 * or from the engine's mode signal, goes through the same toggled handler. m_inClick keeps the
 * handler raised by a partner box from doing the work twice.
 */
#include "profiles/SecurityModes.h"

#include "alerts/MessageDialog.h"
#include "alerts/Sounds.h"
#include "console/PlainText.h"
#include "profiles/PassKeys.h"
#include "profiles/ProfileEditor.h"
#include "services/Engine.h"
#include "services/EngineState.h"
#include "shell/ConsoleView.h"
#include "shell/Instance.h"

#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace vqv {

namespace {

// Shared by SetPasswordClick, securityModeGuard and applyStartupMode: a 5-character password is
// refused and a 6-character one is accepted.
constexpr int MinimumPasswordLength = 6;

// Grey goes with a disabled password box and white with an enabled one; the two are always set
// together.
const QString GreyBox = QStringLiteral("background: rgb(128,128,128);");
const QString WhiteBox = QStringLiteral("background: white; color: black;");

} // namespace

// Parented to the console, so Qt deletes this object with it.
SecurityModes::SecurityModes(ConsoleView &console)
    : QObject(&console)
    , m_console(console)
{ }

// The box is created unchecked, and Qt's parent ownership deletes it with its parent.
QRadioButton *SecurityModes::modeBox(
    QWidget *parent, const char *name, const QString &text, const QRect &geometry)
{
    auto *box = new QRadioButton(text, parent);
    box->setObjectName(QLatin1String(name));
    box->setGeometry(geometry);
    return box;
}

// The password box and its Set button start hidden; only showCustomPassKeyBox brings them up, once
// Ultra-Secure is chosen.
void SecurityModes::buildModeBoxes(QWidget *console)
{
    m_normal = modeBox(console, "opt_Normal", tr("Secure"), QRect(740, 318, 200, 22));
    m_ultra = modeBox(console, "opt_Ultra", tr("Ultra-Secure"), QRect(740, 342, 200, 22));
    m_password = new QLineEdit(console);
    m_password->setObjectName(QStringLiteral("txt_Password"));
    m_password->setGeometry(740, 368, 140, 24);
    m_password->setMaxLength(25);
    m_password->setEchoMode(QLineEdit::Password);
    m_setPW = new QPushButton(tr("Set"), console);
    m_setPW->setObjectName(QStringLiteral("btn_SetPW"));
    m_setPW->setGeometry(886, 368, 54, 24);
    m_password->hide();
    m_setPW->hide();
}

void SecurityModes::buildStartupBoxes(QFrame *frame)
{
    plainLabel(frame, tr("Security mode at start-up:"))->setGeometry(20, 20, 300, 20);
    m_secConfig1 = modeBox(frame, "opt_SecConfig1", tr("Secure"), QRect(20, 46, 300, 22));
    m_secConfig2 = modeBox(
        frame, "opt_SecConfig2", tr("Ultra-Secure with this password:"), QRect(20, 72, 300, 22));
    // The box greys out while Secure mode is chosen; its caption says what it is for.
    QLabel *caption = plainLabel(frame, tr("Password:"));
    caption->setGeometry(40, 103, 90, 20);
    caption->setObjectName(QStringLiteral("lbl_ConfigPass"));
    m_configPass = new QLineEdit(frame);
    m_configPass->setObjectName(QStringLiteral("txt_ConfigPass"));
    m_configPass->setGeometry(134, 100, 240, 26);
    m_configPass->setMaxLength(25);
    m_configPass->setEchoMode(QLineEdit::Password);
}

void SecurityModes::wire(QPushButton *encryptionButton)
{
    // Check boxes in behaviour: a click on a box that is on turns it off, and only the handlers
    // below keep the pairs apart.
    for (QRadioButton *box : { m_normal, m_ultra, m_secConfig1, m_secConfig2 })
        box->setAutoExclusive(false);
    m_normal->setToolTip(
        QStringLiteral("Select Secure Mode (256-bit AES encryption, DEFAULT PassKey)"));
    m_ultra->setToolTip(
        QStringLiteral("Select Ultra Secure Mode (256-bit AES encryption, CUSTOM PassKey)"));
    m_password->setToolTip(QStringLiteral("Enter Password at least 6 characters long."));
    m_setPW->setToolTip(QStringLiteral("Set Password"));
    m_secConfig1->setText(QStringLiteral("Start Up in Secure Mode"));
    m_secConfig2->setText(QStringLiteral("Start Up in Ultra Secure Mode"));
    m_configPass->setToolTip(
        QStringLiteral("Enter Password for Ultra-Secure Mode.  Must be at least 6 characters."));

    // A console starts in Secure mode, start-up mode Secure; the profile's settings change that
    // through the handlers below.
    engine().setSecurityMode(SecurityMode::Secure);
    // These boxes are set before any handler is connected, so no sound plays, no profile field is
    // written and no pass key changes.
    m_normal->setChecked(true);
    m_secConfig1->setChecked(true);
    showCustomPassKeyBox(false);
    m_configPass->setEnabled(false);
    m_configPass->setStyleSheet(GreyBox);

    // toggled, not clicked: a box set from code runs its handler as a click would.
    connect(m_normal, &QAbstractButton::toggled, this, &SecurityModes::NormalClick);
    connect(m_ultra, &QAbstractButton::toggled, this, &SecurityModes::UltraClick);
    connect(m_secConfig1, &QAbstractButton::toggled, this, &SecurityModes::SecConfig1Click);
    connect(m_secConfig2, &QAbstractButton::toggled, this, &SecurityModes::SecConfig2Click);
    connect(m_configPass, &QLineEdit::textChanged, this, &SecurityModes::ConfigPassChange);
    connect(m_setPW, &QPushButton::clicked, this, &SecurityModes::SetPasswordClick);
    connect(encryptionButton, &QPushButton::clicked, this, &SecurityModes::EncryptionClick);
    // The filter lets Enter in the custom password box act as the Set button.
    m_password->installEventFilter(this);
    // The boxes show the mode record: a change made elsewhere (the selection's fall-back) is
    // shown as a click on the box would show it.
    connect(&engine(), &Engine::securityModeChanged, this, [this](SecurityMode mode) {
        // Qt emits toggled only on a real change, so a mode the boxes already show stops here;
        // otherwise the box's handler runs as a click would.
        QRadioButton *box = mode == SecurityMode::Secure ? m_normal : m_ultra;
        box->setChecked(true);
    });
}

void SecurityModes::applyStartupMode()
{
    ProfileRecord &profile = m_console.instance().state().profile;
    // A stored password of 5 characters or fewer cannot make a custom key, so the start-up mode
    // falls back to Secure. A mode text that is neither "USEC" nor "NSEC" changes nothing below.
    if (profile.ultraPassword.size() < MinimumPasswordLength)
        profile.securityMode = QStringLiteral("NSEC");
    if (profile.securityMode == QLatin1String("USEC")) {
        m_secConfig2->setChecked(true);
        // Unticking Secure runs NormalClick(false), which ticks Ultra, shows the password box and
        // puts UltraSecure in force. The setChecked(true) on Ultra that follows is then already
        // true and emits nothing.
        m_normal->setChecked(false);
        m_ultra->setChecked(true);
        m_password->setText(profile.ultraPassword);
        m_configPass->setText(profile.ultraPassword);
        // The length check above guarantees at least 6 characters here, so the custom key is
        // always made, and its confirmation message is shown.
        SetPasswordClick();
        m_configPass->setEnabled(true);
        m_configPass->setStyleSheet(WhiteBox);
    } else if (profile.securityMode == QLatin1String("NSEC")) {
        // When the boxes already hold wire()'s starting state, these calls emit nothing and no
        // handler runs.
        m_secConfig1->setChecked(true);
        m_ultra->setChecked(false);
        m_normal->setChecked(true);
        m_password->setText(profile.ultraPassword);
        m_configPass->setText(profile.ultraPassword);
        m_configPass->setEnabled(false);
        m_configPass->setStyleSheet(GreyBox);
    }
}

void SecurityModes::hidePassKeyBox()
{
    m_password->hide();
    m_setPW->hide();
}

Engine &SecurityModes::engine() const
{
    return m_console.instance().engine();
}

void SecurityModes::SetPasswordClick()
{
    Instance &instance = m_console.instance();
    EngineState &state = instance.state();
    // The click sound plays even when the password is refused.
    playClick(instance);
    const QString password = m_password->text();
    // A refused password leaves the custom and session pass keys as they were, and the box stays
    // open.
    if (password.size() < MinimumPasswordLength) {
        m_console.messageDialog().ShowMessage(QLatin1String(MessageKind::OkOnly),
            QStringLiteral("Please enter a password at least 6 characters long."));
        return;
    }
    state.customPassKey = customPassKey(password);
    // The new key takes over the session at once, and the engine derives its session keys from it
    // in advance.
    state.sessionPassKey = state.customPassKey;
    engine().deriveSessionKeysAhead(state.customPassKey);
    m_password->hide();
    m_setPW->hide();
    m_console.messageDialog().ShowMessage(QLatin1String(MessageKind::OkOnly),
        QStringLiteral("Custom Passkey for Ultra-Secure Mode has been generated.  You are now "
                       "operating in Ultra-Secure mode.\n\nThe only VantrelQV users that can now "
                       "communicate with you are those users who have entered the exact same "
                       "password."));
}

void SecurityModes::securityModeGuard()
{
    // For example, Ultra ticked with "abcde" in the box: ticking Secure runs NormalClick(true),
    // which unticks Ultra, restores the default key, hides the box and puts Secure in force.
    if (m_ultra->isChecked() && m_password->text().size() < MinimumPasswordLength)
        m_normal->setChecked(true);
}

void SecurityModes::loadDefaultPassKey()
{
    // An empty line from the engine means there is nothing to report on the System line.
    const QString line = engine().loadDefaultPassKey();
    if (!line.isEmpty())
        m_console.systemLine(line);
}

void SecurityModes::EncryptionClick()
{
    playClick(m_console.instance());
    // The boxes are settled before the section opens, so it never shows both start-up boxes
    // ticked.
    settleStartupBoxes();
    m_configPass->update();
    m_console.ShowOptionPanel(QStringLiteral("frame_Encryption"));
}

void SecurityModes::settleStartupBoxes()
{
    QLineEdit *box = m_configPass;
    // With neither box ticked (a ticked box can be clicked off), both blocks are skipped and
    // nothing changes.
    if (m_secConfig1->isChecked()) {
        m_secConfig2->setChecked(false);
        box->setEnabled(false);
        box->setStyleSheet(GreyBox);
    }
    if (m_secConfig2->isChecked()) {
        m_secConfig1->setChecked(false);
        box->setEnabled(true);
        box->setStyleSheet(WhiteBox);
    }
}

void SecurityModes::NormalClick(bool on)
{
    // A handler raised by its partner's setChecked returns here; only the first one plays the
    // sound.
    if (m_inClick)
        return;
    m_inClick = true;
    EngineState &state = m_console.instance().state();
    if (on) {
        m_ultra->setChecked(false);
        // Going back to Secure restores the default pass key for the session.
        state.sessionPassKey = state.defaultPassKey;
    } else {
        // Unticking Secure ticks Ultra, so the pair never ends with both boxes off.
        m_ultra->setChecked(true);
    }
    showCustomPassKeyBox(!on);
    engine().setSecurityMode(on ? SecurityMode::Secure : SecurityMode::UltraSecure);
    m_inClick = false;
    playClick(m_console.instance());
}

void SecurityModes::UltraClick(bool on)
{
    if (m_inClick)
        return;
    m_inClick = true;
    EngineState &state = m_console.instance().state();
    // The session pass key waits for Set Password when Ultra-Secure is chosen.
    if (on) {
        m_normal->setChecked(false);
    } else {
        // Unticking Ultra ticks Secure and restores the default key.
        m_normal->setChecked(true);
        state.sessionPassKey = state.defaultPassKey;
    }
    showCustomPassKeyBox(on);
    engine().setSecurityMode(on ? SecurityMode::UltraSecure : SecurityMode::Secure);
    m_inClick = false;
    playClick(m_console.instance());
}

void SecurityModes::showCustomPassKeyBox(bool ultra)
{
    QLineEdit *box = m_password;
    box->setEnabled(ultra);
    // An empty style sheet drops the grey background while the box is in use.
    box->setStyleSheet(ultra ? QString() : GreyBox);
    box->setVisible(ultra);
    m_setPW->setVisible(ultra);
}

void SecurityModes::SecConfig1Click(bool on)
{
    // Unticking a start-up box changes nothing in the profile; only ticking one writes a mode.
    if (m_inClick || !on)
        return;
    m_inClick = true;
    ProfileRecord &profile = m_console.instance().state().profile;
    m_secConfig2->setChecked(false);
    profile.securityMode = QStringLiteral("NSEC");
    m_configPass->setEnabled(false);
    m_configPass->setStyleSheet(GreyBox);
    // Setting the text raises ConfigPassChange, which stores the same password back.
    m_configPass->setText(profile.ultraPassword);
    m_inClick = false;
}

void SecurityModes::SecConfig2Click(bool on)
{
    if (m_inClick || !on)
        return;
    m_inClick = true;
    ProfileRecord &profile = m_console.instance().state().profile;
    m_secConfig1->setChecked(false);
    profile.securityMode = QStringLiteral("USEC");
    m_configPass->setEnabled(true);
    m_configPass->setStyleSheet(WhiteBox);
    m_configPass->setText(profile.ultraPassword);
    m_inClick = false;
}

void SecurityModes::ConfigPassChange(const QString &text)
{
    // Stored in the profile: marker text would cut the fields that follow it.
    if (holdsMarkerPair(text)) {
        // The profile keeps its earlier password while the box still shows the refused text.
        m_console.messageDialog().ShowMessage(
            QLatin1String(MessageKind::OkOnly), QLatin1String(MarkerPairsText));
        focusAndSelect(m_configPass);
        return;
    }
    m_console.instance().state().profile.ultraPassword = text;
}

bool SecurityModes::eventFilter(QObject *watched, QEvent *event)
{
    // Enter is consumed so that the box does not also handle it.
    if (watched == m_password && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            SetPasswordClick();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace vqv
