/*
 * Shows the program's tray icon through QSystemTrayIcon and turns its clicks into TrayMessage
 * codes sent by message(); headless runs answer add() from a queue and fake clicks with
 * deliverMessage(). prepare() builds the icon at once or, with no tray yet, starts waitForTray(),
 * which checks once a second for up to a minute and builds it from the stored record. A shown icon
 * is checked every two seconds by watchIcon(); m_generation tags each watch, and add(), remove()
 * and shutdown() raise it so older watches stop.
 */
#include "platform/TrayLayer.h"

#include "services/Clock.h"

#include <QApplication>
#include <QSystemTrayIcon>

namespace vqv {

namespace {

// How long a starting desktop gets to bring its tray up, in seconds.
constexpr int TrayWaitSeconds = 60;
// How often a showing icon checks that its tray is still there, in seconds.
constexpr double TrayWatchSeconds = 2.0;

int messageOf(QSystemTrayIcon::ActivationReason reason)
{
    switch (reason) {
    case QSystemTrayIcon::DoubleClick:
        return TrayMessage::LeftDoubleClick;
    case QSystemTrayIcon::Context:
        return TrayMessage::RightButtonUp;
    case QSystemTrayIcon::MiddleClick:
        return TrayMessage::MiddleButtonUp;
    case QSystemTrayIcon::Trigger:
    // A single click (Trigger) and Unknown both become LeftButtonUp.
    case QSystemTrayIcon::Unknown:
        break;
    }
    return TrayMessage::LeftButtonUp;
}

bool desktopHasTray()
{
    // A tray needs a QApplication; a bare QGuiApplication, or no application object at all, counts
    // as no tray.
    return qobject_cast<QApplication *>(QCoreApplication::instance())
        && QSystemTrayIcon::isSystemTrayAvailable();
}

} // namespace

TrayLayer::TrayLayer(bool headless, Clock &clock, QObject *parent)
    : QObject(parent)
    , m_headless(headless)
    , m_clock(clock)
{ }

TrayLayer::~TrayLayer()
{
    delete m_icon;
}

void TrayLayer::prepare(const NotifyIconRecord &record)
{
    if (m_headless)
        return;
    if (desktopHasTray())
        createIcon(record);
    else if (!m_waiting)
        waitForTray();
    // The record to use once the tray comes.
    if (!m_icon) {
        // While a wait already runs, a later prepare() only replaces this record, so the icon is
        // built from the newest one.
        m_pendingRecord = record;
        m_havePending = true;
    }
}

void TrayLayer::createIcon(const NotifyIconRecord &record)
{
    if (!m_icon) {
        m_icon = new QSystemTrayIcon(this);
        connect(m_icon, &QSystemTrayIcon::activated, this,
            [this](
                QSystemTrayIcon::ActivationReason reason) { Q_EMIT message(messageOf(reason)); });
    }
    m_icon->setIcon(record.icon);
    m_icon->setToolTip(record.tip.left(63));
}

QCoro::Task<> TrayLayer::waitForTray()
{
    // The coroutine may outlive this object: the QPointer tells after each pause whether it still
    // exists, and the Clock reference is copied into a local so the pause never reaches it through
    // the object.
    QPointer<TrayLayer> self(this);
    Clock &clock = m_clock;
    m_waiting = true;
    for (int tries = 0; tries < TrayWaitSeconds; ++tries) {
        // The wait ends when the pause reports false or the layer is gone.
        const bool ran = co_await clock.pause(1.0);
        if (!ran || !self)
            co_return;
        if (desktopHasTray()) {
            // Built only when prepare() stored a record and no icon exists yet.
            if (self->m_havePending && !self->m_icon)
                self->createIcon(self->m_pendingRecord);
            break;
        }
    }
    self->m_waiting = false;
}

bool TrayLayer::add(const NotifyIconRecord &record)
{
    bool shows = false;
    if (m_headless) {
        // Headless: the next queued answer, or shown when the queue is empty; it also decides
        // whether deliverMessage() emits.
        shows = m_queue.isEmpty() ? true : m_queue.takeFirst();
        m_headlessShowing = shows;
    } else if (desktopHasTray()) {
        createIcon(record);
        m_icon->show();
        // isVisible() after show() tells whether the tray took the icon; only then does a watch
        // start, under a fresh generation.
        shows = m_icon->isVisible();
        if (shows)
            watchIcon(++m_generation);
    }
    m_record.append(Request { Kind::Add, record, shows });
    return shows;
}

bool TrayLayer::remove(const NotifyIconRecord &record)
{
    const bool showed = isShowing();
    // Raising the generation stops a running watch at its next check, so an icon hidden on purpose
    // is never reported lost.
    ++m_generation;
    if (m_headless)
        m_headlessShowing = false;
    else if (m_icon)
        m_icon->hide();
    m_record.append(Request { Kind::Delete, record, showed });
    return showed;
}

bool TrayLayer::isShowing() const
{
    return m_headless ? m_headlessShowing : (m_icon && m_icon->isVisible());
}

bool TrayLayer::isAvailable() const
{
    // Headless: peeks at the queue without taking from it, so it gives the answer the next add()
    // will use.
    if (m_headless)
        return m_queue.isEmpty() ? true : m_queue.first();
    return desktopHasTray();
}

void TrayLayer::deliverMessage(int message)
{
    if (m_headless && m_headlessShowing)
        Q_EMIT this->message(message);
}

QCoro::Task<> TrayLayer::watchIcon(quint64 generation)
{
    QPointer<TrayLayer> self(this);
    Clock &clock = m_clock;
    for (;;) {
        const bool ran = co_await clock.pause(TrayWatchSeconds);
        if (!ran || !self || self->m_generation != generation || !self->m_icon)
            co_return;
        // Hidden before iconLost() is emitted, so isShowing() is already false for the signal's
        // listeners.
        if (!desktopHasTray()) {
            self->m_icon->hide();
            ++self->m_generation;
            Q_EMIT self->iconLost();
            co_return;
        }
    }
}

void TrayLayer::shutdown()
{
    m_queue.clear();
    // Stops any watch; the icon is only hidden here, and the destructor deletes it.
    ++m_generation;
    m_headlessShowing = false;
    if (m_icon)
        m_icon->hide();
}

} // namespace vqv
