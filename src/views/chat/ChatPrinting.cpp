#include "chat/ChatPrinting.h"

#include "chat/SealedTextDocument.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QPainter>
#include <QPrinter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QTextLayout>
#include <algorithm>

namespace vqv {

namespace {

// One laid-out line of the document: where it lies, and where its block's layout begins.
struct LineSpan {
    QTextLine line;
    QPointF origin; // of the block's layout, in document coordinates
    qreal top = 0;
    qreal bottom = 0;
};

// Every laid-out line of the document, top to bottom.
QList<LineSpan> lineSpans(const QTextDocument &document)
{
    QList<LineSpan> lines;
    const QAbstractTextDocumentLayout *layout = document.documentLayout();
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const QPointF origin = layout->blockBoundingRect(block).topLeft();
        const QTextLayout *textLayout = block.layout();
        for (int i = 0; textLayout && i < textLayout->lineCount(); ++i) {
            const QTextLine line = textLayout->lineAt(i);
            const qreal top = origin.y() + line.y();
            lines.append({ line, origin, top, top + line.height() });
        }
    }
    // Cells of one table row lie side by side: their lines come in document order, not by height.
    std::stable_sort(lines.begin(), lines.end(),
        [](const LineSpan &a, const LineSpan &b) { return a.top < b.top; });
    return lines;
}

// The lines of each page: a page ends before the first line that would cross its bottom. A line
// taller than a page gets a page of its own and is cut off at its bottom.
QList<QList<LineSpan>> pagesOf(const QList<LineSpan> &lines, qreal firstHeight, qreal height)
{
    QList<QList<LineSpan>> pages(1);
    qreal start = 0;
    qreal available = firstHeight;
    for (const LineSpan &line : lines) {
        if (line.bottom > start + available && line.top > start && !pages.last().isEmpty()) {
            pages.append(QList<LineSpan>());
            start = line.top;
            available = height;
        }
        pages.last().append(line);
    }
    return pages;
}

} // namespace

QStringList printHeading(const QDateTime &now)
{
    return { QStringLiteral("VantrelQV - Chat Session"),
        QStringLiteral("Encrypted chat session: ")
            + now.toString(QStringLiteral("yyyy MM dd   hh:mm:ss")) };
}

int PrintRichText(QPrinter &printer, const QTextDocument &document, const QDateTime &now,
    int leftMargin, int topMargin, int rightMargin, int bottomMargin)
{
    // Coordinates from the paper's corner: margins count from the edges of the paper.
    printer.setFullPage(true);
    const qreal perTwip = qreal(printer.resolution()) / TwipsPerInch;
    const QRectF paper = printer.paperRect(QPrinter::DevicePixel);
    const QRectF area(paper.left() + leftMargin * perTwip, paper.top() + topMargin * perTwip,
        paper.width() - (leftMargin + rightMargin) * perTwip,
        paper.height() - (topMargin + bottomMargin) * perTwip);
    if (area.width() <= 0 || area.height() <= 0)
        return 0;

    QPainter painter;
    if (!painter.begin(&printer))
        return 0;

    // The heading, in the printer's default font.
    painter.setFont(QFont());
    painter.setPen(Qt::black);
    const QFontMetricsF metrics(painter.font(), &printer);
    qreal y = area.top();
    for (const QString &line : printHeading(now)) {
        painter.drawText(QRectF(area.left(), y, area.width(), metrics.height()),
            Qt::AlignLeft | Qt::TextSingleLine, line);
        y += metrics.lineSpacing();
    }
    y += metrics.lineSpacing(); // a blank line before the chat
    const qreal headingHeight = y - area.top();

    // A sealed copy laid out for the printer's resolution; the transcript itself is not touched.
    SealedTextDocument copy;
    copy.documentLayout()->setPaintDevice(&printer);
    copy.setDefaultFont(document.defaultFont());
    copy.setDocumentMargin(0);
    QTextCursor(&copy).insertFragment(QTextDocumentFragment(&document));
    copy.setTextWidth(area.width());

    // Each line is drawn on its own page only: a page's text holds no line of another page.
    const QList<QList<LineSpan>> pages = pagesOf(
        lineSpans(copy), std::max<qreal>(area.height() - headingHeight, 0), area.height());
    int drawn = 0;
    for (qsizetype p = 0; p < pages.size(); ++p) {
        if (p > 0 && !printer.newPage())
            break;
        const qreal pageTop = p == 0 ? area.top() + headingHeight : area.top();
        const qreal start = p == 0 ? 0 : pages[p].constFirst().top;
        const qreal height
            = p == 0 ? std::max<qreal>(area.height() - headingHeight, 0) : area.height();
        painter.save();
        painter.setClipRect(QRectF(area.left(), pageTop, area.width(), height));
        painter.translate(area.left(), pageTop - start);
        for (const LineSpan &span : pages[p])
            span.line.draw(&painter, span.origin);
        painter.restore();
        ++drawn;
    }
    if (!painter.end())
        return 0;
    return drawn;
}

} // namespace vqv
