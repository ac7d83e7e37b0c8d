/*
 * Keeps each buddy key's last sign of life and judges online status against the OnlineMs window.
 */
#include "contacts/OnlineList.h"

namespace vqv {

void OnlineList::UpdateBuddyList(const QByteArray &userKey, const QDateTime &time)
{
    if (!userKey.isEmpty())
        m_lastSeen.insert(userKey, time);
}

void OnlineList::dropStale(const QDateTime &now)
{
    m_lastSeen.removeIf([&](const QHash<QByteArray, QDateTime>::iterator it) {
        // Uses the same bound as isOnline, so a record exactly OnlineMs old is dropped here and
        // already counts as offline there.
        return it.value().msecsTo(now) >= OnlineMs;
    });
}

bool OnlineList::isOnline(const QByteArray &userKey, const QDateTime &now) const
{
    const auto it = m_lastSeen.constFind(userKey);
    return it != m_lastSeen.constEnd() && it.value().msecsTo(now) < OnlineMs;
}

} // namespace vqv
