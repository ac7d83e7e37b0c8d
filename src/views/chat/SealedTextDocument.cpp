#include "chat/SealedTextDocument.h"

#include <QUrl>
#include <QVariant>

namespace vqv {

SealedTextDocument::SealedTextDocument(QObject *parent)
    : QTextDocument(parent)
{
    // The transcript only grows; an undo history would grow with it for nothing.
    setUndoRedoEnabled(false);
}

QVariant SealedTextDocument::loadResource(int, const QUrl &)
{
    // The base class would read local files and ask the parent widget; nothing is loaded.
    return {};
}

} // namespace vqv
