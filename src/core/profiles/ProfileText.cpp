/*
 * Turns a profile record into its plain tagged text and reads such a text back. composeProfileText
 * lays out the personal fields, then every alert option, then the other settings, and hands the
 * list to composeTaggedFields. readProfileText checks for the user and pass tags, compares the
 * stored pass value with the pass phrase, and loads the personal fields into a copy of the record.
 * readSettings then fills that copy and stops at the first setting it cannot read. The copy
 * replaces the caller's record whether or not the settings all read.
 */
#include "profiles/ProfileText.h"

#include "profiles/TaggedFields.h"

namespace vqv {

namespace {

// The new-chat notice is always written as "False" and skipped on reading.
constexpr int NewChatNoticeIndex = ProfileRecord::alertIndex(AlertEvent::NewChat, AlertKind::Chat);

QByteArray boolText(bool value)
{
    return value ? QByteArrayLiteral("True") : QByteArrayLiteral("False");
}

std::optional<bool> boolFromText(const QByteArray &text)
{
    if (text == "True")
        return true;
    if (text == "False")
        return false;
    return std::nullopt;
}

// Reads the settings in stored order; false at the first one that cannot be read.
bool readSettings(const QByteArray &text, ProfileRecord &profile)
{
    for (int i = 0; i < AlertOptionCount; ++i) {
        // The new-chat notice has no check box: never read back.
        if (i == NewChatNoticeIndex)
            continue;
        // Each option's value ends at the next option's tag. For the last option, i + 1 equals
        // AlertOptionCount, so its value ends at the security-mode tag.
        const QByteArray next = i + 1 < AlertOptionCount ? alertOptionTag(i + 1)
                                                         : QByteArray(ProfileTag::SecurityMode);
        const auto value = taggedValue(text, alertOptionTag(i), next);
        if (!value)
            return false;
        // An empty value keeps the value the record already holds.
        if (value->isEmpty())
            continue;
        const auto on = boolFromText(*value);
        if (!on)
            return false;
        profile.alertOptions[i] = *on;
    }

    const auto readText = [&](const char *tag, const char *next, QString &item) {
        const auto value = taggedValue(text, tag, next);
        if (!value)
            return false;
        if (!value->isEmpty())
            item = QString::fromUtf8(*value);
        return true;
    };
    const auto readBool = [&](const char *tag, const char *next, bool &item) {
        const auto value = taggedValue(text, tag, next);
        if (!value)
            return false;
        if (value->isEmpty())
            return true;
        const auto on = boolFromText(*value);
        if (on)
            item = *on;
        // Text other than "True" or "False" stops the reading. An empty value does not.
        return on.has_value();
    };

    using namespace ProfileTag;
    // "<$BDIN$>" is always 15: skipped.
    if (!readText(SecurityMode, UltraPassword, profile.securityMode)
        || !readText(UltraPassword, NotifyBuddies, profile.ultraPassword)
        || !readBool(NotifyBuddies, BuddyInterval, profile.notifyBuddies)
        || !readBool(AutoAddBuddies, ReceivedFiles, profile.autoAddBuddies))
        return false;
    // The received-files folder is the last field, so its value runs to the end of the text.
    const auto folder = taggedTail(text, ReceivedFiles);
    if (!folder)
        return false;
    if (!folder->isEmpty())
        profile.receivedFilesFolder = QString::fromUtf8(*folder);
    return true;
}

} // namespace

QByteArray composeProfileText(const ProfileRecord &profile)
{
    using namespace ProfileTag;
    TaggedFieldList fields {
        { User, profile.userKey },
        { Pass, profile.passPhrase },
        { Name, profile.fullName.toUtf8() },
        { Phone, profile.phone.toUtf8() },
        { Mail, profile.eMail.toUtf8() },
        { Location, profile.location.toUtf8() },
    };
    for (int i = 0; i < AlertOptionCount; ++i)
        fields.append(
            { alertOptionTag(i), boolText(i != NewChatNoticeIndex && profile.alertOptions[i]) });
    fields += TaggedFieldList {
        { SecurityMode, profile.securityMode.toUtf8() },
        { UltraPassword, profile.ultraPassword.toUtf8() },
        { NotifyBuddies, boolText(profile.notifyBuddies) },
        { BuddyInterval, QByteArray::number(ProfileRecord::buddyInterval) },
        { AutoAddBuddies, boolText(profile.autoAddBuddies) },
        { ReceivedFiles, profile.receivedFilesFolder.toUtf8() },
    };
    return composeTaggedFields(fields);
}

ProfileReadResult readProfileText(
    const QByteArray &text, const QByteArray &passPhrase, ProfileRecord &profile)
{
    using namespace ProfileTag;
    // A text is Foreign only when both tags are missing. With just one of them present, the user
    // key's read below fails and the text is Damaged.
    if (!hasTag(text, User) && !hasTag(text, Pass))
        return { ProfileReadStatus::Foreign };
    const auto userKey = taggedValue(text, User, Pass);
    if (!userKey)
        return { ProfileReadStatus::Damaged };
    // An empty or unbounded pass value runs to the end of the text.
    auto passValue = taggedValue(text, Pass, Name);
    if (!passValue || passValue->isEmpty())
        passValue = taggedTail(text, Pass);
    // The pass tag is known to be present here, because reading the user key needed it, so the
    // tail always exists. The comparison is byte for byte.
    if (*passValue != passPhrase)
        return { ProfileReadStatus::WrongPassword };

    // Loaded into a copy: a failed read changes nothing.
    ProfileRecord read = profile;
    read.userKey = *userKey;
    read.passPhrase = passPhrase;
    const struct {
        const char *tag;
        const char *next;
        QString *item;
    } personal[] = {
        { Name, Phone, &read.fullName },
        { Phone, Mail, &read.phone },
        { Mail, Location, &read.eMail },
        { Location, "<$POJS$>", &read.location },
    };
    // A missing tag keeps the copy's value. A tag that is present but whose bounding tag is
    // missing or comes too early makes the text Damaged. Location ends at a fixed literal tag.
    for (const auto &field : personal) {
        if (!hasTag(text, field.tag))
            continue;
        const auto value = taggedValue(text, field.tag, field.next);
        if (!value)
            return { ProfileReadStatus::Damaged };
        *field.item = QString::fromUtf8(*value);
    }

    ProfileReadResult result { ProfileReadStatus::Loaded };
    // A settings fault is only reported: the personal fields and the settings read before the
    // fault still replace the record.
    result.settingsStopped = !readSettings(text, read);
    profile = std::move(read);
    return result;
}

} // namespace vqv
