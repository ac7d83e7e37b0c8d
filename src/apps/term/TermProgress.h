#pragma once

#include <QString>

namespace vqv::term {

// The status of a file on its way ("Compressing  40%", "Transfering  12%", "Complete!") as the
// terminal prints it. On a terminal it is one line rewritten in place; into a pipe or a file,
// where a carriage return would only pile up, a line goes out for each new stage and each further
// quarter of it, and every status without a percentage.
class ProgressLine
{
public:
    explicit ProgressLine(bool inPlace)
        : m_inPlace(inPlace)
    { }

    bool inPlace() const { return m_inPlace; }

    // What to write for the new status `status` of the file shown as `label`; empty when
    // nothing. An empty status takes the line away.
    QString update(const QString &label, const QString &status);
    // What to write once the file's progress is over: the line left in place is ended.
    QString finish();
    // What to write before any other output: a line left in place is ended, and the next status
    // begins a line of its own.
    QString interrupt() { return finish(); }

private:
    bool m_inPlace;
    bool m_open = false;
    qsizetype m_width = 0;
    QString m_last;
    QString m_stage;
    int m_quarter = -1;
};

} // namespace vqv::term
