#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <optional>

namespace vqv {

// A record of tagged fields: each tag ("<$" + capital letters + "$>") directly followed by its
// value, in a fixed order, with no separator and no escaping. The profile, the handshake, the
// participant list and the address book all use this one reader and writer.
struct TaggedField {
    QByteArray tag;
    QByteArray value;
};

using TaggedFieldList = QList<TaggedField>;

// True for "<$" + `letters` capital letters A-Z + "$>"; any count of letters when letters is 0.
bool isTag(QByteArrayView text, int letters = 0);

// The record text: every tag followed by its value, in the order given.
QByteArray composeTaggedFields(const TaggedFieldList &fields);

// Position of the first occurrence of `tag` at or after `from` (case-sensitive), -1 when absent.
qsizetype findTag(const QByteArray &text, QByteArrayView tag, qsizetype from = 0);

inline bool hasTag(const QByteArray &text, QByteArrayView tag, qsizetype from = 0)
{
    return findTag(text, tag, from) >= 0;
}

// The value of `tag`: from the character after its first occurrence to the character before the
// first occurrence of `nextTag`, both searched from `from`, the start of the record. Nothing when
// either tag is absent or `nextTag` first occurs before `tag` ends (a value holding tag text of
// its record moves the boundaries; nothing guards against that).
std::optional<QByteArray> taggedValue(
    const QByteArray &text, QByteArrayView tag, QByteArrayView nextTag, qsizetype from = 0);

// The value of a record's last field: from after the first occurrence of `tag` to the end of the
// text. Nothing when the tag is absent.
std::optional<QByteArray> taggedTail(
    const QByteArray &text, QByteArrayView tag, qsizetype from = 0);

// The last field of a record that other records may follow: from after the first occurrence of
// `tag` to the next occurrence of `nextTag` after it (the next record's first tag), or to the end
// of the text. Nothing when `tag` is absent.
std::optional<QByteArray> taggedValueOrTail(
    const QByteArray &text, QByteArrayView tag, QByteArrayView nextTag, qsizetype from = 0);

} // namespace vqv
