#include "support/TestSupport.h"

#include <QDir>

namespace vqv::test {

quint16 testPort()
{
    bool ok = false;
    const int port = qEnvironmentVariableIntValue("VQV_TEST_PORT", &ok);
    return ok ? quint16(port) : quint16(24000);
}

std::unique_ptr<Instance> makeInstance(
    const QString &address, const QTemporaryDir &dir, const QStringList &extraArgs, double speed)
{
    QDir(dir.path()).mkpath(QStringLiteral("."));
    InstanceOptions options;
    options.installFolder = dir.path();
    options.clockSpeed = speed;
    options.headless = true;
    QStringList args { QStringLiteral("-i"), QStringLiteral("-b"), address };
    args += extraArgs;
    return std::make_unique<Instance>(args, options);
}

} // namespace vqv::test
