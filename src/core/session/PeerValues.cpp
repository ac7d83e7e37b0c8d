/*
 * Checks key text, takes addresses and tagged fields from what a peer sent, and cleans peer-sent
 * person values before they are stored or shown. The two field readers pass straight through to
 * taggedValue and taggedTail, and fieldValue turns a missing value into an empty array.
 * cleanPeerText treats its output as a stack while it reads, and cuts the result to length only
 * afterwards.
 */
#include "session/PeerValues.h"

#include "profiles/TaggedFields.h"

namespace vqv {

bool isKeyText(QByteArrayView text, qsizetype length)
{
    if (text.size() != length)
        return false;
    for (const char c : text) {
        // Lower-case "a" to "f" are refused, so key text must be upper case.
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')))
            return false;
    }
    return true;
}

QByteArray keyAddress(const QByteArray &userKey)
{
    // right() returns the whole array when it is shorter than AddressLength.
    return userKey.right(AddressLength);
}

QByteArray fieldValue(const QByteArray &text, QByteArrayView tag, QByteArrayView nextTag)
{
    return taggedValue(text, tag, nextTag).value_or(QByteArray());
}

std::optional<QByteArray> fieldTail(const QByteArray &text, QByteArrayView tag)
{
    return taggedTail(text, tag);
}

QString cleanPeerText(QByteArrayView utf8, int maxChars)
{
    const QString text = QString::fromUtf8(utf8);
    // One pass with the output as a stack: a forbidden pair is removed the moment it forms, so
    // removing one can never leave another behind.
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c == u'\r' || c == u'\n' || c == QChar(0))
            continue;
        out.append(c);
        const qsizetype n = out.size();
        if (n >= 2) {
            const QChar a = out.at(n - 2);
            const QChar b = out.at(n - 1);
            // Example: "<<$>" loses "<<" as the second '<' arrives, then "$>" as the '>' arrives,
            // leaving nothing.
            if ((a == u'<' && (b == u'$' || b == u'<')) || (b == u'>' && (a == u'$' || a == u'>')))
                out.chop(2);
        }
    }
    if (out.size() > maxChars) {
        qsizetype keep = maxChars;
        // Example: with maxChars 3 and a high surrogate third, keep becomes 2, so the result can
        // be one character shorter than maxChars.
        if (keep > 0 && out.at(keep - 1).isHighSurrogate())
            --keep;
        out.truncate(keep);
    }
    return out;
}

} // namespace vqv
