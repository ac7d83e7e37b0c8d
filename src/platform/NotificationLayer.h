#pragma once

#include "platform/RequestRecord.h"

#include <QList>
#include <QObject>
#include <QString>

class QDBusPendingCallWatcher;

namespace vqv {

// Desktop notifications through the session bus's org.freedesktop.Notifications service. A
// notification replaces the one shown before it, so the desktop holds at most one of ours; a
// click on it comes back as activated(). Without a session bus or a notification service nothing
// shows and nothing fails.
class NotificationLayer : public QObject
{
    Q_OBJECT
public:
    enum class Outcome {
        Recorded, // headless: only recorded
        Sent, // handed to the bus; the service's answer follows
        Shown, // the service took it
        NoService, // no session bus, or nobody there shows notifications
    };
    Q_ENUM(Outcome)

    struct Request {
        QString summary;
        QString body;
        QString icon; // a file URL or an icon name
        Outcome outcome = Outcome::Recorded;
    };

    static constexpr char Service[] = "org.freedesktop.Notifications";
    static constexpr char Path[] = "/org/freedesktop/Notifications";
    static constexpr char Interface[] = "org.freedesktop.Notifications";
    // The action a click on the notification's body invokes.
    static constexpr char DefaultAction[] = "default";

    // `application`: the name the desktop shows the notification under; `desktopEntry`: the
    // program's menu entry without ".desktop", which lets the desktop find its icon and name.
    NotificationLayer(bool headless, const QString &application, const QString &desktopEntry,
        QObject *parent = nullptr);
    ~NotificationLayer() override;

    // Shows a notification (summary and body plain text) and returns at once; its record entry
    // learns later whether the service took it.
    void notify(const QString &summary, const QString &body, const QString &icon);
    // Takes our notification away, if one shows.
    void withdraw();
    // Whether a notification of ours shows now (as far as the service told us).
    bool isShowing() const { return m_shownId != 0; }

    // Headless: whether the service takes the next notifications, in order; an empty queue takes
    // them.
    void queueResult(bool shown) { m_queue.append(shown); }
    int queuedResults() const { return int(m_queue.size()); }
    // Headless: the user clicks the notification that shows (what the service would send).
    void deliverClick();
    const QList<Request> &record() const { return m_record.entries(); }
    void clearRecord() { m_record.clear(); }

    // Withdraws the notification, forgets it and empties the queue.
    void shutdown();

Q_SIGNALS:
    // The user clicked the notification that shows.
    void activated();

private Q_SLOTS:
    void onActionInvoked(uint id, const QString &action);
    void onNotificationClosed(uint id, uint reason);

private:
    void listen();
    // `entry`: the record's serial number of the request; `serial`: the notification's own.
    void onAnswer(QDBusPendingCallWatcher *watcher, quint64 entry, quint64 serial);
    void setOutcome(quint64 entry, Outcome outcome);

    bool m_headless;
    QString m_application;
    QString m_desktopEntry;
    QList<bool> m_queue;
    RequestRecord<Request> m_record;
    quint64 m_nextSerial = 1;
    // The service's number of the notification that shows (0: none), and of the one asked for
    // last, which a late answer must match to count.
    uint m_shownId = 0;
    quint64 m_latestSerial = 0;
    bool m_listening = false;
};

} // namespace vqv
