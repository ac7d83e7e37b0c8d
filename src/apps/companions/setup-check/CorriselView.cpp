// The message box of the installation check, loaded by it only when a desktop is there. Built as
// a module of its own so that the check itself needs no Qt: when Qt is missing this module does
// not load and the message stays on standard error.
#include "platform/WindowSystem.h"

#include <QApplication>
#include <QMessageBox>
#include <cstdlib>

namespace {

// Qt ends the process when it cannot reach the window system it tries; find one that answers
// first, Wayland before X11, as the other programs do.
bool chooseWindowSystem()
{
    const char *chosen = vqv::windowsystem::answering();
    if (!chosen)
        return false;
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", chosen, 0);
    return true;
}

} // namespace

extern "C" __attribute__((visibility("default"))) int vqvCorriselShow(
    int *argc, char **argv, const char *title, const char *text)
{
    if (!chooseWindowSystem())
        return 1;
    QApplication app(*argc, argv);
    QMessageBox box(
        QMessageBox::NoIcon, QString::fromUtf8(title), QString::fromUtf8(text), QMessageBox::Ok);
    QObject::connect(&box, &QMessageBox::finished, &app, &QCoreApplication::quit);
    box.show();
    return app.exec();
}
