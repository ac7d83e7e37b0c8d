// PLACEHOLDER: replaced by the socket service work.
#include "services/SocketArray.h"
#include <QTcpSocket>
namespace vqv {
// The array is the QObject parent, so each element is deleted with it; the index is fixed for the
// element's whole life.
SocketElement::SocketElement(SocketArray *array, int index) : QObject(array), m_array(array), m_index(index) {}
SocketElement::~SocketElement() = default;
QString SocketElement::LocalIP() const { return {}; }
QString SocketElement::RemoteHostIP() const { return {}; }
// State reports sckClosed, so a caller that waits for sckConnected treats the connection as
// failed.
int SocketElement::State() const { return sckClosed; }
// Listen, Accept, Connect and SendData report false without opening anything.
bool SocketElement::Listen() { return false; }
bool SocketElement::Accept(int) { return false; }
bool SocketElement::Connect() { return false; }
bool SocketElement::SendData(const QByteArray &) { return false; }
QByteArray SocketElement::GetData() { return {}; }
QByteArray SocketElement::PeekData() const { return {}; }
qint64 SocketElement::BytesReceived() const { return 0; }
void SocketElement::Close() {}
void SocketElement::attach(QTcpSocket *) {}
// The name becomes the object name, and the Clock is held by reference, so it must outlive the
// array.
SocketArray::SocketArray(const QString &name, Clock &clock, QObject *parent) : QObject(parent), m_clock(clock) { setObjectName(name); }
SocketArray::~SocketArray() = default;
bool SocketArray::Load(int) { return false; }
bool SocketArray::Unload(int) { return false; }
// No index is found, so isLoaded is false for every index.
SocketElement *SocketArray::element(int) const { return nullptr; }
QList<int> SocketArray::loadedIndexes() const { return {}; }
void SocketArray::closeAll() {}
// addPending hands out request id 0 and takePending returns nullptr, so no waiting connection can
// be taken over.
int SocketArray::addPending(QTcpSocket *) { return 0; }
QTcpSocket *SocketArray::takePending(int) { return nullptr; }
}
