#pragma once

#include <QtGlobal>
#include <string_view>

// The installed program carries the right to listen on port 80 (cap_net_bind_service). Started
// with it, the program is confined: it takes nothing from its environment that could make Qt or
// the libraries below it load code from elsewhere, and it gives the right up once it listens.
// These act on the whole process, so main() calls them before any Qt object exists.
namespace vqv::Confinement {

// True when the kernel started this program with more rights than its user has (file
// capabilities, set-user-ID or set-group-ID): the loader's secure-execution mode.
bool secureExecution();

// Whether a confined program keeps this environment variable: the display, the user, the
// language and the time zone; everything else (plugin and library paths, themes, input methods,
// desktop names, debugging switches) goes.
bool keepsVariable(std::string_view name, std::string_view value);

// Removes every variable keepsVariable() refuses from the process environment.
void confineEnvironment();

// The capabilities of the permitted set, as the kernel's bit mask.
quint64 permittedCapabilities();

// Empties the effective, permitted and inheritable sets, so that the right can never come back.
// Root keeps what it has: nothing was raised for it. False when the kernel refuses.
bool dropCapabilities();

} // namespace vqv::Confinement
