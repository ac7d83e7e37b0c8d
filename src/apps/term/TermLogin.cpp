// Logging in to a profile of the profiles folder, and creating one, as the desktop's login and
// profile creation do.
#include "profiles/PassKeys.h"
#include "profiles/ProfileFile.h"
#include "profiles/ProfilePassPhrase.h"
#include "profiles/ProfileRules.h"
#include "profiles/ProfileSave.h"
#include "profiles/UserFolder.h"
#include "services/Cipher.h"
#include "services/Engine.h"
#include "startup/InstallLayout.h"
#include "term/TermFrontEnd.h"
#include "term/TermInput.h"
#include "term/TermText.h"

#include <QDir>
#include <QPointer>

namespace vqv::term {

namespace {

// Shown when the typed user has no profile, before the offer to create one.
constexpr char NoProfileText[] = "No profile for this user exists.\n\n"
                                 "If this is your first time using the VantrelQV,\n"
                                 "you will need to first create a profile.";

constexpr char AccessDeniedText[] = "ACCESS DENIED\n\n"
                                    "Ensure CAPS Lock is not on.\n"
                                    "User Name is NOT case sensitive.\n"
                                    "Password IS case sensitive.\n\n"
                                    "If you've forgotten your password, it can NOT be\n"
                                    "recovered.  You will need to create a new profile.";

// Shown when judgeLogin's verdict ends the login; judgeLogin decides when that happens.
constexpr char AccessDeniedLastText[] = "ACCESS DENIED\n\n"
                                        "You have failed to provide the correct password 5 "
                                        "times.\n\n"
                                        "Closing Vantrel QV.";

constexpr char NotSavedText[] = "Your profile could not be saved.  Please check that the "
                                "profiles folder can be written.";

} // namespace

// Loops until a login succeeds. It returns false when input ends, when a fixed user's profile is
// not created, on the final denial, or when the front end is destroyed while a question waits.
QCoro::Task<bool> TermFrontEnd::logIn()
{
    // The front end can be deleted while a question waits, so every resume checks this pointer
    // before touching members.
    QPointer<TermFrontEnd> self(this);
    Engine &engine = *m_engine;
    // As the desktop's login finds it: the program's folder made absolute.
    const QString profilesFolder
        = resolveInstallLayout(QDir(engine.installFolder()).absolutePath()).profilesFolder;
    for (;;) {
        // With -u the name is never asked. A declined or failed creation then ends the login
        // rather than looping back to a name that cannot change.
        QString typed = m_fixedUser;
        if (typed.isEmpty()) {
            const std::optional<QString> line = co_await ask(QStringLiteral("User name: "));
            if (!self || !line)
                co_return false;
            typed = line->trimmed();
            if (typed.isEmpty())
                continue;
        }
        if (!profileExists(profilesFolder, typed)) {
            message(QLatin1String(NoProfileText));
            const std::optional<bool> create = co_await askYesNo(
                QStringLiteral("Create a profile for ") + shownText(typed) + QLatin1Char('?'));
            if (!self || !create)
                co_return false;
            bool created = false;
            // Declining counts as a failed creation: with no fixed user, the loop asks for a name
            // again.
            if (*create)
                created = co_await createProfile(typed);
            if (!self)
                co_return false;
            // After a successful creation, control falls through to the password question for the
            // new profile.
            if (!created) {
                if (!m_fixedUser.isEmpty())
                    co_return false;
                continue;
            }
        }

        const std::optional<QString> password = co_await ask(QStringLiteral("Password: "), true);
        if (!self || !password)
            co_return false;
        // Profiles are read by the lowercased name, so "USER" and "user" log in to the same
        // profile.
        const QString userName = typed.toLower();
        ProfileRecord profile;
        const ProfileReadResult result
            = ReadProfileFile(profilesFolder, userName, *password, engine.crypto1(), profile);
        // The failure count carries over between turns of the loop in m_failedAttempts; judgeLogin
        // returns the new count along with whether to let the user in, deny, or deny and end.
        const LoginVerdict verdict = judgeLogin(result.loaded(), m_failedAttempts);
        m_failedAttempts = verdict.failedAttempts;
        if (verdict.outcome == LoginOutcome::LoggedIn) {
            // What a save cut short left behind, before the address book is read.
            settleInterruptedSaves(profilesFolder, userName, profile.passPhrase, engine.crypto1());
            enterProfile(engine.state(), userName, profile);
            co_return true;
        }
        if (verdict.outcome == LoginOutcome::DeniedAndEnd) {
            message(QLatin1String(AccessDeniedLastText));
            co_return false;
        }
        message(QLatin1String(AccessDeniedText));
    }
}

// Asks until entryRefusal accepts the answer, printing each refusal. It returns nothing when input
// ends or the front end is gone.
QCoro::Task<std::optional<QString>> TermFrontEnd::askEntry(int entry, QString question, bool secret)
{
    QPointer<TermFrontEnd> self(this);
    for (;;) {
        const std::optional<QString> line = co_await ask(question, secret);
        if (!self || !line)
            co_return std::nullopt;
        const QString refusal = entryRefusal(ProfileEntry(entry), *line);
        if (refusal.isEmpty())
            co_return line;
        message(refusal);
    }
}

// The entries are asked one by one; each is checked as the desktop checks it when it is given, and
// asked again until it passes.
QCoro::Task<bool> TermFrontEnd::createProfile(QString typed)
{
    QPointer<TermFrontEnd> self(this);
    Engine &engine = *m_engine;
    // The name and its folder are checked before any question, so a refused name costs the user no
    // typing.
    const QString nameRefusal = entryRefusal(ProfileEntry::UserName, typed);
    if (!nameRefusal.isEmpty()) {
        message(nameRefusal);
        co_return false;
    }
    const QString profilesFolder = resolveInstallLayout(engine.installFolder()).profilesFolder;
    const QString userFolder = userFolderPath(profilesFolder, typed);
    const QString folderRefusal = userFolderRefusal(userFolder);
    if (!folderRefusal.isEmpty()) {
        message(folderRefusal);
        co_return false;
    }

    QString password;
    // A mismatch asks for both passwords again. askEntry checks the first against the password
    // rules; the confirmation is checked only against the first.
    for (;;) {
        const std::optional<QString> first
            = co_await askEntry(int(ProfileEntry::Password), QStringLiteral("Password: "), true);
        if (!self || !first)
            co_return false;
        const std::optional<QString> second
            = co_await ask(QStringLiteral("Confirm password: "), true);
        if (!self || !second)
            co_return false;
        const QString refusal = confirmationRefusal(*first, *second);
        if (refusal.isEmpty()) {
            password = *first;
            break;
        }
        message(refusal);
    }
    struct Question {
        ProfileEntry entry;
        const char *text;
    };
    // The answers are collected in this order, and the indexes 0 to 3 below rely on it.
    const Question questions[] = {
        { ProfileEntry::FullName, "Full name: " },
        { ProfileEntry::EMail, "E-mail address: " },
        { ProfileEntry::Phone, "Phone number (optional): " },
        { ProfileEntry::Location, "Location / Organization: " },
    };
    QStringList answers;
    for (const Question &question : questions) {
        const std::optional<QString> answer
            = co_await askEntry(int(question.entry), QLatin1String(question.text), false);
        if (!self || !answer)
            co_return false;
        answers << *answer;
    }

    ProfileRecord profile; // the settings of a new profile
    profile.userKey = Cipher::KeyText(engine.crypto1().MakeRandomKey(128));
    profile.fullName = answers.at(0);
    profile.eMail = answers.at(1);
    profile.phone = answers.at(2);
    profile.location = answers.at(3);
    // The typed password reaches the record only through profilePassPhrase.
    profile.passPhrase = profilePassPhrase(password);
    PrivateFolder folder = PrivateFolder::Missing;
    // An empty key text skips the write and is reported like a failed save. folder receives the
    // state the private folder was found in, which supplies the extra note.
    const bool written = !profile.userKey.isEmpty()
        && WriteProfileFile(profilesFolder, typed.toLower(), profile, engine.crypto1(), &folder);
    if (!written) {
        const QString note = privateFolderNote(folder, userFolder);
        message(note.isEmpty() ? QLatin1String(NotSavedText)
                               : QLatin1String(NotSavedText) + QStringLiteral("\n\n") + note);
        co_return false;
    }
    // Returning true sends logIn on to the password question for the new profile.
    message(QStringLiteral("Welcome ") + profile.fullName
        + QStringLiteral(".\n\nYour profile was successfully created.\n\nPlease enter password "
                         "to login."));
    co_return true;
}

} // namespace vqv::term
