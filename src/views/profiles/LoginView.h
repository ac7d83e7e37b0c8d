#pragma once

#include "console/Picture.h"

#include <QCoroTask>
#include <QWidget>

class QLineEdit;
class QPushButton;

namespace vqv {

class ClockTimer;
class Instance;

// frm_Login: asks for a user name and a password and opens the user's profile; leads to profile
// creation; after five wrong passwords in one run the program ends.
class LoginView : public QWidget
{
    Q_OBJECT
public:
    static constexpr int BlinkIntervalMs = 250;
    static constexpr int PasswordMaxLength = 25;

    explicit LoginView(Instance &instance, QWidget *parent = nullptr);

    QLineEdit *txt_User() const { return m_txtUser; }
    QLineEdit *txt_Password() const { return m_txtPassword; }
    Picture *img_Lgn_Bak() const { return m_imgBak; }
    Picture *btn_Login() const { return m_login.plain; }
    Picture *btn_Login_Glow() const { return m_login.glow; }
    Picture *btn_Profile() const { return m_profile.plain; }
    Picture *btn_Profile_Glow() const { return m_profile.glow; }
    Picture *btn_loginExit() const { return m_exit.plain; }
    Picture *btn_LoginExit_Glow() const { return m_exit.glow; }
    // The command button captioned "Login".
    QPushButton *loginCommand() const { return m_loginCommand; }
    ClockTimer *tmr_BlinkLoginButton() const { return m_blinkLogin; }
    ClockTimer *tmr_BlinkProfileButton() const { return m_blinkProfile; }
    // A message of this view waits for its answer; log-ins are ignored meanwhile.
    bool answerPending() const { return m_answerPending; }
    // A login waits for its key, derived by a worker.
    bool loggingIn() const { return m_deriving; }

    // Opens the profile named in txt_User with the password of txt_Password; on success the
    // console follows. withSound: the click sound plays (unless silent).
    QCoro::Task<> logIn(bool withSound);
    // The Create Profile button: empties the profile items of the console state and shows the
    // privacy notice.
    void startProfileCreation();
    // Back from a profile just created: its user name filled in, the password box empty and
    // focused.
    void showCreatedProfile(const QString &userName);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void load();
    void startBlink(ClockTimer *timer);
    void blinkStep(ClockTimer *timer, int &count, Picture *glow);
    // Shows one highlighted copy and hides the other two; null hides all three.
    void showOnlyGlow(Picture *glow);
    QCoro::Task<> denyAccessAndEnd();

    Instance &m_instance;
    Picture *m_imgBak = nullptr;
    GlowPair m_login;
    GlowPair m_profile;
    GlowPair m_exit;
    QLineEdit *m_txtUser = nullptr;
    QLineEdit *m_txtPassword = nullptr;
    QPushButton *m_loginCommand = nullptr;
    ClockTimer *m_blinkLogin = nullptr;
    ClockTimer *m_blinkProfile = nullptr;
    int m_blinkLoginCount = 0;
    int m_blinkProfileCount = 0;
    bool m_answerPending = false;
    bool m_deriving = false; // a login waits for its key
    // A press in txt_Password selected all; the drag that follows must not change it.
    bool m_passwordPressSelected = false;
};

} // namespace vqv
