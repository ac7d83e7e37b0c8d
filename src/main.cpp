#include "platform/Platform.h"
#include "shell/Instance.h"

#include <QApplication>
#include <cstdio>

int main(int argc, char *argv[])
{
    const vqv::Platform::WindowSystemChoice windows = vqv::Platform::chooseWindowSystem();
    if (!windows.desktop) {
        std::fputs("VantrelQV: no desktop to show on (neither WAYLAND_DISPLAY nor DISPLAY "
                   "answers)\n",
            stderr);
        return 1;
    }
    vqv::Platform::configureQuickBackend();
    // Lets a Wayland desktop match the windows with the menu entry and its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("vantrelqv"));
    QApplication app(argc, argv);
    vqv::Platform::forgetWindowSystemChoice(windows);
    QApplication::setQuitOnLastWindowClosed(false);
    QStringList args = QCoreApplication::arguments();
    args.removeFirst();
    vqv::Instance instance(args);
    QObject::connect(&instance, &vqv::Instance::finished, &app, &QCoreApplication::exit);
    instance.start();
    return app.exec();
}
