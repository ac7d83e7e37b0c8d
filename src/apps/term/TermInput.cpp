/*
 * Reads standard input without blocking. A socket notifier calls readAvailable, which cuts the
 * bytes into lines queued for nextLine. The end of input, or close, wakes any waiter with nothing.
 * Echo is switched only on a terminal, and the destructor turns it back on.
 */
#include "term/TermInput.h"

#include <QCoroSignal>
#include <QSocketNotifier>
#include <cerrno>
#include <termios.h>
#include <unistd.h>

namespace vqv::term {

TermInput::TermInput(QObject *parent)
    : QObject(parent)
    , m_terminal(::isatty(STDIN_FILENO) == 1)
{
    m_notifier = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TermInput::readAvailable);
}

TermInput::~TermInput()
{
    setEcho(true);
}

void TermInput::readAvailable()
{
    char buffer[4096];
    const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
    // An interrupted or would-block read is not the end of input; the notifier will fire again
    // when bytes arrive.
    if (got < 0 && (errno == EINTR || errno == EAGAIN))
        return;
    if (got <= 0) {
        // The end of the input: a last line without its line end still counts.
        m_notifier->setEnabled(false);
        m_ended = true;
        if (!m_partial.isEmpty())
            m_lines << QString::fromUtf8(m_partial);
        m_partial.clear();
        Q_EMIT linesWaiting();
        return;
    }
    m_partial.append(buffer, got);
    qsizetype end;
    bool any = false;
    // One read may hold several lines or only part of one; the tail without a newline waits in
    // m_partial for the next read. A "\r\n" ending loses its carriage return as well.
    while ((end = m_partial.indexOf('\n')) >= 0) {
        QByteArray line = m_partial.left(end);
        m_partial.remove(0, end + 1);
        if (line.endsWith('\r'))
            line.chop(1);
        m_lines << QString::fromUtf8(line);
        any = true;
    }
    if (any)
        Q_EMIT linesWaiting();
}

QCoro::Task<std::optional<QString>> TermInput::nextLine()
{
    // Checks again after each wake-up, because linesWaiting is also emitted at the end of input
    // when no line was added.
    while (m_lines.isEmpty()) {
        if (m_ended)
            co_return std::nullopt;
        co_await qCoro(this, &TermInput::linesWaiting);
    }
    co_return m_lines.takeFirst();
}

void TermInput::close()
{
    m_notifier->setEnabled(false);
    m_lines.clear();
    m_ended = true;
    Q_EMIT linesWaiting();
}

void TermInput::setEcho(bool on)
{
    // Does nothing when not on a terminal or when echo is already in the asked state; m_echoOff
    // changes only after tcsetattr succeeds.
    if (!m_terminal || on == !m_echoOff)
        return;
    termios settings {};
    if (::tcgetattr(STDIN_FILENO, &settings) != 0)
        return;
    if (on)
        settings.c_lflag |= ECHO;
    else
        settings.c_lflag &= ~tcflag_t(ECHO);
    if (::tcsetattr(STDIN_FILENO, TCSANOW, &settings) == 0)
        m_echoOff = !on;
}

} // namespace vqv::term
