#pragma once

#include "platform/MoviePlayer.h"
#include "platform/RequestRecord.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class QWidget;

namespace vqv {

class Clock;

// Makes movie players for the views and keeps one record of what all of them were asked to do.
class MovieLayer : public QObject
{
    Q_OBJECT
public:
    enum class Kind { Load, Play, Stop };
    Q_ENUM(Kind)

    struct Request {
        Kind kind = Kind::Load;
        QString path;
        bool loop = false;
        // Load: whether a movie loaded; Play: whether it plays now.
        bool ok = false;
    };

    MovieLayer(bool headless, Clock &clock, QObject *parent = nullptr);
    ~MovieLayer() override;

    // A player that fills `host`; it belongs to `host` (to this layer when host is null).
    MoviePlayer *createPlayer(QWidget *host);

    // Headless: what the next play() of any player plays; an empty queue plays nothing.
    void queueMovie(const HeadlessMovie &movie) { m_queue.append(movie); }
    int queuedMovies() const { return int(m_queue.size()); }
    const QList<Request> &record() const { return m_record.entries(); }
    void clearRecord() { m_record.clear(); }

    // Unloads every movie and empties the queue.
    void shutdown();

private:
    friend class MoviePlayer;
    HeadlessMovie takeMovie() { return m_queue.isEmpty() ? HeadlessMovie {} : m_queue.takeFirst(); }
    void addRecord(const Request &request) { m_record.append(request); }

    bool m_headless;
    Clock &m_clock;
    QList<HeadlessMovie> m_queue;
    RequestRecord<Request> m_record;
    QList<QPointer<MoviePlayer>> m_players;
};

} // namespace vqv
