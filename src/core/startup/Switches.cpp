/*
 * Reads the custom-port switch from the whole command line and decides whether a port may be used
 * when the program holds raised capabilities. parseCustomPort sorts the text after "-p" into
 * Absent, NotANumber, OutOfRange or Accepted. The other two functions give the refusal rule and
 * its message.
 */
#include "startup/Switches.h"

namespace vqv {

CustomPortSwitch parseCustomPort(const QString &commandLine)
{
    CustomPortSwitch sw;
    const qsizetype at = commandLine.indexOf(QLatin1String("-p"));
    if (at < 0)
        return sw;
    // Example: in "-p 25000", "-p" is at 0, so the value starts at 3, just after the blank.
    const qsizetype start = at + 3;
    // std::min keeps the search start inside the text when "-p" ends the command line.
    qsizetype end = commandLine.indexOf(QLatin1Char('-'), std::min(start, commandLine.size()));
    if (end < 0)
        end = commandLine.size();
    const QString text = start < end ? commandLine.mid(start, end - start).trimmed() : QString();
    bool digitsOnly = !text.isEmpty();
    for (const QChar c : text)
        digitsOnly = digitsOnly && c >= QLatin1Char('0') && c <= QLatin1Char('9');
    if (!digitsOnly) {
        sw.result = CustomPortSwitch::Result::NotANumber;
        return sw;
    }
    bool ok = false;
    // A run of digits too long for qlonglong fails here and is reported as OutOfRange.
    const qlonglong value = text.toLongLong(&ok);
    if (ok && value > 10 && value < 65000) {
        sw.result = CustomPortSwitch::Result::Accepted;
        sw.port = int(value);
    } else {
        sw.result = CustomPortSwitch::Result::OutOfRange;
    }
    return sw;
}

bool refusesCustomPort(int port, bool raisedCapabilities)
{
    // Example: with raised capabilities, 443 is refused, while 80 and 8080 are not.
    return raisedCapabilities && port < 1024 && port != 80;
}

QString refusedPortReason(int port)
{
    return QStringLiteral("Custom port %1 is below 1024.  This copy of VantrelQV may listen on "
                          "port 80, but on no other port below 1024.")
        .arg(port);
}

} // namespace vqv
