/*
 * Checks what is typed into the profile form, judges login attempts, sets up the engine state for
 * an entered profile, and tells why a user folder cannot take a new profile. Each refusal function
 * returns the text to show, or an empty string when the value passes.
 */
#include "profiles/ProfileRules.h"

#include "profiles/PassKeys.h"
#include "profiles/UserFolder.h"
#include "services/EngineState.h"

#include <QDir>

namespace vqv {

namespace {

// Used only in the too-long message of entryRefusal.
QString entryLabel(ProfileEntry entry)
{
    switch (entry) {
    case ProfileEntry::UserName:
        return QStringLiteral("User Name");
    case ProfileEntry::Password:
        return QStringLiteral("Password");
    case ProfileEntry::FullName:
        return QStringLiteral("Full Name");
    case ProfileEntry::EMail:
        return QStringLiteral("E-mail Address");
    case ProfileEntry::Phone:
        return QStringLiteral("Phone Number");
    case ProfileEntry::Location:
        return QStringLiteral("Location");
    }
    return {};
}

} // namespace

bool holdsMarkerPair(const QString &text)
{
    // Either half alone is refused, since both delimit the profile's tagged fields such as
    // "<$NAME$>".
    return text.contains(QLatin1String("<$")) || text.contains(QLatin1String("$>"));
}

bool onlyLettersAndDigits(const QString &name)
{
    // Only ASCII letters and digits pass, so an accented letter fails. An empty name passes, which
    // is why userNameCharactersRefusal tests for emptiness first.
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        if (!((u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9')))
            return false;
    }
    return true;
}

// The caps count UTF-16 characters, and an entry outside the enum gets 0. A password of at most 25
// keeps the suffix head whole in the profile pass phrase.
int entryMaxLength(ProfileEntry entry)
{
    switch (entry) {
    case ProfileEntry::UserName:
        return 15;
    case ProfileEntry::Password:
        return 25;
    case ProfileEntry::FullName:
        return 40;
    case ProfileEntry::EMail:
        return 40;
    case ProfileEntry::Phone:
        return 25;
    case ProfileEntry::Location:
        return 30;
    }
    return 0;
}

QString userNameCharactersRefusal(const QString &name)
{
    if (name.isEmpty())
        return QStringLiteral("You must enter a User Name for this profile.");
    if (!onlyLettersAndDigits(name))
        return QStringLiteral("You may not use special characters for your User Name.  "
                              "Please limit your User Name to letters and/or numbers only.");
    return {};
}

QString entryRefusal(
    ProfileEntry entry, const QString &value, const std::optional<QString> &confirmation)
{
    // For a user name, the character check comes before the length check. A 16-character name
    // holding "#" is therefore refused for its characters, not its length.
    if (entry == ProfileEntry::UserName) {
        const QString refusal = userNameCharactersRefusal(value);
        if (!refusal.isEmpty())
            return refusal;
    }
    // The maximum is checked before each minimum, and only the first refusal is returned. For
    // example, a 41-character full name gets "Full Name may be at most 40 characters long."
    if (value.size() > entryMaxLength(entry))
        return entryLabel(entry)
            + QStringLiteral(" may be at most %1 characters long.").arg(entryMaxLength(entry));
    switch (entry) {
    case ProfileEntry::UserName:
        if (value.size() < 2)
            return QStringLiteral("User Name not valid - enter more than one character.\n\n"
                                  "Please re-enter your user name.");
        break;
    case ProfileEntry::Password:
        if (value.size() < 6)
            return QStringLiteral(
                "Password is not long enough.\n\nPlease enter at least 6 characters.");
        // Without a confirmation, the match check is skipped, but the 6-character minimum still
        // applies.
        if (confirmation) {
            const QString refusal = confirmationRefusal(value, *confirmation);
            if (!refusal.isEmpty())
                return refusal;
        }
        break;
    case ProfileEntry::FullName:
        if (value.size() < 2)
            return QStringLiteral("Full Name not valid - enter more than one character.\n\n"
                                  "Please re-enter your full name.");
        break;
    case ProfileEntry::Location:
        if (value.size() < 2)
            return QStringLiteral("Location not valid - enter more than one character.\n\n"
                                  "Please re-enter your location.");
        break;
    // indexOf from position 1 gives -1 for both "@x" and "ab", so both are refused, while "a@"
    // passes.
    case ProfileEntry::EMail:
        // The at sign anywhere from the second character on.
        if (value.indexOf(QLatin1Char('@'), 1) < 1)
            return QStringLiteral("Email Address not valid.\n\nPlease re-enter e-mail address.");
        break;
    case ProfileEntry::Phone:
        break;
    }
    // The marker test runs last, after each entry's own checks. A phone number, which has no check
    // of its own, is refused only here.
    if (holdsMarkerPair(value))
        return QLatin1String(MarkerPairsText);
    return {};
}

QString confirmationRefusal(const QString &password, const QString &confirmation)
{
    return password == confirmation
        ? QString()
        : QStringLiteral("Passwords do not match.\n\nPlease re-enter passwords.");
}

LoginVerdict judgeLogin(bool profileOpened, int failedAttempts)
{
    if (profileOpened)
        return { LoginOutcome::LoggedIn, 0 };
    // Every failure to open an existing profile counts, a damaged or foreign file included.
    const int failed = failedAttempts + 1;
    // A failedAttempts of MaximumFailedLogins - 1 becomes MaximumFailedLogins here and gives
    // DeniedAndEnd. The new count is returned so the next attempt can pass it back in.
    return { failed >= MaximumFailedLogins ? LoginOutcome::DeniedAndEnd : LoginOutcome::Denied,
        failed };
}

void enterProfile(EngineState &state, const QString &userName, const ProfileRecord &profile)
{
    state.userName = userName;
    state.profile = profile;
    // Every entered profile starts on the built-in key, with the session key set to the same
    // value, whatever the previous profile used.
    state.defaultPassKey = QByteArray(BuiltInDefaultPassKey);
    state.sessionPassKey = state.defaultPassKey;
    state.profileCreatedFlag = false;
    // A creation left unfinished ends with a login.
    state.profileCreationFlag = false;
}

QString userFolderRefusal(const QString &userFolder)
{
    const QString shownFolder = QDir::toNativeSeparators(userFolder);
    switch (inspectFolder(userFolder)) {
    case PrivateFolder::Missing:
    case PrivateFolder::Failed: // the write that follows fails and says so
        return {};
    case PrivateFolder::OtherOwner:
        // Someone else made the folder first: the profile would live where they can reach it.
        return QStringLiteral("User Name already in use.\nThe folder :\n") + shownFolder
            + QStringLiteral("\nbelongs to another user of this computer.  Please select another "
                             "User Name.");
    case PrivateFolder::NotAFolder:
        return QStringLiteral("User Name already in use.\n") + shownFolder
            + QStringLiteral("\nis not a folder of yours.  Please select another User Name.");
    // The folder exists and is usable by this user, yet the name still counts as taken. The final
    // message offers deleting the folder as a way out.
    case PrivateFolder::Ready:
    case PrivateFolder::MadePrivate:
        break;
    }
    return QStringLiteral("User Name already in use.\nPlease select another User Name, or "
                          "delete the folder :\n")
        + shownFolder;
}

} // namespace vqv
