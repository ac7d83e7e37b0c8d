#pragma once

// Copies of the program that meet on loopback addresses, the one way tests join them and let
// their participant lists settle, and a raw peer that speaks the wire by hand.
#include "session/ParticipantTable.h"
#include "support/TestSupport.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

class QComboBox;
class QListWidget;
class QTcpSocket;

namespace vqv {
class PeerSessions;
class SocketArray;
} // namespace vqv

namespace vqv::test {

struct Person {
    QString user;
    QString fullName;
    QString ultraPassword; // empty: Secure mode
};

// A logged-in user, as the login leaves the instance.
void logInAs(Instance &instance, const Person &person);

// A copy on `address` that listens on the test port and accepts calls (or only calls out, with
// "-o"); null when it did not get that far. A non-empty `userKey` replaces the new one, so that
// a copy can come back as the same person.
std::unique_ptr<Instance> startCopy(const QString &address, const QTemporaryDir &dir,
    const Person &person, const QStringList &extraArgs = {}, double speed = 10.0,
    int keyRounds = TestKeyRounds, const QByteArray &userKey = {});

// Closes the console the way a user does (the profile and the book are saved) and lets the copy
// end.
bool closeCopy(std::unique_ptr<Instance> &instance);

PeerSessions &sessionsOf(Instance &instance);
int participantCount(Instance &instance);

// Types `text` into the address box and clicks the call button.
void typeAndCall(Instance &caller, const QString &text);

// `caller` calls `called` (at `address`, else at its own address) and this waits until the two
// hold each other as answered direct participants, the call is over, and the participant lists
// among `session` (the two when empty; every copy of the session otherwise) have settled.
// False, with what each side shows, when that does not happen within Patience.
bool joinAndSettle(Instance &caller, Instance &called, const QList<Instance *> &session = {},
    const QString &address = {});

// No copy of `copies` has a participant list due, going out or being read, and every list one of
// them sent has been dealt with by another: the lists and selectors stay as they are. `copies`
// must hold every copy that talks to them.
bool listsSettled(const QList<Instance *> &copies);
// Waits for listsSettled(copies) within Patience.
bool settle(const QList<Instance *> &copies);

// Each copy calls the next, one call at a time (A calls B, then B calls C, ...), and the
// participant lists make them one session in which everyone knows everyone. False when that
// does not happen.
bool formChain(const QList<Instance *> &copies);

// Every copy holds each of the others as an active participant and lists them all.
bool knowEachOther(const QList<Instance *> &copies);
// `copy` holds `other` as a direct participant that has been answered.
bool holdsDirectly(Instance &copy, Instance &other);

int linesWith(Instance &instance, const QString &text);
QStringList listLines(const QListWidget *list);
QStringList comboLines(const QComboBox *combo);
bool playedSound(Instance &instance, const char *waveFile);
// Loaded elements besides element 0.
int connectionsOf(SocketArray &array);
// A record as a neighbour would have it, to fill a table up to its limit.
ParticipantRecord stranger(Instance &instance, int n);

// A peer that speaks the wire by hand over one plain socket.
struct RawPeer {
    RawPeer();
    ~RawPeer();
    RawPeer(const RawPeer &) = delete;
    RawPeer &operator=(const RawPeer &) = delete;

    std::unique_ptr<QTcpSocket> socket;
    QByteArray received;

    bool connectTo(const QString &from, const QString &to);
    void send(const QByteArray &bytes);
    // Waits until what was sent has left this side (it may still be on its way).
    bool flushed();
    bool closed() const;
};

} // namespace vqv::test
