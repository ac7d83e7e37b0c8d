#pragma once

#include <QString>

namespace vqv {

// What the information button shows, field by field.
struct PersonDetails {
    QString fullName;
    QString eMail;
    QString phone;
    QString location;
    QString ip;
};

// The user's own details; the address stands without the private note, whatever it is.
QString ownInformationText(const PersonDetails &self);
// A participant: relayedBy empty for a direct connection, else the full name of the relaying
// neighbour.
QString participantInformationText(const PersonDetails &person, const QString &relayedBy);
QString buddyInformationText(const PersonDetails &person, bool online);

// "   (Private)" after a private address, nothing otherwise.
QString privateSuffix(const QString &ip);

} // namespace vqv
