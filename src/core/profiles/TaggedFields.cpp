/*
 * Builds and searches tagged-field records by plain byte search. composeTaggedFields joins each
 * tag to its value. The readers find a tag with findTag and cut out the bytes up to a following
 * tag or to the end of the text.
 */
#include "profiles/TaggedFields.h"

namespace vqv {

bool isTag(QByteArrayView text, int letters)
{
    // The smallest tag is five bytes: "<$", one letter, "$>". So "<$$>" is refused even when
    // letters is 0.
    if (text.size() < 5 || !text.startsWith("<$") || !text.endsWith("$>"))
        return false;
    const QByteArrayView name = text.sliced(2, text.size() - 4);
    if (letters > 0 && name.size() != letters)
        return false;
    for (const char c : name) {
        if (c < 'A' || c > 'Z')
            return false;
    }
    return true;
}

QByteArray composeTaggedFields(const TaggedFieldList &fields)
{
    // The total size is summed first so that the text is allocated once.
    qsizetype size = 0;
    for (const TaggedField &field : fields)
        size += field.tag.size() + field.value.size();
    QByteArray text;
    text.reserve(size);
    for (const TaggedField &field : fields) {
        text += field.tag;
        text += field.value;
    }
    return text;
}

qsizetype findTag(const QByteArray &text, QByteArrayView tag, qsizetype from)
{
    // An empty tag or an out-of-range start gives -1 without searching.
    if (tag.isEmpty() || from < 0 || from > text.size())
        return -1;
    return text.indexOf(tag, from);
}

std::optional<QByteArray> taggedValue(
    const QByteArray &text, QByteArrayView tag, QByteArrayView nextTag, qsizetype from)
{
    const qsizetype start = findTag(text, tag, from);
    // Both tags are searched from `from`. Example: in "<$A$>x<$B$>", A is at 0, the value starts
    // at 5, B is at 6, so the value is "x".
    const qsizetype end = findTag(text, nextTag, from);
    if (start < 0 || end < 0)
        return std::nullopt;
    const qsizetype valueStart = start + tag.size();
    if (end < valueStart)
        return std::nullopt;
    return text.mid(valueStart, end - valueStart);
}

std::optional<QByteArray> taggedTail(const QByteArray &text, QByteArrayView tag, qsizetype from)
{
    const qsizetype start = findTag(text, tag, from);
    if (start < 0)
        return std::nullopt;
    return text.mid(start + tag.size());
}

std::optional<QByteArray> taggedValueOrTail(
    const QByteArray &text, QByteArrayView tag, QByteArrayView nextTag, qsizetype from)
{
    const qsizetype start = findTag(text, tag, from);
    if (start < 0)
        return std::nullopt;
    const qsizetype valueStart = start + tag.size();
    // Unlike taggedValue, this searches for the next tag only after the value starts. A mid length
    // of -1 takes the rest of the text.
    const qsizetype end = findTag(text, nextTag, valueStart);
    return text.mid(valueStart, end < 0 ? -1 : end - valueStart);
}

} // namespace vqv
