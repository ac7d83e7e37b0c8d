#pragma once

#include <QByteArray>
#include <QString>
#include <array>

namespace vqv {

// Events and kinds of the 28 alert options, in the order they stand in the profile.
enum class AlertEvent { Join, Leave, FileReceived, FileSent, NewChat, BuddyOnline, BuddyGone };
enum class AlertKind { Sound, Flash, Chat, PopUp };

inline constexpr int AlertEventCount = 7;
inline constexpr int AlertKindCount = 4;
inline constexpr int AlertOptionCount = AlertEventCount * AlertKindCount;

// The fields of one profile, in the order they are stored, with the values of a new profile. The
// user name is not a field: the file name is the only place it lives.
struct ProfileRecord {
    QByteArray userKey; // "<$USER$>", key text
    QByteArray passPhrase; // "<$PASS$>", the profile pass phrase, stored as a check value
    QString fullName; // "<$NAME$>"
    QString phone; // "<$PHON$>", may be empty
    QString eMail; // "<$MAIL$>"
    QString location; // "<$LOCA$>"
    // "<$POJS$>" ... "<$POGP$>": event by event, sound, flash, chat notice, pop-up.
    std::array<bool, AlertOptionCount> alertOptions = defaultAlertOptions();
    QString securityMode = QStringLiteral("NSEC"); // "<$SECM$>", "NSEC" or "USEC"
    QString ultraPassword; // "<$SECP$>", as typed, empty when none
    bool notifyBuddies = true; // "<$BDON$>"
    static constexpr int buddyInterval = 15; // "<$BDIN$>", always 15
    bool autoAddBuddies = true; // "<$FILM$>"
    QString receivedFilesFolder; // "<$FIDD$>", empty for the default folder

    bool &alert(AlertEvent event, AlertKind kind) { return alertOptions[alertIndex(event, kind)]; }
    bool alert(AlertEvent event, AlertKind kind) const
    {
        return alertOptions[alertIndex(event, kind)];
    }

    static constexpr int alertIndex(AlertEvent event, AlertKind kind)
    {
        return int(event) * AlertKindCount + int(kind);
    }
    static std::array<bool, AlertOptionCount> defaultAlertOptions();

    friend bool operator==(const ProfileRecord &, const ProfileRecord &) = default;
};

// "<$PO" + event letter + kind letter + "$>" of the option at `index` (0 to 27).
QByteArray alertOptionTag(int index);

namespace ProfileTag {
inline constexpr char User[] = "<$USER$>";
inline constexpr char Pass[] = "<$PASS$>";
inline constexpr char Name[] = "<$NAME$>";
inline constexpr char Phone[] = "<$PHON$>";
inline constexpr char Mail[] = "<$MAIL$>";
inline constexpr char Location[] = "<$LOCA$>";
inline constexpr char SecurityMode[] = "<$SECM$>";
inline constexpr char UltraPassword[] = "<$SECP$>";
inline constexpr char NotifyBuddies[] = "<$BDON$>";
inline constexpr char BuddyInterval[] = "<$BDIN$>";
inline constexpr char AutoAddBuddies[] = "<$FILM$>";
inline constexpr char ReceivedFiles[] = "<$FIDD$>";
} // namespace ProfileTag

} // namespace vqv
