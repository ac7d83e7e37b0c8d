#include "session/KeyScrambling.h"

namespace vqv {

namespace {

// Position p (from 1) is raised by 15 + (7p mod 26): 15 to 40. On key text ("0"-"9", "A"-"F")
// that gives "?" to "n", never a marker character, CR or LF. 7 and 26 share no factor, so the
// shifts run through all 26 values before repeating.
int shiftAt(qsizetype position)
{
    return 15 + int((7 * position) % 26);
}

QByteArray shifted(const QByteArray &text, int direction)
{
    QByteArray out = text;
    for (qsizetype i = 0; i < out.size(); ++i) {
        const int shift = shiftAt(i + 1) * direction;
        out[i] = char((static_cast<unsigned char>(out.at(i)) + shift) & 0xff);
    }
    return out;
}

} // namespace

QByteArray ScrambleKey(const QByteArray &key)
{
    return shifted(key, 1);
}

QByteArray UnscrambleKey(const QByteArray &scrambled)
{
    return shifted(scrambled, -1);
}

} // namespace vqv
