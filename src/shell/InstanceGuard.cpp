/*
 * Counts running processes whose name or program contains the program mark. When more than one
 * shows, it starts a refusal that shows an error box and then ends the instance with code 1.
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
    // The instance may be gone or already finishing once the box closes, so it is checked again
    // before finish(1).
    QPointer<Instance> self(&instance);
    Instance::reportReady("refused: already running");
    co_await instance.platform().messageBox().ask(QStringLiteral("Vantrel Quorivane"),
        QStringLiteral("VantrelQV is already running!"), MessageBoxLayer::Icon::Critical,
        MessageBoxLayer::Buttons::Ok);
    if (self && !self->isFinishing())
        self->finish(1);
}

} // namespace

int countRunningCopies(const QList<ProcessTableLayer::Process> &processes)
{
    const QLatin1String mark(ProgramNameMark);
    int count = 0;
    for (const ProcessTableLayer::Process &process : processes) {
        // The kernel cuts the name to 15 characters; the program name is whole.
        if (process.name.contains(mark, Qt::CaseSensitive)
            || process.program.contains(mark, Qt::CaseSensitive))
            ++count;
    }
    return count;
}

bool DetectAnotherQV(Instance &instance)
{
    // A count of 1 is this copy itself.
    if (countRunningCopies(instance.platform().processes().processes()) <= 1)
        return false;
    // The refusal task is not awaited, so true returns before the box is answered.
    refuseSecondCopy(instance);
    return true;
}

} // namespace vqv
