#pragma once

#include "platform/ProcessTableLayer.h"
#include "startup/RunningCopies.h"

namespace vqv {

class Instance;

// The single-instance guard: the table of the platform layer, counted as countRunningCopies()
// counts. True when another copy runs: the refusal then takes its course on its
// own (the message "VantrelQV is already running!", then the instance ends) and the caller goes no
// further. The first copy is not disturbed.
bool DetectAnotherQV(Instance &instance);

} // namespace vqv
