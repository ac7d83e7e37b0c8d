#include "services/Confinement.h"

#include <array>
#include <cstdlib>
#include <linux/capability.h>
#include <string>
#include <sys/auxv.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <utility>
#include <vector>

extern char **environ;

namespace vqv::Confinement {

namespace {

// Names a confined program keeps, each with nothing but data in it.
constexpr std::array<std::string_view, 14> KeptNames { "DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY",
    "XDG_RUNTIME_DIR", "XDG_SESSION_TYPE", "HOME", "USER", "LOGNAME", "PATH", "LANG", "LANGUAGE",
    "TZ", "DBUS_SESSION_BUS_ADDRESS", "VANTRELQV_REPORT_READY" };

// A list of platform names ("xcb", "wayland;xcb", "offscreen"): no options, no paths.
bool isPlatformList(std::string_view value)
{
    if (value.empty())
        return false;
    for (const char c : value) {
        const bool plain
            = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == ';';
        if (!plain)
            return false;
    }
    return true;
}

struct CapabilitySets {
    __user_cap_header_struct header { _LINUX_CAPABILITY_VERSION_3, 0 };
    std::array<__user_cap_data_struct, _LINUX_CAPABILITY_U32S_3> data {};
};

} // namespace

bool secureExecution()
{
    return ::getauxval(AT_SECURE) != 0;
}

bool keepsVariable(std::string_view name, std::string_view value)
{
    for (const std::string_view kept : KeptNames) {
        if (name == kept)
            return true;
    }
    // The locale categories; glibc itself refuses locale paths in secure execution.
    if (name.starts_with("LC_"))
        return true;
    // Platform plugins are found by name in the system's plugin folder only.
    return name == "QT_QPA_PLATFORM" && isPlatformList(value);
}

void confineEnvironment()
{
    std::vector<std::pair<std::string, std::string>> kept;
    for (char **entry = environ; entry && *entry; ++entry) {
        const std::string_view text(*entry);
        const std::size_t equals = text.find('=');
        if (equals == std::string_view::npos)
            continue;
        const std::string_view name = text.substr(0, equals);
        const std::string_view value = text.substr(equals + 1);
        if (keepsVariable(name, value))
            kept.emplace_back(name, value);
    }
    ::clearenv();
    for (const auto &[name, value] : kept)
        ::setenv(name.c_str(), value.c_str(), 1);
}

quint64 permittedCapabilities()
{
    CapabilitySets sets;
    if (::syscall(SYS_capget, &sets.header, sets.data.data()) != 0)
        return 0;
    return quint64(sets.data[0].permitted) | (quint64(sets.data[1].permitted) << 32);
}

bool dropCapabilities()
{
    if (::getuid() == 0)
        return true;
    CapabilitySets none;
    return ::syscall(SYS_capset, &none.header, none.data.data()) == 0;
}

} // namespace vqv::Confinement
