/*
 * Derives every install path from the one install folder: bin under it, sounds, help and the two
 * movies under bin, and profiles through profilesFolderOf.
 */
#include "startup/InstallLayout.h"

#include "profiles/ProfileFile.h"
#include "services/EngineState.h"

namespace vqv {

EnginePaths resolveInstallLayout(const QString &installFolder)
{
    // Appending "/bin" to "/" would give "//bin".
    const QString base = installFolder == QLatin1String("/") ? QString() : installFolder;
    const QString slash = QStringLiteral("/");

    EnginePaths paths;
    paths.installFolder = installFolder;
    paths.binFolder = base + slash + QLatin1String(InstallName::Bin);
    paths.soundsFolder = paths.binFolder + slash + QLatin1String(InstallName::Sounds);
    paths.helpFolder = paths.binFolder + slash + QLatin1String(InstallName::Help);
    // profilesFolderOf gets the same base as the bin folder, so a root folder reaches it as empty
    // text.
    paths.profilesFolder = profilesFolderOf(base);
    paths.introMovie = paths.binFolder + slash + QLatin1String(InstallName::IntroMovie);
    paths.lockMovie = paths.binFolder + slash + QLatin1String(InstallName::LockMovie);
    return paths;
}

} // namespace vqv
