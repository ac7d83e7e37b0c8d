#pragma once

#include "shell/ConsoleState.h"
#include "shell/Instance.h"

#include <QStringList>
#include <QTemporaryDir>
#include <memory>

namespace vqv::test {

// The TCP port this test executable may use (its own, so tests run side by side).
quint16 testPort();

// A headless instance on a loopback address (127.0.0.x) with its install folder in `dir`,
// its clock running `speed` times faster.
std::unique_ptr<Instance> makeInstance(const QString &address, const QTemporaryDir &dir,
    const QStringList &extraArgs = {}, double speed = 10.0);

} // namespace vqv::test
