/*
 * Runs the removal cleanup for the program's own folder inside an event loop, which ends with the
 * exit code that the cleanup's finished signal carries.
 */
#include "companions/cleanup/RemovalCleanup.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // No window closing may end the loop; only the finished signal does.
    QApplication::setQuitOnLastWindowClosed(false);
    vqv::RemovalCleanup cleanup(QCoreApplication::applicationDirPath(), false);
    QObject::connect(&cleanup, &vqv::RemovalCleanup::finished, &app, &QCoreApplication::exit);
    cleanup.run();
    return app.exec();
}
