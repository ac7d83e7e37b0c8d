#include "support/TestWaits.h"

#include <QFile>
#include <QObject>
#include <QPointer>
#include <QRandomGenerator>
#include <QTest>
#include <algorithm>
#include <arpa/inet.h>
#include <cmath>
#include <memory>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vqv::test {

namespace {

// Loopback hosts 127.0.0.1 to 127.0.0.LastHost are the ones tests listen and call on.
constexpr int LastHost = 40;
// The reservation of the run's port: an address no test uses.
constexpr char ReservationAddress[] = "127.0.0.254";

// A listening socket on address:port, set up as the program's listeners are (address reuse on);
// -1 when the port is taken there.
int listenOn(const char *address, quint16 port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in where {};
    where.sin_family = AF_INET;
    where.sin_port = htons(port);
    if (::inet_pton(AF_INET, address, &where.sin_addr) != 1
        || ::bind(fd, reinterpret_cast<const sockaddr *>(&where), sizeof where) != 0
        || ::listen(fd, 1) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Ports the system does not hand out for outgoing connections.
std::pair<int, int> quietPortRange()
{
    int low = 32768;
    int high = 60999;
    QFile range(QStringLiteral("/proc/sys/net/ipv4/ip_local_port_range"));
    if (range.open(QIODevice::ReadOnly)) {
        const QList<QByteArray> parts = range.readAll().simplified().split(' ');
        if (parts.size() == 2) {
            low = parts[0].toInt();
            high = parts[1].toInt();
        }
    }
    if (low > 21000)
        return { 20000, low - 1 };
    return { std::min(high + 1, 64000), 65000 };
}

quint16 choosePort()
{
    const auto [first, last] = quietPortRange();
    QRandomGenerator random = QRandomGenerator::securelySeeded();
    for (int attempt = 0; attempt < 500; ++attempt) {
        const auto port = quint16(random.bounded(first, last + 1));
        // Kept open until the process ends: the port stays this run's.
        const int reservation = listenOn(ReservationAddress, port);
        if (reservation < 0)
            continue;
        bool free = true;
        for (int host = 1; host <= LastHost && free; ++host) {
            const QByteArray address = "127.0.0." + QByteArray::number(host);
            const int probe = listenOn(address.constData(), port);
            free = probe >= 0;
            if (probe >= 0)
                ::close(probe);
        }
        if (free)
            return port;
        ::close(reservation);
    }
    qFatal("no free port for the test copies");
}

} // namespace

double waitScale()
{
    bool ok = false;
    const double scale = qEnvironmentVariable("VQV_WAIT_SCALE").toDouble(&ok);
    return ok ? std::max(1.0, scale) : 1.0;
}

int scaledWait(int ms)
{
    return int(std::lround(ms * waitScale()));
}

quint16 testPort()
{
    static const quint16 port = choosePort();
    return port;
}

bool runPosted(QObject *receiver)
{
    // Shared: the call may still run after a wait that gave up.
    const auto ran = std::make_shared<bool>(false);
    const QPointer<QObject> alive(receiver);
    QMetaObject::invokeMethod(
        receiver, [ran] { *ran = true; }, Qt::QueuedConnection);
    return QTest::qWaitFor([&] { return *ran || !alive; }, Patience) && *ran;
}

} // namespace vqv::test
