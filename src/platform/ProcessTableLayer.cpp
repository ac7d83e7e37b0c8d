/*
 * Lists running processes from the system or, headless, from a table tests fill, and records the
 * size of each listing.
 */
#include "platform/ProcessTableLayer.h"

namespace vqv {

ProcessTableLayer::ProcessTableLayer(bool headless, QObject *parent)
    : QObject(parent)
    , m_headless(headless)
{
    if (headless)
        m_self = readOwnProcess();
}

ProcessTableLayer::Process ProcessTableLayer::self() const
{
    return m_headless ? m_self : readOwnProcess();
}

void ProcessTableLayer::addProcess(const QString &name)
{
    // Headless ids count up from 1000 with the table's size: on an empty table the third
    // addProcess() gets id 1002.
    m_table.append(Process { qint64(m_table.size()) + 1000, name, name });
}

QList<ProcessTableLayer::Process> ProcessTableLayer::processes()
{
    QList<Process> table = m_headless ? m_table : readProcessTable();
    m_record.append(Request { table.size() });
    return table;
}

} // namespace vqv
