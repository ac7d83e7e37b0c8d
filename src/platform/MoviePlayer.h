#pragma once

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class QQuickItem;
class QQuickWidget;

namespace vqv {

class Clock;
class MovieLayer;

// A command a headless movie sends, `at` seconds of clock time after play().
struct MovieCommand {
    QString command;
    QString argument;
    double at = 0;
};

// What the next headless play() does: it plays for `seconds` of clock time (0: it does not play,
// below 0: until stop()) and sends its commands in order.
struct HeadlessMovie {
    double seconds = 0;
    QList<MovieCommand> commands;
};

// Plays one movie inside a view. Movies are Qt Quick scenes: QML text in a file, whatever the
// file's name ("bin/zor.swf" is such a file). The scene's root item must be an Item and may
// declare:
//   property bool playing   The player sets it to true to start the movie and to false to stop
//                           it. The scene sets it to false itself when the movie has ended. A
//                           scene without it is a still picture: it shows but never "plays".
//   property bool loop      Set by the player before it starts the movie: true asks the scene to
//                           start over instead of ending.
//   signal command(string command, string argument)
//                           Passed on as the player's command() signal.
// Headless players load no scene: they play what MovieLayer::queueMovie() gave them.
class MoviePlayer : public QObject
{
    Q_OBJECT
public:
    // host: the widget the movie fills (real players only; may be null headless).
    MoviePlayer(MovieLayer &layer, bool headless, Clock &clock, QWidget *host);
    ~MoviePlayer() override;

    // Loads the movie file; a missing or broken file loads nothing and false comes back, and the
    // player then plays nothing.
    bool load(const QString &path);
    void play();
    void stop();
    void setLoop(bool loop);
    bool loop() const { return m_loop; }
    bool isPlaying() const;
    bool isLoaded() const;
    const QString &path() const { return m_path; }
    // Drops the movie without a word (no ended()), as when its view goes away.
    void unload();

    // The widget that shows the scene; null headless and while nothing is loaded.
    QQuickWidget *view() const;

Q_SIGNALS:
    void command(const QString &command, const QString &argument);
    // The movie stopped playing: it ran to its end or stop() was called.
    void ended();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private Q_SLOTS:
    void onScenePlayingChanged();

private:
    bool loadScene(const QString &path);
    void placeView();
    bool hasSceneProperty(const char *name) const;
    QCoro::Task<> runHeadless(quint64 generation, HeadlessMovie movie);

    QPointer<MovieLayer> m_layer;
    bool m_headless;
    Clock &m_clock;
    QPointer<QWidget> m_host;
    QString m_path;
    bool m_loop = false;

    // Real: the scene.
    QPointer<QQuickWidget> m_view;
    QPointer<QQuickItem> m_root;
    bool m_scenePlaying = false;

    // Headless: what plays. A new generation cancels what the previous play() still had to do.
    bool m_fileLoaded = false;
    bool m_playing = false;
    quint64 m_generation = 0;
};

} // namespace vqv
