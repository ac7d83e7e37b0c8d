#include "session/FrameSplitter.h"

#include "session/PeerValues.h"

#include <algorithm>
#include <cstring>

namespace vqv {

namespace {

// "<<$$DXS$$>>" "<<$$DUN$$>>" and a scrambled user key.
constexpr qsizetype LeaveNoticeLength = 2 * 11 + UserKeyLength;
// The receiver's key is as the prober stored it; its length is not ours to trust beyond this.
constexpr qsizetype LongestProbeReceiverKey = 256;
// Nonce and tag of the smallest cipher text, in printable form.
constexpr qsizetype ShortestCipherText = 40;
// Decryption attempts on one frame may cost this much plus 16 times its length, so a frame
// trickling in byte by byte cannot make the work quadratic. Frames of up to about 3 KB complete
// on their last byte however they are cut; longer ones do when they come in fair pieces, as TCP
// delivers them, and otherwise at the flush.
constexpr qsizetype DecryptBudget = 1024 * 1024;
constexpr qsizetype DecryptBudgetPerByte = 16;

bool isPrintableAlphabet(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+'
        || c == '/';
}

int bitsOf(FrameKind kind)
{
    return kind == FrameKind::ParticipantList ? 128 : 256;
}

bool endsInCipherText(FrameKind kind)
{
    switch (kind) {
    case FrameKind::Handshake:
    case FrameKind::HandshakeAnswer:
    case FrameKind::ParticipantList:
    case FrameKind::ChatLine:
    case FrameKind::FileHeader:
        return true;
    default:
        return false;
    }
}

// The marker after which the last, encrypted field begins; empty when it follows the start.
QByteArrayView lastFieldMarker(FrameKind kind)
{
    switch (kind) {
    case FrameKind::Handshake:
    case FrameKind::HandshakeAnswer:
        return Wire::HandshakeOther;
    case FrameKind::ChatLine:
        return Wire::ChatCipher;
    default:
        return {};
    }
}

} // namespace

FrameSplitter::FrameSplitter(DecryptCheck decrypts, qsizetype limit)
    : m_decrypts(std::move(decrypts))
    , m_limit(limit)
{ }

void FrameSplitter::append(QByteArrayView bytes)
{
    if (m_overflowed || bytes.isEmpty())
        return;
    // Handed-out bytes go once they are the larger part, so a long run of merged frames costs
    // no more than its length.
    if (m_head > 0 && m_head >= m_buffer.size() - m_head) {
        m_buffer.remove(0, m_head);
        m_head = 0;
    }
    m_buffer.append(bytes);
}

std::optional<SplitPiece> FrameSplitter::next()
{
    if (m_overflowed)
        return std::nullopt;
    return m_fileMode ? nextFileData() : nextFrame();
}

std::optional<SplitPiece> FrameSplitter::flush()
{
    const QByteArrayView rest = waiting();
    if (m_overflowed || rest.isEmpty())
        return std::nullopt;
    if (m_fileMode)
        return take(SplitPiece::Kind::FileData, rest.size());
    if (frameKindAt(rest) == FrameKind::None) {
        dropFront(rest.size());
        return std::nullopt;
    }
    return take(SplitPiece::Kind::Frame, rest.size());
}

void FrameSplitter::setFileMode(bool on)
{
    m_fileMode = on;
    m_scanFrom = 0;
    m_fieldStart = -1;
    m_fieldScan = 0;
    m_alphaScanned = 0;
    m_firstOther = -1;
    m_decryptSpent = 0;
}

std::optional<SplitPiece> FrameSplitter::nextFrame()
{
    while (!waiting().isEmpty()) {
        const QByteArrayView rest = waiting();
        const FrameKind kind = frameKindAt(rest);
        if (kind == FrameKind::None) {
            const qsizetype start = findFrameStart(0);
            if (start > 0) {
                dropFront(start);
                continue;
            }
            const qsizetype tail = markerTail(0, false);
            if (tail < rest.size())
                dropFront(rest.size() - tail);
            return std::nullopt;
        }
        const qsizetype next = findFrameStart(frameStartOf(kind).size());
        if (const auto length = completeLength(kind, next < 0 ? rest.size() : next))
            return take(SplitPiece::Kind::Frame, *length);
        if (next >= 0)
            return take(SplitPiece::Kind::Frame, next);
        if (rest.size() > m_limit) {
            m_overflowed = true;
            m_buffer.clear();
            m_head = 0;
        }
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<SplitPiece> FrameSplitter::nextFileData()
{
    const QByteArrayView rest = waiting();
    if (rest.isEmpty())
        return std::nullopt;
    if (rest.endsWith(Wire::FileEnd)) {
        if (rest.size() > Wire::FileEnd.size())
            return take(SplitPiece::Kind::FileData, rest.size() - Wire::FileEnd.size());
        SplitPiece end = take(SplitPiece::Kind::FileEnd, rest.size());
        setFileMode(false);
        return end;
    }
    const qsizetype data = rest.size() - markerTail(0, true);
    if (data > 0)
        return take(SplitPiece::Kind::FileData, data);
    return std::nullopt;
}

SplitPiece FrameSplitter::take(SplitPiece::Kind kind, qsizetype size)
{
    SplitPiece piece { kind, waiting().first(size).toByteArray() };
    dropFront(size);
    return piece;
}

void FrameSplitter::dropFront(qsizetype size)
{
    m_head += size;
    if (m_head == m_buffer.size()) {
        m_buffer.clear();
        m_head = 0;
    }
    ++m_serial;
    m_scanFrom = std::max<qsizetype>(0, m_scanFrom - size);
    m_fieldStart = -1;
    m_fieldScan = 0;
    m_alphaScanned = 0;
    m_firstOther = -1;
    m_decryptSpent = 0;
}

qsizetype FrameSplitter::findFrameStart(qsizetype from)
{
    const QByteArrayView rest = waiting();
    const char *data = rest.data();
    const qsizetype size = rest.size();
    for (qsizetype i = std::max(from, m_scanFrom); i < size; ++i) {
        if (data[i] != '<' && data[i] != 'K')
            continue;
        for (QByteArrayView marker : Wire::FrameStarts) {
            if (size - i >= marker.size()
                && std::memcmp(data + i, marker.data(), size_t(marker.size())) == 0)
                return i;
        }
    }
    // A marker may still begin in the last bytes once more arrive.
    m_scanFrom = std::max(from, size - (Wire::LongestFrameStart - 1));
    return -1;
}

qsizetype FrameSplitter::markerTail(qsizetype from, bool fileEndOnly) const
{
    const QByteArrayView rest = waiting();
    const qsizetype longest = std::min(Wire::LongestFrameStart - 1, rest.size() - from);
    for (qsizetype tail = longest; tail > 0; --tail) {
        const QByteArrayView end = rest.last(tail);
        if (fileEndOnly) {
            if (Wire::FileEnd.startsWith(end))
                return tail;
            continue;
        }
        for (QByteArrayView marker : Wire::FrameStarts) {
            if (tail < marker.size() && marker.startsWith(end))
                return tail;
        }
    }
    return 0;
}

// The length of the frame at the head when it is complete by itself before `end`.
std::optional<qsizetype> FrameSplitter::completeLength(FrameKind kind, qsizetype end)
{
    const QByteArrayView rest = waiting();
    const qsizetype startSize = frameStartOf(kind).size();
    switch (kind) {
    case FrameKind::Bounce:
    case FrameKind::Limit:
    case FrameKind::FileHello:
    case FrameKind::FileEnd:
        return startSize;
    case FrameKind::LeaveNotice:
        if (end >= LeaveNoticeLength && rest.sliced(startSize).startsWith(Wire::LeaveKey))
            return LeaveNoticeLength;
        return std::nullopt;
    case FrameKind::BuddyProbe: {
        if (!rest.sliced(startSize).startsWith(Wire::BuddyReceiver))
            return std::nullopt;
        const qsizetype keyStart = startSize + Wire::BuddyReceiver.size();
        const QByteArrayView region = rest.first(
            std::min(end, keyStart + LongestProbeReceiverKey + Wire::BuddySender.size()));
        const qsizetype sender = region.indexOf(Wire::BuddySender, keyStart);
        const qsizetype length = sender + Wire::BuddySender.size() + UserKeyLength;
        if (sender >= 0 && end >= length)
            return length;
        return std::nullopt;
    }
    default:
        break;
    }
    // A frame start further on ends it anyway; decrypting is only for the last frame waiting.
    if (!endsInCipherText(kind) || end < rest.size())
        return std::nullopt;
    return decryptedLength(kind);
}

std::optional<qsizetype> FrameSplitter::decryptedLength(FrameKind kind)
{
    if (!m_decrypts)
        return std::nullopt;
    const QByteArrayView rest = waiting();
    if (m_fieldStart < 0) {
        const QByteArrayView marker = lastFieldMarker(kind);
        const qsizetype startSize = frameStartOf(kind).size();
        if (marker.isEmpty()) {
            m_fieldStart = startSize;
        } else {
            const qsizetype at = rest.indexOf(marker, std::max(startSize, m_fieldScan));
            if (at < 0) {
                m_fieldScan = std::max(startSize, rest.size() - (marker.size() - 1));
                return std::nullopt;
            }
            m_fieldStart = at + marker.size();
        }
    }
    for (qsizetype i = m_fieldStart + m_alphaScanned; i < rest.size() && m_firstOther < 0; ++i) {
        if (!isPrintableAlphabet(rest.at(i)))
            m_firstOther = i - m_fieldStart;
    }
    m_alphaScanned = rest.size() - m_fieldStart;
    // The whole rest first: cipher text may end in what looks like the start of "KelboBounce".
    if (tryDecrypt(m_fieldStart, rest.size(), bitsOf(kind)))
        return rest.size();
    const qsizetype tail = markerTail(m_fieldStart, false);
    if (tail > 0 && tryDecrypt(m_fieldStart, rest.size() - tail, bitsOf(kind)))
        return rest.size() - tail;
    return std::nullopt;
}

bool FrameSplitter::tryDecrypt(qsizetype fieldStart, qsizetype end, int bits)
{
    const QByteArrayView rest = waiting();
    const qsizetype length = end - fieldStart;
    if (length < ShortestCipherText || length % 4 != 0)
        return false;
    // Only the last two characters may be padding, and padding ends the text.
    if (m_firstOther >= 0 && m_firstOther < length) {
        if (m_firstOther < length - 2)
            return false;
        for (qsizetype i = fieldStart + m_firstOther; i < end; ++i) {
            if (rest.at(i) != '=')
                return false;
        }
    }
    if (m_decryptSpent + length > DecryptBudget + DecryptBudgetPerByte * length)
        return false;
    m_decryptSpent += length;
    return m_decrypts(rest.sliced(fieldStart, length).toByteArray(), bits);
}

} // namespace vqv
