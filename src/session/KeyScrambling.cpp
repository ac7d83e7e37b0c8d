#include "session/KeyScrambling.h"

#include <array>

namespace vqv {

namespace {

// Shifts of 15 to 20 lift "0"-"9" to "?"-"M" and "A"-"F" to "P"-"Z": no marker character.
constexpr std::array<unsigned char, 11> Shifts = { 17, 15, 19, 16, 20, 18, 15, 19, 17, 16, 18 };

QByteArray shifted(const QByteArray &text, int direction)
{
    QByteArray out = text;
    for (qsizetype i = 0; i < out.size(); ++i) {
        const int shift = Shifts[size_t(i) % Shifts.size()] * direction;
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
