/*
 * Builds the console's window title and the participants list's own line from the user's display
 * name.
 */
#include "session/SessionTexts.h"

namespace vqv {

QString sessionTitle(const QString &ownDisplayName, int participantCount)
{
    // A count of zero or less gives the welcome title; 1 gives "with 1 other." and 2 gives "with 2
    // others."
    if (participantCount < 1) {
        return QStringLiteral("VantrelQV - Welcome ") + ownDisplayName
            + QStringLiteral(".  You currently have no connections.");
    }
    return QStringLiteral("VantrelQV - Connecting ") + ownDisplayName + QStringLiteral(" with ")
        + QString::number(participantCount)
        + (participantCount == 1 ? QStringLiteral(" other.") : QStringLiteral(" others."));
}

QString ownParticipantLine(const QString &ownDisplayName)
{
    return ownDisplayName + QStringLiteral("      (me)");
}

} // namespace vqv
