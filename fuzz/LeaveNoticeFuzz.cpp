// Leave notices come from peers and are relayed on: whatever the frame, the user key is the
// unscrambled text after the key marker, and a notice built for a user key reads back as it,
// with no marker text in the scrambled key.
#include "FuzzChecks.h"
#include "session/Frames.h"
#include "session/KeyScrambling.h"
#include "session/PeerValues.h"

#include <cstdint>

using namespace vqv;
using vqv::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));

    const QByteArray scrambled = leaveNoticeScrambledKey(input);
    const QByteArray userKey = leaveNoticeUserKey(input);
    check(userKey == UnscrambleKey(scrambled) && ScrambleKey(userKey) == scrambled);
    if (!input.contains(Wire::LeaveKey))
        check(scrambled.isEmpty());

    static constexpr char Alphabet[] = "0123456789ABCDEF";
    QByteArray key(UserKeyLength, '0');
    for (qsizetype i = 0; i < key.size() && i < input.size(); ++i)
        key[i] = Alphabet[static_cast<unsigned char>(input.at(i)) % 16];
    const QByteArray notice = leaveNoticeFrame(key);
    check(frameKindAt(notice) == FrameKind::LeaveNotice);
    check(leaveNoticeUserKey(notice) == key);
    for (const char c : leaveNoticeScrambledKey(notice))
        check(c != '<' && c != '>' && c != '$' && c != '#');
    return 0;
}
