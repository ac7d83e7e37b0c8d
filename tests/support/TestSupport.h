#pragma once

#include "shell/ConsoleState.h"
#include "shell/Instance.h"
#include "support/TestWaits.h"

#include <QStringList>
#include <QTemporaryDir>
#include <memory>

namespace vqv::test {

// A headless instance on a loopback address (127.0.0.x) with its install folder in `dir`,
// its clock running `speed` times faster, deriving keys with `keyRounds` rounds.
std::unique_ptr<Instance> makeInstance(const QString &address, const QTemporaryDir &dir,
    const QStringList &extraArgs = {}, double speed = 10.0, int keyRounds = TestKeyRounds);

} // namespace vqv::test
