#pragma once

#include "platform/RequestRecord.h"

#include <QList>
#include <QObject>
#include <QString>

class QWidget;

namespace vqv {

// Asks the window system to draw the user's attention to a window: its taskbar button flashes
// where the desktop offers that; where it does not, nothing happens and nothing fails.
class AttentionLayer : public QObject
{
    Q_OBJECT
public:
    enum class Outcome {
        Recorded, // headless: only recorded
        Requested, // handed to the window system
        NoWindow, // no window, or no window system to ask
    };
    Q_ENUM(Outcome)

    struct Request {
        QString window; // the window's object name
        int count = 0;
        Outcome outcome = Outcome::Recorded;
    };

    explicit AttentionLayer(bool headless, QObject *parent = nullptr);

    // Flashes the taskbar button of `window` about `count` times and returns at once.
    Outcome flash(QWidget *window, int count);

    const QList<Request> &record() const { return m_record.entries(); }
    void clearRecord() { m_record.clear(); }

private:
    Outcome flashReal(QWidget *window, int count);

    bool m_headless;
    RequestRecord<Request> m_record;
};

} // namespace vqv
