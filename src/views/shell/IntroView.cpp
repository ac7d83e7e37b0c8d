/*
 * Gives the first window: a fixed 640 by 400 view with a background picture and a movie player.
 * load() runs the single-instance guard and copies the resolved install paths into the engine
 * state. activate() yields once, plays the movie and polls it until it stops or the time limit
 * passes, then calls handOver(). A double-click on the view or on the movie's child widget, or
 * closing the window, also calls handOver(), which acts only once.
 */
#include "shell/IntroView.h"

#include "console/Artwork.h"
#include "platform/MovieLayer.h"
#include "platform/MoviePlayer.h"
#include "platform/Platform.h"
#include "services/Clock.h"
#include "services/EngineState.h"
#include "shell/Instance.h"
#include "shell/InstanceGuard.h"
#include "startup/InstallLayout.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QIcon>
#include <QMouseEvent>
#include <QPalette>
#include <QPointer>
#include <QQuickWidget>

namespace vqv {

IntroView::IntroView(Instance &instance, QWidget *parent)
    : QWidget(parent)
    , m_instance(instance)
{
    setObjectName(QStringLiteral("frm_Intro"));
    setWindowTitle(QStringLiteral("Intro"));
    setWindowIcon(QIcon(art::appIcon(64)));
    setFixedSize(640, 400);
    QPalette colors = palette();
    colors.setBrush(QPalette::Window, QBrush(art::backgroundPicture(size())));
    setPalette(colors);
    setAutoFillBackground(true);

    // The player is created as a child of this view, so it goes when the view is deleted.
    m_shock1 = instance.platform().movies().createPlayer(this);
    m_shock1->setObjectName(QStringLiteral("Shock1"));
}

IntroView::~IntroView() = default;

bool IntroView::load()
{
    if (DetectAnotherQV(m_instance))
        return false;
    // The login view and the sounds need these before the console exists.
    EnginePaths &paths = m_instance.state().paths;
    // Of the resolved layout, only these four paths are copied into the state.
    const EnginePaths layout = resolveInstallLayout(m_instance.installFolder());
    paths.installFolder = layout.installFolder;
    paths.binFolder = layout.binFolder;
    paths.soundsFolder = layout.soundsFolder;
    paths.introMovie = layout.introMovie;
    return true;
}

QCoro::Task<> IntroView::activate()
{
    QPointer<IntroView> self(this);
    Clock &clock = m_instance.clock();
    const QString movie = m_instance.state().paths.introMovie;
    const bool play = !m_instance.hasSwitch(QStringLiteral("-i")) && QFileInfo(movie).isFile();
    if (play && m_shock1->load(movie)) {
        // The scene lives in a child widget, which would take the double-click for itself.
        if (m_shock1->view())
            m_shock1->view()->installEventFilter(this);
        // A false result means the clock was stopped by finish(); the view may also have been
        // deleted or handed over during the pause, so nothing more is touched.
        const bool ran = co_await clock.pause(0);
        if (!ran || !self || self->m_handedOver)
            co_return;
        self->m_shock1->play();
        self->m_shock1->setLoop(false);
        const qint64 started = clock.monotonicMs();
        // With 30 seconds and a 0.05 second poll, the loop checks the movie at most about 600
        // times, i.e. 30000 ms.
        const auto limitMs = qint64(MaximumMovieSeconds * 1000);
        while (self->m_shock1->isPlaying() && clock.monotonicMs() - started < limitMs) {
            const bool polled = co_await clock.pause(PollSeconds);
            if (!polled || !self || self->m_handedOver)
                co_return;
        }
    }
    // Also reached straight away when no movie plays ("-i", no file, or a failed load), so the
    // login view follows at once.
    if (self && !m_instance.isFinishing())
        self->handOver();
}

void IntroView::handOver()
{
    if (m_handedOver || m_instance.isFinishing())
        return;
    // Set before anything else, so a double-click or close arriving during the handover returns
    // early.
    m_handedOver = true;
    m_shock1->unload();
    m_instance.showLogin();
    // closeIntro() hides this view and defers its deletion, so this object still exists when
    // handOver() returns.
    m_instance.closeIntro();
}

void IntroView::mouseDoubleClickEvent(QMouseEvent *event)
{
    event->accept();
    handOver();
}

bool IntroView::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonDblClick) {
        handOver();
        // Consumed, so the movie's child widget does not also act on the double-click.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void IntroView::closeEvent(QCloseEvent *event)
{
    // Closing the intro skips it, as a double-click does.
    event->accept();
    handOver();
}

} // namespace vqv
