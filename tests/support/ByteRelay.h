#pragma once

#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <memory>
#include <vector>

class QTcpServer;

namespace vqv::test {

// A relay of real loopback sockets: it listens on an address and port and forwards every
// connection it accepts to a target, both ways, so that a test can put it between two copies.
// It can cut what it forwards into small pieces, each written on its own a short gap apart, and
// merge several arrivals into one write: what TCP may do to frames on a real network.
class ByteRelay : public QObject
{
    Q_OBJECT
public:
    explicit ByteRelay(QObject *parent = nullptr);
    ~ByteRelay() override;

    // Listens on address:port; each connection accepted there is forwarded to target:targetPort.
    bool listen(
        const QHostAddress &address, quint16 port, const QHostAddress &target, quint16 targetPort);

    // Every forwarded run goes out in pieces of at most `bytes`, each written on its own, `gapMs`
    // apart. 0 forwards each run whole.
    void setPieceSize(int bytes, int gapMs = 5);
    // Arrivals are held until `arrivals` of them have come, or `holdMs` after the first of them,
    // and then forwarded as one run. 1 forwards each arrival as it comes.
    void setMerge(int arrivals, int holdMs = 2000);

    int connectionCount() const { return m_connections; }
    // Reads from either side and writes to either side so far.
    int readCount() const { return m_reads; }
    int writeCount() const { return m_writes; }
    qint64 bytesForwarded() const { return m_bytesForwarded; }

    // Closes every relayed connection on both sides.
    void closeAll();

Q_SIGNALS:
    void connectionRelayed();

private:
    struct Link;
    struct Pipe;
    void onNewConnection();
    void onReadable(Pipe &pipe);
    void release(Pipe &pipe);
    void pump(Pipe &pipe);
    void finishIfDrained(Pipe &pipe);

    QTcpServer *m_server;
    QHostAddress m_target;
    quint16 m_targetPort = 0;
    int m_pieceSize = 0;
    int m_gapMs = 5;
    int m_mergeArrivals = 1;
    int m_holdMs = 2000;
    int m_connections = 0;
    int m_reads = 0;
    int m_writes = 0;
    qint64 m_bytesForwarded = 0;
    std::vector<std::unique_ptr<Link>> m_links;
};

} // namespace vqv::test
