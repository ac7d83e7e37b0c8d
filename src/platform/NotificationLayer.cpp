/*
 * Sends desktop notifications over the session D-Bus and tracks the id of the one currently shown,
 * so that a later notification replaces it and a click on it emits activated(). Headless, a queue
 * decides whether each notification shows, and deliverClick() stands in for the bus click. The
 * record's Outcome entries are updated as the asynchronous answers arrive. The serials stop an
 * answer to an older call from changing the shown id.
 */
#include "platform/NotificationLayer.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QMetaObject>
#include <QPointer>
#include <QVariantMap>

namespace vqv {

namespace {

// The service picks how long a notification stays.
constexpr int ServerDefaultTimeout = -1;
// A service that does not answer within this time is taken as absent, in milliseconds.
constexpr int AnswerTimeoutMs = 10000;

QDBusMessage notificationCall(const char *method)
{
    return QDBusMessage::createMethodCall(QLatin1String(NotificationLayer::Service),
        QLatin1String(NotificationLayer::Path), QLatin1String(NotificationLayer::Interface),
        QLatin1String(method));
}

} // namespace

NotificationLayer::NotificationLayer(
    bool headless, const QString &application, const QString &desktopEntry, QObject *parent)
    : QObject(parent)
    , m_headless(headless)
    , m_application(application)
    , m_desktopEntry(desktopEntry)
{ }

NotificationLayer::~NotificationLayer()
{
    shutdown();
}

void NotificationLayer::listen()
{
    // Only once something is shown: a program that never notifies never touches the bus.
    if (m_listening)
        return;
    // The flag is set even when the bus is not connected, so a failed listen is never tried again.
    m_listening = true;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    const QString service = QLatin1String(Service);
    const QString path = QLatin1String(Path);
    const QString interface = QLatin1String(Interface);
    bus.connect(service, path, interface, QStringLiteral("ActionInvoked"), this,
        SLOT(onActionInvoked(uint, QString)));
    bus.connect(service, path, interface, QStringLiteral("NotificationClosed"), this,
        SLOT(onNotificationClosed(uint, uint)));
}

void NotificationLayer::notify(const QString &summary, const QString &body, const QString &icon)
{
    const quint64 serial = m_nextSerial++;
    m_latestSerial = serial;
    if (m_headless) {
        // An empty queue counts as shown. The serial then stands in for the service's id, and a
        // refusal leaves no id to withdraw or click.
        const bool shown = m_queue.isEmpty() ? true : m_queue.takeFirst();
        m_shownId = shown ? uint(serial) : 0;
        m_record.append(
            Request { summary, body, icon, shown ? Outcome::Recorded : Outcome::NoService });
        return;
    }

    listen();
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        m_record.append(Request { summary, body, icon, Outcome::NoService });
        return;
    }
    QDBusMessage call = notificationCall("Notify");
    QVariantMap hints;
    if (!m_desktopEntry.isEmpty())
        hints.insert(QStringLiteral("desktop-entry"), m_desktopEntry);
    const QStringList actions { QLatin1String(DefaultAction), m_application };
    // The body is plain text; most services read it as markup, so a peer's "<" stays a "<".
    call << m_application << m_shownId << icon << summary << body.toHtmlEscaped() << actions
         << hints << ServerDefaultTimeout;
    // The entry is recorded as Sent, then updated to Shown or NoService when the service answers.
    const quint64 entry = m_record.append(Request { summary, body, icon, Outcome::Sent });
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, AnswerTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
        [this, entry, serial](
            QDBusPendingCallWatcher *finished) { onAnswer(finished, entry, serial); });
}

void NotificationLayer::onAnswer(QDBusPendingCallWatcher *watcher, quint64 entry, quint64 serial)
{
    watcher->deleteLater();
    const QDBusPendingReply<uint> reply = *watcher;
    if (reply.isError()) {
        // The shown id is left as it was, so a previous notification can still be withdrawn.
        setOutcome(entry, Outcome::NoService);
        return;
    }
    setOutcome(entry, Outcome::Shown);
    // An answer to an older notification must not take the place of a newer one.
    if (serial == m_latestSerial)
        m_shownId = reply.value();
}

void NotificationLayer::setOutcome(quint64 entry, Outcome outcome)
{
    if (Request *request = m_record.find(entry))
        request->outcome = outcome;
}

void NotificationLayer::withdraw()
{
    // The id is cleared first, so a second withdraw() is a no-op.
    const uint id = m_shownId;
    m_shownId = 0;
    if (id == 0 || m_headless)
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    QDBusMessage call = notificationCall("CloseNotification");
    call << id;
    // Closing a notification must not start a notification service that is not running.
    call.setAutoStartService(false);
    bus.send(call);
}

void NotificationLayer::onActionInvoked(uint id, const QString &action)
{
    // Only the default action on the notification shown now counts. Once it fires, the id is
    // cleared, so a second click emits nothing.
    if (id == 0 || id != m_shownId || action != QLatin1String(DefaultAction))
        return;
    m_shownId = 0;
    Q_EMIT activated();
}

void NotificationLayer::onNotificationClosed(uint id, uint reason)
{
    Q_UNUSED(reason);
    if (id != 0 && id == m_shownId)
        m_shownId = 0;
}

void NotificationLayer::deliverClick()
{
    // A real click comes from the bus through onActionInvoked(), so this is for headless only.
    if (!m_headless || m_shownId == 0)
        return;
    const uint id = m_shownId;
    // A click arrives from the bus, later, as any message does.
    QMetaObject::invokeMethod(
        this, [this, id] { onActionInvoked(id, QLatin1String(DefaultAction)); },
        Qt::QueuedConnection);
}

void NotificationLayer::shutdown()
{
    m_queue.clear();
    withdraw();
    // Bumping the serial means an answer still pending from notify() can no longer set a shown id
    // after shutdown.
    ++m_latestSerial;
}

} // namespace vqv
