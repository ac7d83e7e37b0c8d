#pragma once

#include <QByteArray>

namespace vqv {

// The mode peer traffic runs in: Secure with the default pass key, Ultra-Secure with the custom
// pass key that Set Password makes.
enum class SecurityMode { Secure, UltraSecure };

// The session key selection: the pass phrase for peer traffic in `mode`. Ultra-Secure without a
// custom pass key falls back to the default pass key (and so to Secure mode).
QByteArray selectSessionKey(
    SecurityMode mode, const QByteArray &defaultKey, const QByteArray &customKey);

} // namespace vqv
