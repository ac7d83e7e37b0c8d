#pragma once

#include "platform/RequestRecord.h"
#include "startup/RunningCopies.h"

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
    using Process = RunningProcess;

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
    bool m_headless;
    QList<Process> m_table;
    Process m_self;
    RequestRecord<Request> m_record;
};

} // namespace vqv
