/*
 * Turns file status strings into the text to print. In place, one line is rewritten with carriage
 * returns and padding. Otherwise, whole lines are printed only for a new stage or a new quarter of
 * its percentage. finish, and an empty status, close whatever is open.
 */
#include "term/TermProgress.h"

#include "term/TermText.h"

#include <algorithm>

namespace vqv::term {

namespace {

// "Encrypting  40%": the stage and the whole percent ("%" alone is 0); no stage without "%".
bool splitStatus(const QString &status, QString *stage, int *percent)
{
    if (!status.endsWith(QLatin1Char('%')))
        return false;
    // For "Encrypting  40%", gap is 10, the number is "40" and the stage is "Encrypting"; text
    // that is not a number reads as 0 through toInt.
    const qsizetype gap = status.lastIndexOf(QLatin1String("  "));
    const QString number
        = status.mid(gap < 0 ? 0 : gap + 2, status.size() - (gap < 0 ? 0 : gap + 2) - 1);
    *stage = gap < 0 ? QString() : status.left(gap);
    *percent = number.isEmpty() ? 0 : number.toInt();
    return true;
}

} // namespace

QString ProgressLine::update(const QString &label, const QString &status)
{
    if (status.isEmpty()) {
        m_stage.clear();
        m_quarter = -1;
        m_last.clear();
        if (!m_inPlace || !m_open)
            return {};
        m_open = false;
        // Spaces as wide as the last line wipe it, and the closing carriage return leaves the
        // cursor at the start of the line.
        const QString blank
            = QLatin1Char('\r') + QString(m_width, QLatin1Char(' ')) + QLatin1Char('\r');
        m_width = 0;
        return blank;
    }
    const QString line = QLatin1String("  ") + shownText(label) + QLatin1String(": ") + status;
    // A repeat of the same text prints nothing, in either mode.
    if (line == m_last)
        return {};
    m_last = line;

    if (m_inPlace) {
        // Padding covers what is left of a longer earlier line: after 20 characters, a
        // 15-character line gets 5 spaces.
        const qsizetype pad = std::max<qsizetype>(0, m_width - line.size());
        m_width = line.size();
        const bool wasOpen = m_open;
        m_open = true;
        return (wasOpen ? QStringLiteral("\r") : QString()) + line + QString(pad, QLatin1Char(' '));
    }

    QString stage;
    int percent = 0;
    if (!splitStatus(status, &stage, &percent)) {
        m_stage.clear();
        m_quarter = -1;
        return line + QLatin1Char('\n');
    }
    // 0 to 24 percent is quarter 0, and 100 is quarter 4. Within one stage, 10% then 30% prints
    // both lines, but 30% then 45% prints only the first.
    const int quarter = percent / 25;
    if (stage == m_stage && quarter <= m_quarter)
        return {};
    m_stage = stage;
    m_quarter = quarter;
    return line + QLatin1Char('\n');
}

QString ProgressLine::finish()
{
    m_last.clear();
    if (!m_open)
        return {};
    m_open = false;
    m_width = 0;
    return QStringLiteral("\n");
}

} // namespace vqv::term
