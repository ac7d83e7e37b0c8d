#pragma once

#include <QByteArray>

namespace vqv {

// The scrambling of user keys in leave notices and buddy probes: each byte is raised by a shift
// that depends only on its position. The schedule is fixed for good: every copy must use the
// same one. A scrambled key text holds no "<", ">", "$" or "#", so it can never look like a
// marker. Codes wrap within the byte, so any text scrambles and unscrambles back.
QByteArray ScrambleKey(const QByteArray &key);
QByteArray UnscrambleKey(const QByteArray &scrambled);

} // namespace vqv
