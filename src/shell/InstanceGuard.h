#pragma once

#include "platform/ProcessTableLayer.h"

#include <QList>

namespace vqv {

class Instance;

// The text a running copy's process name or program name holds.
inline constexpr char ProgramNameMark[] = "VantrelQV";

// The processes whose name or program name contains "VantrelQV" (case-sensitive); the running copy
// counts itself.
int countRunningCopies(const QList<ProcessTableLayer::Process> &processes);

// The single-instance guard. True when another copy runs: the refusal then takes its course on its
// own (the message "VantrelQV is already running!", then the instance ends) and the caller goes no
// further. The first copy is not disturbed.
bool DetectAnotherQV(Instance &instance);

} // namespace vqv
