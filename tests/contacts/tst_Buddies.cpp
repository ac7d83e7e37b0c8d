// Buddy presence: the list and its headings, the probe cycle and its turns, the probe handler,
// the acknowledgement, and real copies that see each other come and go.
#include "alerts/Sounds.h"
#include "contacts/BuddyProbes.h"
#include "platform/Platform.h"
#include "platform/SoundLayer.h"
#include "services/Clock.h"
#include "services/SocketArray.h"
#include "session/Frames.h"
#include "session/PeerSessions.h"
#include "shell/ConsoleView.h"
#include "support/ContactsHarness.h"

#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QSet>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <algorithm>
#include <memory>

// Lets AddressEntry values travel through QTest data columns and QFETCH.
Q_DECLARE_METATYPE(vqv::AddressEntry)

using namespace vqv;
using namespace vqv::test;

namespace {

const QString AliceIp = QStringLiteral("127.0.0.2");
const QString BobIp = QStringLiteral("127.0.0.3");
// A bare QTcpServer listens here in acknowledgementSplitOverTwoArrivals and answers Alice's probes
// itself.
const QString FakeBuddyIp = QStringLiteral("127.0.0.5");
const Person Alice { QStringLiteral("alice"), QStringLiteral("Alice Example"), {} };
const Person Bob { QStringLiteral("bob"), QStringLiteral("Bob Example"), {} };

// A 56-character key text made from a letter, as the wire's keys are long.
QByteArray keyOf(char c)
{
    return QByteArray(56, c);
}

// All entries share one town and address, so their display lines differ by name and key.
AddressEntry entry(const QString &name, char key, bool buddy)
{
    return { name, keyOf(key), QStringLiteral("Town"), QStringLiteral("127.0.0.9"), buddy, {}, {} };
}

QString line(const AddressEntry &e, bool online)
{
    // Online lines carry a "*  " prefix before the plain display line.
    return (online ? QStringLiteral("*  ") : QString()) + displayLine(e);
}

bool listsLineStarting(Instance &instance, const QString &start)
{
    const QStringList lines = listLines(widgetIn<QListWidget>(instance.console(), "lst_Buddies"));
    return std::any_of(
        lines.begin(), lines.end(), [&](const QString &line) { return line.startsWith(start); });
}

bool showsOnline(Instance &instance, const QString &fullName)
{
    // The trailing space keeps a name from matching a longer name that starts with it.
    return listsLineStarting(instance, QStringLiteral("*  ") + fullName + QLatin1Char(' '));
}

bool showsOffline(Instance &instance, const QString &fullName)
{
    // Needs the offline heading and a line starting with the name; it does not check that the line
    // stands under that heading.
    return listLines(widgetIn<QListWidget>(instance.console(), "lst_Buddies"))
               .contains(QStringLiteral("              --- Offline --- "))
        && listsLineStarting(instance, fullName + QLatin1Char(' '));
}

// Each holds the other as a buddy.
void befriend(Instance &a, Instance &b)
{
    // Each copy adds the other with the other's profile values and local IP, as a handshake would.
    const ConsoleState &as = a.state();
    const ConsoleState &bs = b.state();
    sessionsOf(a).AddOrCheckPeer(bs.profile.fullName, bs.profile.userKey, bs.profile.location,
        bs.localIp, bs.profile.phone, bs.profile.eMail);
    sessionsOf(b).AddOrCheckPeer(as.profile.fullName, as.profile.userKey, as.profile.location,
        as.localIp, as.profile.phone, as.profile.eMail);
}

} // namespace

class TestBuddies : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void buddyList_data();
    void buddyList();
    void everyBuddyGetsItsTurnBeyond999();
    void whereProbesGo_data();
    void whereProbesGo();
    void acknowledgementIsGathered_data();
    void acknowledgementIsGathered();

    void buddiesSeeEachOtherComeAndGo();
    void withNotifyOffTheUserSeesTheProberButIsNotSeen();
    void probeHandlerNeedsTheExactKeys();
    void acknowledgementSplitOverTwoArrivals();
    void optionsAndRemovingABuddy();

private:
    std::unique_ptr<QTemporaryDir> m_dirA, m_dirB;
    std::unique_ptr<Instance> m_a, m_b;
};

void TestBuddies::init()
{
    m_dirA = std::make_unique<QTemporaryDir>();
    m_dirB = std::make_unique<QTemporaryDir>();
}

void TestBuddies::cleanup()
{
    m_a.reset();
    m_b.reset();
}

void TestBuddies::buddyList_data()
{
    QTest::addColumn<QList<AddressEntry>>("book");
    // Seconds since each entry's last sign of life; negative: none.
    QTest::addColumn<QList<double>>("seenAgo");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<int>("online");

    const AddressEntry zoe = entry("zoe", 'Z', true);
    const AddressEntry adam = entry("Adam", 'A', true);
    const AddressEntry carl = entry("carl", 'C', true);
    const AddressEntry other = entry("Nobuddy", 'N', false);
    // The two headings differ in their leading blanks as well as their words.
    const QString onlineHeading = QStringLiteral("               --- Online --- ");
    const QString offlineHeading = QStringLiteral("              --- Offline --- ");

    // A non-buddy is never listed, even when seen, so there is no heading either.
    QTest::newRow("no buddies") << QList<AddressEntry> { other } << QList<double> { 1 }
                                << QStringList() << 0;
    QTest::newRow("one online") << QList<AddressEntry> { zoe } << QList<double> { 1 }
                                << QStringList { onlineHeading, line(zoe, true) } << 1;
    // With nobody online the online heading and the blank separator are left out, and offline
    // buddies keep book order.
    QTest::newRow("offline in book order")
        << QList<AddressEntry> { zoe, adam } << QList<double> { -1, -1 }
        << QStringList { offlineHeading, line(zoe, false), line(adam, false) } << 0;
    // Online buddies are sorted by name, so carl, seen 20 s ago, comes before zoe, seen 3 s ago;
    // then come a blank line, the offline heading and adam. Nobuddy is seen but is no buddy, so
    // online is 2.
    QTest::newRow("online sorted, then the offline ones")
        << QList<AddressEntry> { zoe, carl, adam, other } << QList<double> { 3, 20, -1, 1 }
        << QStringList { onlineHeading, line(carl, true), line(zoe, true), " ", offlineHeading,
               line(adam, false) }
        << 2;
    // At 50 s the buddy is offline and at 49.9 s online: only a sign of life less than 50 seconds
    // old counts.
    QTest::newRow("seen exactly 50 s ago is offline")
        << QList<AddressEntry> { zoe } << QList<double> { 50 }
        << QStringList { offlineHeading, line(zoe, false) } << 0;
    QTest::newRow("seen just under 50 s ago is online")
        << QList<AddressEntry> { zoe } << QList<double> { 49.9 }
        << QStringList { onlineHeading, line(zoe, true) } << 1;
}

void TestBuddies::buddyList()
{
    QFETCH(QList<AddressEntry>, book);
    QFETCH(QList<double>, seenAgo);
    QFETCH(QStringList, lines);
    QFETCH(int, online);

    // One timestamp serves both to stamp the records and to compose the list, so each age is
    // exact.
    const QDateTime now = QDateTime::currentDateTime();
    AddressBook addressBook;
    OnlineList seen;
    for (int i = 0; i < book.size(); ++i) {
        addressBook.append(book.at(i));
        if (seenAgo.at(i) >= 0)
            seen.UpdateBuddyList(book.at(i).userKey, now.addMSecs(-qint64(seenAgo.at(i) * 1000)));
    }
    const BuddyListLines view = composeBuddyList(addressBook, seen, now);
    QCOMPARE(view.lines, lines);
    QCOMPARE(view.online, online);
    // Records that are 50 seconds old go at the redraw.
    seen.dropStale(now);
    for (int i = 0; i < book.size(); ++i) {
        // Entries 50 or more seconds old must have lost their record, the same edge as the online
        // rule.
        if (seenAgo.at(i) >= 50)
            QVERIFY(!seen.lastSeen(book.at(i).userKey).isValid());
    }
}

void TestBuddies::everyBuddyGetsItsTurnBeyond999()
{
    AddressBook book;
    // 1005 entries with zero-padded keys; index 3 is no buddy, so 1004 are buddies.
    for (int i = 0; i < 1005; ++i) {
        book.append(
            { QStringLiteral("Buddy %1").arg(i), QByteArray::number(i).rightJustified(56, '0'), {},
                QStringLiteral("127.0.0.9"), i != 3, {}, {} });
    }
    const QByteArray own = keyOf('O');
    // A cycle takes at most 999 buddies; the first starts from the last entry and returns where
    // the next cycle should begin.
    const ProbeSelection first = selectProbeTargets(book, own, 0);
    QCOMPARE(first.targets.size(), 999);
    // From the last entry back.
    QCOMPARE(first.targets.first().userKey, book.entries().last().userKey);
    // The probe is built with the buddy's key as receiver and the copy's own key as sender.
    QCOMPARE(first.targets.first().probe, buddyProbeFrame(book.entries().last().userKey, own));
    const ProbeSelection second = selectProbeTargets(book, own, first.nextStart);
    // The second cycle again takes 999, covering the 5 left over; together the 1998 probes reach
    // all 1004 buddies.
    QCOMPARE(second.targets.size(), 999);
    QSet<QByteArray> probed;
    for (const ProbeSelection *cycle : { &first, &second }) {
        for (const ProbeTarget &target : cycle->targets)
            probed.insert(target.userKey);
    }
    QCOMPARE(probed.size(), 1004); // every buddy, the one non-buddy not
    QVERIFY(!probed.contains(book.entries().at(3).userKey));

    // Up to 999 buddies: all of them in every cycle.
    AddressBook few;
    few.append(entry("Adam", 'A', true));
    const ProbeSelection all = selectProbeTargets(few, own, 0);
    QCOMPARE(all.targets.size(), 1);
    // When every buddy fits in one cycle, the next cycle starts from the beginning again.
    QCOMPARE(all.nextStart, 0);
}

void TestBuddies::whereProbesGo_data()
{
    QTest::addColumn<QString>("ownIp");
    QTest::addColumn<QString>("buddyIp");
    QTest::addColumn<bool>("connects");
    // A probe never goes to the copy's own address.
    QTest::newRow("own address") << "127.0.0.2"
                                 << "127.0.0.2" << false;
    QTest::newRow("public to public") << "127.0.0.2"
                                      << "127.0.0.3" << true;
    // A public address never probes a private one, while a private address reaches both kinds.
    QTest::newRow("public to private") << "127.0.0.2"
                                       << "192.168.1.4" << false;
    QTest::newRow("private to public") << "10.0.0.2"
                                       << "127.0.0.3" << true;
    QTest::newRow("private to private") << "10.0.0.2"
                                        << "172.16.0.3" << true;
}

void TestBuddies::whereProbesGo()
{
    QFETCH(QString, ownIp);
    QFETCH(QString, buddyIp);
    QFETCH(bool, connects);
    QCOMPARE(shouldConnect(ownIp, buddyIp), connects);
}

void TestBuddies::acknowledgementIsGathered_data()
{
    QTest::addColumn<QList<QByteArray>>("arrivals");
    QTest::addColumn<int>("last"); // AckProgress after the last arrival
    // The word is nine bytes and may arrive in any number of pieces.
    QTest::newRow("whole") << QList<QByteArray> { "QvBuddyOn" } << int(AckProgress::Complete);
    QTest::newRow("two pieces") << QList<QByteArray> { "QvBud", "dyOn" }
                                << int(AckProgress::Complete);
    QTest::newRow("one letter at a time") << QList<QByteArray> { "Q", "v", "B", "u", "d", "d", "y",
        "O", "n" } << int(AckProgress::Complete);
    QTest::newRow("start only") << QList<QByteArray> { "QvBud" } << int(AckProgress::Partial);
    // Anything after the word, in the same arrival or a later one, turns the answer into NotAck.
    QTest::newRow("more than the word")
        << QList<QByteArray> { "QvBuddyOnX" } << int(AckProgress::NotAck);
    QTest::newRow("word, then more")
        << QList<QByteArray> { "QvBuddyOn", "X" } << int(AckProgress::NotAck);
    QTest::newRow("other word") << QList<QByteArray> { "QvBuzz" } << int(AckProgress::NotAck);
    // A buddy that answers with 2 MiB in 1000 pieces, the word among them, never gets counted.
    QList<QByteArray> flood(1000, QByteArray(2048, 'A'));
    flood.prepend("QvBud");
    flood.append("dyOn");
    // The first 'A' after "QvBud" breaks the word, so the result is NotAck and stays so, even with
    // the rest of the word at the end.
    QTest::newRow("flood") << flood << int(AckProgress::NotAck);
}

void TestBuddies::acknowledgementIsGathered()
{
    QFETCH(QList<QByteArray>, arrivals);
    QFETCH(int, last);
    QByteArray gathered;
    AckProgress progress = AckProgress::Partial;
    for (const QByteArray &arrival : arrivals) {
        // The same buffer is carried from one call to the next, so the pieces build on each other.
        progress = gatherAcknowledgement(gathered, arrival);
        // Never more than one byte beyond the word is kept, however much arrives.
        QVERIFY(gathered.size() <= 10);
    }
    QCOMPARE(int(progress), last);
}

void TestBuddies::buddiesSeeEachOtherComeAndGo()
{
    m_a = startCopy(AliceIp, *m_dirA, Alice);
    m_b = startCopy(BobIp, *m_dirB, Bob);
    QVERIFY(m_a && m_b);
    befriend(*m_a, *m_b);
    // Cycles are counted from here, since Alice's copy may already have run some before befriend.
    const int cyclesBefore = presenceOf(*m_a).cycles();
    // Alice's probe cycles by the redraw that first shows both online: the first probe is
    // answered, and shown within two.
    int cyclesWhenShown = -1;
    {
        // The watcher owns the connections, so they end with this block, before the locals the
        // lambdas capture by reference go out of scope.
        QObject watcher;
        for (Instance *copy : { m_a.get(), m_b.get() }) {
            // Both copies' redraw ticks are watched, because either list may be the last to show
            // the other online.
            QObject::connect(
                presenceOf(*copy).BuddyRefreshTimer, &ClockTimer::timeout, &watcher, [&] {
                    if (cyclesWhenShown < 0 && showsOnline(*m_a, Bob.fullName)
                        && showsOnline(*m_b, Alice.fullName))
                        cyclesWhenShown = presenceOf(*m_a).cycles() - cyclesBefore;
                });
        }
        QTRY_VERIFY_WITH_TIMEOUT(cyclesWhenShown >= 0, 4 * Patience);
    }
    QVERIFY2(cyclesWhenShown <= 2, qPrintable(QString::number(cyclesWhenShown)));
    QCOMPARE(listLines(widgetIn<QListWidget>(m_a->console(), "lst_Buddies")).first(),
        QStringLiteral("               --- Online --- "));
    QVERIFY(playedSound(*m_a, SoundFile::BuddyOnline));

    // Bob is dropped once his last sign of life is 50 seconds old: by the fifth redraw of the
    // list, 15 seconds apart.
    int redraws = 0;
    int offlineAt = 0;
    {
        QObject watcher;
        QObject::connect(presenceOf(*m_a).BuddyRefreshTimer, &ClockTimer::timeout, &watcher, [&] {
            ++redraws;
            if (offlineAt == 0 && showsOffline(*m_a, Bob.fullName))
                offlineAt = redraws;
        });
        // The close follows the connect, so the first redraw after it is counted too.
        QVERIFY(closeCopy(m_b));
        QTRY_VERIFY_WITH_TIMEOUT(offlineAt > 0, 4 * Patience);
    }
    QVERIFY2(offlineAt <= 5, qPrintable(QString::number(offlineAt)));
    QVERIFY(playedSound(*m_a, SoundFile::BuddyLeave));
    // Probes on a stopped copy's address leave no socket behind.
    QTRY_COMPARE_WITH_TIMEOUT(connectionsOf(m_a->sckBuddy()), 0, Patience);
}

void TestBuddies::withNotifyOffTheUserSeesTheProberButIsNotSeen()
{
    m_a = startCopy(AliceIp, *m_dirA, Alice);
    m_b = startCopy(BobIp, *m_dirB, Bob);
    QVERIFY(m_a && m_b);
    ConsoleView *alice = m_a->console();
    // Checking No clears Yes, turns the profile option off and stops Alice's probe timer, as the
    // three checks below show.
    widgetIn<QCheckBox>(alice, "chk_BuddyNo")->setChecked(true);
    QVERIFY(!widgetIn<QCheckBox>(alice, "chk_BuddyYes")->isChecked());
    QVERIFY(!m_a->state().profile.notifyBuddies);
    QVERIFY(!presenceOf(*m_a).BuddyTimer->isActive());
    // Alice's copy may have begun a cycle while Bob's was starting; from now on it begins none.
    const int aliceCycles = presenceOf(*m_a).cycles();
    befriend(*m_a, *m_b);

    // Alice still sees Bob, since his probes reach her and are recorded.
    QTRY_VERIFY_WITH_TIMEOUT(showsOnline(*m_a, Bob.fullName), 4 * Patience);
    // Bob goes on probing Alice for three more cycles and never hears back: a cycle begins only
    // once the one before has stopped waiting for its answers.
    const int cycles = presenceOf(*m_b).cycles();
    // Four more cycles from Bob, none answered by Alice.
    QTRY_VERIFY_WITH_TIMEOUT(presenceOf(*m_b).cycles() >= cycles + 4, 4 * Patience);
    QVERIFY(!presenceOf(*m_b).onlineList().lastSeen(m_a->state().profile.userKey).isValid());
    // The redraw is forced instead of waiting for the refresh timer.
    m_b->console()->RedrawBuddyList();
    QVERIFY(showsOffline(*m_b, Alice.fullName));
    QVERIFY(!showsOnline(*m_b, Alice.fullName));
    QCOMPARE(presenceOf(*m_a).cycles(), aliceCycles);
    QVERIFY(showsOnline(*m_a, Bob.fullName));
}

void TestBuddies::probeHandlerNeedsTheExactKeys()
{
    // At its own pace, so that the silence rule leaves the unanswered connections open here.
    m_a = startCopy(AliceIp, *m_dirA, Alice, {}, 1.0);
    QVERIFY(m_a);
    const QByteArray aliceKey = m_a->state().profile.userKey;
    const QByteArray buddyKey = keyOf('B');
    const QByteArray quietKey = keyOf('Q');
    const QByteArray hiddenKey = keyOf('H');
    PeerSessions &sessions = sessionsOf(*m_a);
    // The hidden key stands inside another entry's e-mail field only.
    sessions.AddOrCheckPeer(
        "Bee", buddyKey, "Town", "127.0.0.9", {}, QString::fromLatin1(hiddenKey) + "@example.org");
    widgetIn<QCheckBox>(m_a->console(), "chk_AutoBuddyNo")->setChecked(true);
    sessions.AddOrCheckPeer("Quiet", quietKey, "Town", "127.0.0.8", {}, {});
    const OnlineList &seen = presenceOf(*m_a).onlineList();

    struct Probe {
        QByteArray receiver;
        QByteArray sender;
        bool answered;
        bool closed;
    };
    const Probe probes[] = {
        { keyOf('X'), buddyKey, false, false }, // not for Alice
        { aliceKey, hiddenKey, false, false }, // sender only inside another field
        { aliceKey, quietKey, false, true }, // known, not a buddy: seen, not answered
        { aliceKey, buddyKey, true, true }, // a buddy
    };
    std::vector<std::unique_ptr<RawPeer>> peers;
    for (const Probe &probe : probes) {
        auto peer = std::make_unique<RawPeer>();
        QVERIFY(peer->connectTo(QStringLiteral("127.0.0.7"), AliceIp));
        // Each probe goes over a connection of its own, so each answer and close can be told
        // apart.
        peer->send(buddyProbeFrame(probe.receiver, probe.sender));
        peers.push_back(std::move(peer));
    }
    // The last two end their connections; by then all four probes were read.
    QTRY_VERIFY_WITH_TIMEOUT(peers[2]->closed() && peers[3]->closed(), Patience);
    QTRY_COMPARE_WITH_TIMEOUT(
        peers[3]->received, Wire::BuddyAcknowledgement.toByteArray(), Patience);
    // Unmatched probes get no answer and are left open, a known sender is closed unanswered, and
    // only the buddy gets the acknowledgement.
    for (size_t i = 0; i < peers.size(); ++i) {
        QCOMPARE(peers[i]->received.isEmpty(), !probes[i].answered);
        QCOMPARE(peers[i]->closed(), probes[i].closed);
    }
    QVERIFY(seen.lastSeen(buddyKey).isValid());
    QVERIFY(seen.lastSeen(quietKey).isValid());
    QVERIFY(!seen.lastSeen(hiddenKey).isValid());
    // Exactly two records, Bee and Quiet: a probe for another receiver or from an unknown sender
    // records nothing.
    QCOMPARE(seen.size(), 2);
}

void TestBuddies::acknowledgementSplitOverTwoArrivals()
{
    // A buddy that answers in two pieces: the second once the copy has read the first.
    QTcpServer buddy;
    // It listens on the port the copies use, so Alice's probes to this address reach it.
    QVERIFY(buddy.listen(QHostAddress(FakeBuddyIp), testPort()));
    QByteArray probe;
    QList<QTcpSocket *> accepted;
    connect(&buddy, &QTcpServer::newConnection, &buddy, [&] {
        QTcpSocket *socket = buddy.nextPendingConnection();
        accepted.append(socket);
        connect(socket, &QTcpSocket::readyRead, socket, [this, &probe, socket] {
            probe += socket->readAll();
            // The first piece goes out as soon as the probe is read.
            socket->write("QvBud");
            socket->flush();
            // The shared connection lets the lambda disconnect itself after its first run, so the
            // rest of the word is sent once, and only after Alice's socket array has reported the
            // first piece.
            const auto rest = std::make_shared<QMetaObject::Connection>();
            *rest = connect(&m_a->sckBuddy(), &SocketArray::DataArrival, socket, [socket, rest] {
                QObject::disconnect(*rest);
                socket->write("dyOn");
                socket->flush();
            });
        });
    });

    m_a = startCopy(AliceIp, *m_dirA, Alice);
    QVERIFY(m_a);
    const QByteArray buddyKey = keyOf('F');
    sessionsOf(*m_a).AddOrCheckPeer("Fay", buddyKey, "Town", FakeBuddyIp, {}, {});
    // Fay gets a record only once both pieces have been gathered into the whole word.
    QTRY_VERIFY_WITH_TIMEOUT(
        presenceOf(*m_a).onlineList().lastSeen(buddyKey).isValid(), 4 * Patience);
    // The probe the server read names Fay's key as receiver and Alice's own key as sender.
    const ProbeKeys keys = parseBuddyProbe(probe);
    QCOMPARE(keys.receiver, buddyKey);
    QCOMPARE(keys.sender, m_a->state().profile.userKey);
    QVERIFY(probe.startsWith("<$BUDU$><$BUDT$>"));
}

void TestBuddies::optionsAndRemovingABuddy()
{
    m_a = startCopy(AliceIp, *m_dirA, Alice);
    QVERIFY(m_a);
    ConsoleView *console = m_a->console();
    BuddyPresence &buddies = buddiesOf(*m_a);
    AddressBookPanel &book = bookOf(*m_a);

    // The interval stands between its two captions.
    const auto *every
        = widgetIn<QFrame>(console, "frame_BuddyList")->findChild<QLabel *>("lbl_BuddyEvery");
    const auto *number
        = widgetIn<QFrame>(console, "frame_BuddyList")->findChild<QLabel *>("lbl_BuddyInterval");
    const auto *seconds
        = widgetIn<QFrame>(console, "frame_BuddyList")->findChild<QLabel *>("lbl_BuddySeconds");
    // All three captions must exist inside the buddy frame and stand left to right.
    QVERIFY(every && number && seconds);
    QCOMPARE(every->text(), QString("Update my online status every"));
    QCOMPARE(number->text(), QString("15"));
    QCOMPARE(seconds->text(), QString("seconds."));
    QVERIFY(every->x() < number->x() && number->x() < seconds->x());

    // One click settles both boxes of a pair and the option.
    QVERIFY(widgetIn<QCheckBox>(console, "chk_BuddyYes")->isChecked()
        && buddies.watch().BuddyTimer->isActive());
    // Clicking the checked Yes clears it, checks No, and turns the option and the timer off.
    widgetIn<QCheckBox>(console, "chk_BuddyYes")->click();
    QVERIFY(widgetIn<QCheckBox>(console, "chk_BuddyNo")->isChecked()
        && !m_a->state().profile.notifyBuddies);
    QVERIFY(!buddies.watch().BuddyTimer->isActive());
    widgetIn<QCheckBox>(console, "chk_BuddyNo")->click();
    QVERIFY(widgetIn<QCheckBox>(console, "chk_BuddyYes")->isChecked()
        && m_a->state().profile.notifyBuddies);
    QVERIFY(buddies.watch().BuddyTimer->isActive());
    widgetIn<QCheckBox>(console, "chk_AutoBuddyNo")->click();
    QVERIFY(!widgetIn<QCheckBox>(console, "chk_AutoBuddyYes")->isChecked()
        && !m_a->state().profile.autoAddBuddies);
    sessionsOf(*m_a).AddOrCheckPeer("Nell", keyOf('N'), "Town", "127.0.0.9", {}, {});
    // With auto-add off, Nell enters the book without the buddy flag.
    QVERIFY(!book.book().entries().first().buddy);
    widgetIn<QCheckBox>(console, "chk_AutoBuddyYes")->click();
    QVERIFY(widgetIn<QCheckBox>(console, "chk_AutoBuddyYes")->isChecked()
        && m_a->state().profile.autoAddBuddies);
    sessionsOf(*m_a).AddOrCheckPeer("Bea", keyOf('B'), "Town", "127.0.0.9", {}, {});
    QVERIFY(book.book().entries().at(1).buddy);

    // The address book's box makes Nell a buddy too.
    console->RedrawBuddyList();
    QCOMPARE(widgetIn<QListWidget>(console, "lst_Buddies")->count(), 2); // heading and Bea
    const int nellRow
        = listLines(book.lst_AddressBook).indexOf(displayLine(book.book().entries().first()));
    book.lst_AddressBook->setCurrentRow(nellRow);
    QVERIFY(!book.chk_BuddyList->isChecked());
    // The box sets Nell's flag and redraws the buddy list, which grows to 3 lines.
    book.chk_BuddyList->click();
    QVERIFY(book.book().entries().first().buddy && book.chk_BuddyList->isChecked());
    QCOMPARE(widgetIn<QListWidget>(console, "lst_Buddies")->count(), 3);

    // btn_Kill with the buddy list shown: a heading does nothing, a buddy loses the flag only.
    console->SelBuddyListClick();
    widgetIn<QListWidget>(console, "lst_Buddies")->setCurrentRow(0);
    m_a->platform().sound().clearRecord();
    buddies.KillBuddyClick();
    QCOMPARE(widgetIn<QListWidget>(console, "lst_Buddies")->count(), 3);
    // Killing on a heading removes nothing and plays no sound.
    QVERIFY(m_a->platform().sound().record().isEmpty());
    widgetIn<QListWidget>(console, "lst_Buddies")
        ->setCurrentRow(listLines(widgetIn<QListWidget>(console, "lst_Buddies"))
                            .indexOf(displayLine(book.book().entries().at(1))));
    // Bea keeps her book entry but loses the flag, leaving only the offline heading and Nell.
    buddies.KillBuddyClick();
    QCOMPARE(book.book().entries().size(), 2);
    QVERIFY(!book.book().entries().at(1).buddy);
    QCOMPARE(listLines(widgetIn<QListWidget>(console, "lst_Buddies")),
        QStringList(
            { "              --- Offline --- ", displayLine(book.book().entries().first()) }));
}

QTEST_MAIN(TestBuddies)
#include "tst_Buddies.moc"
