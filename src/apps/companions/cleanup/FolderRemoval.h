#pragma once

#include <QString>

namespace vqv {

// Deletes the folder at `path` with everything in it, read-only files and folders included.
// Links are deleted themselves and never followed, so nothing outside the folder goes. What
// cannot be deleted stays and the rest goes on. A `path` that is not a real folder (missing, a
// file, a link) is left alone. Returns whether the folder is gone.
bool removeFolderTree(const QString &path);

} // namespace vqv
