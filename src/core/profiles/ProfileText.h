#pragma once

#include "profiles/ProfileRecord.h"

#include <QByteArray>

namespace vqv {

// Why a profile did or did not load; every failure leaves the profile record and the files as
// they were.
enum class ProfileReadStatus {
    Loaded,
    NoProfile, // the user name is not valid, or no profile file exists for it
    Unreadable, // the file exists but cannot be read
    Empty, // the file holds nothing
    Damaged, // not a whole cipher text, or a profile text with a field boundary lost
    Foreign, // opens under the pass phrase but holds no profile (another file of the user's)
    WrongPassword, // does not open under the pass phrase, or holds another pass value
};

struct ProfileReadResult {
    ProfileReadStatus status = ProfileReadStatus::NoProfile;
    // The settings could not all be read: the ones after the fault keep their previous values and
    // the login view clears its password box; the profile is loaded all the same.
    bool settingsStopped = false;

    bool loaded() const { return status == ProfileReadStatus::Loaded; }
    explicit operator bool() const { return loaded(); }
};

// The plain profile text: every field in stored order. "<$POCC$>" is always "False" and
// "<$BDIN$>" always "15", whatever the record holds.
QByteArray composeProfileText(const ProfileRecord &profile);

// Reads a plain profile text opened with `passPhrase` into `profile`. The personal part loads
// only when the stored pass value equals `passPhrase` exactly; then `profile.passPhrase` becomes
// it. Settings with empty values, "<$POCC$>" and "<$BDIN$>" leave the record's items alone.
ProfileReadResult readProfileText(
    const QByteArray &text, const QByteArray &passPhrase, ProfileRecord &profile);

} // namespace vqv
