#pragma once

#include "platform/RequestRecord.h"

#include <QCoroTask>
#include <QIcon>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class QSystemTrayIcon;

namespace vqv {

class Clock;

// The notification-area icon record, filled once and passed unchanged to every add and delete.
struct NotifyIconRecord {
    int size = 88;
    QString window; // object name of the window the icon's messages go to
    int identifier = 1;
    int flags = 7; // message, icon and tip are valid
    int callbackMessage = 512; // mouse messages arrive as mouse moves
    QIcon icon;
    QString tip; // at most 63 characters; the field ends with a NUL
};

// Mouse messages of the icon, as the icon's owner receives them.
namespace TrayMessage {
inline constexpr int LeftButtonUp = 514;
inline constexpr int LeftDoubleClick = 515;
inline constexpr int RightButtonUp = 517;
inline constexpr int MiddleButtonUp = 520;
} // namespace TrayMessage

// The icon in the desktop's notification area (Qt's system tray). Without a tray nothing shows and
// add() says so, so that nothing is hidden that the user could not bring back.
class TrayLayer : public QObject
{
    Q_OBJECT
public:
    enum class Kind { Add, Delete };
    Q_ENUM(Kind)

    struct Request {
        Kind kind = Kind::Add;
        NotifyIconRecord record;
        // Add: whether an icon shows now; Delete: whether one showed and went.
        bool result = false;
    };

    TrayLayer(bool headless, Clock &clock, QObject *parent = nullptr);
    ~TrayLayer() override;

    // Prepares the icon for `record`. Where the tray is not there yet (the desktop is still
    // starting) it looks again every second for a while and makes the icon once the tray comes.
    void prepare(const NotifyIconRecord &record);
    // Shows the icon; returns whether it really shows.
    bool add(const NotifyIconRecord &record);
    // Takes the icon away; returns whether one showed.
    bool remove(const NotifyIconRecord &record);
    bool isShowing() const;
    // Whether the desktop offers a tray now (headless: whether the next add would succeed).
    bool isAvailable() const;

    // Headless: whether the next adds show an icon, in order; an empty queue shows one.
    void queueResult(bool shows) { m_queue.append(shows); }
    int queuedResults() const { return int(m_queue.size()); }
    // Headless: the icon receives a mouse message (what a user's click would send).
    void deliverMessage(int message);
    const QList<Request> &record() const { return m_record.entries(); }
    void clearRecord() { m_record.clear(); }

    // Takes the icon away and empties the queue.
    void shutdown();

Q_SIGNALS:
    // A mouse message of the icon (TrayMessage values).
    void message(int message);
    // The tray went away while the icon showed: whatever hid behind it must come back.
    void iconLost();

private:
    void createIcon(const NotifyIconRecord &record);
    QCoro::Task<> waitForTray();
    QCoro::Task<> watchIcon(quint64 generation);

    bool m_headless;
    Clock &m_clock;
    QList<bool> m_queue;
    RequestRecord<Request> m_record;
    QPointer<QSystemTrayIcon> m_icon;
    bool m_headlessShowing = false;
    bool m_waiting = false;
    NotifyIconRecord m_pendingRecord;
    bool m_havePending = false;
    quint64 m_generation = 0;
};

} // namespace vqv
