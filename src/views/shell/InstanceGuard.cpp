#include "shell/InstanceGuard.h"

#include "platform/MessageBoxLayer.h"
#include "platform/Platform.h"
#include "shell/Instance.h"

#include <QCoroTask>
#include <QPointer>
#include <algorithm>

namespace vqv {

namespace {

QCoro::Task<> refuseSecondCopy(Instance &instance)
{
    QPointer<Instance> self(&instance);
    Instance::reportReady("refused: already running");
    co_await instance.platform().messageBox().ask(QStringLiteral("Vantrel Quorivane"),
        QStringLiteral("VantrelQV is already running!"), MessageBoxLayer::Icon::Critical,
        MessageBoxLayer::Buttons::Ok);
    if (self && !self->isFinishing())
        self->finish(1);
}

} // namespace

bool isCopyOf(const ProcessTableLayer::Process &process, const ProcessTableLayer::Process &self)
{
    if (self.uid < 0 || process.uid != self.uid)
        return false;
    const bool sameFile
        = self.inode != 0 && process.inode == self.inode && process.device == self.device;
    const bool samePath = !self.executable.isEmpty() && process.executable == self.executable;
    return sameFile || samePath;
}

int countRunningCopies(
    const QList<ProcessTableLayer::Process> &processes, const ProcessTableLayer::Process &self)
{
    return int(std::count_if(processes.cbegin(), processes.cend(),
        [&self](const ProcessTableLayer::Process &process) { return isCopyOf(process, self); }));
}

bool DetectAnotherQV(Instance &instance)
{
    ProcessTableLayer &table = instance.platform().processes();
    if (countRunningCopies(table.processes(), table.self()) <= 1)
        return false;
    refuseSecondCopy(instance);
    return true;
}

} // namespace vqv
