#pragma once

#include <QTextDocument>

namespace vqv {

// A rich-text document that never loads a resource from outside itself: no file, no style
// sheet, no picture behind an address. Saved chats are rich text from a file the user picked,
// and what they name must not be read from the disk.
class SealedTextDocument : public QTextDocument
{
    Q_OBJECT
public:
    explicit SealedTextDocument(QObject *parent = nullptr);

protected:
    QVariant loadResource(int type, const QUrl &name) override;
};

} // namespace vqv
