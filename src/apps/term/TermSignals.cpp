/*
 * Blocks SIGINT, SIGTERM and SIGHUP and reads them through a nonblocking signalfd watched by a
 * socket notifier, emitting endRequested for each. The destructor closes the descriptor and
 * unblocks the signals.
 */
#include "term/TermSignals.h"

#include <QSocketNotifier>
#include <csignal>
#include <sys/signalfd.h>
#include <unistd.h>

namespace vqv::term {

namespace {

sigset_t endSignals()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    return set;
}

} // namespace

TermSignals::TermSignals(QObject *parent)
    : QObject(parent)
{
    const sigset_t set = endSignals();
    // Threads started later inherit the mask, so the signals reach the descriptor only.
    if (pthread_sigmask(SIG_BLOCK, &set, nullptr) != 0)
        return;
    m_fd = signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
    // Without a descriptor the mask is lifted again, so the signals keep their default action.
    if (m_fd < 0) {
        pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
        return;
    }
    m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TermSignals::readSignal);
}

TermSignals::~TermSignals()
{
    if (m_fd < 0)
        return;
    // The notifier is removed before the descriptor it watches is closed.
    delete m_notifier;
    ::close(m_fd);
    const sigset_t set = endSignals();
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

void TermSignals::readSignal()
{
    signalfd_siginfo info {};
    // Because the descriptor is nonblocking, this drains every queued signal and stops when none
    // is left.
    while (::read(m_fd, &info, sizeof info) == ssize_t(sizeof info))
        Q_EMIT endRequested(int(info.ssi_signo));
}

} // namespace vqv::term
