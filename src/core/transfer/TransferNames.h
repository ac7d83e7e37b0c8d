#pragma once

#include <QString>
#include <QStringView>

namespace vqv {

// Names, sizes and texts of sent and received files.
namespace TransferNames {

// The name a file travels under is its name up to its first "." (all of it without one) plus
// ".enc"; the sender never puts a folder part in it.
QString baseNameOf(QStringView fileName);
QString containerNameOf(QStringView fileName);

// A name a peer sent is used only when it is one plain name: not empty, at most 255 bytes of
// UTF-8, no "/" or "\", no "..", not "." and no control characters.
bool isPlainName(QStringView name);
// A container name: a plain name that ends in ".enc" (".enc" alone comes from a file named
// ".something").
bool isContainerName(QStringView name);
// The container name without its last ".enc".
QString stemOf(QStringView containerName);

// `name` when no file of that name is in `folder`, else "name (1).ext", "name (2).ext", ... with
// the extension after the last "."; empty when every number up to 9999 is taken.
QString freeNameIn(const QString &folder, const QString &name);

// The extension as the sweep compares it: the text after the last ".", the whole name without
// one.
QString extensionOf(QStringView fileName);

// "1023 bytes", "2  KB", "1.6  MB": the chosen file's size, one decimal, a zero decimal dropped.
QString fileSizeText(qint64 bytes);
// The container's size, rounded to a whole number: "2  MB".
QString containerSizeText(qint64 bytes);
// A fraction as the pattern "##%" shows it: whole percents, nothing before "%" for 0.
QString percentText(double fraction);

// The chosen file's size is taken as a single-precision number and compared with this.
bool fileTooLarge(qint64 bytes);

} // namespace TransferNames

} // namespace vqv
