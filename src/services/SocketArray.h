#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include <map>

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

    bool Listen();
    // Takes over the connection announced by ConnectionRequest(…, requestId).
    bool Accept(int requestId);
    bool Connect();
    bool SendData(const QByteArray &data);
    // Takes everything waiting.
    QByteArray GetData();
    // Copies everything waiting and leaves it waiting.
    QByteArray PeekData() const;
    qint64 BytesReceived() const;
    void Close();

private:
    friend class SocketArray;
    void attach(QTcpSocket *socket);

    SocketArray *m_array;
    int m_index;
    QTcpServer *m_server = nullptr;
    QTcpSocket *m_socket = nullptr;
    bool m_failed = false;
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
    int addPending(QTcpSocket *socket);
    QTcpSocket *takePending(int requestId);

    Clock &m_clock;
    QString m_bindAddress;
    std::map<int, SocketElement *> m_elements;
    QHash<int, QPointer<QTcpSocket>> m_pending;
    int m_nextRequestId = 1;
};

} // namespace vqv
