#pragma once

#include <QLabel>
#include <QString>
#include <type_traits>

namespace vqv {

// Names, addresses and file names come from peers and stored files: they show exactly as typed.
// Qt would otherwise take a text with a '<' for markup and, for an <img>, read a local file.
QLabel *plainLabel(QWidget *parent, const QString &text = {});

// A widget of a view under its object name; a label among them shows its text as typed.
template <class W> W *named(QWidget *parent, const char *name)
{
    auto *w = new W(parent);
    w->setObjectName(QLatin1String(name));
    if constexpr (std::is_base_of_v<QLabel, W>)
        w->setTextFormat(Qt::PlainText);
    return w;
}

// A tooltip that shows the text verbatim: tooltips have no plain mode, so markup is escaped.
QString plainToolTip(const QString &text);

} // namespace vqv
