/*
 * Creates MoviePlayer objects, keeps weak pointers to them for shutdown(), and supplies the
 * headless movie queue that they draw from.
 */
#include "platform/MovieLayer.h"

#include <QWidget>

namespace vqv {

MovieLayer::MovieLayer(bool headless, Clock &clock, QObject *parent)
    : QObject(parent)
    , m_headless(headless)
    , m_clock(clock)
{ }

MovieLayer::~MovieLayer()
{
    shutdown();
}

MoviePlayer *MovieLayer::createPlayer(QWidget *host)
{
    auto *player = new MoviePlayer(*this, m_headless, m_clock, host);
    if (!host)
        player->setParent(this);
    // Drops players that are already destroyed.
    m_players.removeAll(nullptr);
    m_players.append(player);
    return player;
}

void MovieLayer::shutdown()
{
    m_queue.clear();
    // Iterates over a copy, because unloading can run code that creates players.
    const auto players = m_players;
    for (const QPointer<MoviePlayer> &player : players) {
        if (player)
            player->unload();
    }
}

} // namespace vqv
