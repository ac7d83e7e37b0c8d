#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <array>

namespace vqv {

// The whole wire vocabulary between copies. A frame is one send of Latin-1 text built from
// 11-character markers and their values; nothing is escaped, and no frame has a length or an end
// mark. Cipher text in frames is base64, which never holds "<", "$" or "#".
namespace Wire {

// Frame-start markers: each begins a frame of its own.
inline constexpr QByteArrayView Handshake = "<<$$EHS$$>>";
inline constexpr QByteArrayView HandshakeAnswer = "<<$$EHR$$>>";
inline constexpr QByteArrayView ParticipantList = "<<$$CXS$$>>";
inline constexpr QByteArrayView LeaveNotice = "<<$$DXS$$>>";
inline constexpr QByteArrayView ChatLine = "<<$$ULD$$>>";
inline constexpr QByteArrayView FileHello = "<<$$FTX$$>>";
inline constexpr QByteArrayView FileHeader = "<<$$FTN$$>>";
inline constexpr QByteArrayView FileEnd = "<<$$FDN$$>>";
inline constexpr QByteArrayView Bounce = "KelboBounce"; // refused: authentication or not accepting
inline constexpr QByteArrayView Limit = "KelboLimit"; // refused: the called session is full
inline constexpr QByteArrayView BuddyProbe = "<$BUDU$>";

// Markers inside frames.
inline constexpr QByteArrayView HandshakeUserKey = "<<##QVN##>>";
inline constexpr QByteArrayView HandshakeIp = "<<$$RIP$$>>";
inline constexpr QByteArrayView HandshakeOther = "<<$$OTH$$>>";
inline constexpr QByteArrayView ChatCipher = "<<$$UDE$$>>";
inline constexpr QByteArrayView LeaveKey = "<<$$DUN$$>>";
inline constexpr QByteArrayView BuddyReceiver = "<$BUDT$>";
inline constexpr QByteArrayView BuddySender = "<$BUDF$>";

// Inside the encrypted sealed text of a chat line.
inline constexpr QByteArrayView ChatName = "<<$$CLN$$>>";
inline constexpr QByteArrayView ChatToken = "<<$$PPH$$>>";
inline constexpr QByteArrayView ChatSource = "<<$$SRC$$>>";
inline constexpr QByteArrayView ChatMessage = "<<$$MSG$$>>";

// Inside the decrypted participant list, one record after another.
inline constexpr QByteArrayView ListUserKey = "<<$$FNM$$>>";
inline constexpr QByteArrayView ListConnectionAddress = "<<$$FMP$$>>";
inline constexpr QByteArrayView ListReportedIp = "<<$$FIP$$>>";

// Inside the encrypted file header.
inline constexpr QByteArrayView FileSenderName = "<<$$MFN$$>>";

// The file receiver's go-ahead, on the file connection.
inline constexpr QByteArrayView FileReady = "OK\r\n";

// Tags of the person data in handshakes and participant lists.
inline constexpr QByteArrayView TagName = "<$NAME$>";
inline constexpr QByteArrayView TagPhone = "<$PHON$>";
inline constexpr QByteArrayView TagMail = "<$MAIL$>";
inline constexpr QByteArrayView TagCallee = "<$WITC$>";
inline constexpr QByteArrayView TagEchoedToken = "<$KEYR$>";
inline constexpr QByteArrayView TagSessionToken = "<$SKEY$>";
inline constexpr QByteArrayView TagLocation = "<$LOCA$>";

// A buddy's answer to a probe: it is online and counts the prober among its buddies. Fixed for
// good; every copy compares the whole arrival with it.
inline constexpr QByteArrayView BuddyAcknowledgement = "QvBuddyOn";
static_assert(BuddyAcknowledgement.size() == 9);

inline constexpr std::array<QByteArrayView, 11> FrameStarts
    = { Handshake, HandshakeAnswer, ParticipantList, LeaveNotice, ChatLine, FileHello, FileHeader,
          FileEnd, Bounce, Limit, BuddyProbe };
inline constexpr qsizetype LongestFrameStart = 11;

} // namespace Wire

enum class FrameKind {
    None,
    Handshake,
    HandshakeAnswer,
    ParticipantList,
    LeaveNotice,
    ChatLine,
    FileHello,
    FileHeader,
    FileEnd,
    Bounce,
    Limit,
    BuddyProbe,
};

// The kind of the frame-start marker that `frame` begins with; None when it begins with none.
FrameKind frameKindAt(QByteArrayView frame);
QByteArrayView frameStartOf(FrameKind kind);

// Frame builders, byte for byte as sent.
QByteArray handshakeFrame(QByteArrayView start, const QByteArray &tokenCipher,
    const QByteArray &userKeyCipher, const QByteArray &ipCipher, const QByteArray &personCipher);
QByteArray chatLineFrame(QByteArrayView target, const QByteArray &sealedCipher);
// The plain sealed text of a chat line; the texts are UTF-8 inside the encryption.
QByteArray sealedChatText(const QString &displayName, const QByteArray &sessionToken,
    const QString &localIp, const QString &message);
QByteArray participantListFrame(const QByteArray &listCipher);
// The user key is scrambled; the frame is never encrypted.
QByteArray leaveNoticeFrame(const QByteArray &userKey);
QByteArray fileHelloFrame();
QByteArray fileHeaderFrame(const QByteArray &headerCipher);
// The plain file header: container name, then the sender's display name.
QByteArray fileHeaderText(const QString &containerName, const QString &displayName);
QByteArray fileReadyFrame();
QByteArray fileEndFrame();
QByteArray bounceFrame();
QByteArray limitFrame();
// Both keys are scrambled: the receiver's as the prober stores it, then the prober's own.
QByteArray buddyProbeFrame(const QByteArray &receiverKey, const QByteArray &senderKey);

// The user key of a leave notice as it travels (scrambled): everything after the key marker;
// empty when `frame` holds no key marker.
QByteArray leaveNoticeScrambledKey(const QByteArray &frame);
// The scrambled user key of a leave notice, unscrambled; empty when `frame` holds no key marker.
QByteArray leaveNoticeUserKey(const QByteArray &frame);

} // namespace vqv
