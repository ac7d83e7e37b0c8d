#pragma once

#include <QObject>
#include <memory>

namespace vqv {

class AttentionLayer;
class Clock;
class FileDialogLayer;
class HotkeyLayer;
class MessageBoxLayer;
class MovieLayer;
class NotificationLayer;
class PrintLayer;
class ProcessTableLayer;
class ShellLayer;
class SoundLayer;
class TrayLayer;

// The desktop as this program sees it: one small layer per feature. Each layer has a real
// implementation, a headless behaviour whose answers tests queue, and a record of the latest
// requests (RequestRecord).
class Platform : public QObject
{
    Q_OBJECT
public:
    Platform(bool headless, Clock &clock, QObject *parent = nullptr);
    ~Platform() override;

    // Chooses Qt Quick's software renderer where there is no display to draw on (the "offscreen"
    // and "minimal" platforms). Call before the application object exists, or at least before the
    // first movie; an explicit QT_QUICK_BACKEND is left alone. Returns whether software is used.
    static bool configureQuickBackend();

    struct WindowSystemChoice {
        bool desktop = false; // a window system to show windows on
        bool chosenHere = false; // QT_QPA_PLATFORM was set by chooseWindowSystem()
    };
    // Picks the window system before the application object exists: an explicit QT_QPA_PLATFORM
    // stays; otherwise Wayland where a Wayland display answers, else X11 where an X display
    // answers. Without either no window can be shown.
    static WindowSystemChoice chooseWindowSystem();
    // Once the application object stands: programs started from here choose for themselves.
    static void forgetWindowSystemChoice(const WindowSystemChoice &choice);

    bool isHeadless() const { return m_headless; }

    MessageBoxLayer &messageBox() { return *m_messageBox; }
    FileDialogLayer &fileDialogs() { return *m_fileDialogs; }
    SoundLayer &sound() { return *m_sound; }
    ShellLayer &shell() { return *m_shell; }
    MovieLayer &movies() { return *m_movies; }
    ProcessTableLayer &processes() { return *m_processes; }
    AttentionLayer &attention() { return *m_attention; }
    PrintLayer &printer() { return *m_printer; }
    TrayLayer &tray() { return *m_tray; }
    HotkeyLayer &hotkeys() { return *m_hotkeys; }
    NotificationLayer &notifications() { return *m_notifications; }

    // Closes whatever the layers still show (dialogs, movies) as the instance finishes, and
    // empties every queue of answers.
    void shutdown();

private:
    bool m_headless;
    Clock &m_clock;
    std::unique_ptr<MessageBoxLayer> m_messageBox;
    std::unique_ptr<FileDialogLayer> m_fileDialogs;
    std::unique_ptr<SoundLayer> m_sound;
    std::unique_ptr<ShellLayer> m_shell;
    std::unique_ptr<MovieLayer> m_movies;
    std::unique_ptr<ProcessTableLayer> m_processes;
    std::unique_ptr<AttentionLayer> m_attention;
    std::unique_ptr<PrintLayer> m_printer;
    std::unique_ptr<TrayLayer> m_tray;
    std::unique_ptr<HotkeyLayer> m_hotkeys;
    std::unique_ptr<NotificationLayer> m_notifications;
};

} // namespace vqv
