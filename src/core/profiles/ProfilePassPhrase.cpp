#include "profiles/ProfilePassPhrase.h"

namespace vqv {

QByteArray profileSuffixHead()
{
    return QByteArray(ProfileSuffix, ProfileSuffixHeadLength);
}

QByteArray profilePassPhrase(const QString &password)
{
    QString phrase = password + QLatin1String(ProfileSuffix, ProfileSuffixLength);
    phrase.truncate(ProfilePassPhraseLength);
    // Counted in characters, so a password of letters beyond ASCII still keeps the suffix head;
    // a cut through a surrogate pair drops its first half.
    if (!phrase.isEmpty() && phrase.back().isHighSurrogate())
        phrase.chop(1);
    return phrase.toUtf8();
}

QString passwordFromPassPhrase(const QByteArray &passPhrase)
{
    const qsizetype head = passPhrase.indexOf(profileSuffixHead());
    return QString::fromUtf8(head < 0 ? passPhrase : passPhrase.left(head));
}

} // namespace vqv
