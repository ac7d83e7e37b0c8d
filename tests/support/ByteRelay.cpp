/*
 * Forwards each accepted TCP connection to one fixed target through a Link of two Pipes, one per
 * direction. Bytes read from a pipe's source are held until enough arrivals have come or the hold
 * timer fires. They are then released into the pipe's queue, which pump writes whole or in pieces
 * spaced by the gap timer, and only while the destination socket is connected. When a source
 * disconnects, what it had held is released, and the other side is closed once nothing is held or
 * queued. The connection, read, write and byte counters are shared by every link.
 */
#include "support/ByteRelay.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace vqv::test {

// One direction of a relayed connection.
struct ByteRelay::Pipe {
    QPointer<QTcpSocket> from;
    QPointer<QTcpSocket> to;
    QByteArray held; // arrivals waiting to be merged
    // Reads merged into held since the last release; compared against m_mergeArrivals.
    int heldArrivals = 0;
    QByteArray queue; // released, waiting to be written
    QTimer holdTimer;
    QTimer gapTimer;
    // Set when the source disconnects; it lets finishIfDrained close the destination once
    // everything has gone out.
    bool sourceClosed = false;
};

struct ByteRelay::Link {
    QPointer<QTcpSocket> client;
    QPointer<QTcpSocket> target;
    Pipe up; // client to target
    Pipe down; // target to client
};

ByteRelay::ByteRelay(QObject *parent)
    : QObject(parent)
    , m_server(new QTcpServer(this))
{
    connect(m_server, &QTcpServer::newConnection, this, &ByteRelay::onNewConnection);
}

ByteRelay::~ByteRelay()
{
    // The sockets go first, without their handlers, so none of them reaches a link that is gone.
    for (const auto &link : m_links) {
        for (QTcpSocket *socket : { link->client.data(), link->target.data() }) {
            if (!socket)
                continue;
            disconnect(socket, nullptr, this, nullptr);
            socket->abort();
            delete socket;
        }
    }
    m_links.clear();
}

bool ByteRelay::listen(
    const QHostAddress &address, quint16 port, const QHostAddress &target, quint16 targetPort)
{
    m_target = target;
    m_targetPort = targetPort;
    return m_server->listen(address, port);
}

void ByteRelay::setPieceSize(int bytes, int gapMs)
{
    // Negative values clamp to 0, which means whole runs with no gap.
    m_pieceSize = qMax(0, bytes);
    m_gapMs = qMax(0, gapMs);
}

void ByteRelay::setMerge(int arrivals, int holdMs)
{
    // At least 1, so every arrival counts toward a release.
    m_mergeArrivals = qMax(1, arrivals);
    m_holdMs = qMax(0, holdMs);
}

void ByteRelay::closeAll()
{
    for (const auto &link : m_links) {
        if (link->client)
            link->client->abort();
        if (link->target)
            link->target->abort();
    }
}

void ByteRelay::onNewConnection()
{
    // One newConnection signal can stand for several pending connections, so all of them are taken
    // here.
    while (QTcpSocket *client = m_server->nextPendingConnection()) {
        auto link = std::make_unique<Link>();
        auto *target = new QTcpSocket(this);
        link->client = client;
        link->target = target;
        link->up.from = client;
        link->up.to = target;
        link->down.from = target;
        link->down.to = client;
        // Each pipe lives inside a heap-allocated Link owned by m_links, so the pipe pointers
        // captured below stay valid while the link exists, even when the vector grows.
        for (Pipe *pipe : { &link->up, &link->down }) {
            pipe->holdTimer.setSingleShot(true);
            pipe->gapTimer.setSingleShot(true);
            connect(&pipe->holdTimer, &QTimer::timeout, this, [this, pipe] { release(*pipe); });
            connect(&pipe->gapTimer, &QTimer::timeout, this, [this, pipe] { pump(*pipe); });
            connect(pipe->from, &QTcpSocket::readyRead, this, [this, pipe] { onReadable(*pipe); });
            connect(pipe->from, &QTcpSocket::disconnected, this, [this, pipe] {
                // The last bytes are read before the pipe is marked closed, so they join held and
                // go out with the release even if fewer than the merge count arrived.
                onReadable(*pipe);
                pipe->sourceClosed = true;
                release(*pipe);
            });
        }
        Pipe *up = &link->up;
        // Client bytes that arrive before the target connects wait in up.queue, because pump skips
        // an unconnected destination; this kick sends them. The down pipe needs no kick, since its
        // source is the target itself.
        connect(target, &QTcpSocket::connected, this, [this, up, target] {
            target->setSocketOption(QAbstractSocket::LowDelayOption, 1);
            pump(*up);
        });
        client->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        // From the relay's own address, so the target sees the relay as its peer.
        target->bind(m_server->serverAddress(), 0);
        // The target comes from listen(), which must have been called first.
        target->connectToHost(m_target, m_targetPort);
        m_links.push_back(std::move(link));
        ++m_connections;
        Q_EMIT connectionRelayed();
    }
}

void ByteRelay::onReadable(Pipe &pipe)
{
    if (!pipe.from)
        return;
    const QByteArray data = pipe.from->readAll();
    if (data.isEmpty())
        return;
    ++m_reads;
    pipe.held += data;
    // With a merge of 3, the first arrival starts the hold timer and the third releases all three
    // as one run. If the third never comes, the timer releases the first two after m_holdMs.
    if (++pipe.heldArrivals >= m_mergeArrivals)
        release(pipe);
    else if (!pipe.holdTimer.isActive())
        pipe.holdTimer.start(m_holdMs);
}

void ByteRelay::release(Pipe &pipe)
{
    pipe.holdTimer.stop();
    pipe.queue += pipe.held;
    pipe.held.clear();
    pipe.heldArrivals = 0;
    pump(pipe);
}

void ByteRelay::pump(Pipe &pipe)
{
    // While the gap timer runs, nothing is written; its timeout calls pump again for the next
    // piece.
    if (!pipe.to || pipe.to->state() != QAbstractSocket::ConnectedState || pipe.gapTimer.isActive())
        return;
    if (pipe.queue.isEmpty()) {
        finishIfDrained(pipe);
        return;
    }
    // With a piece size of 4 and 10 queued bytes, pieces of 4, 4 and 2 go out, each followed by a
    // gap.
    const qsizetype size
        = m_pieceSize > 0 ? qMin<qsizetype>(m_pieceSize, pipe.queue.size()) : pipe.queue.size();
    pipe.to->write(pipe.queue.first(size));
    pipe.to->flush();
    pipe.queue.remove(0, size);
    ++m_writes;
    m_bytesForwarded += size;
    // Even the first piece of a later run keeps the gap, so no two pieces go out together.
    if (m_pieceSize > 0)
        pipe.gapTimer.start(m_gapMs);
    else
        finishIfDrained(pipe);
}

void ByteRelay::finishIfDrained(Pipe &pipe)
{
    // Held bytes are checked too, because a gap timeout can reach here while a merge is still
    // waiting on the hold timer.
    if (pipe.sourceClosed && pipe.held.isEmpty() && pipe.queue.isEmpty() && pipe.to)
        pipe.to->disconnectFromHost();
}

} // namespace vqv::test
