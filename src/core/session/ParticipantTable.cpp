/*
 * Keeps the records of one session in a list indexed by slot, where index 0 is a permanent blank
 * placeholder, so real slots start at 1 and 0 can mean "none" in every return value. append adds
 * at the end and counts active participants. clear and remove reset a record in place, so later
 * slots keep their numbers. empty rebuilds the list with only active file-transfer records. Every
 * lookup goes through findFirst, a scan from slot 1 upward that stops at the first match. The
 * count is held apart from the list and changes only through append, remove, empty and setCount.
 */
#include "session/ParticipantTable.h"

#include "session/PeerValues.h"

namespace vqv {

// The record is active and marked as file transfer, so isParticipant is false and append does not
// count it.
ParticipantRecord ParticipantRecord::forFileTransfer(
    int socketIndex, const QString &connectionAddress)
{
    ParticipantRecord record;
    record.socketIndex = socketIndex;
    record.connectionAddress = connectionAddress;
    record.incomingSide = true;
    record.handshakeDone = true;
    record.active = true;
    record.fileTransfer = true;
    return record;
}

ParticipantRecord *ParticipantTable::at(int slot)
{
    // With only the placeholder present, highestUsedSlot is 0, so every slot gives nullptr. The
    // pointer points into the list, so an append or empty can leave it dangling.
    return slot >= 1 && slot <= highestUsedSlot() ? &m_records[slot] : nullptr;
}

const ParticipantRecord *ParticipantTable::at(int slot) const
{
    return slot >= 1 && slot <= highestUsedSlot() ? &m_records.at(slot) : nullptr;
}

int ParticipantTable::append(ParticipantRecord record)
{
    // The list is full at 65,536 entries: the placeholder plus 65,535 slots. Returning 0 matches
    // the "none" value of the lookups.
    if (highestUsedSlot() >= MaxSlot)
        return 0;
    // Any address the caller set is replaced, so a record's address always follows its user key.
    record.address = keyAddress(record.userKey);
    if (record.isParticipant())
        ++m_count;
    m_records.append(std::move(record));
    // The new record is always the last entry, so its slot is the new highest: a first append
    // makes the size 2 and returns 1.
    return highestUsedSlot();
}

void ParticipantTable::clear(int slot)
{
    // The count is left alone here; remove is the variant that lowers it.
    if (ParticipantRecord *record = at(slot))
        *record = ParticipantRecord();
}

void ParticipantTable::remove(int slot)
{
    ParticipantRecord *record = at(slot);
    if (!record)
        return;
    // setCount clamps at 0, so a count that is already 0 stays 0.
    if (record->isParticipant())
        setCount(m_count - 1);
    *record = ParticipantRecord();
}

void ParticipantTable::empty()
{
    // The kept file-transfer records are renumbered from slot 1 in their old order, so slot
    // numbers held elsewhere for them no longer point at them.
    QList<ParticipantRecord> kept { ParticipantRecord() };
    for (int slot = 1; slot <= highestUsedSlot(); ++slot) {
        const ParticipantRecord &record = m_records.at(slot);
        if (record.active && record.fileTransfer)
            kept.append(record);
    }
    m_records = std::move(kept);
    m_count = 0;
}

template <typename Match> int ParticipantTable::findFirst(Match match) const
{
    for (int slot = 1; slot <= highestUsedSlot(); ++slot) {
        if (match(m_records.at(slot)))
            return slot;
    }
    return 0;
}

int ParticipantTable::findConnection(int socketIndex, bool incomingSide) const
{
    return findFirst([&](const ParticipantRecord &r) {
        // Relayed records share their carrier's socketIndex; excluding them leaves only the
        // neighbour itself.
        return r.isParticipant() && !r.relayed && r.socketIndex == socketIndex
            && r.incomingSide == incomingSide;
    });
}

int ParticipantTable::findFileTransfer(int socketIndex) const
{
    return findFirst([&](const ParticipantRecord &r) {
        return r.active && r.fileTransfer && r.incomingSide && r.socketIndex == socketIndex;
    });
}

int ParticipantTable::findUserKey(QByteArrayView userKey, bool activeOnly) const
{
    // An empty key never matches, so records without a key, such as cleared ones, are never found
    // this way.
    if (userKey.isEmpty())
        return 0;
    return findFirst([&](const ParticipantRecord &r) {
        return r.userKey == userKey && (!activeOnly || r.isParticipant());
    });
}

int ParticipantTable::findAddress(QByteArrayView address) const
{
    if (address.isEmpty())
        return 0;
    return findFirst(
        [&](const ParticipantRecord &r) { return r.isParticipant() && r.address == address; });
}

int ParticipantTable::findDisplayName(const QString &displayName) const
{
    return findFirst([&](const ParticipantRecord &r) {
        return r.isParticipant() && r.displayName == displayName;
    });
}

int ParticipantTable::findListPosition(int listPosition) const
{
    return findFirst([&](const ParticipantRecord &r) {
        // A record must have a user key to answer for a list line.
        return r.isParticipant() && !r.userKey.isEmpty() && r.listPosition == listPosition;
    });
}

bool ParticipantTable::hasReportedIp(const QString &ip) const
{
    if (ip.isEmpty())
        return false;
    return findFirst([&](const ParticipantRecord &r) {
        // findFirst gives 0 for no match, which becomes false.
        return r.isParticipant() && r.reportedIp == ip;
    }) != 0;
}

QList<int> ParticipantTable::slotsOnConnection(int socketIndex, bool incomingSide) const
{
    QList<int> found;
    for (int slot = 1; slot <= highestUsedSlot(); ++slot) {
        const ParticipantRecord &r = m_records.at(slot);
        // Unlike findConnection, relayed participants carried by the connection are included.
        if (r.isParticipant() && r.socketIndex == socketIndex && r.incomingSide == incomingSide)
            found.append(slot);
    }
    return found;
}

int ParticipantTable::directCount() const
{
    int count = 0;
    for (int slot = 1; slot <= highestUsedSlot(); ++slot) {
        const ParticipantRecord *record = at(slot);
        // Relayed and file-transfer records are left out of the count.
        if (record && record->isParticipant() && !record->relayed)
            ++count;
    }
    return count;
}

} // namespace vqv
