/*
 * Counts running copies in the platform's process table. When more than one is found, a coroutine
 * reports the refusal, waits for the user to dismiss a critical message box and then ends the
 * instance with exit code 1.
 */
#include "shell/InstanceGuard.h"

#include "platform/MessageBoxLayer.h"
#include "platform/Platform.h"
#include "shell/Instance.h"

#include <QCoroTask>
#include <QPointer>

namespace vqv {

namespace {

QCoro::Task<> refuseSecondCopy(Instance &instance)
{
    // The instance may finish or be destroyed while the box waits; the guarded pointer is null if
    // it was destroyed.
    QPointer<Instance> self(&instance);
    Instance::reportReady("refused: already running");
    co_await instance.platform().messageBox().ask(QStringLiteral("Vantrel Quorivane"),
        QStringLiteral("VantrelQV is already running!"), MessageBoxLayer::Icon::Critical,
        MessageBoxLayer::Buttons::Ok);
    if (self && !self->isFinishing())
        self->finish(1);
}

} // namespace

bool DetectAnotherQV(Instance &instance)
{
    ProcessTableLayer &table = instance.platform().processes();
    // The count includes this copy, so anything up to 1 means it runs alone.
    if (countRunningCopies(table.processes(), table.self()) <= 1)
        return false;
    refuseSecondCopy(instance);
    return true;
}

} // namespace vqv
