#pragma once

#include <QString>

namespace vqv {

// The console's window title for a session of `participantCount` other people.
QString sessionTitle(const QString &ownDisplayName, int participantCount);

// The first line of the participants list while a session runs.
QString ownParticipantLine(const QString &ownDisplayName);

// Dialog texts of placing a call.
namespace CallDialog {
inline constexpr char EnterAddress[]
    = "Please enter the IP address of the person you wish to call.  Each person's IP address can "
      "be found in their VantrelQV just above the call button.";
inline constexpr char NotAnAddress[]
    = "You have either entered an invalid IP address, or have attempted to use a DNS address.\r\n"
      "\r\n"
      "Please be aware that if you are using DNS services to help place your call, that those DNS "
      "servers may keep a RECORD of your call attempts.  To avoid this, simply use the IP address "
      "instead of the DNS name.";
inline constexpr char CallingYourself[]
    = "You cannot call yourself. Please select another IP address to call.";
inline constexpr char CallingOwnAddress[] = "You have attempted to call your own IP address.";
inline constexpr char NothingTyped[]
    = "Type an IP Address to call, or double-click a name from the Address Book or Buddy List.";
inline constexpr char AlreadyConnected[] = "You are already connected to this person.";
} // namespace CallDialog

// What the address box shows while nothing is typed.
inline constexpr char AddressPrompt[] = "Enter IP Address";

} // namespace vqv
