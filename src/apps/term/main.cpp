#include "services/Confinement.h"
#include "term/TermFrontEnd.h"

#include <QCoreApplication>
#include <csignal>

int main(int argc, char *argv[])
{
    const bool confined = vqv::Confinement::secureExecution();
    int qtArgc = argc;
    if (confined) {
        // Before anything reads it, as the desktop program does.
        vqv::Confinement::confineEnvironment();
        qtArgc = 1;
    }
    // Output to a reader that went away (a closed pipe) is lost, not the end of the program: the
    // profile and the address book are still saved at the end.
    std::signal(SIGPIPE, SIG_IGN);
    QCoreApplication app(qtArgc, argv);
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args.append(QString::fromLocal8Bit(argv[i]));
    vqv::term::TermFrontEnd front(args);
    QObject::connect(
        &front, &vqv::term::TermFrontEnd::finished, &app,
        [](int exitCode) { QCoreApplication::exit(exitCode); }, Qt::QueuedConnection);
    front.start();
    return app.exec();
}
