/*
 * Builds the lock window: a background picture, a movie area on top, a read-only user name and a
 * masked password box, plus the clock timer tmr_Kill. Enter in the password box, or an "UNLOCK"
 * argument from the movie, runs unlockCheck(). A match starts tmr_Kill, whose first tick stops it
 * and emits unlocked(); a mismatch clears the box, shows the access-denied message and replays the
 * movie. event() starts activate() on the first activation or showing, and pins the framed window
 * to the bottom-right corner on show and move, within a limited number of moves. Close requests
 * are refused until closeView() runs or the instance is finishing.
 */
#include "shell/LockView.h"

#include "alerts/Sounds.h"
#include "console/Artwork.h"
#include "console/Picture.h"
#include "platform/MessageBoxLayer.h"
#include "platform/MovieLayer.h"
#include "platform/MoviePlayer.h"
#include "platform/Platform.h"
#include "profiles/ProfilePassPhrase.h"
#include "services/Clock.h"
#include "services/EngineState.h"
#include "shell/Instance.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScreen>

namespace vqv {

namespace {

constexpr QSize ViewSize(213, 172); // 3195 x 2580 twips

QString accessDeniedText()
{
    return QStringLiteral(
        "ACCESS DENIED\n\nEnsure CAPS Lock is not on.\nPassword IS case sensitive.\n\n"
        "If you've forgotten your password, it can NOT be\nrecovered.  You will need to end "
        "VantrelQV\n(with the system monitor or kill),\n then create a new profile.\n");
}

} // namespace

LockView::LockView(Instance &instance, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
    , m_instance(instance)
{
    setObjectName(QStringLiteral("frm_Locked"));
    setWindowTitle(QStringLiteral("VantrelQV is locked"));
    setWindowIcon(QIcon(art::appIcon(64)));
    setFixedSize(ViewSize);
    // Closing never deletes the view; only closeView() schedules deletion.
    setAttribute(Qt::WA_DeleteOnClose, false);

    img_lockedbak = new Picture(this, QStringLiteral("img_lockedbak"));
    // Created first, the background sits below the siblings added after it.
    img_lockedbak->setGeometry(rect());
    img_lockedbak->setPixmap(art::lockedBackground(ViewSize));

    SWF = new QWidget(this);
    SWF->setObjectName(QStringLiteral("SWF"));
    // The movie band takes the top 96 pixels; the two boxes follow at y 102 and 134, each 213 - 32
    // = 181 pixels wide with 16-pixel margins.
    SWF->setGeometry(0, 0, ViewSize.width(), 96);
    m_movie = instance.platform().movies().createPlayer(SWF);
    connect(m_movie, &MoviePlayer::command, this, &LockView::movieCommand);

    txt_LockedUserName = new QLineEdit(this);
    txt_LockedUserName->setObjectName(QStringLiteral("txt_LockedUserName"));
    txt_LockedUserName->setGeometry(16, 102, ViewSize.width() - 32, 26);
    txt_LockedUserName->setReadOnly(true);
    txt_LockedUserName->setFocusPolicy(Qt::NoFocus);
    txt_LockedUserName->setAlignment(Qt::AlignCenter);

    txt_LockedPassword = new QLineEdit(this);
    txt_LockedPassword->setObjectName(QStringLiteral("txt_LockedPassword"));
    txt_LockedPassword->setGeometry(16, 134, ViewSize.width() - 32, 26);
    txt_LockedPassword->setEchoMode(QLineEdit::Password);
    txt_LockedPassword->setMaxLength(25);
    txt_LockedPassword->setAlignment(Qt::AlignCenter);
    txt_LockedPassword->setPlaceholderText(tr("Password, then Enter"));
    txt_LockedPassword->installEventFilter(this);
    setStyleSheet(art::lineEditStyle());

    tmr_Kill = instance.clock().makeTimer(QStringLiteral("tmr_Kill"), 30, this);
    connect(tmr_Kill, &ClockTimer::timeout, this, [this] {
        // Stopped on its first tick, so each start leads to exactly one unlocked().
        tmr_Kill->stop();
        Q_EMIT unlocked();
    });
}

LockView::~LockView() = default;

void LockView::load()
{
    // A fresh load allows up to four moves into the corner.
    m_placingsLeft = 4;
    placeInCorner();
    txt_LockedUserName->setText(m_instance.state().userName);
}

void LockView::placeInCorner()
{
    // The bottom-right corner of the area windows may use, above any panel or taskbar, with the
    // window's frame (known once the window system has framed it) inside that area too.
    QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen || m_placingsLeft <= 0)
        return;
    const QRect area = screen->availableGeometry();
    const QSize framed = frameGeometry().size();
    // Example: an available area at (0, 0) of 1920 by 1040 and a framed size of 215 by 200 give
    // the corner (1705, 840).
    const QPoint corner(
        area.x() + area.width() - framed.width(), area.y() + area.height() - framed.height());
    // A move raises a Move event that calls this again; the count is spent only when the window is
    // actually moved, so a window system that keeps shifting the window stops being chased once it
    // reaches zero.
    if (pos() != corner) {
        --m_placingsLeft;
        move(corner);
    }
}

QCoro::Task<> LockView::activate()
{
    QPointer<LockView> self(this);
    Instance &instance = m_instance;
    txt_LockedUserName->setText(instance.state().userName);
    // In silent mode the lock shows without its sound.
    if (!instance.state().silentMode)
        PlaySoundFile(instance, soundPath(instance, SoundFile::Locked));
    // False means the clock was stopped; the view may also have been deleted during the pause.
    const bool ran1 = co_await instance.clock().pause(0);
    if (!ran1 || !self)
        co_return;
    const QString path = instance.state().paths.lockMovie;
    // Without a lock movie file, only the sound marks the lock.
    if (!QFileInfo(path).isFile())
        co_return;
    // A movie already loaded from the same path is reused when the view is activated again.
    if (self->m_movie->path() != path || !self->m_movie->isLoaded())
        self->m_movie->load(path);
    const bool ran2 = co_await instance.clock().pause(0);
    if (!ran2 || !self)
        co_return;
    self->m_movie->setLoop(true);
    self->m_movie->play();
}

bool LockView::passwordUnlocks(const QString &password, const QByteArray &passPhrase)
{
    // An empty stored pass phrase rejects every password.
    return !passPhrase.isEmpty() && profilePassPhrase(password) == passPhrase;
}

void LockView::unlockCheck()
{
    if (passwordUnlocks(txt_LockedPassword->text(), m_instance.state().profile.passPhrase)) {
        // A correct password only starts the timer; unlocked() follows on its tick.
        tmr_Kill->start();
        return;
    }
    txt_LockedPassword->clear();
    m_instance.platform().messageBox().show(
        QStringLiteral("Vantrel Quorivane"), accessDeniedText(), MessageBoxLayer::Icon::Critical);
    // The movie loops again after the message.
    playMovieAgain();
}

void LockView::playMovieAgain()
{
    if (!m_movie->isLoaded())
        return;
    m_movie->setLoop(true);
    m_movie->play();
}

void LockView::movieCommand(const QString &command, const QString &argument)
{
    // Any command name counts; only the argument is checked.
    Q_UNUSED(command);
    if (argument == QLatin1String("UNLOCK"))
        unlockCheck();
}

void LockView::closeView()
{
    // From now on closeEvent() lets close requests through.
    m_mayClose = true;
    m_movie->unload();
    hide();
    deleteLater();
}

bool LockView::event(QEvent *event)
{
    // The flag keeps repeated activation events from restarting activate(); it is cleared on
    // deactivation, so the next activation plays the sound and movie again.
    if (event->type() == QEvent::WindowActivate && !m_activated) {
        m_activated = true;
        activate();
    } else if (event->type() == QEvent::WindowDeactivate) {
        m_activated = false;
    } else if (event->type() == QEvent::Show && !m_activated) {
        // Where the window system activates nothing (no display), showing counts as activation.
        m_activated = true;
        activate();
    }
    const bool handled = QWidget::event(event);
    // The frame comes with showing and may change with the window system's placing.
    if (event->type() == QEvent::Show)
        m_placingsLeft = std::max(m_placingsLeft, 2);
    if (event->type() == QEvent::Show || event->type() == QEvent::Move)
        placeInCorner();
    return handled;
}

bool LockView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == txt_LockedPassword) {
        switch (event->type()) {
        case QEvent::KeyPress: {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                unlockCheck();
                // Consumed, so the line edit does not also handle Enter.
                return true;
            }
            break;
        }
        case QEvent::MouseButtonPress:
        case QEvent::FocusIn:
            // A click or focus empties the box, so each attempt starts blank.
            txt_LockedPassword->clear();
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void LockView::closeEvent(QCloseEvent *event)
{
    // The password is the only way out.
    if (!m_mayClose && !m_instance.isFinishing())
        event->ignore();
    else
        QWidget::closeEvent(event);
}

} // namespace vqv
