#pragma once

#include <string>
#include <vector>

namespace vqv {

// The installation check Corrisel: whether every shared library the main program loads can be
// loaded here. There is nothing to register on this system; a missing library means the
// installation is incomplete. Plain C++ without Qt, so that the check still runs and reports
// when Qt itself is what is missing.
class InstallationCheck
{
public:
    // The libraries of the main program, by the names the dynamic loader looks for.
    static const std::vector<std::string> &requiredLibraries();

    static constexpr char Title[] = "Corrisel";
    static constexpr char MessageText[]
        = "VantrelQV installation error.  Ensure you have administrative rights on this computer.";

    explicit InstallationCheck(std::vector<std::string> libraries = requiredLibraries());

    // Tries to load each library in order (and lets it go again); returns how many are missing.
    int run();
    int missingCount() const { return int(m_missing.size()); }
    const std::vector<std::string> &missing() const { return m_missing; }

    // What goes to standard error when something is missing: the message, then the missing
    // names on a line of their own. Empty when nothing is missing.
    std::string report() const;

    // Whether a desktop is there to show the message on.
    static bool hasDisplay(const char *x11Display, const char *waylandDisplay);

private:
    std::vector<std::string> m_libraries;
    std::vector<std::string> m_missing;
};

} // namespace vqv
