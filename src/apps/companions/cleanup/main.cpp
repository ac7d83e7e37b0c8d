/*
 * Starts the removal clean-up only when a desktop can show its question, then runs it in the event
 * loop and exits with the code its finished signal carries.
 */
#include "companions/cleanup/RemovalCleanup.h"
#include "platform/Platform.h"

#include <QApplication>
#include <cstdio>

int main(int argc, char *argv[])
{
    // Without a desktop the question cannot be asked, and nothing is deleted unasked.
    const vqv::Platform::WindowSystemChoice windows = vqv::Platform::chooseWindowSystem();
    if (!windows.desktop) {
        std::fputs(
            "Ostrelle: no desktop to ask on; the users' files stay where they are\n", stderr);
        // Returns before any application object exists, so nothing is asked and nothing is
        // removed.
        return 2;
    }
    QGuiApplication::setDesktopFileName(QStringLiteral("vantrelqv-cleanup"));
    QApplication app(argc, argv);
    vqv::Platform::forgetWindowSystemChoice(windows);
    // The question's window closing must not end the loop; only finished() ends it, with its code.
    QApplication::setQuitOnLastWindowClosed(false);
    vqv::RemovalCleanup cleanup(QCoreApplication::applicationDirPath(), false);
    QObject::connect(&cleanup, &vqv::RemovalCleanup::finished, &app, &QCoreApplication::exit);
    // run() suspends at the question and goes on once app.exec() runs the loop.
    cleanup.run();
    return app.exec();
}
