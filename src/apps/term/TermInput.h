#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QObject>
#include <QStringList>
#include <optional>

class QSocketNotifier;

namespace vqv::term {

// Standard input, line by line, without ever blocking the event loop: a notifier tells when bytes
// wait, and whole lines are kept until someone asks for them.
class TermInput : public QObject
{
    Q_OBJECT
public:
    explicit TermInput(QObject *parent = nullptr);
    ~TermInput() override;

    bool isTerminal() const { return m_terminal; }

    // The next line (without its line end); nothing once the input has ended and every line was
    // taken.
    QCoro::Task<std::optional<QString>> nextLine();

    // While off, what is typed on a terminal does not show (passwords). From a pipe nothing
    // shows anyway.
    void setEcho(bool on);

    // No more lines are read; whoever waits for one gets nothing, so no wait outlives the end.
    void close();

Q_SIGNALS:
    void linesWaiting();

private:
    void readAvailable();

    QSocketNotifier *m_notifier = nullptr;
    QByteArray m_partial;
    QStringList m_lines;
    bool m_ended = false;
    bool m_terminal = false;
    bool m_echoOff = false;
};

} // namespace vqv::term
