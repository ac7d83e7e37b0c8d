#pragma once

#include "platform/ProcessTableLayer.h"

#include <QList>

namespace vqv {

class Instance;

// Whether `process` is a copy of the program `self` runs, started by the same user: the same
// program file (same device and inode, or the same path) and the same user id.
bool isCopyOf(const ProcessTableLayer::Process &process, const ProcessTableLayer::Process &self);

// The running copies of the program `self` runs, of the user who runs it; `self` counts itself
// when the table lists it. Another user's copies, and other programs whatever their names, do not
// count.
int countRunningCopies(
    const QList<ProcessTableLayer::Process> &processes, const ProcessTableLayer::Process &self);

// The single-instance guard. True when another copy runs: the refusal then takes its course on its
// own (the message "VantrelQV is already running!", then the instance ends) and the caller goes no
// further. The first copy is not disturbed.
bool DetectAnotherQV(Instance &instance);

} // namespace vqv
