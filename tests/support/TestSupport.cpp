/*
 * Builds a headless Instance for a test on a loopback address, rooted in a temporary install
 * folder, with a faster clock and chosen key rounds.
 */
#include "support/TestSupport.h"

#include <QDir>

namespace vqv::test {

std::unique_ptr<Instance> makeInstance(const QString &address, const QTemporaryDir &dir,
    const QStringList &extraArgs, double speed, int keyRounds)
{
    // Creates the temporary folder's path if it is not there yet, before the instance uses it as
    // its install folder.
    QDir(dir.path()).mkpath(QStringLiteral("."));
    InstanceOptions options;
    options.installFolder = dir.path();
    options.clockSpeed = speed;
    options.headless = true;
    options.keyRounds = keyRounds;
    // The fixed switches and the address always come first, and `extraArgs` follow them in the
    // order given.
    QStringList args { QStringLiteral("-i"), QStringLiteral("-b"), address };
    args += extraArgs;
    return std::make_unique<Instance>(args, options);
}

} // namespace vqv::test
