// PeerSessions: chat lines that arrive, relayed to the other neighbours, forwarded to the one
// they are meant for, or checked and shown.
#include "alerts/Alerts.h"
#include "chat/ChatLines.h"
#include "chat/Transcript.h"
#include "chat/TranscriptText.h"
#include "services/Cipher.h"
#include "services/Clock.h"
#include "services/SocketArray.h"
#include "session/Frames.h"
#include "session/PeerSessions.h"
#include "session/PeerValues.h"
#include "shell/ConsoleState.h"
#include "shell/ConsoleView.h"
#include "shell/Instance.h"

namespace vqv {

namespace {

// The value between `marker` and `next`; empty when either is missing.
QByteArray between(const QByteArray &text, QByteArrayView marker, QByteArrayView next)
{
    const qsizetype at = text.indexOf(marker);
    if (at < 0)
        return {};
    const qsizetype start = at + marker.size();
    const qsizetype end = text.indexOf(next, start);
    if (end < 0)
        return {};
    return text.mid(start, end - start);
}

} // namespace

bool PeerSessions::sendOn(bool incomingSide, int i, const QByteArray &frame)
{
    SocketElement *element = arrayOf(incomingSide).element(i);
    return element && element->SendData(frame);
}

QCoro::Task<> PeerSessions::RouteChatLine(QByteArray frame, int i, bool incomingSide)
{
    if (m_table.slotsOnConnection(i, incomingSide).isEmpty())
        co_return;
    if (!frame.contains(Wire::ChatCipher))
        co_return;
    const QByteArray target = between(frame, Wire::ChatLine, Wire::ChatCipher);
    if (target == "All") {
        RelayChatFrame(frame, i, incomingSide);
        ReceiveChatLine(frame, i, incomingSide, false);
        co_return;
    }
    if (target == m_instance.state().ownAddress().toLatin1()) {
        ReceiveChatLine(frame, i, incomingSide, true);
        co_return;
    }
    // A private line for someone reached through this copy goes on unchanged.
    int slot = 0;
    for (int s = 1; s <= m_table.highestUsedSlot(); ++s) {
        const ParticipantRecord *record = m_table.at(s);
        if (record->isParticipant() && !target.isEmpty() && record->address == target)
            slot = s;
    }
    const ParticipantRecord *recipient = m_table.at(slot);
    if (!recipient || recipient->socketIndex == 0)
        co_return;
    // Never back where it came from: that neighbour routed it here.
    if (recipient->socketIndex == i && recipient->incomingSide == incomingSide)
        co_return;
    sendOn(recipient->incomingSide, recipient->socketIndex, frame);
}

void PeerSessions::RelayChatFrame(const QByteArray &frame, int i, bool incomingSide)
{
    for (int slot = 1; slot <= m_table.highestUsedSlot(); ++slot) {
        const ParticipantRecord *record = m_table.at(slot);
        if (record->connectionAddress.isEmpty() || !record->isParticipant() || record->relayed)
            continue;
        if (record->socketIndex == i && record->incomingSide == incomingSide)
            continue;
        sendOn(record->incomingSide, record->socketIndex, frame);
    }
}

void PeerSessions::ReceiveChatLine(
    const QByteArray &frame, int i, bool incomingSide, bool isPrivate)
{
    const QByteArray passKey = m_console.selectSessionKey();
    const qsizetype at = frame.indexOf(Wire::ChatCipher);
    if (at < 0)
        return;
    const QByteArray cipherText = frame.mid(at + Wire::ChatCipher.size());
    const CipherResult plain = m_instance.crypto2().decryptText(passKey, cipherText, 256);
    m_console.chatLines().setReceivedCipher(cipherText);
    if (!plain.ok)
        return;
    const QByteArray &sealed = plain.buffer.data();
    // Names are held as the join made them harmless; the line's name is compared the same way.
    const QString name
        = cleanPeerText(between(sealed, Wire::ChatName, Wire::ChatToken), PeerNameLength);
    const QByteArray token = between(sealed, Wire::ChatToken, Wire::ChatSource);
    const qsizetype messageAt = sealed.indexOf(Wire::ChatMessage);
    if (name.isEmpty() || token.isEmpty() || messageAt < 0)
        return;
    const QString message = QString::fromUtf8(sealed.mid(messageAt + Wire::ChatMessage.size()));

    // Only the connection the line came through may speak for this name and token.
    bool accepted = false;
    for (int slot = 1; slot <= m_table.highestUsedSlot() && !accepted; ++slot) {
        const ParticipantRecord *record = m_table.at(slot);
        accepted = record->isParticipant() && record->socketIndex == i
            && record->incomingSide == incomingSide && record->displayName == name
            && record->sessionToken == token;
    }
    if (!accepted)
        return;

    m_console.transcript().AppendTranscriptEntry(
        name, transcriptTime(m_instance.clock().now()), message, isPrivate);
    // The alert and the blink run on by themselves: the next line need not wait for them.
    m_console.alerts().AlertNewChat();
    ChatLines &chat = m_console.chatLines();
    chat.BlinkChatButton();
    chat.WriteReceivedCryptoToStatusBar();
}

} // namespace vqv
