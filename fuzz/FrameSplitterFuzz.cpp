// Arbitrary bytes from a peer, cut into arrivals of a size the first byte chooses: the splitter
// hands out only slices of the stream, in order, never holds more than its limit, and each
// frame it hands out begins with a frame start.
#include "FuzzChecks.h"
#include "profiles/PassKeys.h"
#include "services/Cipher.h"
#include "session/FrameSplitter.h"

#include <cstdint>
#include <cstdlib>

using namespace vqv;
using vqv::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Corpus frames are made under the built-in pass key, so some of them decrypt.
    static Cipher cipher;
    static const QByteArray passKey(BuiltInDefaultPassKey);
    if (size == 0)
        return 0;
    const int pieceSize = data[0];
    const QByteArray stream(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));

    constexpr qsizetype Limit = 4096;
    FrameSplitter splitter(
        [](const QByteArray &printable, int bits) {
            return cipher.decryptText(passKey, printable, bits).ok;
        },
        Limit);
    qsizetype position = 0;
    const auto handle = [&](const SplitPiece &piece) {
        if (piece.kind == SplitPiece::Kind::FileEnd)
            return check(!splitter.fileMode());
        if (piece.kind == SplitPiece::Kind::Frame) {
            check(frameKindAt(piece.bytes) != FrameKind::None);
            // The caller opens a file for each header it accepts.
            if (frameKindAt(piece.bytes) == FrameKind::FileHeader)
                splitter.setFileMode(true);
        }
        check(!piece.bytes.isEmpty());
        const qsizetype at = stream.indexOf(piece.bytes, position);
        check(at >= 0);
        position = at + piece.bytes.size();
    };
    for (qsizetype at = 0; at < stream.size() && !splitter.overflowed();) {
        const qsizetype n = pieceSize == 0 ? stream.size() : pieceSize;
        splitter.append(QByteArrayView(stream).sliced(at, std::min(n, stream.size() - at)));
        at += n;
        while (auto piece = splitter.next())
            handle(*piece);
        check(splitter.buffered() <= Limit || splitter.fileMode());
    }
    if (auto piece = splitter.flush())
        handle(*piece);
    check(splitter.buffered() == 0 && splitter.waitingFrame() == 0);
    return 0;
}
