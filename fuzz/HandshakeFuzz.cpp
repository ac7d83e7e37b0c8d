// Handshakes and answers from peers: as frames under the built-in pass key, and as plain values
// (split at byte 0x01) that skip the cipher. Whatever passes holds valid key texts and an IP
// address, and person values without tag or marker text, line breaks or NUL, within their
// lengths.
#include "FuzzChecks.h"
#include "profiles/PassKeys.h"
#include "services/Cipher.h"
#include "session/CallChecks.h"
#include "session/Handshake.h"
#include "session/PeerValues.h"

#include <cstdint>
#include <cstdlib>

using namespace vqv;
using vqv::fuzz::check;
using vqv::fuzz::checkClean;

namespace {

void checkPeer(const HandshakeCheck &result)
{
    if (!result.accepted())
        return;
    const PeerHandshake &peer = result.peer;
    check(isSessionToken(peer.sessionToken) && isUserKey(peer.userKey) && IsIP(peer.reportedIp));
    checkClean(peer.displayName, PeerNameLength);
    checkClean(peer.phone, PeerPhoneLength);
    checkClean(peer.eMail, PeerMailLength);
    checkClean(peer.location, PeerLocationLength);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static Cipher cipher;
    static const QByteArray passKey(BuiltInDefaultPassKey);
    // The own values of the corpus files that pass.
    static const QByteArray ownKey(56, 'A');
    static const QByteArray ownToken(88, 'B');
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));

    checkPeer(CheckHandshake(cipher, passKey, input, ownKey));
    checkPeer(ReadReturnHandshake(cipher, passKey, input, ownKey, ownToken));

    const QList<QByteArray> parts = input.split('\x01');
    const HandshakePlain plain { parts.value(0), parts.value(1), parts.value(2), parts.value(3) };
    const HandshakeCheck request = checkHandshakePlain(plain, ownKey);
    checkPeer(request);
    if (request.accepted())
        check(request.peer.calleeUserKey.isEmpty() || request.peer.calleeUserKey == ownKey);
    checkPeer(checkReturnHandshakePlain(plain, ownKey, ownToken));

    checkClean(cleanPeerText(input, 40), 40);
    return 0;
}
