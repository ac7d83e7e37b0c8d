#pragma once

#include <QList>
#include <QString>

namespace vqv {

// One process of the machine, as /proc tells it.
struct RunningProcess {
    qint64 pid = 0;
    // The kernel's name of the process (its program file name, cut to 15 characters).
    QString name;
    // The file name of the first word of its command line; empty for kernel threads.
    QString program;
    // The owner's user id; -1 when unknown.
    qint64 uid = -1;
    // The program file it runs (its absolute path) and that file's device and inode; empty
    // and 0 when the process is another user's or a kernel thread.
    QString executable;
    quint64 device = 0;
    quint64 inode = 0;
};

// The processes running on the machine, of every user; those that end while it is read are left
// out.
QList<RunningProcess> readProcessTable();
// This process, as readProcessTable() lists it.
RunningProcess readOwnProcess();

// The programs of one install folder that share its profiles folder: the desktop program and the
// terminal program.
inline constexpr const char *ProfileSharingPrograms[] = { "VantrelQV", "vqv-term" };

// Whether `process` is a copy that `self` must not run beside, started by the same user: the same
// program file (same device and inode, or the same path), or another of the programs that share
// the profiles folder of `self`'s install folder.
bool isCopyOf(const RunningProcess &process, const RunningProcess &self);

// The running copies of the programs `self` shares its profiles with, of the user who runs it;
// `self` counts itself when the table lists it. Another user's copies, and other programs
// whatever their names, do not count.
int countRunningCopies(const QList<RunningProcess> &processes, const RunningProcess &self);

} // namespace vqv
