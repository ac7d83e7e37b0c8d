#pragma once

// Which window system answers, found before any Qt application object exists and without Qt, so
// that the installation check's message module can use it too.
namespace vqv::windowsystem {

// The Wayland display WAYLAND_DISPLAY names (inside XDG_RUNTIME_DIR unless a full path) accepts
// a connection.
bool waylandAnswers();
// The X display DISPLAY names accepts a connection.
bool x11Answers();
// Qt's name for the window system to use: "wayland" where a Wayland display answers, else "xcb"
// where an X display answers, else null.
const char *answering();

} // namespace vqv::windowsystem
