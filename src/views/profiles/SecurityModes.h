#pragma once

#include <QByteArray>
#include <QObject>

class QFrame;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QRect;
class QWidget;

namespace vqv {

class ConsoleView;
class Engine;

// Secure and Ultra-Secure mode on the console: the mode boxes opt_Normal / opt_Ultra, the
// custom pass key box txt_Password with btn_SetPW, the start-up boxes opt_SecConfig1 /
// opt_SecConfig2 with txt_ConfigPass, and the session key selection every peer exchange uses.
// The four boxes act as check boxes that the handlers keep in pairs; setting one from code runs
// its handler just as a click does. The mode boxes show the engine's security mode record, which
// the session key selection reads.
class SecurityModes : public QObject
{
    Q_OBJECT
public:
    explicit SecurityModes(ConsoleView &console);
    // The mode boxes with the custom pass key box and its button, on the console's call row.
    void buildModeBoxes(QWidget *console);
    // The start-up boxes with their password box, in the encryption section.
    void buildStartupBoxes(QFrame *frame);
    // Once every box stands: their looks, their handlers and btn_Encryption.
    void wire(QPushButton *encryptionButton);
    // The console initialiser: the profile's start-up mode put on the boxes (and so in force).
    void applyStartupMode();
    void hidePassKeyBox();

    // Make and apply the custom pass key from txt_Password (btn_SetPW, Enter in the box, the
    // start-up in Ultra-Secure mode).
    void SetPasswordClick();

    // Before placing a call, hanging up, sending a chat line, opening the address book and on
    // every navigation: an Ultra-Secure choice whose password box holds 5 characters or fewer is
    // dropped for Secure mode.
    void securityModeGuard();

    // The console initialiser's default pass key, put in force: the user's passkey file when it
    // is private, otherwise the built-in one. The file's use or refusal is a System line.
    void loadDefaultPassKey();

    // btn_Encryption: click sound, the start-up boxes settled, then the encryption section.
    void EncryptionClick();
    // The start-up boxes brought in line with each other and with txt_ConfigPass.
    void settleStartupBoxes();

private:
    void NormalClick(bool on);
    void UltraClick(bool on);
    void SecConfig1Click(bool on);
    void SecConfig2Click(bool on);
    void ConfigPassChange(const QString &text);
    // The custom pass key box and its button for a selected or dropped Ultra-Secure choice.
    void showCustomPassKeyBox(bool ultra);
    bool eventFilter(QObject *watched, QEvent *event) override;
    Engine &engine() const;
    static QRadioButton *modeBox(
        QWidget *parent, const char *name, const QString &text, const QRect &geometry);

    ConsoleView &m_console;
    QRadioButton *m_normal = nullptr, *m_ultra = nullptr;
    QLineEdit *m_password = nullptr;
    QPushButton *m_setPW = nullptr;
    QRadioButton *m_secConfig1 = nullptr, *m_secConfig2 = nullptr;
    QLineEdit *m_configPass = nullptr;
    // A handler that sets the other box of its pair raises that box's handler; the first one
    // does the work and plays the sound, the raised one has nothing left to do.
    bool m_inClick = false;
};

} // namespace vqv
