#include "platform/Platform.h"
#include "services/Confinement.h"
#include "shell/Instance.h"

#include <QApplication>
#include <cstdio>

int main(int argc, char *argv[])
{
#ifdef VQV_FORCE_SECURE_EXECUTION
    // A test build: confined as if started with the right to listen on port 80.
    const bool confined = true;
#else
    const bool confined = vqv::Confinement::secureExecution();
#endif
    int qtArgc = argc;
    if (confined) {
        // Before anything reads it: Qt takes plugin paths, themes and the like from here.
        vqv::Confinement::confineEnvironment();
        // No desktop theme, which would bring in a toolkit that loads the user's modules.
        QGuiApplication::setDesktopSettingsAware(false);
        // Qt's own switches (-platformpluginpath, -plugin, -style, ...) load code too.
        qtArgc = 1;
    }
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
    QApplication app(qtArgc, argv);
    vqv::Platform::forgetWindowSystemChoice(windows);
    QApplication::setQuitOnLastWindowClosed(false);
    QStringList args;
    if (confined) {
        for (int i = 1; i < argc; ++i)
            args.append(QString::fromLocal8Bit(argv[i]));
    } else {
        args = QCoreApplication::arguments();
        args.removeFirst();
    }
    vqv::InstanceOptions options;
    options.raisedCapabilities = confined;
    vqv::Instance instance(args, options);
    QObject::connect(&instance, &vqv::Instance::finished, &app, &QCoreApplication::exit);
    instance.start();
    return app.exec();
}
