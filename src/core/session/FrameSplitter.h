#pragma once

#include "session/Frames.h"

#include <QByteArray>
#include <QByteArrayView>
#include <functional>
#include <optional>

namespace vqv {

// What the splitter hands out: a whole frame, or on a file connection a run of file data or the
// file end.
struct SplitPiece {
    enum class Kind { Frame, FileData, FileEnd };
    Kind kind = Kind::Frame;
    QByteArray bytes;
};

// The bytes of one connection, cut into whole frames however TCP cut or merged them. The wire
// has no framing, so a frame ends where the next frame-start marker begins, or where it is
// complete by itself:
// - the refusal words and the file hello and end are complete as they stand;
// - a leave notice and a buddy probe are complete at the length of their scrambled user keys;
// - a frame whose last field is cipher text is complete when that text decrypts.
// A tail that could be the start of a marker waits for the next bytes. Bytes before a frame
// start belong to no frame and are dropped. A frame that never completes waits until the caller
// flushes it (after 2 seconds) or a next frame begins.
//
// On a file connection whose header was accepted (file mode), every byte is file data except a
// trailing "<<$$FDN$$>>", which ends the file and the file mode.
//
// Use: append() each arrival, then take next() until it gives nothing; drop the connection when
// overflowed(). Start a 2-second timer whenever waitingFrame() changes to a value other than 0,
// and flush() when it fires while that frame still waits.
class FrameSplitter
{
public:
    // Conversation connections keep at most this much waiting.
    static constexpr qsizetype DefaultLimit = 1024 * 1024;

    // True when `printable` decrypts under the session pass key with a key of `bits` (128 for a
    // participant list, else 256). The caller's own cipher and key: the splitter holds neither.
    using DecryptCheck = std::function<bool(const QByteArray &printable, int bits)>;

    // Without a check, frames that end in cipher text complete only at the next frame start or
    // at a flush.
    explicit FrameSplitter(DecryptCheck decrypts = {}, qsizetype limit = DefaultLimit);

    void append(QByteArrayView bytes);
    // The next whole frame or run of file data, or nothing while the rest has to wait.
    std::optional<SplitPiece> next();
    // Hands out what waits as it stands: the frame begun so far, or the file data held back.
    std::optional<SplitPiece> flush();

    // More than the limit waited without completing a frame; everything was dropped, and later
    // bytes are ignored.
    bool overflowed() const { return m_overflowed; }
    // A number for the frame that now waits for more bytes, new for each frame; 0 when nothing
    // waits.
    quint64 waitingFrame() const { return waiting().isEmpty() ? 0 : m_serial; }
    qsizetype buffered() const { return waiting().size(); }

    bool fileMode() const { return m_fileMode; }
    // Switched on by the caller once a file header is accepted; what waits then is file data.
    void setFileMode(bool on);

private:
    QByteArrayView waiting() const { return QByteArrayView(m_buffer).sliced(m_head); }
    std::optional<SplitPiece> nextFrame();
    std::optional<SplitPiece> nextFileData();
    SplitPiece take(SplitPiece::Kind kind, qsizetype size);
    void dropFront(qsizetype size);
    // The first frame start at or after `from` in what waits; -1 when none.
    qsizetype findFrameStart(qsizetype from);
    // Length of the longest tail from `from` on that begins a marker without completing it.
    qsizetype markerTail(qsizetype from, bool fileEndOnly) const;
    std::optional<qsizetype> completeLength(FrameKind kind, qsizetype end);
    std::optional<qsizetype> decryptedLength(FrameKind kind);
    bool tryDecrypt(qsizetype fieldStart, qsizetype end, int bits);

    DecryptCheck m_decrypts;
    qsizetype m_limit;
    QByteArray m_buffer;
    qsizetype m_head = 0; // what waits starts here; the bytes before it are handed out
    quint64 m_serial = 1;
    bool m_overflowed = false;
    bool m_fileMode = false;

    // Memos for the frame at the head, so each arrival looks only at its new bytes.
    qsizetype m_scanFrom = 0; // no frame start begins before this (past the head's own marker)
    qsizetype m_fieldStart = -1; // where the head's last, encrypted field begins
    qsizetype m_fieldScan = 0; // the field marker is not before this
    qsizetype m_alphaScanned = 0; // field bytes checked for the printable alphabet
    qsizetype m_firstOther = -1; // first byte of the field outside that alphabet
    qsizetype m_decryptSpent = 0; // bytes of decryption attempts so far
};

} // namespace vqv
