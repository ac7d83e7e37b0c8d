#include "support/SampleFrames.h"

#include "services/Cipher.h"
#include "session/Frames.h"
#include "session/ParticipantList.h"

namespace vqv::test {

HandshakeSelf sampleSelf(Cipher &cipher, const QString &name, const QString &ip)
{
    HandshakeSelf self;
    // Each call draws a new random 128 key and a new session token, so two selves made with the
    // same name still differ in both.
    self.userKey = Cipher::KeyText(cipher.MakeRandomKey(128));
    self.sessionToken = MakeSessionToken(cipher);
    self.localIp = ip;
    self.displayName = name;
    self.phone = QStringLiteral("+1 555 0100");
    self.eMail = name.toLower() + QStringLiteral("@example.org");
    self.location = QStringLiteral("Malmö");
    return self;
}

ParticipantRecord sampleParticipant(
    Cipher &cipher, int socketIndex, const QString &name, const QString &ip, bool relayed)
{
    // The record is filled as one after a finished, answered handshake on the incoming side.
    // Connection, carrier and reported addresses all equal `ip`, and only `relayed` varies between
    // callers.
    ParticipantRecord r;
    r.socketIndex = socketIndex;
    r.connectionAddress = ip;
    r.carrierAddress = ip;
    r.reportedIp = ip;
    r.incomingSide = true;
    r.userKey = Cipher::KeyText(cipher.MakeRandomKey(128));
    r.remotePort = 80;
    r.handshakeDone = true;
    r.relayed = relayed;
    r.active = true;
    r.displayName = name;
    r.phone = QStringLiteral("555");
    r.location = QStringLiteral("Oslo");
    r.eMail = QStringLiteral("x@example.org");
    r.sessionToken = MakeSessionToken(cipher);
    return r;
}

QByteArray sampleChatLine(Cipher &cipher, const QByteArray &passKey, const QString &text)
{
    const QByteArray sealed = sealedChatText(
        QStringLiteral("Ann"), MakeSessionToken(cipher), QStringLiteral("127.0.0.2"), text);
    return chatLineFrame("All", cipher.encryptText(passKey, sealed));
}

QByteArray chatLineEndingInK(Cipher &cipher, const QByteArray &passKey)
{
    // Keeps sealing and framing until the frame's last character happens to be 'K'. The loop ends
    // only because each encryption gives a different cipher text. An empty session token and a
    // fixed 20-letter text keep the sealed size the same on every pass, so the assert holds each
    // time.
    for (;;) {
        // Nonce, 74 bytes and tag: a multiple of 3 bytes, so no padding follows the last letter.
        const QByteArray sealed = sealedChatText(QStringLiteral("Ann"), QByteArray(),
            QStringLiteral("1.2.3.4"), QString(20, QLatin1Char('k')));
        Q_ASSERT((12 + sealed.size() + 16) % 3 == 0);
        const QByteArray frame = chatLineFrame("All", cipher.encryptText(passKey, sealed));
        if (frame.endsWith('K'))
            return frame;
    }
}

SampleFrames sampleFrames(Cipher &cipher, const QByteArray &passKey)
{
    SampleFrames s;
    const HandshakeSelf a = sampleSelf(cipher, QStringLiteral("Ann"), QStringLiteral("127.0.0.2"));
    const HandshakeSelf b = sampleSelf(cipher, QStringLiteral("Bob"), QStringLiteral("127.0.0.3"));
    // Ann's handshake carries an empty extra argument. Bob's answer is encrypted for Ann's user
    // key and session token, so it only matches this handshake.
    s.handshake = BuildHandshake(cipher, passKey, a, QByteArray());
    s.answer = EncryptReturnHandshake(cipher, passKey, b, a.userKey, a.sessionToken);
    s.chat = sampleChatLine(cipher, passKey, QStringLiteral("Hello <<$$ULD$$>> KelboBounce"));
    s.chatEndingInK = chatLineEndingInK(cipher, passKey);
    // A chat line sealed under a different pass key, so it does not decrypt under `passKey`.
    s.foreignChat = sampleChatLine(cipher, "another pass key", QStringLiteral("unreadable"));
    ParticipantTable table;
    for (int i = 0; i < 4; ++i) {
        table.append(sampleParticipant(cipher, i + 1, QStringLiteral("P%1").arg(i),
            QStringLiteral("127.0.0.%1").arg(10 + i), i == 3));
    }
    s.lists = BuildParticipantListFrames(cipher, passKey, table);
    s.leave = leaveNoticeFrame(a.userKey);
    s.hello = fileHelloFrame();
    s.header = fileHeaderFrame(cipher.encryptText(
        passKey, fileHeaderText(QStringLiteral("report.enc"), QStringLiteral("Ann"))));
    // The probe names Bob's key first and Ann's second, the same pair as the handshake and answer
    // above.
    s.probe = buddyProbeFrame(b.userKey, a.userKey);
    return s;
}

} // namespace vqv::test
