#pragma once

#include <QDateTime>
#include <QStringList>

class QPrinter;
class QTextDocument;

namespace vqv {

// Twips in an inch: the unit of printed margins.
inline constexpr int TwipsPerInch = 1440;

// The heading of a printed chat: the title line, then "Encrypted chat session: " and the time
// as "yyyy mm dd   hh:nn:ss".
QStringList printHeading(const QDateTime &now);

// Prints `document` on `printer`: margins in twips measured from the paper's edges (whatever
// part of the paper the printer cannot reach lies inside them), the heading of `now` in the
// printer's default font at the top of the first page, then the rich text laid out inside the
// margins, a new page wherever the next line no longer fits. Nothing outside the document is
// loaded. Returns the pages drawn; 0 when the printer could not be opened.
int PrintRichText(QPrinter &printer, const QTextDocument &document, const QDateTime &now,
    int leftMargin, int topMargin, int rightMargin, int bottomMargin);

} // namespace vqv
