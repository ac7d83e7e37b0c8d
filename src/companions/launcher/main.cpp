/*
 * Shows the launcher menu for the program's own folder and runs until the menu's finished signal
 * gives the exit code.
 */
#include "companions/launcher/LauncherMenu.h"
#include "platform/Platform.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    // Called before the QApplication exists.
    vqv::Platform::configureQuickBackend();
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    vqv::LauncherMenu menu(QCoreApplication::applicationDirPath(), false);
    QObject::connect(&menu, &vqv::LauncherMenu::finished, &app, &QCoreApplication::exit);
    menu.load();
    menu.show();
    return app.exec();
}
