/*
 * Parses a PDF into its numbered objects and then rebuilds the visible text of each page. The
 * constructor fills the object table before readPages runs, because every later lookup goes
 * through that table. readPages finds each Pages node and follows its /Kids references to the page
 * objects. For each page it reaches the font list through /Resources and builds a glyph-to-text
 * map per font from that font's ToUnicode stream. It then walks the page's content stream and
 * decodes each hex Tj string with the font chosen by the last Tf. Streams are inflated with zlib
 * when their dictionary names FlateDecode.
 */
#pragma once

// Reads what a PDF file written by Qt shows: its pages in order and the text on each, decoded
// through the fonts' ToUnicode maps. Enough for Qt's own writer; not a general PDF reader.
#include <QByteArray>
#include <QHash>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <zlib.h>

namespace vqv::test {

class PdfText
{
public:
    explicit PdfText(const QByteArray &file)
    {
        // The match is lazy, so each body runs only to its own endobj, and DotMatchesEverything
        // lets a body span lines. Only objects whose generation number is 0 are picked up.
        static const QRegularExpression object(QStringLiteral("(\\d+) 0 obj(.*?)endobj"),
            QRegularExpression::DotMatchesEverythingOption);
        // Latin-1 maps each byte to one character and back, so binary stream data is unchanged
        // when it is converted back with toLatin1 below.
        const QString text = QString::fromLatin1(file);
        for (auto it = object.globalMatch(text); it.hasNext();) {
            const auto match = it.next();
            // If an object number appears twice, the later body replaces the earlier one.
            m_objects.insert(match.captured(1).toInt(), match.captured(2).toLatin1());
        }
        readPages();
    }

    int pageCount() const { return int(m_pageTexts.size()); }
    // The characters drawn on each page, white space left out.
    const QStringList &pageTexts() const { return m_pageTexts; }

private:
    // For example, "/Contents 12 0 R" gives 12 for the key "/Contents". A missing key gives 0, and
    // m_objects.value(0) then yields an empty body.
    static int reference(const QByteArray &body, const char *key)
    {
        static const QString pattern = QStringLiteral("%1\\s+(\\d+) 0 R");
        const QRegularExpression re(pattern.arg(QRegularExpression::escape(QLatin1String(key))));
        const auto match = re.match(QString::fromLatin1(body));
        return match.hasMatch() ? match.captured(1).toInt() : 0;
    }

    QByteArray stream(int id) const
    {
        const QByteArray body = m_objects.value(id);
        // The search for "stream" also finds the start of the dictionary keyword only if that word
        // comes first, so the data is taken from the first "stream" up to the last "endstream".
        qsizetype start = body.indexOf("stream");
        const qsizetype end = body.lastIndexOf("endstream");
        if (start < 0 || end < 0)
            return {};
        // Six is the length of "stream". The single end of line that follows the keyword, CRLF or
        // LF, is not part of the data.
        start += 6;
        if (body.mid(start, 2) == "\r\n")
            start += 2;
        else if (body.at(start) == '\n')
            ++start;
        QByteArray data = body.mid(start, end - start);
        // Only the dictionary text before the data is searched for the filter, so bytes inside the
        // data cannot cause a match.
        if (!body.left(start).contains("/FlateDecode"))
            return data;
        QByteArray out;
        // Zero-initialising the struct leaves zalloc, zfree and opaque null, so zlib uses its
        // default allocator.
        z_stream z {};
        if (inflateInit(&z) != Z_OK)
            return {};
        z.next_in = reinterpret_cast<Bytef *>(data.data());
        z.avail_in = uInt(data.size());
        char chunk[65536];
        int status = Z_OK;
        // Each pass appends whatever inflate wrote into the chunk. The loop ends on Z_STREAM_END,
        // on an error, or when no progress can be made, so any bytes after the end of the
        // compressed stream are ignored.
        while (status == Z_OK) {
            z.next_out = reinterpret_cast<Bytef *>(chunk);
            z.avail_out = sizeof chunk;
            status = inflate(&z, Z_NO_FLUSH);
            out.append(chunk, qsizetype(sizeof chunk - z.avail_out));
        }
        inflateEnd(&z);
        return out;
    }

    // Glyph code to text, from a ToUnicode map's bfchar and bfrange entries.
    QHash<int, QString> toUnicode(int fontId) const
    {
        QHash<int, QString> map;
        const QString cmap
            = QString::fromLatin1(stream(reference(m_objects.value(fontId), "/ToUnicode")));
        // Every four hex digits become one UTF-16 unit, so "00410042" gives "AB". A trailing group
        // of fewer than four digits is dropped.
        auto hexText = [](const QString &hex) {
            QString s;
            for (qsizetype i = 0; i + 4 <= hex.size(); i += 4)
                s += QChar(hex.mid(i, 4).toUShort(nullptr, 16));
            return s;
        };
        static const QRegularExpression range(QStringLiteral(
            "<([0-9A-Fa-f]+)>\\s*<([0-9A-Fa-f]+)>\\s*(\\[[^\\]]*\\]|<[0-9A-Fa-f]+>)"));
        static const QRegularExpression single(
            QStringLiteral("<([0-9A-Fa-f]+)>\\s*<([0-9A-Fa-f]+)>"));
        static const QRegularExpression item(QStringLiteral("<([0-9A-Fa-f]+)>"));
        // Splitting on "beginbf" leaves each section starting with "range" or "char". The text
        // before the first section matches neither and is skipped.
        for (const QString &section : cmap.split(QStringLiteral("beginbf"))) {
            const QString body = section.section(QStringLiteral("endbf"), 0, 0);
            if (body.startsWith(QLatin1String("range"))) {
                for (auto it = range.globalMatch(body); it.hasNext();) {
                    const auto m = it.next();
                    const int first = m.captured(1).toInt(nullptr, 16);
                    const int last = m.captured(2).toInt(nullptr, 16);
                    // In the array form each code gets the next listed string. Filling stops at
                    // the last code or at the end of the array, whichever comes first.
                    if (m.captured(3).startsWith(QLatin1Char('['))) {
                        int code = first;
                        for (auto items = item.globalMatch(m.captured(3));
                             items.hasNext() && code <= last;)
                            map.insert(code++, hexText(items.next().captured(1)));
                    } else {
                        // In the base form codes map to consecutive characters: <0003><0005><0041>
                        // gives 3→A, 4→B and 5→C.
                        const int base
                            = m.captured(3).mid(1, m.captured(3).size() - 2).toInt(nullptr, 16);
                        for (int code = first; code <= last; ++code)
                            map.insert(code, QString(QChar(base + code - first)));
                    }
                }
            } else if (body.startsWith(QLatin1String("char"))) {
                for (auto it = single.globalMatch(body); it.hasNext();) {
                    const auto m = it.next();
                    map.insert(m.captured(1).toInt(nullptr, 16), hexText(m.captured(2)));
                }
            }
        }
        return map;
    }

    void readPages()
    {
        static const QRegularExpression pagesType(QStringLiteral("/Type\\s*/Pages\\b"));
        static const QRegularExpression kid(QStringLiteral("(\\d+) 0 R"));
        static const QRegularExpression font(QStringLiteral("/(\\w+)\\s+(\\d+) 0 R"));
        // The first alternative captures the font name of a Tf such as "/F1 12 Tf". The second
        // captures the hex operand of a Tj.
        static const QRegularExpression operation(
            QStringLiteral("/(\\w+)\\s+[-\\d.]+\\s+Tf|<([0-9A-Fa-f]*)>\\s*Tj"));
        for (auto it = m_objects.cbegin(); it != m_objects.cend(); ++it) {
            const QString body = QString::fromLatin1(it.value());
            if (!pagesType.match(body).hasMatch())
                continue;
            // The Kids array is taken as the text from /Kids up to the first ']', and every "N 0
            // R" inside it is treated as a page.
            const QString kids
                = body.section(QStringLiteral("/Kids"), 1).section(QLatin1Char(']'), 0, 0);
            for (auto k = kid.globalMatch(kids); k.hasNext();) {
                const QByteArray page = m_objects.value(k.next().captured(1).toInt());
                // Resources are looked up only as an indirect object referenced by the page.
                const QByteArray resources = m_objects.value(reference(page, "/Resources"));
                // The font dictionary is cut at the first ">>", and each "/Name N 0 R" entry in it
                // names one font object.
                const QString fontList = QString::fromLatin1(resources)
                                             .section(QStringLiteral("/Font"), 1)
                                             .section(QStringLiteral(">>"), 0, 0);
                QHash<QString, QHash<int, QString>> fonts;
                for (auto f = font.globalMatch(fontList); f.hasNext();) {
                    const auto m = f.next();
                    fonts.insert(m.captured(1), toUnicode(m.captured(2).toInt()));
                }
                QString text;
                QString current;
                const QString content = QString::fromLatin1(stream(reference(page, "/Contents")));
                for (auto op = operation.globalMatch(content); op.hasNext();) {
                    const auto m = op.next();
                    // A Tf sets the font used by every Tj after it on this page.
                    if (!m.captured(1).isEmpty()) {
                        current = m.captured(1);
                        continue;
                    }
                    const QString hex = m.captured(2);
                    // Codes are two bytes, four hex digits each: "<00030004> Tj" looks up codes 3
                    // and 4 in the current font's map. A code missing from the map adds nothing.
                    for (qsizetype i = 0; i + 4 <= hex.size(); i += 4)
                        text += fonts.value(current).value(hex.mid(i, 4).toInt(nullptr, 16));
                }
                // Removing all white space lets the callers match phrases such as
                // "Linenumber1ofalongchat" however the writer split and spaced the glyph runs.
                text.remove(QRegularExpression(QStringLiteral("\\s")));
                m_pageTexts.append(text);
            }
        }
    }

    // Maps each object number to the bytes between "obj" and "endobj".
    QHash<int, QByteArray> m_objects;
    // Holds one entry per page, in /Kids order within each Pages node.
    QStringList m_pageTexts;
};

} // namespace vqv::test
