/*
 * Turns the participant table into encrypted list frames and reads such frames back into entries.
 * On sending, composeParticipantListTexts packs the records of active participants into one or two
 * plain texts, and each is encrypted at ParticipantListBits behind the list marker. On receiving,
 * participantListCipher cuts the cipher text out of an arrival, ReadParticipantList decrypts it,
 * and readParticipantListText splits it at each user-key marker and validates every record with
 * readRecord. judgeListRecord then decides, entry by entry, against the table as it stands.
 */
#include "session/ParticipantList.h"

#include "profiles/TaggedFields.h"
#include "services/Cipher.h"
#include "session/CallChecks.h"
#include "session/Frames.h"
#include "session/ParticipantTable.h"
#include "session/PeerValues.h"

namespace vqv {

namespace {

// Each value runs between its tag and the tag composeListRecord places after it; the session token
// ends at the location tag, the reported address at the name tag.
std::optional<ParticipantListEntry> readRecord(const QByteArray &record)
{
    ParticipantListEntry entry;
    entry.userKey = fieldValue(record, Wire::ListUserKey, Wire::ListConnectionAddress);
    entry.sessionToken = fieldValue(record, Wire::TagSessionToken, Wire::TagLocation);
    entry.reportedIp = QString::fromLatin1(fieldValue(record, Wire::ListReportedIp, Wire::TagName));
    // Any of the three identity values that cannot be one drops the whole record.
    if (!isUserKey(entry.userKey) || !isSessionToken(entry.sessionToken) || !IsIP(entry.reportedIp))
        return std::nullopt;
    entry.connectionAddress = QString::fromLatin1(
        fieldValue(record, Wire::ListConnectionAddress, Wire::ListReportedIp));
    // An unusable connection address only empties that field; the record is kept.
    if (!IsIP(entry.connectionAddress))
        entry.connectionAddress.clear();
    entry.displayName
        = cleanPeerText(fieldValue(record, Wire::TagName, Wire::TagPhone), PeerNameLength);
    entry.phone = cleanPeerText(fieldValue(record, Wire::TagPhone, Wire::TagMail), PeerPhoneLength);
    entry.eMail
        = cleanPeerText(fieldValue(record, Wire::TagMail, Wire::TagSessionToken), PeerMailLength);
    entry.location = cleanPeerText(
        fieldTail(record, Wire::TagLocation).value_or(QByteArray()), PeerLocationLength);
    return entry;
}

} // namespace

ParticipantListEntry ParticipantListEntry::fromRecord(const ParticipantRecord &record)
{
    // Braced initialization follows the struct's declaration order, so this list must match it
    // field for field.
    return { record.userKey, record.connectionAddress, record.reportedIp, record.displayName,
        record.phone, record.eMail, record.sessionToken, record.location };
}

QByteArray composeListRecord(const ParticipantListEntry &entry)
{
    return composeTaggedFields({
        { Wire::ListUserKey.toByteArray(), entry.userKey },
        { Wire::ListConnectionAddress.toByteArray(), entry.connectionAddress.toUtf8() },
        { Wire::ListReportedIp.toByteArray(), entry.reportedIp.toUtf8() },
        { Wire::TagName.toByteArray(), entry.displayName.toUtf8() },
        { Wire::TagPhone.toByteArray(), entry.phone.toUtf8() },
        { Wire::TagMail.toByteArray(), entry.eMail.toUtf8() },
        { Wire::TagSessionToken.toByteArray(), entry.sessionToken },
        { Wire::TagLocation.toByteArray(), entry.location.toUtf8() },
    });
}

QList<QByteArray> composeParticipantListTexts(const ParticipantTable &table)
{
    // Starts with one empty text, so a table with no participants still yields one text and one
    // frame.
    QList<QByteArray> texts { QByteArray() };
    int records = 0;
    for (int slot = 1; slot <= table.highestUsedSlot(); ++slot) {
        const ParticipantRecord *record = table.at(slot);
        // File-transfer records describe no one.
        if (!record->isParticipant())
            continue;
        // The post-increment opens the second text at the fourth record: five participants give
        // texts of three and two records, and every later record joins the second.
        if (records++ == RecordsInFirstListFrame)
            texts.append(QByteArray());
        texts.last() += composeListRecord(ParticipantListEntry::fromRecord(*record));
    }
    return texts;
}

QList<QByteArray> BuildParticipantListFrames(
    Cipher &cipher, const QByteArray &sessionPassKey, const ParticipantTable &table)
{
    QList<QByteArray> frames;
    for (const QByteArray &text : composeParticipantListTexts(table))
        frames.append(
            participantListFrame(cipher.encryptText(sessionPassKey, text, ParticipantListBits)));
    return frames;
}

QByteArray participantListCipher(const QByteArray &arrival)
{
    QByteArray text = arrival;
    // Anything from a handshake marker on is cut away before the list marker is searched.
    const qsizetype handshake = text.indexOf(Wire::Handshake);
    if (handshake >= 0)
        text.truncate(handshake);
    const qsizetype start = text.indexOf(Wire::ParticipantList);
    if (start < 0)
        return {};
    text.remove(0, start + Wire::ParticipantList.size());
    // Each stop is searched in text already cut at the one before, so the text ends at the earlier
    // of the two.
    for (QByteArrayView stop : { Wire::ParticipantList, Wire::BuddyProbe }) {
        const qsizetype at = text.indexOf(stop);
        if (at >= 0)
            text.truncate(at);
    }
    return text;
}

QList<ParticipantListEntry> readParticipantListText(const QByteArray &plain)
{
    QList<ParticipantListEntry> entries;
    // Without all three record markers the text holds no readable record, and no entries come out.
    if (!plain.contains(Wire::ListUserKey) || !plain.contains(Wire::ListConnectionAddress)
        || !plain.contains(Wire::ListReportedIp))
        return entries;
    // Each record runs from its "<<$$FNM$$>>" to the next one, and is read on its own.
    qsizetype start = plain.indexOf(Wire::ListUserKey);
    while (start >= 0) {
        const qsizetype next = plain.indexOf(Wire::ListUserKey, start + Wire::ListUserKey.size());
        // For the last record, next is -1 and mid takes everything to the end.
        const QByteArray record = plain.mid(start, next < 0 ? -1 : next - start);
        if (auto entry = readRecord(record))
            entries.append(*entry);
        start = next;
    }
    return entries;
}

QList<ParticipantListEntry> ReadParticipantList(
    Cipher &cipher, const QByteArray &sessionPassKey, const QByteArray &arrival)
{
    const CipherResult plain
        = cipher.decryptText(sessionPassKey, participantListCipher(arrival), ParticipantListBits);
    // A failed decryption gives no entries rather than an error.
    if (!plain.ok)
        return {};
    return readParticipantListText(plain.buffer.data());
}

ListRecordVerdict judgeListRecord(const ParticipantListEntry &entry, const ParticipantTable &table,
    const QByteArray &ownUserKey, const QString &localIp)
{
    const QByteArray address = keyAddress(entry.userKey);
    // The checks run in this order, so a record matching the table while the session is full
    // reports KnownAddress, not SessionFull.
    if (entry.userKey == ownUserKey)
        return ListRecordVerdict::OwnUserKey;
    if (address == keyAddress(ownUserKey))
        return ListRecordVerdict::OwnAddress;
    if (entry.reportedIp == localIp)
        return ListRecordVerdict::OwnIp;
    if (table.findAddress(address) || table.findUserKey(entry.userKey, true))
        return ListRecordVerdict::KnownAddress;
    if (table.count() >= ListSessionLimit)
        return ListRecordVerdict::SessionFull;
    return ListRecordVerdict::Add;
}

} // namespace vqv
