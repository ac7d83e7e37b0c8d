// Participant lists from peers: as list frames under the built-in pass key and as plain list
// texts. Every record read holds valid key texts and an IP address and clean person values, and
// judging it against a table never fails.
#include "FuzzChecks.h"
#include "profiles/PassKeys.h"
#include "services/Cipher.h"
#include "session/CallChecks.h"
#include "session/ParticipantList.h"
#include "session/ParticipantTable.h"
#include "session/PeerValues.h"

#include <cstdint>
#include <cstdlib>

using namespace vqv;
using vqv::fuzz::check;
using vqv::fuzz::checkClean;

namespace {

void checkEntries(const QList<ParticipantListEntry> &entries)
{
    ParticipantTable table;
    for (const ParticipantListEntry &e : entries) {
        check(isUserKey(e.userKey) && isSessionToken(e.sessionToken) && IsIP(e.reportedIp));
        check(e.connectionAddress.isEmpty() || IsIP(e.connectionAddress));
        checkClean(e.displayName, PeerNameLength);
        checkClean(e.phone, PeerPhoneLength);
        checkClean(e.eMail, PeerMailLength);
        checkClean(e.location, PeerLocationLength);
        if (judgeListRecord(e, table, QByteArray(56, 'A'), QStringLiteral("127.0.0.2"))
            == ListRecordVerdict::Add) {
            ParticipantRecord record;
            record.userKey = e.userKey;
            record.reportedIp = e.reportedIp;
            record.active = true;
            check(table.append(record) > 0);
        }
    }
    // Each address is in the table once at most.
    for (int slot = 1; slot <= table.highestUsedSlot(); ++slot)
        check(table.findAddress(table.at(slot)->address) == slot);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static Cipher cipher;
    static const QByteArray passKey(BuiltInDefaultPassKey);
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));

    check(input.contains(participantListCipher(input)));
    checkEntries(ReadParticipantList(cipher, passKey, input));
    checkEntries(readParticipantListText(input));
    return 0;
}
