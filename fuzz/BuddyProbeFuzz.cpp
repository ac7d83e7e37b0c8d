// Buddy probes arrive from anyone who calls: whatever the frame, each key is what stood between
// its marker and the next, unscrambled, and a probe built from two key texts reads back as them.
#include "FuzzChecks.h"
#include "contacts/BuddyProbes.h"
#include "session/Frames.h"
#include "session/KeyScrambling.h"
#include "session/PeerValues.h"

#include <cstdint>

using namespace vqv;
using vqv::fuzz::check;

namespace {

// A key text of `length` characters made from the input's bytes.
QByteArray keyTextFrom(const QByteArray &input, qsizetype from, qsizetype length)
{
    static constexpr char Alphabet[] = "0123456789ABCDEF";
    QByteArray key(length, '0');
    for (qsizetype i = 0; i < length && from + i < input.size(); ++i)
        key[i] = Alphabet[static_cast<unsigned char>(input.at(from + i)) % 16];
    return key;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));

    const ProbeKeys keys = parseBuddyProbe(input);
    const qsizetype receiver = input.indexOf(Wire::BuddyReceiver);
    const qsizetype sender = input.indexOf(Wire::BuddySender);
    if (receiver >= 0 && sender > receiver) {
        const qsizetype from = receiver + Wire::BuddyReceiver.size();
        check(ScrambleKey(keys.receiver) == input.mid(from, sender - from));
    } else {
        check(keys.receiver.isEmpty());
    }
    if (sender >= 0)
        check(ScrambleKey(keys.sender) == input.mid(sender + Wire::BuddySender.size()));
    else
        check(keys.sender.isEmpty());

    const QByteArray to = keyTextFrom(input, 0, UserKeyLength);
    const QByteArray from = keyTextFrom(input, UserKeyLength, UserKeyLength);
    const QByteArray probe = buddyProbeFrame(to, from);
    check(frameKindAt(probe) == FrameKind::BuddyProbe);
    const ProbeKeys built = parseBuddyProbe(probe);
    check(built.receiver == to && built.sender == from);
    return 0;
}
