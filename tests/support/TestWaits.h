#pragma once

#include <QtGlobal>

class QObject;

namespace vqv::test {

// Ceilings of waits are multiplied by VQV_WAIT_SCALE (at least 1) from the environment, so that a
// slow build (the sanitizers) or a busy machine still has room. Nothing is timed: a wait ends as
// soon as its condition holds.
double waitScale();
int scaledWait(int ms);

// The generous ceiling of every wait for a state in these tests.
inline const int Patience = scaledWait(30000);

// Key derivation rounds of test copies: their keys and files never leave the test, so they skip
// the program's cost unless a test is about it.
inline constexpr int TestKeyRounds = 1000;

// The TCP port of this test run: chosen free at the first call, outside the range the system
// hands out for outgoing connections, on every loopback address the tests use, and held on an
// address no test uses so that no other run chooses it meanwhile.
quint16 testPort();

// Waits until every call posted to `receiver` before this one has run; false when that did not
// happen within Patience.
bool runPosted(QObject *receiver);

} // namespace vqv::test
