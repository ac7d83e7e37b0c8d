#include "companions/setup-check/InstallationCheck.h"

#include <dlfcn.h>

namespace vqv {

const std::vector<std::string> &InstallationCheck::requiredLibraries()
{
    // Written by hand: every library of Qt, OpenSSL, libzip, QCoro and XCB that the program
    // loads, whether it names it or another library brings it (Qt Quick brings QmlModels and
    // OpenGL), and libssl, which the network module loads only when it is used.
    static const std::vector<std::string> libraries {
        "libQt6Core.so.6",
        "libQt6Gui.so.6",
        "libQt6OpenGL.so.6",
        "libQt6Widgets.so.6",
        "libQt6DBus.so.6",
        "libQt6Network.so.6",
        "libQt6PrintSupport.so.6",
        "libQt6Multimedia.so.6",
        "libQt6Qml.so.6",
        "libQt6QmlModels.so.6",
        "libQt6Quick.so.6",
        "libQt6QuickWidgets.so.6",
        "libcrypto.so.3",
        "libssl.so.3",
        "libzip.so.4",
        "libQCoro6Core.so.0",
        "libxcb.so.1",
        "libxcb-keysyms.so.1",
    };
    return libraries;
}

InstallationCheck::InstallationCheck(std::vector<std::string> libraries)
    : m_libraries(std::move(libraries))
{ }

int InstallationCheck::run()
{
    m_missing.clear();
    for (const std::string &name : m_libraries) {
        if (name.empty())
            continue;
        // Lazy and local: only whether the loader finds the library and what it needs.
        void *handle = dlopen(name.c_str(), RTLD_LAZY | RTLD_LOCAL | RTLD_NODELETE);
        if (handle)
            dlclose(handle);
        else
            m_missing.push_back(name);
    }
    return missingCount();
}

std::string InstallationCheck::report() const
{
    if (m_missing.empty())
        return {};
    std::string text = std::string(Title) + ": " + MessageText + "\nMissing:";
    for (const std::string &name : m_missing)
        text += " " + name;
    return text + "\n";
}

bool InstallationCheck::hasDisplay(const char *x11Display, const char *waylandDisplay)
{
    return (x11Display && *x11Display) || (waylandDisplay && *waylandDisplay);
}

} // namespace vqv
