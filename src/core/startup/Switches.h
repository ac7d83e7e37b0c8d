#pragma once

#include <QString>

namespace vqv {

// The custom port of "-p": the character after "-p" is skipped, the value runs to the next "-" or
// the end of the command line, surrounding blanks ignored.
struct CustomPortSwitch {
    enum class Result {
        Absent, // no "-p"
        Accepted, // 11 to 64999
        OutOfRange, // a whole number outside that range
        NotANumber, // empty or not a whole number: the start-up fails
    };
    Result result = Result::Absent;
    int port = 0;
};

CustomPortSwitch parseCustomPort(const QString &commandLine);

// A program started with the right to listen on port 80 listens on no other port below 1024: the
// right is for the default port, not for any port a user names.
bool refusesCustomPort(int port, bool raisedCapabilities);
// The reason given with the start-up failure for such a port.
QString refusedPortReason(int port);

inline constexpr char CustomPortErrorText[] = "Custom Port Error.  Custom port must be a value "
                                              "between 10 and 65000. For example, to change "
                                              "the communications port from the default 80 to "
                                              "25000, type the following after the shortcut's "
                                              "Target string:\n\n-p 25000";

} // namespace vqv
