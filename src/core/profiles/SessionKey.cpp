/*
 * Returns the custom key only in Ultra-Secure mode and only when it is non-empty; otherwise it
 * returns the default key.
 */
#include "profiles/SessionKey.h"

namespace vqv {

QByteArray selectSessionKey(
    SecurityMode mode, const QByteArray &defaultKey, const QByteArray &customKey)
{
    if (mode == SecurityMode::UltraSecure && !customKey.isEmpty())
        return customKey;
    return defaultKey;
}

} // namespace vqv
