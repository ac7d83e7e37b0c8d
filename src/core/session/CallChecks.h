#pragma once

#include <QString>
#include <QStringView>

namespace vqv {

class SocketArray;

// True for four decimal parts of 0 to 255 joined by exactly three dots, with no leading or
// trailing dot; an empty inner part reads as 0, so "1..2.3" passes.
bool IsIP(QStringView TestAddress);

// The private ranges as every copy's advice texts and buddy rules know them: "10.", "172.16."
// and "192.168." only.
bool IsPrivateAddress(QStringView address);

// The advice line after a failed call to `JustCalledIP` from `localIp`; with a session pass key
// other than the default one, the Ultra-Secure note follows.
QString CallErrorMessage(QStringView JustCalledIP, QStringView localIp, bool sessionKeyIsDefault);

// The first index from 0 to 65535 at which `array` has no element loaded; -1 when all are.
int FirstFreeIndex(const SocketArray &array);

// Texts of calls and handshakes.
namespace CallText {
inline constexpr char NoNetwork[]
    = "You are not connected to the internet, and appear to have no valid network connections.";
inline constexpr char LimitReached[]
    = "You have reached the limit of 4 participants in one session.";
inline constexpr char Bounced[]
    = "Connection attempt rejected by remote user.  Either the passwords for this session do not "
      "match, or the remote user is currently not accepting calls.";
inline constexpr char SessionFull[]
    = "Connection attempt rejected by remote user.  The remote session is full.";
} // namespace CallText

// "Connection attempt from " + ip + " rejected due to failed authentication.  Ensure passwords
// for this session match."
QString FailedAuthenticationLine(const QString &ip);
// "No answer from " + ip + "."
QString NoAnswerLine(const QString &ip);
// "The connection from " + ip + " was closed: it sent more than a session takes in at once."
QString OverloadLine(const QString &ip);

} // namespace vqv
