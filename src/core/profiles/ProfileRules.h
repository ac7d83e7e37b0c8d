#pragma once

#include <QString>
#include <optional>

namespace vqv {

struct EngineState;
struct ProfileRecord;

// ---- The entries of a profile ----

enum class ProfileEntry { UserName, Password, FullName, EMail, Phone, Location };

// Marker text inside a stored value would cut the profile's fields short, so no entry may hold it.
inline constexpr char MarkerPairsText[] = "Please do not use the character pairs \"<$\" or \"$>\".";
bool holdsMarkerPair(const QString &text);

// Letters and digits of ASCII only: the name becomes a folder and a file name.
bool onlyLettersAndDigits(const QString &name);

int entryMaxLength(ProfileEntry entry);
// Why `name` cannot name a folder of the profiles folder (it is empty, or holds a character other
// than an ASCII letter or digit); empty when it can.
QString userNameCharactersRefusal(const QString &name);
// What the user is told when `value` cannot be taken for `entry`; empty when it can. The rules in
// the order they are checked: the user name's characters, the longest and the shortest value,
// the e-mail's at sign, then no marker pair. A `confirmation` of the password must repeat it;
// it is checked after the password's length, before its characters.
QString entryRefusal(ProfileEntry entry, const QString &value,
    const std::optional<QString> &confirmation = std::nullopt);
// Empty when the confirmation repeats the password exactly.
QString confirmationRefusal(const QString &password, const QString &confirmation);

// Why a new profile cannot take the folder `userFolder` (it exists already, belongs to another
// user, or is not a folder); empty when it can. Reads the folder: the name is taken on disk.
QString userFolderRefusal(const QString &userFolder);

// ---- Logging in ----

// Wrong passwords allowed in one run; the last of them ends the program.
inline constexpr int MaximumFailedLogins = 5;

enum class LoginOutcome {
    LoggedIn, // the count starts again
    Denied, // a wrong password, or a profile file that does not open
    DeniedAndEnd, // the last allowed failure: the program ends
};
struct LoginVerdict {
    LoginOutcome outcome = LoginOutcome::Denied;
    int failedAttempts = 0; // the count after this attempt
};
// What an attempt on an existing profile comes to, from whether the profile opened and the
// failures counted so far in this run. A name without a profile is no attempt.
LoginVerdict judgeLogin(bool profileOpened, int failedAttempts);

// The state of a copy once `userName` (lower case) has logged in with `profile`: the profile in
// force with the built-in default pass key, no creation under way.
void enterProfile(EngineState &state, const QString &userName, const ProfileRecord &profile);

} // namespace vqv
