#pragma once

namespace vqv {

// The built-in session pass phrase of Secure mode: every copy holds the same one, so any two copies
// can talk. 63 printable ASCII characters; fixed for good.
inline constexpr char BuiltInDefaultPassKey[] =
    "QvSecure-7f3Kd9Lx2Pq8Wm4Zr6Tn1Hc5Vb0Jy7Ga3Ue9Os2Id8Fk6Mw4Nx1Re5";
static_assert(sizeof(BuiltInDefaultPassKey) - 1 == 63);

} // namespace vqv
