/*
 * Checks which display server accepts a connection, using only environment variables, a raw Unix
 * socket and libxcb. answering() tries Wayland first and X11 second and returns the platform name
 * Qt expects, or null. Each probe opens a connection, notes whether it worked and closes it at
 * once, so no state is kept between calls.
 */
#include "platform/WindowSystem.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

namespace vqv::windowsystem {

bool waylandAnswers()
{
    const char *display = std::getenv("WAYLAND_DISPLAY");
    if (!display || !*display)
        return false;
    std::string path = display;
    if (display[0] != '/') {
        const char *runtime = std::getenv("XDG_RUNTIME_DIR");
        if (!runtime || !*runtime)
            return false;
        path = std::string(runtime) + '/' + display;
    }
    sockaddr_un address {};
    // sun_path must hold the path and a terminating zero, which the zero-initialised address
    // supplies, so a path that would fill the whole field is refused rather than cut short.
    if (path.size() >= sizeof(address.sun_path))
        return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const bool ok
        = ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
}

bool x11Answers()
{
    const char *display = std::getenv("DISPLAY");
    if (!display || !*display)
        return false;
    // With a null display name libxcb reads DISPLAY itself; the check above only makes sure the
    // variable is set.
    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    const bool ok = connection && !xcb_connection_has_error(connection);
    // The connection is closed whether or not it had an error; the result was taken first.
    xcb_disconnect(connection);
    return ok;
}

const char *answering()
{
    if (waylandAnswers())
        return "wayland";
    if (x11Answers())
        return "xcb";
    return nullptr;
}

} // namespace vqv::windowsystem
