#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

namespace vqv {

// One participant, direct or relayed, or one accepted file-transfer connection.
struct ParticipantRecord {
    // The connection that carries this participant; for a relayed one, the connection to the
    // neighbour that relays it.
    int socketIndex = 0;
    // The remote IP address of that connection as the owner of the record sees it; for a relayed
    // participant, the value its list gave.
    QString connectionAddress;
    // The IP address the participant reports for itself.
    QString reportedIp;
    bool incomingSide = false; // an element of sck_Rcv; else of sck_Send
    int listPosition = 0; // line in the participants list and both send-to drop-downs
    QByteArray userKey;
    QByteArray address; // the last 10 characters of the user key: target of private lines
    int remotePort = 0; // of the carrying connection
    bool handshakeDone = false; // false only until a caller has been answered
    bool relayed = false;
    bool active = false; // false for a cleared record
    QString carrierAddress; // the remote IP address of the carrying connection itself
    bool fileTransfer = false;
    QString displayName;
    QString phone;
    QString location;
    QString eMail;
    QByteArray sessionToken; // every chat line of this participant carries it

    // An accepted file-transfer connection on incoming element `socketIndex`.
    static ParticipantRecord forFileTransfer(int socketIndex, const QString &connectionAddress);

    // An active participant, not a file-transfer connection.
    bool isParticipant() const { return active && !fileTransfer; }

    friend bool operator==(const ParticipantRecord &, const ParticipantRecord &) = default;
};

// Every participant of one session in one table. Slot 0 is never used; a new record takes the
// slot after the highest used one, and a removed participant's record is cleared in place, so
// slots keep their order and are not reused until the table is emptied. File-transfer records
// belong to their connections, not to the session: emptying the table keeps them.
class ParticipantTable
{
public:
    static constexpr int MaxSlot = 65535;

    // Direct and relayed participants; file-transfer records are not counted. Never below 0.
    int count() const { return m_count; }
    void setCount(int count) { m_count = count < 0 ? 0 : count; }

    int highestUsedSlot() const { return int(m_records.size()) - 1; }
    bool isEmpty() const { return highestUsedSlot() == 0; }
    // Participants joined on a connection of this copy's own, not through a relay.
    int directCount() const;

    // Slots 1 to the highest used one; nullptr for any other. Look records up again after a
    // pause: the table may change under it.
    ParticipantRecord *at(int slot);
    const ParticipantRecord *at(int slot) const;

    // Puts `record` in the next slot (its address made from its user key) and counts it when it
    // is an active participant. Returns the slot, or 0 when all 65,535 slots are used.
    int append(ParticipantRecord record);
    // Clears the record in place; its slot stays used.
    void clear(int slot);
    // Clears the record and lowers the count by 1 when it was an active participant.
    void remove(int slot);
    // No participant, count 0: the table of a session that has ended. The file-transfer records
    // stay, in their order, in slots 1 onwards: their connections end through their own close.
    void empty();

    // Lookups over slots 1 to the highest used one; each gives the first matching slot or 0.
    // The direct participant of a connection (active, not relayed, not file transfer).
    int findConnection(int socketIndex, bool incomingSide) const;
    // The file-transfer record of an incoming connection.
    int findFileTransfer(int socketIndex) const;
    // Any record with this user key; with activeOnly, active participants only.
    int findUserKey(QByteArrayView userKey, bool activeOnly) const;
    // The active participant with this address (the last 10 characters of its user key).
    int findAddress(QByteArrayView address) const;
    int findDisplayName(const QString &displayName) const;
    int findListPosition(int listPosition) const;
    // An active participant that reports this IP address.
    bool hasReportedIp(const QString &ip) const;
    // Active participants carried by a connection, direct and relayed, in table order.
    QList<int> slotsOnConnection(int socketIndex, bool incomingSide) const;

private:
    template <typename Match> int findFirst(Match match) const;

    QList<ParticipantRecord> m_records { ParticipantRecord() }; // [0] is the unused slot
    int m_count = 0;
};

} // namespace vqv
