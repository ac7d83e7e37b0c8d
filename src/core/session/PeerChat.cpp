// PeerSessions: chat lines that arrive, relayed to the other neighbours, forwarded to the one
// they are meant for, or checked and shown.
#include "services/Cipher.h"
#include "services/Engine.h"
#include "services/SocketArray.h"
#include "session/ChatLineText.h"
#include "session/Frames.h"
#include "session/PeerSessions.h"
#include "session/PeerValues.h"

namespace vqv {

bool PeerSessions::sendOn(bool incomingSide, int i, const QByteArray &frame)
{
    SocketElement *element = arrayOf(incomingSide).element(i);
    // False when the element is not loaded or SendData fails.
    return element && element->SendData(frame);
}

QCoro::Task<> PeerSessions::RouteChatLine(QByteArray frame, int i, bool incomingSide)
{
    // Frames from a connection that carries no participant are ignored.
    if (m_table.slotsOnConnection(i, incomingSide).isEmpty())
        co_return;
    const std::optional<ChatLineFrameParts> parts = splitChatLineFrame(frame);
    if (!parts)
        co_return;
    const QByteArray &target = parts->target;
    if (target == "All") {
        // Relayed to the other neighbours first, then shown here as a public line.
        RelayChatFrame(frame, i, incomingSide);
        ReceiveChatLine(frame, i, incomingSide, false);
        co_return;
    }
    // A line addressed to this copy is shown as private and not sent on.
    if (target == m_engine.state().ownAddress().toLatin1()) {
        ReceiveChatLine(frame, i, incomingSide, true);
        co_return;
    }
    // A private line for someone reached through this copy goes on unchanged.
    int slot = 0;
    // The scan does not stop, so the last matching slot wins; an empty target never matches.
    for (int s = 1; s <= m_table.highestUsedSlot(); ++s) {
        const ParticipantRecord *record = m_table.at(s);
        if (record->isParticipant() && !target.isEmpty() && record->address == target)
            slot = s;
    }
    const ParticipantRecord *recipient = m_table.at(slot);
    // No match leaves slot 0, for which at gives nullptr.
    if (!recipient || recipient->socketIndex == 0)
        co_return;
    // Never back where it came from: that neighbour routed it here.
    if (recipient->socketIndex == i && recipient->incomingSide == incomingSide)
        co_return;
    // The send result is not checked; a failed forward is silent.
    sendOn(recipient->incomingSide, recipient->socketIndex, frame);
}

void PeerSessions::RelayChatFrame(const QByteArray &frame, int i, bool incomingSide)
{
    for (int slot = 1; slot <= m_table.highestUsedSlot(); ++slot) {
        const ParticipantRecord *record = m_table.at(slot);
        // Cleared records have an empty connectionAddress and are skipped. Relayed participants
        // are reached through their carrier, so only direct neighbours get a copy.
        if (record->connectionAddress.isEmpty() || !record->isParticipant() || record->relayed)
            continue;
        // The arriving connection is skipped so the line does not echo back.
        if (record->socketIndex == i && record->incomingSide == incomingSide)
            continue;
        sendOn(record->incomingSide, record->socketIndex, frame);
    }
}

void PeerSessions::ReceiveChatLine(
    const QByteArray &frame, int i, bool incomingSide, bool isPrivate)
{
    const QByteArray passKey = m_engine.selectSessionKey();
    const std::optional<ChatLineFrameParts> parts = splitChatLineFrame(frame);
    if (!parts)
        return;
    // The cipher text is emitted before decryption, so it goes out even for lines that are then
    // dropped.
    Q_EMIT chatCipherReceived(parts->cipherText);
    const std::optional<SealedChatLine> line
        = decryptChatLine(m_engine.crypto2(), passKey, parts->cipherText);
    if (!line)
        return;
    const QString &name = line->name;
    const QByteArray &token = line->token;

    // Only the connection the line came through may speak for this name and token.
    bool accepted = false;
    for (int slot = 1; slot <= m_table.highestUsedSlot() && !accepted; ++slot) {
        const ParticipantRecord *record = m_table.at(slot);
        // Relayed participants on the same connection also qualify, since relayed is not excluded;
        // a name and token from another connection are refused.
        accepted = record->isParticipant() && record->socketIndex == i
            && record->incomingSide == incomingSide && record->displayName == name
            && record->sessionToken == token;
    }
    if (!accepted)
        return;

    Q_EMIT chatLineReceived(name, line->message, isPrivate);
}

QByteArray PeerSessions::SendChatLine(int listPosition, const QString &message)
{
    QByteArray target = "All";
    int index = 0;
    bool incomingSide = false;
    if (listPosition != ToAll) {
        const ParticipantRecord *record = m_table.at(m_table.findListPosition(listPosition));
        // A selector entry without a participant sends nowhere.
        target = record ? record->address : QByteArray();
        index = record ? record->socketIndex : 0;
        incomingSide = record && record->incomingSide;
    }
    const EngineState &state = m_engine.state();
    const QByteArray sealed
        = sealedChatText(state.profile.fullName, m_sessionToken, state.localIp, message);
    const QByteArray passKey = m_engine.selectSessionKey();
    const QByteArray frame
        = chatLineFrame(target, m_engine.crypto1().encryptText(passKey, sealed, 256));
    // Out on every connection before events run: a second send must not mix into this one.
    if (listPosition == ToAll) {
        // Incoming connections first, then outgoing ones.
        for (const bool side : { true, false }) {
            for (int slot = 1; slot <= m_table.highestUsedSlot(); ++slot) {
                const ParticipantRecord *record = m_table.at(slot);
                // No active check is needed: a cleared record has an empty connectionAddress and
                // fails the test.
                if (record->incomingSide == side && !record->connectionAddress.isEmpty()
                    && !record->relayed && !record->fileTransfer)
                    sendOn(side, record->socketIndex, frame);
            }
        }
    } else if (index == 0 || !sendOn(incomingSide, index, frame)) {
        return {};
    }
    return frame;
}

} // namespace vqv
