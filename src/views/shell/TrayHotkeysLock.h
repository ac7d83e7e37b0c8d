#pragma once

#include "platform/TrayLayer.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>

class QWidget;

namespace vqv {

class ConsoleView;
class LockView;

// Hotkey identifiers, as registered.
namespace Hotkey {
inline constexpr int Lock = 0; // Ctrl+L
inline constexpr int Tray = 1; // Ctrl+M
inline constexpr int Expand = 2; // Ctrl+E
inline constexpr int Off = 3; // Ctrl+O
} // namespace Hotkey

// Getting the conversation off the screen without ending it: the notification-area icon, the
// system-wide hotkeys and the lock view. Connections, transfers and timers run on meanwhile.
class TrayHotkeysLock : public QObject
{
    Q_OBJECT
public:
    explicit TrayHotkeysLock(ConsoleView &console);
    ~TrayHotkeysLock() override;

    // The notification-area record, filled once at the console's start-up.
    void FillTrayRecord();
    // Adds the icon with the record; returns whether an icon really shows.
    bool AddTrayIcon();
    void DeleteTrayIcon();
    QCoro::Task<> SendQVMainToSystemTray();
    void RetrieveQVMainFromSystemTray();
    // A mouse message of the icon: a double-click brings back what went there.
    void TrayIconMessage(int message);
    bool inTray() const { return m_inTray; }

    // Registers Ctrl+L, Ctrl+M, Ctrl+E and Ctrl+O; a key that cannot be had is reported once.
    void RegisterHotkeys();
    // Unregisters them for the rest of the run.
    void RemoveHotkeys();
    // What a hotkey does (the pctHotKey message).
    QCoro::Task<> HotkeyDispatch(int identifier);

    // Whether the view in use (the console or the expanded view) is off the screen: hidden,
    // minimised, in the notification area or behind the lock view.
    bool viewInUseOffScreen() const;
    // A pop-up alert while the view in use is off the screen also goes to the desktop's
    // notifications: the first line of `notice` as the summary, the rest as the body.
    void notifyDesktop(const QString &notice);

    // Hides every view of the program behind the lock view.
    void Lock();
    LockView *lockView() const;
    // Whether the lock view shows.
    bool isLocked() const;

private:
    QCoro::Task<> bringBackViewInUse();
    QCoro::Task<> unlocked();
    void trayIconLost();
    void notificationClicked();
    QString notificationIcon() const;
    QList<QWidget *> programViews() const;

    ConsoleView &m_console;
    NotifyIconRecord m_record;
    bool m_inTray = false;
    bool m_hotkeysRegistered = false;
    bool m_hotkeysRemoved = false;
    QPointer<LockView> m_lockView;
    // The views the lock hid, to show again on unlocking.
    QList<QPointer<QWidget>> m_hiddenByLock;
};

} // namespace vqv
