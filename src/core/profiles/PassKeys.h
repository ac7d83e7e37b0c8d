#pragma once

#include <QByteArray>
#include <QString>

namespace vqv {

// The built-in session pass phrase of Secure mode: every copy holds the same one, so any two copies
// can talk. 63 printable ASCII characters; fixed for good.
inline constexpr char BuiltInDefaultPassKey[]
    = "QvSecure-7f3Kd9Lx2Pq8Wm4Zr6Tn1Hc5Vb0Jy7Ga3Ue9Os2Id8Fk6Mw4Nx1Re5";
static_assert(sizeof(BuiltInDefaultPassKey) - 1 == 63);

// Appended to the Ultra-Secure password: peers that typed the same password must derive the same
// custom pass key, so it is fixed for good too. 53 printable ASCII characters.
inline constexpr char UltraSuffix[] = "Uq4!Xm8#Tv2%Lr6&Wk9*Nd3+Hg7=Zb1?Cf5~Js0^Ay4;Eo8@Qw2.P";
inline constexpr int UltraSuffixLength = 53;
inline constexpr int CustomPassKeyLength = 63;
static_assert(sizeof(UltraSuffix) - 1 == UltraSuffixLength);

// The Ultra-Secure password followed by the ultra suffix, cut to 63 characters; UTF-8. Passwords
// that share their first 63 characters give the same key.
QByteArray customPassKey(const QString &password);

} // namespace vqv
