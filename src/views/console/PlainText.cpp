/*
 * Makes labels and tooltips that show text exactly as given, so nothing in it is read as markup.
 */
#include "console/PlainText.h"

#include <QLabel>
#include <QTextDocument>

namespace vqv {

QLabel *plainLabel(QWidget *parent, const QString &text)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    return label;
}

QString plainToolTip(const QString &text)
{
    // Text that Qt would not take for markup is returned unchanged; only text it might take for
    // markup is escaped.
    return Qt::mightBeRichText(text) ? Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal) : text;
}

} // namespace vqv
