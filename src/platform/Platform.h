#pragma once

#include <QObject>

namespace vqv {

class Clock;

// The desktop as this program sees it: one small layer per feature. Each layer has a real
// implementation, a headless behaviour whose answers tests queue, and a record of what it was
// asked to do.
class Platform : public QObject
{
    Q_OBJECT
public:
    Platform(bool headless, Clock &clock, QObject *parent = nullptr);
    ~Platform() override;

    bool isHeadless() const { return m_headless; }
    // Closes whatever the layers still show (dialogs, movies) as the instance finishes.
    void shutdown();

private:
    bool m_headless;
    Clock &m_clock;
};

} // namespace vqv
