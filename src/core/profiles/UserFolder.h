#pragma once

#include <QString>

namespace vqv {

// What a folder of the user (the user folder, "Received Files", "Saved Chats") was found to be.
// On a shared machine the profiles folder is open to every user, so a folder under a user's name
// may have been made by someone else, or opened to others.
enum class PrivateFolder {
    Ready, // a folder of this user that only this user may enter
    MadePrivate, // a folder of this user that others could enter; now only this user may
    Missing, // nothing there, and nothing was made
    OtherOwner, // a folder of another user: never used
    NotAFolder, // a link, a file or something else stands there: never used
    Failed, // it could not be made, read or closed to others
};

// Checks the folder at `path` (a link there is never followed) and closes it to others (mode
// 0700) when it belongs to this user. With `create`, a missing folder is made, private.
PrivateFolder ensurePrivateFolder(const QString &path, bool create);
// Only looks: Ready for any folder of this user, whatever its mode; Missing, NotAFolder,
// OtherOwner or Failed otherwise.
PrivateFolder inspectFolder(const QString &path);

inline bool isUsable(PrivateFolder folder)
{
    return folder == PrivateFolder::Ready || folder == PrivateFolder::MadePrivate;
}

// What the user is told about a folder in this state; empty when there is nothing to say.
QString privateFolderNote(PrivateFolder folder, const QString &path);

} // namespace vqv
