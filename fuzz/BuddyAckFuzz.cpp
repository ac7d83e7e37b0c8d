// The answer to a buddy probe, as it arrives in pieces (split at 0x01): only the exact
// acknowledgement counts, a proper beginning of it waits for more, and however much a peer
// sends, no more than one byte beyond the acknowledgement is kept.
#include "FuzzChecks.h"
#include "contacts/BuddyProbes.h"
#include "session/Frames.h"

#include <cstdint>

using namespace vqv;
using vqv::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    const QByteArrayView ack = Wire::BuddyAcknowledgement;

    QByteArray gathered;
    QByteArray whole;
    for (const QByteArray &arrival : input.split('\x01')) {
        whole += arrival;
        const AckProgress progress = gatherAcknowledgement(gathered, arrival);
        check(gathered.size() <= ack.size() + 1);
        check((progress == AckProgress::Complete) == (whole == ack));
        check((progress == AckProgress::Partial)
            == (whole.size() < ack.size() && ack.startsWith(whole)));
    }
    return 0;
}
