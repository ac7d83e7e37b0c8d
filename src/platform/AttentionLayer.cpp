#include "platform/AttentionLayer.h"

#include <QApplication>
#include <QStyleHints>
#include <QWidget>
#include <algorithm>

namespace vqv {

AttentionLayer::AttentionLayer(bool headless, QObject *parent)
    : QObject(parent)
    , m_headless(headless)
{ }

AttentionLayer::Outcome AttentionLayer::flash(QWidget *window, int count)
{
    const Outcome outcome = m_headless ? Outcome::Recorded : flashReal(window, count);
    m_record.append(Request { window ? window->objectName() : QString(), count, outcome });
    return outcome;
}

AttentionLayer::Outcome AttentionLayer::flashReal(QWidget *window, int count)
{
    // Looked up each time, as the flash itself is: a program may run without a window system.
    if (!window || !qobject_cast<QApplication *>(QCoreApplication::instance()))
        return Outcome::NoWindow;
    // The system's flash rate is half a cursor blink cycle; a duration of 0 would flash until
    // the window is activated, so the count sets a finite one.
    const int halfBlinkMs = std::max(QGuiApplication::styleHints()->cursorFlashTime() / 2, 250);
    QApplication::alert(window->window(), std::max(count, 1) * halfBlinkMs);
    return Outcome::Requested;
}

} // namespace vqv
