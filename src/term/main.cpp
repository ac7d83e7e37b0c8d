/*
 * Runs the terminal front end under a QCoreApplication and turns its finished signal into the
 * process exit code.
 */
#include "services/Confinement.h"
#include "term/TermFrontEnd.h"

#include <QCoreApplication>

int main(int argc, char *argv[])
{
    const bool confined = vqv::Confinement::secureExecution();
    int qtArgc = argc;
    if (confined) {
        // Before anything reads it, as the desktop program does.
        vqv::Confinement::confineEnvironment();
        // Qt is given only the program name, so it parses none of the arguments, while the front
        // end still gets all of them.
        qtArgc = 1;
    }
    QCoreApplication app(qtArgc, argv);
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args.append(QString::fromLocal8Bit(argv[i]));
    vqv::term::TermFrontEnd front(args);
    // The exit is queued, so it takes effect after the emitting call returns.
    QObject::connect(
        &front, &vqv::term::TermFrontEnd::finished, &app,
        [](int exitCode) { QCoreApplication::exit(exitCode); }, Qt::QueuedConnection);
    front.start();
    return app.exec();
}
