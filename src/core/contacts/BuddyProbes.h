#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

namespace vqv {

class AddressBook;
class OnlineList;

// One buddy probed in a cycle: whom, where, and the probe it gets.
struct ProbeTarget {
    QByteArray userKey;
    QString ip;
    QByteArray probe;
};

struct ProbeSelection {
    QList<ProbeTarget> targets;
    int nextStart = 0; // where the next cycle starts when there are more buddies than probes
};

// Probes a cycle sends at most; every buddy gets its turn over the cycles beyond that.
inline constexpr int MaxProbesPerCycle = 999;

// The buddies of a cycle, from the last entry of the book to the first. With more than `limit`
// of them, `limit` are taken from position `start` on (wrapping round), in the same order.
ProbeSelection selectProbeTargets(const AddressBook &book, const QByteArray &ownUserKey, int start,
    int limit = MaxProbesPerCycle);

// Whether a probe goes to `buddyIp` at all: never to the own address; from a private address to
// anyone; from a public one to public addresses only.
bool shouldConnect(const QString &ownIp, const QString &buddyIp);

// The keys of a probe, unscrambled: the receiver's (between "<$BUDT$>" and "<$BUDF$>") and the
// sender's (after "<$BUDF$>" to the end). Empty where the marker is missing.
struct ProbeKeys {
    QByteArray receiver;
    QByteArray sender;
};
ProbeKeys parseBuddyProbe(const QByteArray &frame);

// Gathers the arrivals on a probe connection until they make the 9-character acknowledgement.
// `gathered` never holds more than one byte beyond it: whatever follows cannot make an
// acknowledgement of what is already too long.
enum class AckProgress { Partial, Complete, NotAck };
AckProgress gatherAcknowledgement(QByteArray &gathered, const QByteArray &arrival);

namespace BuddyHeading {
inline constexpr char Online[] = "               --- Online --- ";
inline constexpr char Offline[] = "              --- Offline --- ";
inline constexpr char Blank[] = " ";
} // namespace BuddyHeading

// The lines of the buddy list: the Online heading, the online buddies with their prefix in
// sorted order, a blank line and the Offline heading, then the offline buddies in book order.
struct BuddyListLines {
    QStringList lines;
    int online = 0;
};
BuddyListLines composeBuddyList(
    const AddressBook &book, const OnlineList &seen, const QDateTime &now);

// A heading or the blank line of the buddy list.
bool isBuddyHeading(const QString &line);

} // namespace vqv
