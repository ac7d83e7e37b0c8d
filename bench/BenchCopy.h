#pragma once

#include <QByteArray>
#include <QString>
#include <memory>

namespace vqv {
class Instance;
class Transcript;
} // namespace vqv

namespace vqv::bench {

// One logged-in copy as the benchmarks run it: a fresh profile in `folder`, listening on
// `address`:`port`, its console shown, the platform layers answering from their queues.
std::unique_ptr<Instance> startInstance(const QString &address, quint16 port, const QString &folder,
    const QString &user, const QString &fullName);
// The console is up, accepts calls and has shown its welcome.
bool instanceUp(Instance &instance);
// The handshake with the copy of `userKey` is done.
bool holds(Instance &instance, const QByteArray &userKey);
// The participant lists have stopped going round.
bool listsQuiet(Instance &instance);
// The text of the newest entry of a transcript (its last line before the blank one).
QString newestLine(Transcript &transcript);

// A field of /proc/self/status in megabytes ("VmRSS", "VmHWM"); -1 when unreadable.
double statusMegabytes(const char *field);
// Starts the peak resident memory afresh from what is resident now.
void resetPeak();

} // namespace vqv::bench
