/*
 * Keeps the console off the screen while the session runs on. Four global hotkeys are registered
 * from one table, and those hotkeys, tray-icon double-clicks, a lost tray and clicked desktop
 * notifications are routed into hiding and restoring the console and its expanded view. m_inTray
 * records whether the views went to the tray. isLocked, read from the lock view's visibility,
 * makes hotkeys and notification clicks do nothing. Lock remembers which views were visible, and
 * unlocked shows them again in steps before closing the lock view. Every coroutine checks its
 * QPointers after each pause, since the console or this object may be gone by then.
 */
#include "shell/TrayHotkeysLock.h"

#include "alerts/MessageDialog.h"
#include "console/Artwork.h"
#include "platform/HotkeyLayer.h"
#include "platform/NotificationLayer.h"
#include "platform/Platform.h"
#include "services/Clock.h"
#include "services/EngineState.h"
#include "shell/ConsoleView.h"
#include "shell/Instance.h"
#include "shell/LockView.h"

#include <QFileInfo>
#include <QStringList>
#include <QUrl>

namespace vqv {

namespace {

// One row per hotkey: the identifier that hotkeyPressed reports back, and the letter registered
// with Ctrl.
struct HotkeyKey {
    int identifier;
    char letter;
};

// RegisterHotkeys and RemoveHotkeys both walk this table, so a row added here is registered and
// released together.
constexpr HotkeyKey HotkeyKeys[] = {
    { Hotkey::Lock, 'L' },
    { Hotkey::Tray, 'M' },
    { Hotkey::Expand, 'E' },
    { Hotkey::Off, 'O' },
};

} // namespace

// Parented to the console, so Qt deletes this object along with it.
TrayHotkeysLock::TrayHotkeysLock(ConsoleView &console)
    : QObject(&console)
    , m_console(console)
{
    Platform &platform = console.instance().platform();
    connect(&platform.hotkeys(), &HotkeyLayer::hotkeyPressed, this,
        [this](int identifier) { HotkeyDispatch(identifier); });
    connect(&platform.tray(), &TrayLayer::message, this, &TrayHotkeysLock::TrayIconMessage);
    connect(&platform.tray(), &TrayLayer::iconLost, this, &TrayHotkeysLock::trayIconLost);
    connect(&platform.notifications(), &NotificationLayer::activated, this,
        &TrayHotkeysLock::notificationClicked);
}

TrayHotkeysLock::~TrayHotkeysLock()
{
    // The console's window goes: its hotkeys and icon go with it.
    RemoveHotkeys();
    // The icon is removed only when the tray layer reports it as showing.
    if (m_console.instance().platform().tray().isShowing())
        DeleteTrayIcon();
    if (m_lockView)
        m_lockView->closeView();
}

void TrayHotkeysLock::FillTrayRecord()
{
    // Reset to an empty record first, so no field from an earlier fill survives.
    m_record = NotifyIconRecord {};
    m_record.window = m_console.objectName();
    m_record.icon = QIcon(art::appIcon(64));
    m_record.tip = QStringLiteral("Vantrel Quorivane <Press CTRL + M>");
    m_console.instance().platform().tray().prepare(m_record);
}

bool TrayHotkeysLock::AddTrayIcon()
{
    return m_console.instance().platform().tray().add(m_record);
}

void TrayHotkeysLock::DeleteTrayIcon()
{
    m_console.instance().platform().tray().remove(m_record);
}

QCoro::Task<> TrayHotkeysLock::SendQVMainToSystemTray()
{
    QPointer<TrayHotkeysLock> self(this);
    QPointer<ConsoleView> console(&m_console);
    Clock &clock = m_console.instance().clock();
    // Minimise first, then let one turn of the event loop pass before reading the minimised state.
    // A false result or a deleted object ends the task.
    console->showMinimized();
    const bool ran = co_await clock.pause(0);
    if (!ran || !self || !console)
        co_return;
    // Without an icon to come back through, the console stays in the taskbar, minimised.
    if (console->isMinimized() && self->AddTrayIcon())
        console->hide();
}

void TrayHotkeysLock::RetrieveQVMainFromSystemTray()
{
    // showNormal undoes the minimising before the icon goes; show, raise and activate then bring
    // the window to the front.
    m_console.showNormal();
    DeleteTrayIcon();
    m_console.show();
    m_console.raise();
    m_console.activateWindow();
}

QCoro::Task<> TrayHotkeysLock::bringBackViewInUse()
{
    // The expanded view, when it is the one in use, returns through the console's own method;
    // otherwise the main window returns.
    if (m_console.expandedActive())
        co_await m_console.RetrieveExpandedFromSystemTray();
    else
        RetrieveQVMainFromSystemTray();
}

void TrayHotkeysLock::TrayIconMessage(int message)
{
    // Only a left double-click counts; every other mouse message is ignored.
    if (message != TrayMessage::LeftDoubleClick)
        return;
    m_inTray = false;
    bringBackViewInUse();
}

void TrayHotkeysLock::trayIconLost()
{
    // The tray went while views hid behind its icon: they come back to the taskbar instead.
    if (!m_inTray)
        return;
    // The expanded window may not exist, hence the null check. Only a view that is both hidden and
    // minimised went to the tray.
    for (QWidget *view : { static_cast<QWidget *>(&m_console), m_console.expandedWindow() }) {
        if (view && view->isHidden() && view->isMinimized())
            view->showMinimized();
    }
}

void TrayHotkeysLock::RegisterHotkeys()
{
    // Registers at most once per run. Once RemoveHotkeys sets m_hotkeysRemoved, this returns at
    // once, which is why Ctrl+O's line says to restart.
    if (m_hotkeysRegistered || m_hotkeysRemoved)
        return;
    m_hotkeysRegistered = true;
    HotkeyLayer &hotkeys = m_console.instance().platform().hotkeys();
    QStringList failed;
    QStringList inApplication;
    for (const HotkeyKey &key : HotkeyKeys) {
        const QString keys = QStringLiteral("Ctrl+") + QLatin1Char(key.letter);
        if (!hotkeys.registerHotkey(key.identifier, key.letter))
            failed.append(keys);
        else if (hotkeys.outcome(key.identifier) == HotkeyLayer::Outcome::InApplication)
            inApplication.append(keys);
    }
    if (!inApplication.isEmpty()) {
        m_console.systemLine(
            QStringLiteral("This desktop does not let programs use system-wide hotkeys.  ")
            + inApplication.join(QStringLiteral(", "))
            + QStringLiteral(" work while VantrelQV has the focus."));
    }
    // The wording follows the count. If only Ctrl+M fails, the singular line adds that the others
    // work. If Ctrl+L and Ctrl+M fail, the plural line lists "Ctrl+L, Ctrl+M".
    if (failed.size() == 1) {
        m_console.systemLine(QStringLiteral("The hotkey ") + failed.first()
            + QStringLiteral(" could not be registered; another program may be using it.  The "
                             "other hotkeys work."));
    } else if (!failed.isEmpty()) {
        m_console.systemLine(QStringLiteral("The hotkeys ") + failed.join(QStringLiteral(", "))
            + QStringLiteral(" could not be registered; another program may be using them."));
    }
}

void TrayHotkeysLock::RemoveHotkeys()
{
    // Only a registered set is released, so a second call does nothing.
    if (!m_hotkeysRegistered)
        return;
    m_hotkeysRegistered = false;
    m_hotkeysRemoved = true;
    HotkeyLayer &hotkeys = m_console.instance().platform().hotkeys();
    for (const HotkeyKey &key : HotkeyKeys)
        hotkeys.unregisterHotkey(key.identifier);
}

QCoro::Task<> TrayHotkeysLock::HotkeyDispatch(int identifier)
{
    QPointer<TrayHotkeysLock> self(this);
    Clock &clock = m_console.instance().clock();
    if (isLocked())
        co_return;
    // Ctrl+L and Ctrl+E act only outside the tray. Ctrl+M either sends the views or brings them
    // back. Ctrl+O works in both states.
    if (identifier == Hotkey::Lock && !m_inTray) {
        Lock();
    } else if (identifier == Hotkey::Tray && !m_inTray) {
        // Set before any await, so a second Ctrl+M during the send takes the bring-back branch.
        m_inTray = true;
        // Both visibilities are read before awaiting, so the choice rests on what showed when the
        // key was pressed.
        const bool consoleShows = m_console.isVisible();
        QWidget *expanded = m_console.expandedWindow();
        const bool expandedShows = expanded && expanded->isVisible();
        if (consoleShows)
            co_await SendQVMainToSystemTray();
        if (!self)
            co_return;
        if (expandedShows)
            co_await m_console.SendExpandedToSystemTray();
    } else if (identifier == Hotkey::Tray) {
        m_inTray = false;
        co_await bringBackViewInUse();
    } else if (identifier == Hotkey::Expand && !m_inTray) {
        if (!m_console.expandedActive())
            m_console.ExpandViewClick();
        else
            m_console.ReturnFromExpandedView();
    } else if (identifier == Hotkey::Off) {
        // Views in the tray come back first; after removal no hotkey could retrieve them.
        if (m_inTray) {
            m_inTray = false;
            co_await bringBackViewInUse();
            if (!self)
                co_return;
        }
        m_console.systemLine(QStringLiteral(
            "Hotkeys deactivated.  To reactivate hotkeys, restart the application."));
        // Zero pauses let the event loop show the system line before the hotkeys go, and settle
        // afterwards.
        const bool ran1 = co_await clock.pause(0);
        if (!ran1 || !self)
            co_return;
        RemoveHotkeys();
        const bool ran2 = co_await clock.pause(0);
        if (!ran2 || !self)
            co_return;
    }
}

bool TrayHotkeysLock::viewInUseOffScreen() const
{
    if (m_inTray || isLocked())
        return true;
    // The view in use is the expanded window when it is active, else the console. A missing,
    // hidden or minimised view counts as off the screen.
    QWidget *view = m_console.expandedActive() ? m_console.expandedWindow() : &m_console;
    return !view || !view->isVisible() || view->isMinimized();
}

QString TrayHotkeysLock::notificationIcon() const
{
    const QString installed = m_console.instance().state().paths.installFolder
        + QLatin1String("/share/icons/hicolor/256x256/apps/vantrelqv.png");
    // Gives the installed icon as a file URL when the file exists; otherwise the bare name is
    // passed.
    if (QFileInfo(installed).isFile())
        return QUrl::fromLocalFile(installed).toString();
    return QStringLiteral("vantrelqv");
}

void TrayHotkeysLock::notifyDesktop(const QString &notice)
{
    if (!viewInUseOffScreen())
        return;
    QString text = notice;
    // Example: "File arrived\r\nFrom Bob\n" gives the summary "File arrived" and the trimmed body
    // "From Bob". Text with no newline becomes the whole summary and an empty body.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    const qsizetype lineEnd = text.indexOf(QLatin1Char('\n'));
    const QString summary = lineEnd < 0 ? text : text.left(lineEnd);
    const QString body = lineEnd < 0 ? QString() : text.mid(lineEnd + 1).trimmed();
    m_console.instance().platform().notifications().notify(summary, body, notificationIcon());
}

void TrayHotkeysLock::notificationClicked()
{
    // Behind the lock only the password brings the views back.
    if (isLocked())
        return;
    // From the tray, a click brings the views back just as a double-click on the icon does.
    if (m_inTray) {
        m_inTray = false;
        bringBackViewInUse();
        return;
    }
    QWidget *view = m_console.expandedActive() ? m_console.expandedWindow() : &m_console;
    if (!view)
        return;
    if (view->isMinimized())
        view->showNormal();
    view->show();
    view->raise();
    view->activateWindow();
}

QList<QWidget *> TrayHotkeysLock::programViews() const
{
    // Always the console; the expanded view and the message dialog's window are added only when
    // they exist.
    QList<QWidget *> views { &m_console };
    if (QWidget *expanded = m_console.expandedWindow())
        views.append(expanded);
    if (QWidget *message = m_console.messageDialog().window())
        views.append(message);
    return views;
}

void TrayHotkeysLock::Lock()
{
    // Only a logged-in user's password can open the lock again.
    if (isLocked() || !m_console.startedNormally()
        || m_console.instance().state().profile.passPhrase.isEmpty())
        return;
    // The expanded geometry is saved while the window still shows, before the loop below hides it.
    QWidget *expanded = m_console.expandedWindow();
    if (expanded && expanded->isVisible())
        m_console.rememberExpandedGeometry();
    // Only the views visible now are remembered, but every view is hidden, so unlocking shows just
    // what was showing.
    m_hiddenByLock.clear();
    for (QWidget *view : programViews()) {
        if (view->isVisible())
            m_hiddenByLock.append(view);
        view->hide();
    }
    // Any earlier lock view is closed first, so m_lockView always refers to the one on screen.
    if (m_lockView)
        m_lockView->closeView();
    m_lockView = new LockView(m_console.instance());
    connect(m_lockView, &LockView::unlocked, this, [this] { unlocked(); });
    m_lockView->load();
    m_lockView->show();
    m_lockView->raise();
    m_lockView->activateWindow();
}

LockView *TrayHotkeysLock::lockView() const
{
    return m_lockView;
}

bool TrayHotkeysLock::isLocked() const
{
    // A lock view that exists but no longer shows counts as unlocked.
    return m_lockView && m_lockView->isVisible();
}

QCoro::Task<> TrayHotkeysLock::unlocked()
{
    QPointer<TrayHotkeysLock> self(this);
    QPointer<ConsoleView> console(&m_console);
    Clock &clock = m_console.instance().clock();
    // The list is copied and cleared before the first await, so a new Lock during the unlock
    // starts from an empty list.
    const QList<QPointer<QWidget>> hidden = m_hiddenByLock;
    m_hiddenByLock.clear();
    for (const QPointer<QWidget> &view : hidden) {
        // The console and the expanded view are skipped here; the code below shows whichever of
        // them is in use.
        if (!view || !self || view == console || view == console->expandedWindow())
            continue;
        view->show();
        const bool ran = co_await clock.pause(0);
        if (!ran || !self)
            co_return;
    }
    // The expanded view comes back after a half-second pause; the console comes back at once.
    if (console->expandedActive()) {
        const bool ran = co_await clock.pause(0.5);
        if (!ran || !self)
            co_return;
        if (QWidget *expanded = console->expandedWindow())
            expanded->show();
    } else {
        console->show();
    }
    const bool ran = co_await clock.pause(0);
    if (!ran || !self)
        co_return;
    // The lock view closes last, so isLocked stays true, and hotkeys stay ignored, until the views
    // are back.
    if (self->m_lockView)
        self->m_lockView->closeView();
}

} // namespace vqv
