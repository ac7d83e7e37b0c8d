#pragma once

#include "platform/RequestRecord.h"

#include <QList>
#include <QObject>
#include <QString>

namespace vqv {

// The processes running on the machine, of every user: enough to tell whether another copy of a
// program runs.
class ProcessTableLayer : public QObject
{
    Q_OBJECT
public:
    struct Process {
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

    // One call of processes(), with the number of processes it listed.
    struct Request {
        qsizetype count = 0;
    };

    explicit ProcessTableLayer(bool headless, QObject *parent = nullptr);

    // A fresh snapshot; processes that end while it is taken are left out.
    QList<Process> processes();
    // This process, as processes() lists it.
    Process self() const;

    // Headless: the table processes() lists, and this process (by default this test program).
    void setProcesses(const QList<Process> &table) { m_table = table; }
    void setSelf(const Process &self) { m_self = self; }
    // Adds a process whose name and program are both `name`.
    void addProcess(const QString &name);
    const QList<Request> &record() const { return m_record.entries(); }
    void clearRecord() { m_record.clear(); }

    void shutdown() { m_table.clear(); }

private:
    static QList<Process> readProc();
    static bool readProcess(const QString &entry, Process &process);

    bool m_headless;
    QList<Process> m_table;
    Process m_self;
    RequestRecord<Request> m_record;
};

} // namespace vqv
