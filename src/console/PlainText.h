#pragma once

#include <QString>

class QLabel;
class QWidget;

namespace vqv {

// Names, addresses and file names come from peers and stored files: they show exactly as typed.
// Qt would otherwise take a text with a '<' for markup and, for an <img>, read a local file.
QLabel *plainLabel(QWidget *parent, const QString &text = {});

// A tooltip that shows the text verbatim: tooltips have no plain mode, so markup is escaped.
QString plainToolTip(const QString &text);

} // namespace vqv
