#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace vqv {

class Cipher;
class ParticipantTable;
struct ParticipantRecord;

// One record of a participant list: what a copy tells its neighbours about a participant.
struct ParticipantListEntry {
    QByteArray userKey;
    QString connectionAddress;
    QString reportedIp;
    QString displayName;
    QString phone;
    QString eMail;
    QByteArray sessionToken;
    QString location;

    static ParticipantListEntry fromRecord(const ParticipantRecord &record);
    friend bool operator==(const ParticipantListEntry &, const ParticipantListEntry &) = default;
};

inline constexpr int ParticipantListBits = 128;
// A longer list goes out as two frames: the first three records, then the rest.
inline constexpr int RecordsInFirstListFrame = 3;
// A session that holds this many participants takes no more from lists.
inline constexpr int ListSessionLimit = 64;

// "<<$$FNM$$>>" user key "<<$$FMP$$>>" connection address "<<$$FIP$$>>" reported IP, then the
// person tags "<$NAME$>" "<$PHON$>" "<$MAIL$>" "<$SKEY$>" "<$LOCA$>"; texts in UTF-8.
QByteArray composeListRecord(const ParticipantListEntry &entry);

// The plain list texts for every active participant, relayed ones included, in table order:
// one text, or two when there are more than three records.
QList<QByteArray> composeParticipantListTexts(const ParticipantTable &table);

// The list frames: "<<$$CXS$$>>" and each text encrypted with the 128-bit key of the session
// pass key.
QList<QByteArray> BuildParticipantListFrames(
    Cipher &cipher, const QByteArray &sessionPassKey, const ParticipantTable &table);

// The cipher text of a list arrival: before any "<<$$EHS$$>>", after the first "<<$$CXS$$>>",
// up to a second "<<$$CXS$$>>" or a "<$BUDU$>".
QByteArray participantListCipher(const QByteArray &arrival);

// The records of a plain list text. A record whose user key, session token or reported IP
// address cannot be one is dropped; person values are cleaned as in a handshake.
QList<ParticipantListEntry> readParticipantListText(const QByteArray &plain);

// Cuts, decrypts and reads a list arrival; nothing when it does not decrypt.
QList<ParticipantListEntry> ReadParticipantList(
    Cipher &cipher, const QByteArray &sessionPassKey, const QByteArray &arrival);

enum class ListRecordVerdict {
    Add,
    OwnUserKey, // the record describes this user
    OwnAddress, // its key address is this user's address
    OwnIp, // it reports this copy's local IP address
    KnownAddress, // an active participant has its key address (or its user key)
    SessionFull, // the session holds 64 participants already
};

// Whether a list record adds a participant to the table as it stands now. Judge each record
// just before adding it, so that records added from the same list count.
ListRecordVerdict judgeListRecord(const ParticipantListEntry &entry, const ParticipantTable &table,
    const QByteArray &ownUserKey, const QString &localIp);

} // namespace vqv
