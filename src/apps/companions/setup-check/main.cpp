#include "companions/setup-check/InstallationCheck.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <string>
#include <unistd.h>

namespace {

// The folder of this program file, where its message box module sits.
std::string ownFolder()
{
    char path[PATH_MAX] = {};
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0)
        return ".";
    const std::string file(path, size_t(length));
    const size_t slash = file.rfind('/');
    return slash == std::string::npos || slash == 0 ? std::string("/") : file.substr(0, slash);
}

void showOnDisplay(int *argc, char **argv)
{
    const std::string module = ownFolder() + "/CorriselView.so";
    void *handle = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        return;
    using Show = int (*)(int *, char **, const char *, const char *);
    if (auto show = reinterpret_cast<Show>(dlsym(handle, "vqvCorriselShow")))
        show(argc, argv, vqv::InstallationCheck::Title, vqv::InstallationCheck::MessageText);
}

} // namespace

int main(int argc, char *argv[])
{
    vqv::InstallationCheck check;
    if (check.run() == 0)
        return 0;
    // Standard error always has it: installers keep it in their log, and a desktop may be gone.
    std::fputs(check.report().c_str(), stderr);
    if (vqv::InstallationCheck::hasDisplay(std::getenv("DISPLAY"), std::getenv("WAYLAND_DISPLAY")))
        showOnDisplay(&argc, argv);
    return 1;
}
