/*
 * Builds and checks the two handshake frames of a call. The caller sends BuildHandshake, whose
 * first value is its session token followed by the proof word; the called copy judges it with
 * CheckHandshake and replies with EncryptReturnHandshake, echoing the caller's user key and token
 * inside its person data; the caller then judges that reply with ReadReturnHandshake. Both checks
 * first decrypt the four values with decryptHandshakeFields, then judge the plain values, filling
 * PeerHandshake through takeIdentity and takePerson.
 */
#include "session/Handshake.h"

#include "profiles/TaggedFields.h"
#include "services/Cipher.h"
#include "session/CallChecks.h"
#include "session/Frames.h"
#include "session/PeerValues.h"

#include <array>

namespace vqv {

namespace {

// Every value of both handshakes is sealed and opened with this width, so both sides must use the
// same one.
constexpr int HandshakeBits = 256;

QByteArray sealed(Cipher &cipher, const QByteArray &passKey, const QByteArray &plain)
{
    return cipher.encryptText(passKey, plain, HandshakeBits);
}

// Key texts, the reported address and the person values a peer sends, as this copy keeps them.
bool takeIdentity(const HandshakePlain &plain, const QByteArray &token, PeerHandshake &peer)
{
    // All three values are stored before any is tested, so the peer holds them even when the
    // result is false.
    peer.sessionToken = token;
    peer.userKey = plain.userKey;
    peer.reportedIp = QString::fromLatin1(plain.ip);
    return isSessionToken(peer.sessionToken) && isUserKey(peer.userKey) && IsIP(peer.reportedIp);
}

// The person values of either handshake: the e-mail address ends at the callee's key.
void takePerson(const QByteArray &person, PeerHandshake &peer)
{
    // Each value runs from its tag to the tag composed after it; both handshakes put the callee
    // tag right after the mail tag, so the mail ends there in either. The location is the tail
    // after its tag, empty when that tag is missing.
    peer.displayName
        = cleanPeerText(fieldValue(person, Wire::TagName, Wire::TagPhone), PeerNameLength);
    peer.phone = cleanPeerText(fieldValue(person, Wire::TagPhone, Wire::TagMail), PeerPhoneLength);
    peer.eMail = cleanPeerText(fieldValue(person, Wire::TagMail, Wire::TagCallee), PeerMailLength);
    peer.location = cleanPeerText(
        fieldTail(person, Wire::TagLocation).value_or(QByteArray()), PeerLocationLength);
}

} // namespace

QByteArray MakeSessionToken(Cipher &cipher)
{
    return Cipher::KeyText(cipher.MakeRandomKey(256));
}

QByteArray BuildHandshake(Cipher &cipher, const QByteArray &sessionPassKey,
    const HandshakeSelf &self, const QByteArray &calleeUserKey)
{
    const QByteArray person = composeTaggedFields({
        { Wire::TagName.toByteArray(), self.displayName.toUtf8() },
        { Wire::TagPhone.toByteArray(), self.phone.toUtf8() },
        { Wire::TagMail.toByteArray(), self.eMail.toUtf8() },
        { Wire::TagCallee.toByteArray(), calleeUserKey },
        { Wire::TagLocation.toByteArray(), self.location.toUtf8() },
    });
    // Token and proof word are sealed as one value, so checkHandshakePlain can split the plain
    // text at SessionTokenLength.
    return handshakeFrame(Wire::Handshake,
        sealed(cipher, sessionPassKey, self.sessionToken + ProofWord.toByteArray()),
        sealed(cipher, sessionPassKey, self.userKey),
        sealed(cipher, sessionPassKey, self.localIp.toUtf8()),
        sealed(cipher, sessionPassKey, person));
}

QByteArray EncryptReturnHandshake(Cipher &cipher, const QByteArray &sessionPassKey,
    const HandshakeSelf &self, const QByteArray &callerUserKey, const QByteArray &callerToken)
{
    const QByteArray person = composeTaggedFields({
        { Wire::TagName.toByteArray(), self.displayName.toUtf8() },
        { Wire::TagPhone.toByteArray(), self.phone.toUtf8() },
        { Wire::TagMail.toByteArray(), self.eMail.toUtf8() },
        { Wire::TagCallee.toByteArray(), callerUserKey },
        { Wire::TagEchoedToken.toByteArray(), callerToken },
        { Wire::TagLocation.toByteArray(), self.location.toUtf8() },
    });
    // The answer's first value is the token alone; the echoes inside the person data authenticate
    // it instead of the proof word.
    return handshakeFrame(Wire::HandshakeAnswer, sealed(cipher, sessionPassKey, self.sessionToken),
        sealed(cipher, sessionPassKey, self.userKey),
        sealed(cipher, sessionPassKey, self.localIp.toUtf8()),
        sealed(cipher, sessionPassKey, person));
}

HandshakePlain decryptHandshakeFields(
    Cipher &cipher, const QByteArray &sessionPassKey, const QByteArray &frame, QByteArrayView start)
{
    // The markers in their order, each searched after the one before; a frame that lacks one
    // gives no values at all.
    const std::array<QByteArrayView, 4> markers
        = { start, Wire::HandshakeUserKey, Wire::HandshakeIp, Wire::HandshakeOther };
    std::array<qsizetype, 4> at {};
    qsizetype from = 0;
    // Each marker is searched only after the one before it, so markers out of order count as
    // missing: a frame whose user-key marker comes before its start marker gives all-empty values.
    for (size_t i = 0; i < markers.size(); ++i) {
        at[i] = frame.indexOf(markers[i], from);
        if (at[i] < 0)
            return {};
        from = at[i] + markers[i].size();
    }
    std::array<QByteArray, 4> values;
    for (size_t i = 0; i < markers.size(); ++i) {
        const qsizetype begin = at[i] + markers[i].size();
        // The last value, the person data, runs to the end of the frame.
        const qsizetype end = i + 1 < markers.size() ? at[i + 1] : frame.size();
        const CipherResult result
            = cipher.decryptText(sessionPassKey, frame.mid(begin, end - begin), HandshakeBits);
        // A value that fails to decrypt stays empty while the others keep theirs.
        if (result.ok)
            values[i] = result.buffer.data();
    }
    return { values[0], values[1], values[2], values[3] };
}

HandshakeCheck checkHandshakePlain(const HandshakePlain &plain, const QByteArray &ownUserKey)
{
    HandshakeCheck check;
    // The first value must be longer than the token and hold exactly the proof word after it: with
    // a token of T bytes, T + 12 bytes pass. An empty first value, as left by a failed decryption,
    // fails here.
    if (plain.first.size() <= SessionTokenLength
        || plain.first.mid(SessionTokenLength) != ProofWord) {
        check.outcome = HandshakeOutcome::FailedAuthentication;
        return check;
    }
    PeerHandshake &peer = check.peer;
    if (!takeIdentity(plain, plain.first.left(SessionTokenLength), peer)) {
        check.outcome = HandshakeOutcome::InvalidValues;
        return check;
    }
    takePerson(plain.person, peer);
    peer.calleeUserKey = fieldValue(plain.person, Wire::TagCallee, Wire::TagLocation);
    // An empty callee key, as in a call to a typed address, is accepted; any other must equal the
    // own key byte for byte, unlike the case-insensitive match in the answer check.
    check.outcome = peer.calleeUserKey.isEmpty() || peer.calleeUserKey == ownUserKey
        ? HandshakeOutcome::Accepted
        : HandshakeOutcome::WrongCallee;
    return check;
}

HandshakeCheck checkReturnHandshakePlain(
    const HandshakePlain &plain, const QByteArray &ownUserKey, const QByteArray &ownSessionToken)
{
    HandshakeCheck check;
    PeerHandshake &peer = check.peer;
    // In an answer the callee value ends at the echoed-token tag and the echo ends at the location
    // tag, following the order EncryptReturnHandshake composes.
    peer.calleeUserKey = fieldValue(plain.person, Wire::TagCallee, Wire::TagEchoedToken);
    peer.echoedToken = fieldValue(plain.person, Wire::TagEchoedToken, Wire::TagLocation);
    // Empty own values would let an empty echo pass.
    if (ownUserKey.isEmpty() || ownSessionToken.isEmpty()
        || peer.calleeUserKey.compare(ownUserKey, Qt::CaseInsensitive) != 0
        || peer.echoedToken != ownSessionToken) {
        // A failed echo is reported as failed authentication before the peer's own identity values
        // are examined.
        check.outcome = HandshakeOutcome::FailedAuthentication;
        return check;
    }
    // Here the whole first value is the token, with no proof word to strip.
    if (!takeIdentity(plain, plain.first, peer)) {
        check.outcome = HandshakeOutcome::InvalidValues;
        return check;
    }
    takePerson(plain.person, peer);
    check.outcome = HandshakeOutcome::Accepted;
    return check;
}

HandshakeCheck CheckHandshake(Cipher &cipher, const QByteArray &sessionPassKey,
    const QByteArray &frame, const QByteArray &ownUserKey)
{
    // Searching for the caller's start marker means a frame that begins with the answer marker
    // yields empty values and fails authentication.
    return checkHandshakePlain(
        decryptHandshakeFields(cipher, sessionPassKey, frame, Wire::Handshake), ownUserKey);
}

HandshakeCheck ReadReturnHandshake(Cipher &cipher, const QByteArray &sessionPassKey,
    const QByteArray &frame, const QByteArray &ownUserKey, const QByteArray &ownSessionToken)
{
    return checkReturnHandshakePlain(
        decryptHandshakeFields(cipher, sessionPassKey, frame, Wire::HandshakeAnswer), ownUserKey,
        ownSessionToken);
}

} // namespace vqv
