#pragma once

#include "services/EngineState.h"
#include "shell/Instance.h"
#include "support/TestWaits.h"

#include <QStringList>
#include <QTemporaryDir>
#include <QWidget>
#include <memory>

namespace vqv::test {

// A headless instance on a loopback address (127.0.0.x) with its install folder in `dir`,
// its clock running `speed` times faster, deriving keys with `keyRounds` rounds.
std::unique_ptr<Instance> makeInstance(const QString &address, const QTemporaryDir &dir,
    const QStringList &extraArgs = {}, double speed = 10.0, int keyRounds = TestKeyRounds);

// A widget under `view` by its object name; null when there is none or it is no W.
template <class W> W *widgetIn(const QWidget *view, const char *name)
{
    return view->findChild<W *>(QLatin1String(name));
}

} // namespace vqv::test
