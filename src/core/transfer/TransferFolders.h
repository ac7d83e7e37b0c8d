#pragma once

#include <QString>
#include <QStringList>

namespace vqv {

struct EnginePaths;

// Where the archives and containers of sends and receptions live while they are needed: a
// folder of the user folder that only the user may enter.
namespace TransferFolders {

// The private folder, empty without a user folder.
QString privateFolder(const EnginePaths &paths);
// `sub` inside the private folder, made (owner only) when missing; empty when that fails.
QString ensurePrivate(const EnginePaths &paths, const QString &sub);

// What the sweep deletes: every file under the private folder, and the address-book leftovers
// ("eab" and "end" files) directly in the profiles folder. Never the received-files folder, which
// holds the user's own files.
QStringList sweepCandidates(const EnginePaths &paths);

} // namespace TransferFolders

} // namespace vqv
