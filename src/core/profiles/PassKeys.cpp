#include "profiles/PassKeys.h"

namespace vqv {

QByteArray customPassKey(const QString &password)
{
    QString key = password + QLatin1String(UltraSuffix, UltraSuffixLength);
    key.truncate(CustomPassKeyLength);
    // Counted in characters like the profile pass phrase; a cut through a surrogate pair drops
    // its first half.
    if (!key.isEmpty() && key.back().isHighSurrogate())
        key.chop(1);
    return key.toUtf8();
}

} // namespace vqv
