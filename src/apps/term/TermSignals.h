#pragma once

#include <QObject>

class QSocketNotifier;

namespace vqv::term {

// SIGINT, SIGTERM and SIGHUP as events of the loop: the program ends the way /quit ends it, its
// profile and address book saved, instead of dying where it stands. The signals are blocked and
// read from a signal descriptor, so no handler runs inside the program's work.
class TermSignals : public QObject
{
    Q_OBJECT
public:
    explicit TermSignals(QObject *parent = nullptr);
    ~TermSignals() override;

Q_SIGNALS:
    void endRequested(int signalNumber);

private:
    void readSignal();

    int m_fd = -1;
    QSocketNotifier *m_notifier = nullptr;
};

} // namespace vqv::term
