#include "shell/Instance.h"

#include "platform/Platform.h"
#include "services/Cipher.h"
#include "services/Clock.h"
#include "services/LocalAddress.h"
#include "services/SocketArray.h"

#include <QCoreApplication>
#include <QHostAddress>

namespace vqv {

Instance::Instance(const QStringList &args, const InstanceOptions &options, QObject *parent)
    : QObject(parent), m_options(options), m_commandLine(args.join(QLatin1Char(' ')))
{
    m_installFolder = options.installFolder.isEmpty() ? QCoreApplication::applicationDirPath()
                                                      : options.installFolder;
    m_bindAddress = parseBindAddress(m_commandLine);

    m_clock = std::make_unique<Clock>();
    m_clock->setSpeed(options.clockSpeed);
    m_crypto1 = std::make_unique<Cipher>();
    m_crypto2 = std::make_unique<Cipher>(nullptr, m_crypto1.get());
    m_platform = std::make_unique<Platform>(options.headless, *m_clock);

    auto makeArray = [this](const char *name) {
        auto array = std::make_unique<SocketArray>(QString::fromLatin1(name), *m_clock);
        array->setBindAddress(m_bindAddress);
        return array;
    };
    m_sckRcv = makeArray("sck_Rcv");
    m_sckSend = makeArray("sck_Send");
    m_sckFtSend = makeArray("sck_FT_Send");
    m_sckBuddy = makeArray("sck_Buddy");
}

Instance::~Instance()
{
    if (!m_finishing) {
        m_finishing = true;
        m_clock->stop();
    }
    // Sockets go before the clock they may still refer to.
    m_sckBuddy.reset();
    m_sckFtSend.reset();
    m_sckSend.reset();
    m_sckRcv.reset();
}

QString Instance::localIp() const
{
    if (!m_bindAddress.isEmpty())
        return m_bindAddress;
    return firstLocalIPv4();
}

QString Instance::parseBindAddress(const QString &commandLine)
{
    const qsizetype at = commandLine.indexOf(QLatin1String("-b "));
    if (at < 0)
        return {};
    const qsizetype start = at + 3;
    qsizetype end = commandLine.indexOf(QLatin1Char(' '), start);
    if (end < 0)
        end = commandLine.size();
    const QString text = commandLine.mid(start, end - start);
    QHostAddress address;
    if (!address.setAddress(text) || address.protocol() != QAbstractSocket::IPv4Protocol)
        return {};
    // Only the canonical dotted form counts ("127.1" and the like are refused).
    if (address.toString() != text)
        return {};
    return text;
}

void Instance::start()
{
}

void Instance::finish(int exitCode)
{
    if (m_finishing)
        return;
    m_finishing = true;
    m_exitCode = exitCode;
    // Every paused handler wakes with "stopped" and returns before anything is torn down.
    m_clock->stop();
    for (SocketArray *array : {m_sckRcv.get(), m_sckSend.get(), m_sckFtSend.get(), m_sckBuddy.get()})
        array->closeAll();
    m_platform->shutdown();
    QMetaObject::invokeMethod(this, [this] { Q_EMIT finished(m_exitCode); }, Qt::QueuedConnection);
}

} // namespace vqv
