#pragma once

#include <QString>

namespace vqv {

// The first up, non-loopback IPv4 address of the machine; "127.0.0.1" when there is none.
QString firstLocalIPv4();

} // namespace vqv
