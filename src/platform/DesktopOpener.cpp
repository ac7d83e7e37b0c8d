/*
 * Starts xdg-open or xdg-mime as child processes and reports each run through a DesktopRun, which
 * emits finished once and then deletes itself. The opener is the parent of the QProcess objects
 * and lists them by guarded pointer, so its destructor can release the ones still running. Every
 * outcome, including a missing program or a failed start, becomes a later finished() carrying an
 * exit code or NotRun.
 */
#include "platform/DesktopOpener.h"

#include <QMetaObject>
#include <QProcess>
#include <QStandardPaths>

namespace vqv {

void DesktopRun::finish(int exitCode, const QByteArray &output)
{
    // A process can report both an error and an end; only the first report is emitted.
    if (m_finished)
        return;
    m_finished = true;
    Q_EMIT finished(exitCode, output);
    deleteLater();
}

DesktopOpener::DesktopOpener(QObject *parent)
    : QObject(parent)
{ }

DesktopOpener::~DesktopOpener()
{
    // Destroying a running QProcess would kill it, and with it, on some desktops, the viewer
    // the user is reading. It is left to end by itself and then deletes itself.
    for (const QPointer<QProcess> &process : std::as_const(m_running)) {
        if (!process)
            continue;
        // Without a parent, the process is not deleted along with the opener's children; it frees
        // itself once it ends.
        process->setParent(nullptr);
        connect(process, &QProcess::finished, process, &QObject::deleteLater);
    }
}

QString DesktopOpener::openerProgram()
{
    return QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
}

QString DesktopOpener::queryProgram()
{
    return QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
}

DesktopRun *DesktopOpener::open(const QString &target)
{
    return start(openerProgram(), { target }, false);
}

DesktopRun *DesktopOpener::queryDefault(const QString &mimeType)
{
    return start(
        queryProgram(), { QStringLiteral("query"), QStringLiteral("default"), mimeType }, true);
}

DesktopRun *DesktopOpener::start(
    const QString &program, const QStringList &arguments, bool keepOutput)
{
    auto *run = new DesktopRun(this);
    if (program.isEmpty()) {
        // Queued so that finished() comes after the caller has connected to the run returned here.
        QMetaObject::invokeMethod(
            run, [run] { run->finish(DesktopRun::NotRun, {}); }, Qt::QueuedConnection);
        return run;
    }
    auto *process = new QProcess(this);
    process->setProgram(program);
    process->setArguments(arguments);
    // Nothing is read from the program or its helpers, and nothing they write can block them.
    process->setStandardInputFile(QProcess::nullDevice());
    if (!keepOutput)
        process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    // Entries for processes already deleted are pruned, so the list does not grow with every run.
    m_running.removeAll(nullptr);
    m_running.append(process);
    // The run is the context object, so this lambda is dropped if the run is gone.
    connect(process, &QProcess::finished, run,
        [process, run, keepOutput](int exitCode, QProcess::ExitStatus status) {
            const QByteArray output = keepOutput ? process->readAllStandardOutput() : QByteArray();
            process->deleteLater();
            // A crash ends with CrashExit and is reported as NotRun rather than with its exit
            // code.
            run->finish(status == QProcess::NormalExit ? exitCode : DesktopRun::NotRun, output);
        });
    connect(process, &QProcess::errorOccurred, run, [process, run](QProcess::ProcessError error) {
        // Only a failed start is handled here; after other errors the process still ends through
        // finished, which reports the run.
        if (error != QProcess::FailedToStart)
            return;
        process->deleteLater();
        run->finish(DesktopRun::NotRun, {});
    });
    process->start(QIODevice::ReadOnly);
    return run;
}

} // namespace vqv
