/*
 * Runs the real NotificationLayer against a notification service object exported on a private
 * session bus. initTestCase starts dbus-daemon from a generated config and points
 * DBUS_SESSION_BUS_ADDRESS at it before this process first uses the session bus. It then exports
 * the service on a second connection, which owns the well-known notification name. Each case makes
 * a layer, sends notifications and checks both what the service received and how the layer reacts
 * to the signals the test emits from the service. The daemon and service live for the whole run;
 * init clears the service's lists before each case.
 */
#include "platform/NotificationLayer.h"
#include "support/TestSupport.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace vqv;
using vqv::test::Patience;
using Outcome = NotificationLayer::Outcome;

namespace {

// A notification service on the private bus: it answers Notify as a desktop's would, keeps what
// it was sent, and sends the signals a user's click and a closing produce.
class NotificationService : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    // One Notify call: its arguments, plus the id the service answered with.
    struct Call {
        QString application;
        uint replaces = 0;
        QString icon;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
        int timeout = 0;
        uint id = 0;
    };
    // Public so the cases can read them directly; init empties both before each case.
    QList<Call> calls;
    QList<uint> closed;

public Q_SLOTS:
    // A nonzero `replaces` is answered with that same id; otherwise the next fresh id is handed
    // out. For example, the first call with replaces 0 gets 7 and moves m_nextId to 8, and a later
    // call with replaces 7 gets 7 again without moving it.
    uint Notify(const QString &application, uint replaces, const QString &icon,
        const QString &summary, const QString &body, const QStringList &actions,
        const QVariantMap &hints, int timeout)
    {
        const uint id = replaces != 0 ? replaces : m_nextId++;
        calls.append({ application, replaces, icon, summary, body, actions, hints, timeout, id });
        return id;
    }
    // Keeps the ids the layer asked to close; withdrawClosesIt waits for its id here.
    void CloseNotification(uint id) { closed.append(id); }
    QStringList GetCapabilities() { return { QStringLiteral("actions"), QStringLiteral("body") }; }

Q_SIGNALS:
    // Exported with ExportAllSignals. The cases emit them directly to play a user's click or a
    // closing done by the desktop.
    void ActionInvoked(uint id, const QString &action);
    void NotificationClosed(uint id, uint reason);

private:
    // Any nonzero start works, because 0 in `replaces` means a new notification.
    uint m_nextId = 7;
};

} // namespace

// The real layer against a notification service of the test's own, on a private session bus
// started here (dbus-daemon).
class TestNotifications : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void notificationReachesTheService();
    void aNewNotificationReplacesTheLast();
    void aClickOnOursIsReported();
    void closedByTheDesktopIsForgotten();
    void withdrawClosesIt();
    void withoutAServiceNothingBreaks();

private:
    // Take and drop the well-known notification name on the connection named "service", found
    // again by that name.
    bool offer();
    void withdrawOffer();

    // Declared before m_daemon, so it is destroyed after the daemon process, and its socket and
    // config stay in place while the daemon runs.
    QTemporaryDir m_dir;
    QProcess m_daemon;
    QString m_address;
    NotificationService m_service;
};

void TestNotifications::initTestCase()
{
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (daemon.isEmpty())
        QSKIP("dbus-daemon is not installed (package dbus)");
    QVERIFY(m_dir.isValid());
    const QString config = m_dir.filePath(QStringLiteral("bus.conf"));
    QFile file(config);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // A session bus listening on a unix socket in the temporary folder, with EXTERNAL
    // authentication. The default policy lets anyone send, eavesdrop and own any name, so the
    // test's connection can own the notification name.
    file.write(
        "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
        " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
        "<busconfig><type>session</type><listen>unix:dir="
        + m_dir.path().toUtf8()
        + "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
          "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
          "<allow own=\"*\"/></policy></busconfig>\n");
    file.close();
    // --nofork keeps the daemon a child that QProcess can stop, and --print-address=1 writes its
    // address to standard output.
    m_daemon.start(daemon,
        { QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
            QStringLiteral("--print-address=1") });
    QVERIFY(m_daemon.waitForStarted(test::scaledWait(30000)));
    // Reads until a whole line is ready or the daemon has stopped. A daemon that exits without
    // printing leaves an empty address, which the check below catches.
    while (!m_daemon.canReadLine() && m_daemon.state() == QProcess::Running)
        m_daemon.waitForReadyRead(test::scaledWait(30000));
    m_address = QString::fromUtf8(m_daemon.readLine().trimmed());
    QVERIFY2(m_address.startsWith(QLatin1String("unix:")), qPrintable(m_address));
    // Before anything in this process touches the session bus.
    qputenv("DBUS_SESSION_BUS_ADDRESS", m_address.toUtf8());
    // This is the first use of the session bus, so it connects to the private daemon.
    QVERIFY(QDBusConnection::sessionBus().isConnected());

    // A separate connection owns the service. Calls from the layer's session-bus connection then
    // reach it through the daemon, as a desktop's service would.
    QDBusConnection service = QDBusConnection::connectToBus(m_address, QStringLiteral("service"));
    QVERIFY(service.isConnected());
    // Exporting every slot and signal makes Notify, CloseNotification and GetCapabilities callable
    // on the bus, and sends the emitted signals out to it.
    QVERIFY(service.registerObject(QLatin1String(NotificationLayer::Path), &m_service,
        QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals));
    QVERIFY(offer());
}

// The daemon is not running when initTestCase skipped or failed before starting it.
void TestNotifications::cleanupTestCase()
{
    if (m_daemon.state() == QProcess::Running) {
        m_daemon.terminate();
        m_daemon.waitForFinished(test::scaledWait(30000));
    }
}

void TestNotifications::init()
{
    m_service.calls.clear();
    m_service.closed.clear();
}

bool TestNotifications::offer()
{
    return QDBusConnection(QStringLiteral("service"))
        .registerService(QLatin1String(NotificationLayer::Service));
}

void TestNotifications::withdrawOffer()
{
    QDBusConnection(QStringLiteral("service"))
        .unregisterService(QLatin1String(NotificationLayer::Service));
}

// The record entry exists right after notify(), but its outcome turns to Shown only after the
// service's reply, hence the wait. The service should see no replacement, the summary and icon as
// given, an empty body, "default" as the first action, the desktop-entry hint and a timeout of -1,
// which leaves expiry to the service.
void TestNotifications::notificationReachesTheService()
{
    NotificationLayer layer(false, QStringLiteral("VantrelQV"), QStringLiteral("vantrelqv"));
    layer.notify(QStringLiteral("Bob Example has joined this session."), QString(),
        QStringLiteral("file:///opt/VantrelQV/share/icons/hicolor/256x256/apps/vantrelqv.png"));
    QCOMPARE(layer.record().size(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(layer.record()[0].outcome, Outcome::Shown, Patience);
    QCOMPARE(m_service.calls.size(), 1);
    const NotificationService::Call &call = m_service.calls[0];
    QCOMPARE(call.application, QStringLiteral("VantrelQV"));
    QCOMPARE(call.replaces, 0u);
    QCOMPARE(call.summary, QStringLiteral("Bob Example has joined this session."));
    QCOMPARE(call.body, QString());
    QCOMPARE(call.icon,
        QStringLiteral("file:///opt/VantrelQV/share/icons/hicolor/256x256/apps/vantrelqv.png"));
    QCOMPARE(call.actions.value(0), QStringLiteral("default"));
    QCOMPARE(
        call.hints.value(QStringLiteral("desktop-entry")).toString(), QStringLiteral("vantrelqv"));
    QCOMPARE(call.timeout, -1);
    QVERIFY(layer.isShowing());
}

void TestNotifications::aNewNotificationReplacesTheLast()
{
    NotificationLayer layer(false, QStringLiteral("VantrelQV"), QStringLiteral("vantrelqv"));
    layer.notify(QStringLiteral("one"), QString(), QStringLiteral("vantrelqv"));
    // Waits for the first reply so the layer knows the id that the second notification is to
    // replace.
    QTRY_COMPARE_WITH_TIMEOUT(layer.record().value(0).outcome, Outcome::Shown, Patience);
    // A peer's words in the body stay words where the service reads markup.
    layer.notify(
        QStringLiteral("two"), QStringLiteral("<b>Eve</b> & co"), QStringLiteral("vantrelqv"));
    QTRY_COMPARE_WITH_TIMEOUT(layer.record().value(1).outcome, Outcome::Shown, Patience);
    QCOMPARE(m_service.calls.size(), 2);
    QCOMPARE(m_service.calls[1].replaces, m_service.calls[0].id);
    // `<`, `>` and `&` reach the service as entities, while the record keeps the text as it was
    // passed in.
    QCOMPARE(m_service.calls[1].body, QStringLiteral("&lt;b&gt;Eve&lt;/b&gt; &amp; co"));
    QCOMPARE(layer.record().value(1).body, QStringLiteral("<b>Eve</b> & co"));
}

// Only the "default" action on the id of this layer's own notification counts as a click. After
// the click, the layer no longer counts its notification as showing.
void TestNotifications::aClickOnOursIsReported()
{
    NotificationLayer layer(false, QStringLiteral("VantrelQV"), QStringLiteral("vantrelqv"));
    QSignalSpy activated(&layer, &NotificationLayer::activated);
    layer.notify(QStringLiteral("New text available in chat window."), QString(),
        QStringLiteral("vantrelqv"));
    QTRY_COMPARE_WITH_TIMEOUT(layer.record().value(0).outcome, Outcome::Shown, Patience);
    const uint id = m_service.calls[0].id;
    // Another program's notification, and another action of ours: not a click on ours.
    Q_EMIT m_service.ActionInvoked(id + 100, QStringLiteral("default"));
    Q_EMIT m_service.ActionInvoked(id, QStringLiteral("other"));
    Q_EMIT m_service.ActionInvoked(id, QStringLiteral("default"));
    QTRY_COMPARE_WITH_TIMEOUT(activated.size(), 1, Patience);
    QVERIFY(!layer.isShowing());
    // Clicked once: a repeated signal is not a second click.
    Q_EMIT m_service.ActionInvoked(id, QStringLiteral("default"));
    // The marker's reply comes over the same service connection after the repeated signal, so once
    // it is Shown that signal has been handled, and the count must still be one.
    layer.notify(QStringLiteral("marker"), QString(), QStringLiteral("vantrelqv"));
    QTRY_COMPARE_WITH_TIMEOUT(layer.record().value(1).outcome, Outcome::Shown, Patience);
    QCOMPARE(activated.size(), 1);
}

void TestNotifications::closedByTheDesktopIsForgotten()
{
    NotificationLayer layer(false, QStringLiteral("VantrelQV"), QStringLiteral("vantrelqv"));
    QSignalSpy activated(&layer, &NotificationLayer::activated);
    layer.notify(QStringLiteral("gone"), QString(), QStringLiteral("vantrelqv"));
    QTRY_VERIFY_WITH_TIMEOUT(layer.isShowing(), Patience);
    const uint id = m_service.calls[0].id;
    // Reason 2 is the one the notification specification gives for a dismissal by the user. The
    // layer must forget the id without counting it as a click.
    Q_EMIT m_service.NotificationClosed(id, 2);
    QTRY_VERIFY_WITH_TIMEOUT(!layer.isShowing(), Patience);
    // The next one is a new notification, not a replacement of the closed one.
    layer.notify(QStringLiteral("new"), QString(), QStringLiteral("vantrelqv"));
    QTRY_COMPARE_WITH_TIMEOUT(m_service.calls.size(), 2, Patience);
    // Zero here shows that the closed id was dropped and not reused for replacement.
    QCOMPARE(m_service.calls[1].replaces, 0u);
    QVERIFY(activated.isEmpty());
}

// shutdown() clears the showing state at once, but the CloseNotification call for the id reaches
// the service later.
void TestNotifications::withdrawClosesIt()
{
    NotificationLayer layer(false, QStringLiteral("VantrelQV"), QStringLiteral("vantrelqv"));
    layer.notify(QStringLiteral("soon gone"), QString(), QStringLiteral("vantrelqv"));
    QTRY_VERIFY_WITH_TIMEOUT(layer.isShowing(), Patience);
    const uint id = m_service.calls[0].id;
    layer.shutdown();
    QVERIFY(!layer.isShowing());
    // (A layer of an earlier case may close its own one meanwhile.)
    QTRY_VERIFY_WITH_TIMEOUT(m_service.closed.contains(id), Patience);
}

// Drops the service name and checks through the bus daemon that nobody owns it. Every notify must
// then end as NoService, and withdraw() must pass with nothing showing. The layer lives in an
// inner scope, so its destruction also happens before the service is checked for calls. The name
// is taken again at the end, as initTestCase left it.
void TestNotifications::withoutAServiceNothingBreaks()
{
    withdrawOffer();
    QVERIFY(!QDBusConnection::sessionBus().interface()->isServiceRegistered(
        QLatin1String(NotificationLayer::Service)));
    {
        NotificationLayer layer(false, QStringLiteral("VantrelQV"), QStringLiteral("vantrelqv"));
        QSignalSpy activated(&layer, &NotificationLayer::activated);
        layer.notify(QStringLiteral("nobody listens"), QString(), QStringLiteral("vantrelqv"));
        QTRY_COMPARE_WITH_TIMEOUT(layer.record().value(0).outcome, Outcome::NoService, Patience);
        QVERIFY(!layer.isShowing());
        layer.withdraw();
        layer.notify(QStringLiteral("still nobody"), QString(), QStringLiteral("vantrelqv"));
        QTRY_COMPARE_WITH_TIMEOUT(layer.record().value(1).outcome, Outcome::NoService, Patience);
        QVERIFY(activated.isEmpty());
    }
    QVERIFY(m_service.calls.isEmpty());
    QVERIFY(offer());
}

QTEST_MAIN(TestNotifications)
#include "tst_Notifications.moc"
