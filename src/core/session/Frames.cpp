/*
 * Maps frame-start markers to frame kinds and builds each outgoing frame by joining markers and
 * values in wire order, with nothing between them. StartKinds runs parallel to Wire::FrameStarts,
 * so frameKindAt and frameStartOf translate between marker and kind through a shared index. Leave
 * notices and buddy probes carry scrambled user keys, and the leave-notice readers take everything
 * after the key marker, since that key is the frame's last field.
 */
#include "session/Frames.h"

#include "session/KeyScrambling.h"

namespace vqv {

namespace {

// Entry i is the kind of Wire::FrameStarts[i]; reordering one array without the other would
// mislabel frames in both lookups.
constexpr std::array<FrameKind, 11> StartKinds
    = { FrameKind::Handshake, FrameKind::HandshakeAnswer, FrameKind::ParticipantList,
          FrameKind::LeaveNotice, FrameKind::ChatLine, FrameKind::FileHello, FrameKind::FileHeader,
          FrameKind::FileEnd, FrameKind::Bounce, FrameKind::Limit, FrameKind::BuddyProbe };

// Sums the sizes first so the result allocates once, then appends each part as it stands: parts of
// 11, 44 and 11 bytes give one 66-byte array.
QByteArray joined(std::initializer_list<QByteArrayView> parts)
{
    qsizetype size = 0;
    for (QByteArrayView part : parts)
        size += part.size();
    QByteArray out;
    out.reserve(size);
    for (QByteArrayView part : parts)
        out.append(part);
    return out;
}

} // namespace

FrameKind frameKindAt(QByteArrayView frame)
{
    // No marker is a prefix of another ("KelboBounce" and "KelboLimit" part at their sixth byte),
    // so the scan order never changes the kind found.
    for (size_t i = 0; i < Wire::FrameStarts.size(); ++i) {
        if (frame.startsWith(Wire::FrameStarts[i]))
            return StartKinds[i];
    }
    return FrameKind::None;
}

QByteArrayView frameStartOf(FrameKind kind)
{
    for (size_t i = 0; i < StartKinds.size(); ++i) {
        if (StartKinds[i] == kind)
            return Wire::FrameStarts[i];
    }
    // Any kind without a marker, None included, gives an empty view.
    return {};
}

QByteArray handshakeFrame(QByteArrayView start, const QByteArray &tokenCipher,
    const QByteArray &userKeyCipher, const QByteArray &ipCipher, const QByteArray &personCipher)
{
    // Each cipher value follows its marker directly and ends where the next marker begins, the
    // person value at the frame end; decryptHandshakeFields cuts the values in exactly this order.
    return joined({ start, tokenCipher, Wire::HandshakeUserKey, userKeyCipher, Wire::HandshakeIp,
        ipCipher, Wire::HandshakeOther, personCipher });
}

QByteArray chatLineFrame(QByteArrayView target, const QByteArray &sealedCipher)
{
    return joined({ Wire::ChatLine, target, Wire::ChatCipher, sealedCipher });
}

QByteArray sealedChatText(const QString &displayName, const QByteArray &sessionToken,
    const QString &localIp, const QString &message)
{
    return joined({ Wire::ChatName, displayName.toUtf8(), Wire::ChatToken, sessionToken,
        Wire::ChatSource, localIp.toUtf8(), Wire::ChatMessage, message.toUtf8() });
}

QByteArray participantListFrame(const QByteArray &listCipher)
{
    return joined({ Wire::ParticipantList, listCipher });
}

QByteArray leaveNoticeFrame(const QByteArray &userKey)
{
    // The scrambled key is last and unterminated, so the readers below take the rest of the frame
    // after the key marker.
    return joined({ Wire::LeaveNotice, Wire::LeaveKey, ScrambleKey(userKey) });
}

QByteArray fileHelloFrame()
{
    return Wire::FileHello.toByteArray();
}

QByteArray fileHeaderFrame(const QByteArray &headerCipher)
{
    return joined({ Wire::FileHeader, headerCipher });
}

QByteArray fileHeaderText(const QString &containerName, const QString &displayName)
{
    return joined({ containerName.toUtf8(), Wire::FileSenderName, displayName.toUtf8() });
}

QByteArray fileReadyFrame()
{
    return Wire::FileReady.toByteArray();
}

QByteArray fileEndFrame()
{
    return Wire::FileEnd.toByteArray();
}

QByteArray bounceFrame()
{
    return Wire::Bounce.toByteArray();
}

QByteArray limitFrame()
{
    return Wire::Limit.toByteArray();
}

QByteArray buddyProbeFrame(const QByteArray &receiverKey, const QByteArray &senderKey)
{
    return joined({ Wire::BuddyProbe, Wire::BuddyReceiver, ScrambleKey(receiverKey),
        Wire::BuddySender, ScrambleKey(senderKey) });
}

QByteArray leaveNoticeScrambledKey(const QByteArray &frame)
{
    const qsizetype at = frame.indexOf(Wire::LeaveKey);
    if (at < 0)
        return {};
    // Takes everything after the first key marker to the frame's end.
    return frame.mid(at + Wire::LeaveKey.size());
}

QByteArray leaveNoticeUserKey(const QByteArray &frame)
{
    return UnscrambleKey(leaveNoticeScrambledKey(frame));
}

} // namespace vqv
