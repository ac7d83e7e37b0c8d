/*
 * Starts the launcher: it checks for a desktop before Qt is created and returns 1 with a note on
 * standard error if none answers, then loads and shows the menu. The event loop ends only when the
 * menu's finished signal hands its code to exit.
 */
#include "companions/launcher/LauncherMenu.h"
#include "platform/Platform.h"

#include <QApplication>
#include <cstdio>

int main(int argc, char *argv[])
{
    const vqv::Platform::WindowSystemChoice windows = vqv::Platform::chooseWindowSystem();
    if (!windows.desktop) {
        std::fputs("Lumivex: no desktop to show on (neither WAYLAND_DISPLAY nor DISPLAY "
                   "answers)\n",
            stderr);
        return 1;
    }
    vqv::Platform::configureQuickBackend();
    QApplication app(argc, argv);
    vqv::Platform::forgetWindowSystemChoice(windows);
    QApplication::setQuitOnLastWindowClosed(false);
    vqv::LauncherMenu menu(QCoreApplication::applicationDirPath(), false);
    QObject::connect(&menu, &vqv::LauncherMenu::finished, &app, &QCoreApplication::exit);
    menu.load();
    menu.show();
    return app.exec();
}
