#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QHash>

namespace vqv {

// The buddies' signs of life for the whole run, keyed by user key: the time of the last probe
// from or acknowledgement by each. Never stored or sent.
class OnlineList
{
public:
    // A buddy counts as online for this long after its last sign of life.
    static constexpr qint64 OnlineMs = 50 * 1000;

    // Records a sign of life; an empty key records nothing.
    void UpdateBuddyList(const QByteArray &userKey, const QDateTime &time);
    // Drops the records that are `OnlineMs` or more old at `now`.
    void dropStale(const QDateTime &now);
    bool isOnline(const QByteArray &userKey, const QDateTime &now) const;
    QDateTime lastSeen(const QByteArray &userKey) const { return m_lastSeen.value(userKey); }
    int size() const { return int(m_lastSeen.size()); }

private:
    QHash<QByteArray, QDateTime> m_lastSeen;
};

} // namespace vqv
