#pragma once

#include "platform/RequestRecord.h"

#include <QAbstractNativeEventFilter>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

namespace vqv {

// System-wide Ctrl+letter hotkeys. On X11 each key is grabbed on the root window four times
// (plain, with NumLock, with CapsLock, with both) so it works with either lock on; elsewhere the
// keys work while one of the program's windows has the focus. A press reaches hotkeyPressed()
// later from the event loop, as a posted message would.
class HotkeyLayer : public QObject, public QAbstractNativeEventFilter
{
    Q_OBJECT
public:
    enum class Kind { Register, Unregister };
    Q_ENUM(Kind)
    enum class Outcome {
        Recorded, // headless: only recorded
        Grabbed, // grabbed system-wide
        InApplication, // no system-wide hotkeys here: works while the program has the focus
        Failed, // refused (another program holds the key); nothing registered
    };
    Q_ENUM(Outcome)

    struct Request {
        Kind kind = Kind::Register;
        int identifier = 0;
        QString keys; // "Ctrl+L"
        Outcome outcome = Outcome::Recorded;
    };

    explicit HotkeyLayer(bool headless, QObject *parent = nullptr);
    ~HotkeyLayer() override;

    // Registers Ctrl + `letter` ('A' to 'Z') under `identifier`. Returns whether it works; a
    // failure leaves the other hotkeys alone.
    bool registerHotkey(int identifier, char letter);
    void unregisterHotkey(int identifier);
    bool isRegistered(int identifier) const { return m_keys.contains(identifier); }

    // A press of the hotkey `identifier`, when it is registered (what a user's key press sends).
    void deliver(int identifier);

    // How the hotkey `identifier` works now; Failed when it is not registered.
    Outcome outcome(int identifier) const { return m_outcomes.value(identifier, Outcome::Failed); }

    // Headless: whether the next registrations succeed, in order; an empty queue succeeds.
    void queueResult(bool ok) { m_queue.append(ok ? Outcome::Recorded : Outcome::Failed); }
    // Headless: how the next registration turns out (InApplication: as on a desktop without
    // system-wide hotkeys).
    void queueOutcome(Outcome outcome) { m_queue.append(outcome); }
    int queuedResults() const { return int(m_queue.size()); }
    const QList<Request> &record() const { return m_record.entries(); }
    void clearRecord() { m_record.clear(); }

    // Unregisters every hotkey and empties the queue.
    void shutdown();

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

Q_SIGNALS:
    void hotkeyPressed(int identifier);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct X11Key {
        char letter = 0;
        quint8 keycode = 0;
    };
    Outcome registerReal(int identifier, char letter);
    void unregisterReal(int identifier);
    void watchApplication(bool on);

    bool m_headless;
    QList<Outcome> m_queue;
    RequestRecord<Request> m_record;
    QMap<int, X11Key> m_keys;
    QMap<int, Outcome> m_outcomes;
    bool m_filtering = false;
    quint16 m_numLockMask = 0;
    bool m_numLockKnown = false;
};

} // namespace vqv
