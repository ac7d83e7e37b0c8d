#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace vqv {

class Cipher;

// Follows the caller's session token in its handshake; a copy that decrypts it holds the same
// session pass key. Fixed for good: every copy must use the same one.
inline constexpr QByteArrayView ProofWord = "Quorivane-QV";
static_assert(ProofWord.size() == 12);

// What this copy tells a peer about itself.
struct HandshakeSelf {
    QByteArray userKey;
    QByteArray sessionToken;
    QString localIp;
    QString displayName;
    QString phone;
    QString eMail;
    QString location;
};

// A peer's values from a handshake or an answer, checked and cleaned.
struct PeerHandshake {
    QByteArray sessionToken;
    QByteArray userKey;
    QString reportedIp;
    QString displayName;
    QString phone;
    QString eMail;
    QString location;
    QByteArray calleeUserKey; // "<$WITC$>": whom the caller means, or the caller's key echoed
    QByteArray echoedToken; // "<$KEYR$>": in answers, the caller's session token echoed
};

enum class HandshakeOutcome {
    Accepted,
    FailedAuthentication, // another pass key, no proof word, or an answer that does not echo us
    InvalidValues, // a user key, session token or reported IP address that cannot be one
    WrongCallee, // a handshake meant for another user key: refused without a message
};

struct HandshakeCheck {
    HandshakeOutcome outcome = HandshakeOutcome::FailedAuthentication;
    PeerHandshake peer; // complete only when accepted
    bool accepted() const { return outcome == HandshakeOutcome::Accepted; }
};

// The four values of a handshake frame in plain text, as they decrypted (empty when not).
struct HandshakePlain {
    QByteArray first; // token and proof word; in an answer the token alone
    QByteArray userKey;
    QByteArray ip;
    QByteArray person;
};

// A fresh random 256-bit key in key-text form: 88 characters.
QByteArray MakeSessionToken(Cipher &cipher);

// The caller's handshake: "<<$$EHS$$>>" and four values, each encrypted on its own with the
// 256-bit key of the session pass key. `calleeUserKey` is empty for a call to a typed address.
QByteArray BuildHandshake(Cipher &cipher, const QByteArray &sessionPassKey,
    const HandshakeSelf &self, const QByteArray &calleeUserKey);

// The called copy's check of a handshake frame. Accepted only with the proof word, valid key
// texts and IP address, and a callee key that is empty or this copy's user key exactly.
HandshakeCheck CheckHandshake(Cipher &cipher, const QByteArray &sessionPassKey,
    const QByteArray &frame, const QByteArray &ownUserKey);

// The called copy's answer: "<<$$EHR$$>>", its own session token alone, and person data that
// echo the caller's user key and session token.
QByteArray EncryptReturnHandshake(Cipher &cipher, const QByteArray &sessionPassKey,
    const HandshakeSelf &self, const QByteArray &callerUserKey, const QByteArray &callerToken);

// The caller's check of an answer: accepted when it echoes the own user key (in any letter
// case) and the own session token exactly, and its own values are valid.
HandshakeCheck ReadReturnHandshake(Cipher &cipher, const QByteArray &sessionPassKey,
    const QByteArray &frame, const QByteArray &ownUserKey, const QByteArray &ownSessionToken);

// The steps of the two checks, without the cipher.
HandshakePlain decryptHandshakeFields(Cipher &cipher, const QByteArray &sessionPassKey,
    const QByteArray &frame, QByteArrayView start);
HandshakeCheck checkHandshakePlain(const HandshakePlain &plain, const QByteArray &ownUserKey);
HandshakeCheck checkReturnHandshakePlain(
    const HandshakePlain &plain, const QByteArray &ownUserKey, const QByteArray &ownSessionToken);

} // namespace vqv
