#pragma once

#include "services/EngineState.h"

#include <QString>

namespace vqv {

// Names in the install layout.
namespace InstallName {
inline constexpr char Bin[] = "bin";
inline constexpr char Sounds[] = "Sounds";
inline constexpr char Help[] = "Help";
inline constexpr char IntroMovie[] = "zor.swf";
inline constexpr char LockMovie[] = "zor_locked.swf";
} // namespace InstallName

// The folders and files of the install layout, all derived from the install folder (the folder of
// the program file): install folder, bin folder, sounds and help folders under it, profiles
// folder, intro and lock movies. The user's own paths are left empty. A root folder "/" gives
// "/bin" and "/Profiles" with single separators; no other folder text is altered.
EnginePaths resolveInstallLayout(const QString &installFolder);

} // namespace vqv
