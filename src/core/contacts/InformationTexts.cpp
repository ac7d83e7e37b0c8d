/*
 * Builds the CR LF separated texts the information button shows for the user, a participant or a
 * buddy. Each begins with the full name line and a blank line, then the shared field lines, and
 * ends without a trailing line break.
 */
#include "contacts/InformationTexts.h"

#include "session/CallChecks.h"

namespace vqv {

namespace {

const QString CrLf = QStringLiteral("\r\n");

// The fields after the name; the name's own line comes first in each text.
QString fieldLines(const PersonDetails &person, const QString &ipSuffix)
{
    return QStringLiteral("Email:  ") + person.eMail + CrLf + QStringLiteral("Phone:  ")
        + person.phone + CrLf + QStringLiteral("Location:  ") + person.location + CrLf
        + QStringLiteral("IP Address:  ") + person.ip + ipSuffix + CrLf + CrLf;
}

} // namespace

QString privateSuffix(const QString &ip)
{
    // IsPrivateAddress alone decides what counts as private; the three spaces set the note apart
    // from the address.
    return IsPrivateAddress(ip) ? QStringLiteral("   (Private)") : QString();
}

QString ownInformationText(const PersonDetails &self)
{
    return QStringLiteral("My Information") + CrLf + CrLf + QStringLiteral("Full Name:  ")
        + self.fullName + CrLf + fieldLines(self, QString());
}

QString participantInformationText(const PersonDetails &person, const QString &relayedBy)
{
    // The connection type goes on its own line under its label, for example "Relay through "
    // followed by the neighbour's full name.
    return QStringLiteral("Full Name:  ") + person.fullName + CrLf + CrLf
        + fieldLines(person, privateSuffix(person.ip)) + QStringLiteral("Connection Type:") + CrLf
        + (relayedBy.isEmpty() ? QStringLiteral("Direct Connection")
                               : QStringLiteral("Relay through ") + relayedBy);
}

QString buddyInformationText(const PersonDetails &person, bool online)
{
    // Only the online flag passed in decides the status; nothing here checks the address or any
    // other field.
    return QStringLiteral("Full Name:  ") + person.fullName + CrLf + CrLf
        + fieldLines(person, privateSuffix(person.ip)) + QStringLiteral("Online Status: ") + CrLf
        + QStringLiteral("Currently ")
        + (online ? QStringLiteral("online") : QStringLiteral("not online"));
}

} // namespace vqv
