#include "profiles/ProfileRecord.h"

namespace vqv {

std::array<bool, AlertOptionCount> ProfileRecord::defaultAlertOptions()
{
    // Sound, flash, chat notice, pop-up for each event in stored order.
    // clang-format off
    return {
        true, true, true,  false, // join
        true, true, true,  false, // leave
        true, true, true,  true,  // file received
        true, true, true,  false, // file sent
        true, true, false, false, // new chat
        true, true, false, false, // buddy online
        true, true, false, false, // buddy gone
    };
    // clang-format on
}

QByteArray alertOptionTag(int index)
{
    static constexpr char eventLetters[] = "JLRSCBG";
    static constexpr char kindLetters[] = "SFCP";
    if (index < 0 || index >= AlertOptionCount)
        return {};
    QByteArray tag("<$PO..$>");
    tag[4] = eventLetters[index / AlertKindCount];
    tag[5] = kindLetters[index % AlertKindCount];
    return tag;
}

} // namespace vqv
