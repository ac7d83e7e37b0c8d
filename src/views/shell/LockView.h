#pragma once

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

class QLineEdit;

namespace vqv {

class ClockTimer;
class Instance;
class MoviePlayer;
class Picture;

// The lock view `frm_Locked`: the only view while the program is locked. It goes away only for
// the user's own password, typed in the exact letter case.
class LockView : public QWidget
{
    Q_OBJECT
public:
    explicit LockView(Instance &instance, QWidget *parent = nullptr);
    ~LockView() override;

    // Load: placed at the bottom right of the available screen area, the user name shown.
    void load();
    // Activate: the user name again, the lock sound, the lock movie looping.
    QCoro::Task<> activate();

    // The unlock check: Enter in the password box, or the movie's "UNLOCK" command. A correct
    // password switches tmr_Kill on and nothing more; a wrong one empties the box and says so.
    void unlockCheck();
    // Whether `password` followed by the profile suffix is the profile pass phrase.
    static bool passwordUnlocks(const QString &password, const QByteArray &passPhrase);

    // The window may go (unlocked, or the program ends).
    void closeView();

    QLineEdit *txt_LockedUserName = nullptr;
    QLineEdit *txt_LockedPassword = nullptr;
    QWidget *SWF = nullptr;
    Picture *img_lockedbak = nullptr;
    ClockTimer *tmr_Kill = nullptr;

    MoviePlayer *movie() const { return m_movie; }

Q_SIGNALS:
    // tmr_Kill ticked: the owner brings the program's views back and closes this view.
    void unlocked();

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void movieCommand(const QString &command, const QString &argument);
    void playMovieAgain();
    // Keeps the framed window inside the bottom right of the available area.
    void placeInCorner();

    Instance &m_instance;
    MoviePlayer *m_movie = nullptr;
    // Placings left for this showing: a window system that will not have the window there must
    // not be asked again and again.
    int m_placingsLeft = 0;
    bool m_activated = false;
    bool m_mayClose = false;
};

} // namespace vqv
