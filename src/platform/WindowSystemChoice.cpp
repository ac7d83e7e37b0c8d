// Platform's choice of window system, kept apart from the layers so that a companion program can
// make it without linking them.
#include "platform/Platform.h"
#include "platform/WindowSystem.h"

namespace vqv {

Platform::WindowSystemChoice Platform::chooseWindowSystem()
{
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        return { true, false };
    // Qt alone would try X11 first and end the program where only Wayland is there.
    const char *chosen = windowsystem::answering();
    if (!chosen)
        return { false, false };
    qputenv("QT_QPA_PLATFORM", chosen);
    return { true, true };
}

void Platform::forgetWindowSystemChoice(const WindowSystemChoice &choice)
{
    if (choice.chosenHere)
        qunsetenv("QT_QPA_PLATFORM");
}

} // namespace vqv
