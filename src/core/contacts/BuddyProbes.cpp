/*
 * Stateless helpers for buddy presence: choosing whom to probe in a cycle, deciding whether to
 * connect, reading an incoming probe, gathering acknowledgement bytes and building the buddy list
 * lines. The book and the online list come in as arguments. The caller carries the rotation start
 * and the gathered buffer from one call to the next.
 */
#include "contacts/BuddyProbes.h"

#include "contacts/AddressBook.h"
#include "contacts/OnlineList.h"
#include "session/CallChecks.h"
#include "session/Frames.h"
#include "session/KeyScrambling.h"

#include <algorithm>

namespace vqv {

ProbeSelection selectProbeTargets(
    const AddressBook &book, const QByteArray &ownUserKey, int start, int limit)
{
    QList<const AddressEntry *> buddies;
    const QList<AddressEntry> &entries = book.entries();
    // Walks the book backwards, so entries added last come first in a cycle.
    for (qsizetype i = entries.size() - 1; i >= 0; --i) {
        if (entries.at(i).buddy)
            buddies.append(&entries.at(i));
    }
    ProbeSelection selection;
    const int count = int(buddies.size());
    const bool rotating = count > limit;
    // Example: with 5 buddies, limit 2 and start 4, first is 4. The targets are positions 4 and 0,
    // and nextStart is (4+2)%5 = 1. Without rotation, every buddy is taken from 0 and nextStart
    // stays 0.
    const int first = rotating && start > 0 ? start % count : 0;
    const int taken = rotating ? limit : count;
    for (int n = 0; n < taken; ++n) {
        const AddressEntry *entry = buddies.at((first + n) % count);
        selection.targets.append(
            { entry->userKey, entry->ip, buddyProbeFrame(entry->userKey, ownUserKey) });
    }
    selection.nextStart = rotating ? (first + taken) % count : 0;
    return selection;
}

bool shouldConnect(const QString &ownIp, const QString &buddyIp)
{
    if (buddyIp == ownIp)
        return false;
    // A private own address may reach private or public buddies. A public one probes public
    // addresses only.
    return IsPrivateAddress(ownIp) || !IsPrivateAddress(buddyIp);
}

ProbeKeys parseBuddyProbe(const QByteArray &frame)
{
    ProbeKeys keys;
    const qsizetype receiver = frame.indexOf(Wire::BuddyReceiver);
    const qsizetype sender = frame.indexOf(Wire::BuddySender);
    // The receiver key is read only when the sender marker follows the receiver marker; otherwise
    // it stays empty.
    if (receiver >= 0 && sender > receiver) {
        const qsizetype from = receiver + Wire::BuddyReceiver.size();
        keys.receiver = UnscrambleKey(frame.mid(from, sender - from));
    }
    if (sender >= 0)
        keys.sender = UnscrambleKey(frame.mid(sender + Wire::BuddySender.size()));
    return keys;
}

AckProgress gatherAcknowledgement(QByteArray &gathered, const QByteArray &arrival)
{
    const QByteArrayView ack = Wire::BuddyAcknowledgement;
    // A peer that keeps sending makes no longer text here.
    const qsizetype room = std::max<qsizetype>(0, ack.size() + 1 - gathered.size());
    gathered += QByteArrayView(arrival).first(std::min(room, arrival.size()));
    if (gathered == ack)
        return AckProgress::Complete;
    // Partial holds only while the bytes so far are a strict prefix. Since gathered only grows, a
    // NotAck never turns Complete later.
    if (gathered.size() < ack.size() && ack.startsWith(gathered))
        return AckProgress::Partial;
    return AckProgress::NotAck;
}

BuddyListLines composeBuddyList(
    const AddressBook &book, const OnlineList &seen, const QDateTime &now)
{
    QStringList online;
    QStringList offline;
    for (const AddressEntry &entry : book.entries()) {
        if (!entry.buddy)
            continue;
        if (seen.isOnline(entry.userKey, now))
            online << QLatin1String(AddressLine::OnlinePrefix) + displayLine(entry);
        else
            offline << displayLine(entry);
    }
    // Only the online group is sorted; offline lines keep book order.
    sortLines(online);
    BuddyListLines result;
    result.online = int(online.size());
    // The blank line and the Offline heading follow only when both groups have buddies. With no
    // buddies at all, lines stays empty.
    if (!online.isEmpty()) {
        result.lines << QLatin1String(BuddyHeading::Online) << online;
        if (!offline.isEmpty())
            result.lines << QLatin1String(BuddyHeading::Blank)
                         << QLatin1String(BuddyHeading::Offline);
    } else if (!offline.isEmpty()) {
        result.lines << QLatin1String(BuddyHeading::Offline);
    }
    result.lines << offline;
    return result;
}

bool isBuddyHeading(const QString &line)
{
    return line == QLatin1String(BuddyHeading::Online)
        || line == QLatin1String(BuddyHeading::Offline)
        || line == QLatin1String(BuddyHeading::Blank);
}

} // namespace vqv
