#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <map>

class QHostAddress;
class QTcpServer;
class QTcpSocket;

namespace vqv {

class Clock;
class SocketArray;

// The connection states callers test.
enum SocketState {
    sckClosed = 0,
    sckOpen = 1,
    sckListening = 2,
    sckConnectionPending = 3,
    sckResolvingHost = 4,
    sckHostResolved = 5,
    sckConnecting = 6,
    sckConnected = 7,
    sckClosing = 8,
    sckError = 9,
};

// Error numbers carried by the Error event, as the old socket control numbered them.
enum SocketError {
    sckAddressInUse = 10048,
    sckAddressNotAvailable = 10049,
    sckNetworkUnreachable = 10051,
    sckConnectAborted = 10053,
    sckConnectionReset = 10054,
    sckNoBufferSpace = 10055,
    sckTimedout = 10060,
    sckConnectionRefused = 10061,
    sckHostUnreachable = 10065,
    sckHostNotFound = 11001,
    sckPermissionDenied = 10013,
};

// One element of a socket array: a listening socket or one TCP connection.
class SocketElement : public QObject
{
    Q_OBJECT
public:
    SocketElement(SocketArray *array, int index);
    ~SocketElement() override;

    int Index() const { return m_index; }
    QString Tag;

    quint16 LocalPort = 0;
    QString RemoteHost;
    quint16 RemotePort = 0;
    QString LocalIP() const;
    QString RemoteHostIP() const;
    int State() const;

    // Listens on LocalPort at the array's bind address; false when the port is taken. A LocalPort
    // of 0 picks a free port and stores it in LocalPort.
    bool Listen();
    // Takes over the connection announced by ConnectionRequest(…, requestId).
    bool Accept(int requestId);
    // Starts a call to RemoteHost:RemotePort; the outcome comes as the Connect or Error event.
    // False only when the element is not closed.
    bool Connect();
    bool SendData(const QByteArray &data);
    // Takes everything waiting.
    QByteArray GetData();
    // Copies everything waiting and leaves it waiting.
    QByteArray PeekData() const;
    qint64 BytesReceived() const;
    // The most bytes taken from the system and kept waiting for GetData; 0: no limit. When full,
    // nothing more is read, so TCP holds the sender back. For this connection only.
    void SetReadLimit(qint64 bytes);
    void Close();

private:
    friend class SocketArray;
    void attach(QTcpSocket *socket);
    void connectTo(const QHostAddress &target);
    void releaseSocket();
    void releaseServer();
    // Emits at once from a socket event; queued when raised inside one of our own calls, so no
    // handler runs in the middle of Connect() or Accept().
    void raise(const std::function<void()> &emitEvent);
    void raiseError(int number, const QString &description);
    void onNewConnection();
    void onConnected();
    void onReadyRead();
    void onBytesWritten(qint64 bytes);
    void reportWritten(qint64 bytes);
    void onDisconnected();
    void onSocketError(int qtError);

    SocketArray *m_array;
    int m_index;
    QTcpServer *m_server = nullptr;
    QTcpSocket *m_socket = nullptr;
    QString m_remoteIP;
    // Bumped by every Close/Connect/Accept/Listen so that queued events of an earlier connection
    // are dropped.
    quint64 m_generation = 0;
    int m_callDepth = 0;
    bool m_failed = false;
    bool m_wasConnected = false;
    bool m_peerClosed = false;
    // A host name is being looked up for Connect().
    bool m_resolving = false;
    bool m_unloaded = false;
};

// A control array of sockets: element 0 exists from the start, others are loaded and unloaded.
// Addressing an element that is not loaded gives nullptr; events name the element's index.
class SocketArray : public QObject
{
    Q_OBJECT
public:
    SocketArray(const QString &name, Clock &clock, QObject *parent = nullptr);
    ~SocketArray() override;

    // Fails (false) when i is loaded already or negative.
    bool Load(int i);
    // Fails for element 0 and for an index that is not loaded. The element goes with deleteLater.
    bool Unload(int i);
    SocketElement *element(int i) const;
    bool isLoaded(int i) const { return element(i) != nullptr; }
    QList<int> loadedIndexes() const;

    // Address to listen on and place calls from ("-b"); empty: any.
    void setBindAddress(const QString &address) { m_bindAddress = address; }
    const QString &bindAddress() const { return m_bindAddress; }

    // Closes every element and drops connections still waiting to be accepted.
    void closeAll();
    // Connections announced by ConnectionRequest and not yet accepted.
    int pendingCount() const { return int(m_pending.size()); }

Q_SIGNALS:
    void ConnectionRequest(int index, int requestId);
    void Connect(int index);
    void DataArrival(int index, qint64 bytesTotal);
    void SendProgress(int index, qint64 bytesSent, qint64 bytesRemaining);
    void SendComplete(int index);
    void Close(int index);
    void Error(int index, int number, const QString &description);

private:
    friend class SocketElement;
    struct Pending {
        QPointer<QTcpSocket> socket;
        QPointer<SocketElement> listener;
        QString peerIP;
        quint16 peerPort = 0;
    };
    int addPending(QTcpSocket *socket, SocketElement *listener);
    Pending takePending(int requestId);
    // Closes the waiting connections that came in through `listener` (all when nullptr).
    void dropPending(const SocketElement *listener);

    Clock &m_clock;
    QString m_bindAddress;
    std::map<int, SocketElement *> m_elements;
    QHash<int, Pending> m_pending;
    int m_nextRequestId = 1;
};

} // namespace vqv
