/*
 * Gives Qt TCP sockets the shape of an indexed socket array. SocketArray maps indexes to
 * SocketElement objects and emits every event with the element's index; an element holds a
 * QTcpServer while listening, otherwise at most one QTcpSocket. Incoming connections wait in the
 * array's pending table under a request id until some element Accepts them. Every Listen, Accept,
 * Connect and Close raises the element's generation, and queued events and host lookups carry the
 * generation they began in and are dropped once it changed. While m_callDepth is above zero the
 * element is inside one of its own calls, and raise() queues events instead of emitting them.
 */
#include "services/SocketArray.h"

#include "services/LocalAddress.h"

#include <QHostAddress>
#include <QHostInfo>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <algorithm>

namespace vqv {

namespace {

// Highest index a control array takes, as with the old control.
constexpr int MaxIndex = 32767;
// A closed connection keeps flushing what was sent before Close for at most this long.
constexpr int LingerMs = 30000;

QString ipv4Text(const QHostAddress &address)
{
    bool ok = false;
    const quint32 v4 = address.toIPv4Address(&ok);
    return ok ? QHostAddress(v4).toString() : address.toString();
}

struct ErrorText {
    int number;
    const char *text;
};

// Any Qt error not named here is reported as sckConnectAborted.
ErrorText errorFor(QAbstractSocket::SocketError error)
{
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
        return { sckConnectionRefused, "Connection is forcefully rejected" };
    case QAbstractSocket::SocketTimeoutError:
        return { sckTimedout, "Attempt to connect timed out without establishing a connection" };
    case QAbstractSocket::HostNotFoundError:
        return { sckHostNotFound, "Authoritative answer: Host not found" };
    case QAbstractSocket::AddressInUseError:
        return { sckAddressInUse, "Address in use" };
    case QAbstractSocket::SocketAddressNotAvailableError:
        return { sckAddressNotAvailable, "Address not available from the local machine" };
    case QAbstractSocket::SocketAccessError:
        return { sckPermissionDenied, "Permission denied" };
    case QAbstractSocket::SocketResourceError:
        return { sckNoBufferSpace, "No buffer space is available" };
    case QAbstractSocket::NetworkError:
        return { sckNetworkUnreachable,
            "The network cannot be reached from this host at this time" };
    case QAbstractSocket::RemoteHostClosedError:
        return { sckConnectionReset, "The connection is reset by remote side" };
    default:
        return { sckConnectAborted, "Connection is aborted due to timeout or other failure" };
    }
}

} // namespace

// ---- SocketElement ----

SocketElement::SocketElement(SocketArray *array, int index)
    : QObject(array)
    , m_array(array)
    , m_index(index)
{ }

SocketElement::~SocketElement()
{
    // No event may reach a handler from an element that is going away.
    if (m_socket) {
        // Disconnected first, so that the signals abort() itself emits reach no handler.
        disconnect(m_socket, nullptr, this, nullptr);
        m_socket->abort();
        delete m_socket;
    }
    if (m_server) {
        disconnect(m_server, nullptr, this, nullptr);
        delete m_server;
    }
}

QString SocketElement::LocalIP() const
{
    if (!m_array->bindAddress().isEmpty())
        return m_array->bindAddress();
    if (m_socket && m_socket->state() == QAbstractSocket::ConnectedState)
        return ipv4Text(m_socket->localAddress());
    if (m_server && m_server->serverAddress() != QHostAddress(QHostAddress::AnyIPv4))
        return ipv4Text(m_server->serverAddress());
    return firstLocalIPv4();
}

QString SocketElement::RemoteHostIP() const
{
    return m_remoteIP;
}

int SocketElement::State() const
{
    // The checks go in precedence order. A failed element stays sckError until Close clears
    // m_failed, and Listen, Accept and Connect all refuse anything but sckClosed, so a failed
    // element must be closed before reuse.
    if (m_unloaded)
        return sckClosed;
    if (m_failed)
        return sckError;
    if (m_server)
        return sckListening;
    if (!m_socket)
        return sckClosed;
    if (m_peerClosed)
        return sckClosing;
    if (m_resolving)
        return sckResolvingHost;
    switch (m_socket->state()) {
    case QAbstractSocket::UnconnectedState:
        return sckClosed;
    case QAbstractSocket::HostLookupState:
        return sckResolvingHost;
    case QAbstractSocket::ConnectingState:
        return sckConnecting;
    case QAbstractSocket::ConnectedState:
        return sckConnected;
    case QAbstractSocket::BoundState:
        return sckOpen;
    case QAbstractSocket::ClosingState:
        return sckClosing;
    case QAbstractSocket::ListeningState:
        return sckListening;
    }
    return sckClosed;
}

bool SocketElement::Listen()
{
    if (State() != sckClosed || m_unloaded)
        return false;
    // A leftover socket in the unconnected state reads as sckClosed; it is released before the
    // server is made.
    releaseSocket();
    const QString &bind = m_array->bindAddress();
    const QHostAddress address
        = bind.isEmpty() ? QHostAddress(QHostAddress::AnyIPv4) : QHostAddress(bind);
    auto *server = new QTcpServer(this);
    // LocalPort 0 lets the system pick a free port; the port actually bound is copied back after
    // success.
    if (!server->listen(address, LocalPort)) {
        delete server;
        return false;
    }
    ++m_generation;
    m_server = server;
    LocalPort = server->serverPort();
    connect(server, &QTcpServer::newConnection, this, &SocketElement::onNewConnection);
    return true;
}

bool SocketElement::Accept(int requestId)
{
    if (State() != sckClosed || m_unloaded)
        return false;
    // An unknown or already taken id yields an empty Pending with no socket, and Accept fails
    // without touching the element.
    SocketArray::Pending pending = m_array->takePending(requestId);
    if (!pending.socket)
        return false;
    releaseSocket();
    ++m_generation;
    m_failed = false;
    m_wasConnected = true;
    QTcpSocket *socket = pending.socket;
    // attach reparents the socket from the array to this element and connects its signals.
    attach(socket);
    socket->setSocketOption(QAbstractSocket::KeepAliveOption, 1);
    m_remoteIP = pending.peerIP;
    RemoteHost = pending.peerIP;
    RemotePort = pending.peerPort;
    // The peer may have closed while the connection waited; then State() reads sckClosing and a
    // Close event follows.
    m_peerClosed = socket->state() != QAbstractSocket::ConnectedState;

    // What came in while the connection waited has no readyRead left to announce it.
    ++m_callDepth;
    if (socket->bytesAvailable() > 0) {
        raise([this] {
            // Checked again when delivered, since the data may have been read meanwhile.
            if (m_socket && m_socket->bytesAvailable() > 0)
                Q_EMIT m_array->DataArrival(m_index, m_socket->bytesAvailable());
        });
    }
    if (m_peerClosed)
        raise([this] { Q_EMIT m_array->Close(m_index); });
    --m_callDepth;
    return true;
}

// Returns true once an attempt began; any failure, an IPv6 literal included, arrives later as an
// Error event.
bool SocketElement::Connect()
{
    if (State() != sckClosed || m_unloaded)
        return false;
    releaseSocket();
    ++m_generation;
    m_failed = false;
    m_wasConnected = false;
    m_peerClosed = false;
    m_remoteIP.clear();

    auto *socket = new QTcpSocket(this);
    attach(socket);
    ++m_callDepth;
    // Text that parses as an IP address connects at once; anything else is treated as a host name.
    const QString host = RemoteHost.trimmed();
    QHostAddress target;
    if (target.setAddress(host)) {
        if (target.protocol() == QAbstractSocket::IPv4Protocol) {
            connectTo(target);
        } else {
            const ErrorText e = errorFor(QAbstractSocket::HostNotFoundError);
            raiseError(e.number, QString::fromLatin1(e.text));
        }
    } else {
        // A host name is looked up away from the window's thread and called at its first IPv4
        // address; until then the element is resolving.
        m_resolving = true;
        const quint64 generation = m_generation;
        QHostInfo::lookupHost(host, this, [this, generation](const QHostInfo &info) {
            // A lookup that finishes after Close, a new Connect or an Unload is ignored: the
            // generation changed, the element is unloaded, or releaseSocket cleared m_resolving.
            if (generation != m_generation || m_unloaded || !m_resolving)
                return;
            m_resolving = false;
            const QList<QHostAddress> addresses = info.addresses();
            const auto ipv4
                = std::find_if(addresses.cbegin(), addresses.cend(), [](const QHostAddress &a) {
                      return a.protocol() == QAbstractSocket::IPv4Protocol;
                  });
            ++m_callDepth;
            if (ipv4 == addresses.cend()) {
                const ErrorText e = errorFor(QAbstractSocket::HostNotFoundError);
                raiseError(e.number, QString::fromLatin1(e.text));
            } else {
                connectTo(*ipv4);
            }
            --m_callDepth;
        });
    }
    --m_callDepth;
    return true;
}

void SocketElement::connectTo(const QHostAddress &target)
{
    if (!m_socket)
        return;
    // The peer's address is recorded before connecting, so RemoteHostIP answers while the call is
    // still in progress.
    m_remoteIP = ipv4Text(target);
    const QString &bind = m_array->bindAddress();
    // With a bind address the socket is first bound to it on port 0, letting the system choose the
    // local port; a failed bind reports sckAddressNotAvailable unless the element already failed.
    if (bind.isEmpty() || m_socket->bind(QHostAddress(bind), 0))
        m_socket->connectToHost(target, RemotePort);
    else if (!m_failed)
        raiseError(sckAddressNotAvailable,
            QString::fromLatin1(errorFor(QAbstractSocket::SocketAddressNotAvailableError).text));
}

bool SocketElement::SendData(const QByteArray &data)
{
    // Only a connected element sends; empty data counts as sent without a write, and a write that
    // buffers fewer bytes than given fails.
    if (State() != sckConnected)
        return false;
    if (data.isEmpty())
        return true;
    if (m_socket->write(data) != data.size())
        return false;
    // Out now rather than when the caller is done: a relayed line must not wait for this copy's
    // own work on it. The progress events still come from the event loop.
    ++m_callDepth;
    // bytesWritten signals raised during this flush are deferred by onBytesWritten because the
    // depth is above zero.
    m_socket->flush();
    --m_callDepth;
    return true;
}

QByteArray SocketElement::GetData()
{
    if (!m_socket || m_unloaded)
        return {};
    // Takes every buffered byte; PeekData leaves them in place.
    return m_socket->readAll();
}

QByteArray SocketElement::PeekData() const
{
    if (!m_socket || m_unloaded)
        return {};
    return m_socket->peek(m_socket->bytesAvailable());
}

qint64 SocketElement::BytesReceived() const
{
    if (!m_socket || m_unloaded)
        return 0;
    return m_socket->bytesAvailable();
}

void SocketElement::SetReadLimit(qint64 bytes)
{
    // Qt's read buffer limit: 0 means unlimited, and a full buffer stops reading from the peer
    // until data is taken.
    if (m_socket)
        m_socket->setReadBufferSize(bytes);
}

void SocketElement::Close()
{
    // The new generation voids every queued event and pending lookup of the earlier use; the flags
    // are cleared so State() reads sckClosed again, while m_unloaded stays as it was.
    ++m_generation;
    releaseServer();
    releaseSocket();
    m_failed = false;
    m_wasConnected = false;
    m_peerClosed = false;
}

void SocketElement::attach(QTcpSocket *socket)
{
    // Every connection made here has this element as receiver, so disconnect(socket, nullptr,
    // this, nullptr) cuts them all.
    m_socket = socket;
    socket->setParent(this);
    connect(socket, &QTcpSocket::connected, this, &SocketElement::onConnected);
    connect(socket, &QTcpSocket::readyRead, this, &SocketElement::onReadyRead);
    connect(socket, &QTcpSocket::bytesWritten, this, &SocketElement::onBytesWritten);
    connect(socket, &QTcpSocket::disconnected, this, &SocketElement::onDisconnected);
    connect(socket, &QTcpSocket::errorOccurred, this,
        [this](QAbstractSocket::SocketError error) { onSocketError(int(error)); });
}

void SocketElement::releaseSocket()
{
    // Cleared even when there is no socket, so that an address lookup still running is ignored
    // when it returns.
    m_resolving = false;
    if (!m_socket)
        return;
    QTcpSocket *socket = m_socket;
    m_socket = nullptr;
    disconnect(socket, nullptr, this, nullptr);
    // The socket may be the sender of the signal whose handler closes us, and what was sent
    // before Close should still reach the peer: it flushes on its own, then goes.
    socket->setParent(m_array);
    if (socket->state() == QAbstractSocket::ConnectedState) {
        // A connected socket ends on the peer's disconnect, when the linger timer aborts it, or at
        // once when disconnectFromHost had nothing left to send. The timer uses the socket as
        // context, so it does not fire after the socket is gone.
        connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
        QTimer::singleShot(LingerMs, socket, [socket] {
            socket->abort();
            socket->deleteLater();
        });
        socket->disconnectFromHost();
        if (socket->state() == QAbstractSocket::UnconnectedState)
            socket->deleteLater();
    } else {
        socket->abort();
        socket->deleteLater();
    }
}

void SocketElement::releaseServer()
{
    if (!m_server)
        return;
    QTcpServer *server = m_server;
    m_server = nullptr;
    disconnect(server, nullptr, this, nullptr);
    server->close();
    server->deleteLater();
    // Connections this listener received but nobody accepted are aborted with it.
    m_array->dropPending(this);
}

void SocketElement::raise(const std::function<void()> &emitEvent)
{
    // Outside the element's own calls an event is emitted at once; inside, as during Accept, it is
    // queued and runs only if the generation is unchanged and the element still loaded.
    if (m_callDepth == 0) {
        emitEvent();
        return;
    }
    const quint64 generation = m_generation;
    QMetaObject::invokeMethod(
        this,
        [this, generation, emitEvent] {
            if (generation == m_generation && !m_unloaded)
                emitEvent();
        },
        Qt::QueuedConnection);
}

void SocketElement::raiseError(int number, const QString &description)
{
    // Set at once, so State() reads sckError before the queued event arrives.
    m_failed = true;
    raise([this, number, description] { Q_EMIT m_array->Error(m_index, number, description); });
}

void SocketElement::onNewConnection()
{
    const QPointer<QTcpServer> server = m_server;
    const QPointer<SocketElement> self = this;
    // A handler may close this element; the loop stops as soon as it does.
    while (self && server && m_server == server && server->hasPendingConnections()) {
        QTcpSocket *socket = server->nextPendingConnection();
        if (!socket)
            break;
        // Each waiting connection gets its own request id and a ConnectionRequest emitted
        // directly, not through raise(); a handler may Accept it on another element during the
        // emit.
        const int requestId = m_array->addPending(socket, this);
        Q_EMIT m_array->ConnectionRequest(m_index, requestId);
    }
}

void SocketElement::onConnected()
{
    if (!m_socket)
        return;
    // Marks the call as connected, so a later disconnect counts as a Close and a
    // RemoteHostClosedError is not reported as an error.
    m_wasConnected = true;
    m_socket->setSocketOption(QAbstractSocket::KeepAliveOption, 1);
    m_remoteIP = ipv4Text(m_socket->peerAddress());
    raise([this] { Q_EMIT m_array->Connect(m_index); });
}

void SocketElement::onReadyRead()
{
    if (!m_socket)
        return;
    // Reports everything buffered, not only what just arrived.
    const qint64 total = m_socket->bytesAvailable();
    if (total > 0)
        raise([this, total] { Q_EMIT m_array->DataArrival(m_index, total); });
}

void SocketElement::onBytesWritten(qint64 bytes)
{
    if (!m_socket)
        return;
    if (m_callDepth > 0) {
        // Written inside a send: its caller hears of it from the event loop, as of any write.
        const quint64 generation = m_generation;
        QMetaObject::invokeMethod(
            this,
            [this, generation, bytes] {
                if (generation == m_generation && !m_unloaded && m_socket)
                    reportWritten(bytes);
            },
            Qt::QueuedConnection);
        return;
    }
    reportWritten(bytes);
}

// SendProgress carries the bytes just written and those still queued; a 10000-byte send written as
// 8192 then 1808 gives (8192, 1808), then (1808, 0) followed by SendComplete.
void SocketElement::reportWritten(qint64 bytes)
{
    const QPointer<SocketElement> self = this;
    const QTcpSocket *socket = m_socket;
    Q_EMIT m_array->SendProgress(m_index, bytes, socket->bytesToWrite());
    // The handler may have closed or unloaded the element.
    if (!self || m_socket != socket || m_unloaded)
        return;
    if (m_socket->bytesToWrite() == 0)
        Q_EMIT m_array->SendComplete(m_index);
}

void SocketElement::onDisconnected()
{
    // A call that never connected ends with its Error event alone.
    if (!m_wasConnected || m_peerClosed)
        return;
    // Set before the event so that a second disconnect, or one after Accept already saw the peer
    // gone, raises no second Close.
    m_peerClosed = true;
    raise([this] { Q_EMIT m_array->Close(m_index); });
}

void SocketElement::onSocketError(int qtError)
{
    const auto error = QAbstractSocket::SocketError(qtError);
    // The peer closing a conversation is the Close event, not an error.
    if (error == QAbstractSocket::RemoteHostClosedError && m_wasConnected)
        return;
    const ErrorText e = errorFor(error);
    raiseError(e.number, QString::fromLatin1(e.text));
}

// ---- SocketArray ----

SocketArray::SocketArray(const QString &name, Clock &clock, QObject *parent)
    : QObject(parent)
    , m_clock(clock)
{
    setObjectName(name);
    // Element 0 is made with the array and Unload refuses it, so element(0) stays loaded for the
    // array's life.
    Load(0);
}

SocketArray::~SocketArray()
{
    // Waiting connections are aborted before any element goes.
    dropPending(nullptr);
    m_elements.clear();
    // Elements (also those unloaded and not yet deleted) go before the members they use.
    const auto elements = findChildren<SocketElement *>(Qt::FindDirectChildrenOnly);
    qDeleteAll(elements);
}

bool SocketArray::Load(int i)
{
    // Indexes run from 0 to MaxIndex; a loaded index is refused rather than replaced.
    if (i < 0 || i > MaxIndex || m_elements.count(i))
        return false;
    m_elements.emplace(i, new SocketElement(this, i));
    return true;
}

bool SocketArray::Unload(int i)
{
    if (i == 0)
        return false;
    const auto it = m_elements.find(i);
    if (it == m_elements.end())
        return false;
    SocketElement *element = it->second;
    // Removed from the map before closing, so element(i) already returns null; m_unloaded then
    // makes State() read sckClosed and voids its queued events.
    m_elements.erase(it);
    element->Close();
    element->m_unloaded = true;
    // A handler of this element may still be on the stack.
    element->deleteLater();
    return true;
}

SocketElement *SocketArray::element(int i) const
{
    const auto it = m_elements.find(i);
    return it == m_elements.end() ? nullptr : it->second;
}

QList<int> SocketArray::loadedIndexes() const
{
    QList<int> indexes;
    indexes.reserve(qsizetype(m_elements.size()));
    for (const auto &entry : m_elements)
        indexes.append(entry.first);
    return indexes;
}

void SocketArray::closeAll()
{
    for (const auto &entry : m_elements)
        entry.second->Close();
    // Close drops only a listener's own waiting connections; this drops any left, whatever their
    // listener.
    dropPending(nullptr);
}

int SocketArray::addPending(QTcpSocket *socket, SocketElement *listener)
{
    // Owned by the array while it waits, so closing the listener's server does not take it.
    socket->setParent(this);
    Pending pending;
    pending.socket = socket;
    pending.listener = listener;
    pending.peerIP = ipv4Text(socket->peerAddress());
    pending.peerPort = socket->peerPort();
    // Request ids stay positive: once the counter is no longer above zero it restarts at 1.
    const int requestId = m_nextRequestId++;
    if (m_nextRequestId <= 0)
        m_nextRequestId = 1;
    m_pending.insert(requestId, pending);
    return requestId;
}

SocketArray::Pending SocketArray::takePending(int requestId)
{
    // An id not in the table gives a default Pending whose socket is null, which Accept checks.
    return m_pending.take(requestId);
}

void SocketArray::dropPending(const SocketElement *listener)
{
    for (auto it = m_pending.begin(); it != m_pending.end();) {
        // A null listener matches every entry; otherwise only that listener's connections are
        // dropped.
        if (listener && it->listener != listener) {
            ++it;
            continue;
        }
        if (QTcpSocket *socket = it->socket) {
            socket->abort();
            socket->deleteLater();
        }
        it = m_pending.erase(it);
    }
}

} // namespace vqv
