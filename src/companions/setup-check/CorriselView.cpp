// The message box of the installation check, loaded by it only when a desktop is there. Built as
// a module of its own so that the check itself needs no Qt: when Qt is missing this module does
// not load and the message stays on standard error.
#include <QApplication>
#include <QMessageBox>
#include <cstdlib>
#include <xcb/xcb.h>

namespace {

// Qt ends the process when it cannot reach the X server; find out first.
bool displayReachable()
{
    const char *wayland = std::getenv("WAYLAND_DISPLAY");
    if (wayland && *wayland)
        return true;
    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    const bool ok = connection && !xcb_connection_has_error(connection);
    xcb_disconnect(connection);
    return ok;
}

} // namespace

extern "C" __attribute__((visibility("default"))) int vqvCorriselShow(
    int *argc, char **argv, const char *title, const char *text)
{
    if (!displayReachable())
        return 1;
    QApplication app(*argc, argv);
    QMessageBox box(
        QMessageBox::NoIcon, QString::fromUtf8(title), QString::fromUtf8(text), QMessageBox::Ok);
    QObject::connect(&box, &QMessageBox::finished, &app, &QCoreApplication::quit);
    box.show();
    return app.exec();
}
