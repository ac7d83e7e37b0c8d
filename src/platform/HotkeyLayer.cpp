/*
 * Registers Ctrl+letter hotkeys under identifiers the caller chooses and emits hotkeyPressed when
 * one is pressed. On an X11 display each key is grabbed on the root window through xcb in four
 * lock variants and caught by a native event filter. Without an X11 connection the key is only
 * watched by an application event filter in this program's own widgets. In headless mode nothing
 * is grabbed and the outcome comes from a scripted queue. m_keys and m_outcomes hold each
 * registered key, every registration and removal is recorded, and shutdown, also run by the
 * destructor, unregisters them all.
 */
#include "platform/HotkeyLayer.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMetaObject>
#include <array>
#include <cstdlib>
#include <memory>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

namespace vqv {

namespace {

constexpr xcb_keysym_t NumLockKeysym = 0xff7f;

xcb_connection_t *x11Connection()
{
    auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    // Null unless a GUI application runs on the xcb platform; other platforms and non-GUI runs
    // take the in-application path.
    if (!app || QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    auto *x11 = app->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

xcb_window_t rootWindow(xcb_connection_t *connection)
{
    // The root window of the first screen. Grabs are made there so the key is caught whichever
    // window under it has focus.
    return xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
}

// The modifier bit NumLock sets on this display (usually Mod2).
quint16 findNumLockMask(xcb_connection_t *connection)
{
    // Mod2 remains the answer when the key symbols or the NumLock keycodes cannot be found.
    quint16 mask = XCB_MOD_MASK_2;
    std::unique_ptr<xcb_key_symbols_t, void (*)(xcb_key_symbols_t *)> symbols(
        xcb_key_symbols_alloc(connection), xcb_key_symbols_free);
    if (!symbols)
        return mask;
    xcb_keycode_t *numLockCodes = xcb_key_symbols_get_keycode(symbols.get(), NumLockKeysym);
    if (!numLockCodes)
        return mask;
    xcb_get_modifier_mapping_reply_t *reply
        = xcb_get_modifier_mapping_reply(connection, xcb_get_modifier_mapping(connection), nullptr);
    if (reply) {
        const xcb_keycode_t *codes = xcb_get_modifier_mapping_keycodes(reply);
        const int perModifier = reply->keycodes_per_modifier;
        // The map has 8 rows, Shift, Lock, Control and Mod1 to Mod5, each keycodes_per_modifier
        // wide. A NumLock keycode in the Mod2 row (index 4) gives 1 << 4, the Mod2 mask, and the
        // last matching row wins.
        for (int modifier = 0; modifier < 8; ++modifier) {
            for (int i = 0; i < perModifier; ++i) {
                const xcb_keycode_t code = codes[modifier * perModifier + i];
                // Zero codes are unused slots of the map, and the NumLock keycode list ends with a
                // zero entry.
                for (xcb_keycode_t *n = numLockCodes; code && *n != XCB_NO_SYMBOL; ++n) {
                    if (*n == code)
                        mask = quint16(1u << modifier);
                }
            }
        }
        // xcb replies and the keycode list are allocated with malloc, so std::free releases them.
        std::free(reply);
    }
    std::free(numLockCodes);
    return mask;
}

QString keysText(char letter)
{
    return QStringLiteral("Ctrl+") + QLatin1Char(letter);
}

} // namespace

HotkeyLayer::HotkeyLayer(bool headless, QObject *parent)
    : QObject(parent)
    , m_headless(headless)
{ }

HotkeyLayer::~HotkeyLayer()
{
    shutdown();
}

bool HotkeyLayer::registerHotkey(int identifier, char letter)
{
    // Letters are kept in upper case, so 'k' and 'K' register the same key and both show as
    // "Ctrl+K".
    if (letter >= 'a' && letter <= 'z')
        letter = char(letter - 'a' + 'A');
    // Registering an identifier again replaces its old key, which is released first.
    if (isRegistered(identifier))
        unregisterHotkey(identifier);
    Outcome outcome = Outcome::Recorded;
    if (m_headless) {
        outcome = m_queue.isEmpty() ? Outcome::Recorded : m_queue.takeFirst();
        // A scripted Grabbed is stored as Recorded, since nothing is really grabbed in headless
        // mode.
        if (outcome == Outcome::Grabbed)
            outcome = Outcome::Recorded;
        if (outcome != Outcome::Failed)
            m_keys.insert(identifier, X11Key { letter, 0 });
    } else {
        outcome = registerReal(identifier, letter);
    }
    // A failed key is neither kept nor given an outcome, but the attempt is still recorded.
    if (outcome != Outcome::Failed)
        m_outcomes.insert(identifier, outcome);
    m_record.append(Request { Kind::Register, identifier, keysText(letter), outcome });
    return outcome != Outcome::Failed;
}

HotkeyLayer::Outcome HotkeyLayer::registerReal(int identifier, char letter)
{
    xcb_connection_t *connection = x11Connection();
    // Without an X11 connection, keycode 0 marks the key as watched only inside the application.
    if (!connection) {
        m_keys.insert(identifier, X11Key { letter, 0 });
        watchApplication(true);
        return Outcome::InApplication;
    }
    // The NumLock bit is looked up once per layer and reused for every grab and for event
    // matching.
    if (!m_numLockKnown) {
        m_numLockMask = findNumLockMask(connection);
        m_numLockKnown = true;
    }
    std::unique_ptr<xcb_key_symbols_t, void (*)(xcb_key_symbols_t *)> symbols(
        xcb_key_symbols_alloc(connection), xcb_key_symbols_free);
    xcb_keycode_t *codes = symbols
        ? xcb_key_symbols_get_keycode(symbols.get(), xcb_keysym_t(letter - 'A' + 'a'))
        : nullptr;
    const xcb_keycode_t keycode = codes ? codes[0] : xcb_keycode_t(XCB_NO_SYMBOL);
    std::free(codes);
    if (keycode == XCB_NO_SYMBOL)
        return Outcome::Failed;

    // Locks are modifiers to X: a grab without them would miss every press made with one on.
    const xcb_window_t root = rootWindow(connection);
    // With NumLock in Mod2, the four grabs are Ctrl, Ctrl+Mod2, Ctrl+Lock and Ctrl+Mod2+Lock.
    const std::array<quint16, 4> variants { 0, m_numLockMask, XCB_MOD_MASK_LOCK,
        quint16(m_numLockMask | XCB_MOD_MASK_LOCK) };
    std::array<xcb_void_cookie_t, 4> cookies {};
    for (size_t i = 0; i < variants.size(); ++i) {
        cookies[i]
            = xcb_grab_key_checked(connection, 0, root, quint16(XCB_MOD_MASK_CONTROL | variants[i]),
                keycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    }
    bool ok = true;
    for (const xcb_void_cookie_t &cookie : cookies) {
        // Checked grabs let each failure, such as a key already grabbed by another client, be read
        // back here.
        if (xcb_generic_error_t *error = xcb_request_check(connection, cookie)) {
            ok = false;
            std::free(error);
        }
    }
    if (!ok) {
        // A key held by another program in one variant is not ours in any.
        for (quint16 variant : variants)
            xcb_ungrab_key(connection, keycode, root, quint16(XCB_MOD_MASK_CONTROL | variant));
        xcb_flush(connection);
        return Outcome::Failed;
    }
    xcb_flush(connection);
    m_keys.insert(identifier, X11Key { letter, keycode });
    // One native filter serves all grabbed keys, so it is installed on the first grab only.
    if (!m_filtering) {
        QCoreApplication::instance()->installNativeEventFilter(this);
        m_filtering = true;
    }
    return Outcome::Grabbed;
}

void HotkeyLayer::unregisterHotkey(int identifier)
{
    if (!isRegistered(identifier))
        return;
    const X11Key key = m_keys.value(identifier);
    const Outcome outcome = m_outcomes.value(identifier, Outcome::Recorded);
    // Only a real grab needs releasing; in-application and headless keys just leave the maps.
    if (!m_headless && outcome == Outcome::Grabbed)
        unregisterReal(identifier);
    m_keys.remove(identifier);
    m_outcomes.remove(identifier);
    // With no key left, both filters are removed; removing a filter that was never installed has
    // no effect.
    if (m_keys.isEmpty()) {
        watchApplication(false);
        if (m_filtering && QCoreApplication::instance())
            QCoreApplication::instance()->removeNativeEventFilter(this);
        m_filtering = false;
    }
    // The record shows the outcome the key had while it was registered.
    m_record.append(Request { Kind::Unregister, identifier, keysText(key.letter), outcome });
}

void HotkeyLayer::unregisterReal(int identifier)
{
    xcb_connection_t *connection = x11Connection();
    if (!connection)
        return;
    const X11Key key = m_keys.value(identifier);
    const xcb_window_t root = rootWindow(connection);
    // Uses the same four variants as the grab, with the NumLock mask found at that time.
    for (quint16 variant : { quint16(0), m_numLockMask, quint16(XCB_MOD_MASK_LOCK),
             quint16(m_numLockMask | XCB_MOD_MASK_LOCK) }) {
        xcb_ungrab_key(connection, key.keycode, root, quint16(XCB_MOD_MASK_CONTROL | variant));
    }
    xcb_flush(connection);
}

void HotkeyLayer::deliver(int identifier)
{
    if (!isRegistered(identifier))
        return;
    // Posted, never run inside the key handling that found it.
    QMetaObject::invokeMethod(
        this,
        [this, identifier] {
            if (isRegistered(identifier))
                Q_EMIT hotkeyPressed(identifier);
        },
        Qt::QueuedConnection);
}

bool HotkeyLayer::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result)
{
    Q_UNUSED(result);
    if (eventType != "xcb_generic_event_t" || m_keys.isEmpty())
        return false;
    auto *event = static_cast<xcb_generic_event_t *>(message);
    // The top bit marks events sent by another client; clearing it lets those match too.
    const quint8 type = event->response_type & 0x7f;
    if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE)
        return false;
    auto *key = reinterpret_cast<xcb_key_press_event_t *>(event);
    // Lock bits are dropped and only Ctrl, Shift, Mod1 and Mod4 are kept, so Ctrl alone must be
    // held. Ctrl with NumLock and CapsLock, 4|16|2 = 22, leaves 4 and matches; Ctrl+Shift, 4|1 =
    // 5, does not.
    const quint16 held = key->state & quint16(~(m_numLockMask | XCB_MOD_MASK_LOCK))
        & quint16(XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_1 | XCB_MOD_MASK_4);
    if (held != XCB_MOD_MASK_CONTROL)
        return false;
    for (auto it = m_keys.cbegin(); it != m_keys.cend(); ++it) {
        // Keycode 0 marks in-application keys, which this filter must not match.
        if (it->keycode != 0 && it->keycode == key->detail) {
            // Both the press and the release of a grabbed key are consumed, but only the press is
            // delivered.
            if (type == XCB_KEY_PRESS)
                deliver(it.key());
            return true;
        }
    }
    return false;
}

void HotkeyLayer::watchApplication(bool on)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || m_headless)
        return;
    if (on)
        app->installEventFilter(this);
    else
        app->removeEventFilter(this);
}

bool HotkeyLayer::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && watched->isWidgetType()) {
        auto *key = static_cast<QKeyEvent *>(event);
        // The keypad flag is masked out so that it does not keep a plain Ctrl press from matching.
        const Qt::KeyboardModifiers held = key->modifiers() & ~Qt::KeypadModifier;
        if (held == Qt::ControlModifier && key->key() >= Qt::Key_A && key->key() <= Qt::Key_Z) {
            const char letter = char('A' + (key->key() - Qt::Key_A));
            for (auto it = m_keys.cbegin(); it != m_keys.cend(); ++it) {
                if (it->letter == letter && m_outcomes.value(it.key()) == Outcome::InApplication) {
                    // Auto-repeats of a held hotkey are swallowed without firing it again.
                    if (!key->isAutoRepeat())
                        deliver(it.key());
                    return true;
                }
            }
        }
    }
    return QObject::eventFilter(watched, event);
}

void HotkeyLayer::shutdown()
{
    m_queue.clear();
    // The identifiers are copied first because unregisterHotkey removes entries from m_keys while
    // the loop runs.
    const QList<int> identifiers = m_keys.keys();
    for (int identifier : identifiers)
        unregisterHotkey(identifier);
}

} // namespace vqv
