/*
 * Plays one movie, either as a QML scene in a QQuickWidget or, headless, as a timed script taken
 * from the layer's queue. Every load(), play() and stop() is reported to the MovieLayer record. A
 * real scene reports its end through its `playing` property's change notice. A headless run is a
 * coroutine that stops as soon as m_generation changes, and play(), stop() and unload() each
 * increment it.
 */
#include "platform/MoviePlayer.h"

#include "platform/MovieLayer.h"
#include "services/Clock.h"

#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QLayout>
#include <QMetaProperty>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWidget>
#include <QWidget>

namespace vqv {

MoviePlayer::MoviePlayer(MovieLayer &layer, bool headless, Clock &clock, QWidget *host)
    : QObject(host)
    , m_layer(&layer)
    , m_headless(headless)
    , m_clock(clock)
    , m_host(host)
{
    // The filter is only needed to resize the view along with a host that has no layout.
    if (m_host && !m_headless)
        m_host->installEventFilter(this);
}

MoviePlayer::~MoviePlayer()
{
    unload();
}

bool MoviePlayer::load(const QString &path)
{
    // Unloading first removes the previous scene and cancels any headless run still pending.
    unload();
    m_path = path;
    // Headless, the file only has to exist; its contents are not read.
    const bool ok = m_headless ? QFileInfo(path).isFile() : loadScene(path);
    m_fileLoaded = m_headless && ok;
    if (m_layer)
        m_layer->addRecord({ MovieLayer::Kind::Load, path, m_loop, ok });
    return ok;
}

QQuickWidget *MoviePlayer::view() const
{
    return m_view;
}

bool MoviePlayer::isLoaded() const
{
    return m_headless ? m_fileLoaded : !m_root.isNull();
}

bool MoviePlayer::hasSceneProperty(const char *name) const
{
    return m_root && m_root->metaObject()->indexOfProperty(name) >= 0;
}

bool MoviePlayer::loadScene(const QString &path)
{
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        return false;
    const QUrl url = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());

    auto *view = new QQuickWidget(m_host);
    view->setResizeMode(QQuickWidget::SizeRootObjectToView);
    // Built here rather than by setSource() so that a broken scene, or a root that is no Item,
    // is refused before anything shows.
    auto *component = new QQmlComponent(view->engine(), view);
    component->setData(file.readAll(), url);
    // Any compile error makes isReady() false, and nothing is created.
    QObject *object = component->isReady() ? component->create() : nullptr;
    auto *root = qobject_cast<QQuickItem *>(object);
    if (!root) {
        if (component->isError())
            qWarning(
                "Movie %s: %s", qUtf8Printable(path), qUtf8Printable(component->errorString()));
        // This deletes an object that was created but is not an Item; when nothing was created, it
        // deletes null.
        delete object;
        view->deleteLater();
        return false;
    }
    // From here the view takes over the component and the root it built.
    view->setContent(url, component, root);
    m_view = view;
    m_root = root;

    const QMetaObject *scene = root->metaObject();
    // The notify and command connections are looked up by name because the scene declares these
    // members at runtime, and neither may exist.
    const int playing = scene->indexOfProperty("playing");
    if (playing >= 0 && scene->property(playing).hasNotifySignal()) {
        connect(root, scene->property(playing).notifySignal(), this,
            metaObject()->method(metaObject()->indexOfSlot("onScenePlayingChanged()")));
    }
    const int sceneCommand = scene->indexOfSignal("command(QString,QString)");
    if (sceneCommand >= 0) {
        connect(root, scene->method(sceneCommand), this,
            metaObject()->method(metaObject()->indexOfSignal("command(QString,QString)")));
    }
    if (hasSceneProperty("loop"))
        root->setProperty("loop", m_loop);
    // This is the starting value for onScenePlayingChanged(), which emits ended() only when it
    // sees true turn to false.
    m_scenePlaying = isPlaying();
    placeView();
    view->show();
    return true;
}

void MoviePlayer::placeView()
{
    if (!m_view || !m_host)
        return;
    if (m_host->layout())
        m_host->layout()->addWidget(m_view);
    else
        m_view->setGeometry(m_host->rect());
}

bool MoviePlayer::eventFilter(QObject *watched, QEvent *event)
{
    // Only a host without a layout needs its view resized by hand; a layout resizes its own
    // widgets.
    if (watched == m_host && event->type() == QEvent::Resize && m_view && !m_host->layout())
        m_view->setGeometry(m_host->rect());
    return QObject::eventFilter(watched, event);
}

void MoviePlayer::play()
{
    if (m_headless) {
        // Incrementing the generation before the loaded check means a play() with nothing loaded
        // still cancels an earlier run.
        const quint64 generation = ++m_generation;
        if (m_fileLoaded) {
            const HeadlessMovie movie = m_layer ? m_layer->takeMovie() : HeadlessMovie {};
            // Any nonzero length counts as playing: a negative length plays until stop(), while 0,
            // or an empty queue, plays nothing.
            m_playing = movie.seconds != 0;
            runHeadless(generation, movie);
        }
    } else if (m_root) {
        // Loop is set before playing starts, because the scene reads it when it starts.
        if (hasSceneProperty("loop"))
            m_root->setProperty("loop", m_loop);
        if (hasSceneProperty("playing"))
            m_root->setProperty("playing", true);
    }
    if (m_layer)
        m_layer->addRecord({ MovieLayer::Kind::Play, m_path, m_loop, isPlaying() });
}

void MoviePlayer::stop()
{
    if (m_layer)
        m_layer->addRecord({ MovieLayer::Kind::Stop, m_path, m_loop, false });
    if (m_headless) {
        ++m_generation;
        // ended() is emitted only when something was actually playing, so stopping an idle player
        // emits nothing.
        if (m_playing) {
            m_playing = false;
            Q_EMIT ended();
        }
    } else if (hasSceneProperty("playing")) {
        // ended() follows from the scene's change notice.
        m_root->setProperty("playing", false);
    }
}

void MoviePlayer::setLoop(bool loop)
{
    m_loop = loop;
    if (hasSceneProperty("loop"))
        m_root->setProperty("loop", loop);
}

bool MoviePlayer::isPlaying() const
{
    if (m_headless)
        return m_playing;
    return hasSceneProperty("playing") && m_root->property("playing").toBool();
}

void MoviePlayer::unload()
{
    ++m_generation;
    m_playing = false;
    m_fileLoaded = false;
    m_scenePlaying = false;
    // Disconnecting means a scene that is going away cannot emit ended() or command() through this
    // player.
    if (m_root)
        m_root->disconnect(this);
    m_root = nullptr;
    if (m_view) {
        m_view->hide();
        // Later: the scene may be in the middle of sending a signal that led here.
        m_view->deleteLater();
    }
    m_view = nullptr;
}

void MoviePlayer::onScenePlayingChanged()
{
    const bool now = isPlaying();
    const bool was = m_scenePlaying;
    m_scenePlaying = now;
    if (was && !now)
        Q_EMIT ended();
}

QCoro::Task<> MoviePlayer::runHeadless(quint64 generation, HeadlessMovie movie)
{
    // Members are only touched through `self`, after checking that this play() still counts.
    QPointer<MoviePlayer> self(this);
    Clock &clock = m_clock;
    auto current = [&] { return self && self->m_generation == generation; };

    // Example: commands at 1 and 3 with seconds 5 pause for 0, 1, 2 and 2, then emit ended(). A
    // command whose `at` has already passed is sent without waiting.
    double elapsed = 0;
    const bool ran1 = co_await clock.pause(0);
    // Each pause ends the run when the clock stopped, or when a newer play(), stop() or unload()
    // bumped the generation.
    if (!ran1 || !current())
        co_return;
    for (const MovieCommand &command : movie.commands) {
        if (command.at > elapsed) {
            const bool ran2 = co_await clock.pause(command.at - elapsed);
            if (!ran2 || !current())
                co_return;
            elapsed = command.at;
        }
        Q_EMIT self->command(command.command, command.argument);
        // A slot connected to command() may stop, replay or delete the player, so the check is
        // repeated after every emit.
        if (!current())
            co_return;
    }
    // For a length of 0 or less, the run stops here without emitting ended(). A negative length
    // leaves m_playing true until stop().
    if (!(movie.seconds > 0))
        co_return;
    if (movie.seconds > elapsed) {
        const bool ran3 = co_await clock.pause(movie.seconds - elapsed);
        if (!ran3 || !current())
            co_return;
    }
    self->m_playing = false;
    Q_EMIT self->ended();
}

} // namespace vqv
