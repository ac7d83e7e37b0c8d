// The contacts engine without any view or QApplication: peers that join are written into the
// address book and checked against it, and buddies' probes tell who is online.
#include "contacts/AddressBookFile.h"
#include "contacts/AddressBookKeeper.h"
#include "contacts/BuddyProbes.h"
#include "contacts/BuddyWatch.h"
#include "contacts/ContactsEngine.h"
#include "profiles/ProfilePassPhrase.h"
#include "services/Cipher.h"
#include "services/Clock.h"
#include "services/Engine.h"
#include "session/PeerSessions.h"
#include "support/TestWaits.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace vqv;

using vqv::test::Patience;

namespace {

// An engine on `address`, logged in as `fullName`, listening on the test port, with its contacts.
struct Copy {
    std::unique_ptr<Engine> engine;
    std::unique_ptr<ContactsEngine> contacts;

    ~Copy()
    {
        // The contacts work on the engine: they go first.
        contacts.reset();
    }
    AddressBookKeeper &book() { return contacts->addressBook(); }
    BuddyWatch &buddies() { return contacts->buddies(); }
    const QByteArray &userKey() const { return engine->state().profile.userKey; }
};

std::unique_ptr<Copy> startCopy(
    const QString &address, const QTemporaryDir &dir, const QString &user, const QString &fullName)
{
    EngineOptions options;
    options.installFolder = dir.path();
    options.clockSpeed = 10.0;
    options.keyRounds = test::TestKeyRounds;
    auto copy = std::make_unique<Copy>();
    copy->engine = std::make_unique<Engine>(QStringList { QStringLiteral("-b"), address }, options);
    Engine &engine = *copy->engine;
    copy->contacts = std::make_unique<ContactsEngine>(engine);
    copy->contacts->attach(engine.startSessions());
    EngineState &state = engine.state();
    state.userName = user;
    state.profile.userKey = Cipher::KeyText(engine.crypto1().MakeRandomKey(128));
    state.profile.passPhrase = profilePassPhrase("secret1");
    state.profile.fullName = fullName;
    state.profile.location = QStringLiteral("Lisbon");
    engine.initialiseState();
    engine.refreshPaths();
    engine.loadDefaultPassKey();
    copy->book().LoadAddressBook();
    state.port = QString::number(test::testPort());
    if (!engine.listen())
        return nullptr;
    state.acceptingCalls = true;
    return copy;
}

bool knows(Copy &copy, const Copy &other)
{
    return copy.book().book().indexOfUserKey(other.userKey()) >= 0;
}

} // namespace

class TestContactsEngine : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // A call fills both books; the book is saved under the pass phrase; the same name with
    // another key is warned of as a System line, and kept apart.
    void joiningPeersAreCheckedAndKept()
    {
        QVERIFY(!QCoreApplication::instance()->inherits("QGuiApplication"));
        QTemporaryDir dirA, dirB;
        auto ann = startCopy(QStringLiteral("127.0.0.2"), dirA, "ann", "Ann Example");
        auto ben = startCopy(QStringLiteral("127.0.0.3"), dirB, "ben", "Ben Example");
        QVERIFY(ann && ben);
        QSignalSpy annChanged(&ann->book(), &AddressBookKeeper::bookChanged);

        ann->engine->sessions().call(ben->engine->state().localIp);
        QTRY_VERIFY_WITH_TIMEOUT(knows(*ann, *ben) && knows(*ben, *ann), Patience);
        QVERIFY(!annChanged.isEmpty());
        const AddressEntry entry = ann->book().book().entries().constFirst();
        QCOMPARE(entry.fullName, QStringLiteral("Ben Example"));
        QCOMPARE(entry.ip, QStringLiteral("127.0.0.3"));
        QVERIFY(ann->book().tmr_AddBookWrite->isActive());

        ann->contacts->SaveAddressBook();
        const EngineState &state = ann->engine->state();
        const AddressBookReadResult read = readAddressBookFile(
            state.paths.addressBookFile, state.profile.passPhrase, ann->engine->crypto1());
        QCOMPARE(read.status, AddressBookReadResult::Status::Read);
        QCOMPARE(AddressBook::fromText(read.text).entries(), ann->book().book().entries());

        QSignalSpy notes(ann->contacts.get(), &ContactsEngine::systemLine);
        const QByteArray otherKey = Cipher::KeyText(ann->engine->crypto1().MakeRandomKey(128));
        ann->engine->sessions().AddOrCheckPeer(
            QStringLiteral("Ben Example"), otherKey, QStringLiteral("Lisbon"), "127.0.0.9", {}, {});
        QCOMPARE(notes.size(), 1);
        QVERIFY(notes.first().first().toString().startsWith(
            QStringLiteral("SECURITY NOTE:  The UNIQUE KEY for < Ben Example >")));
        QCOMPARE(ann->book().book().entries().size(), 2);

        // The known key from another address: the address changes, and that is warned of too.
        ann->engine->sessions().AddOrCheckPeer(QStringLiteral("Ben Example"), ben->userKey(),
            QStringLiteral("Lisbon"), "127.0.0.8", {}, {});
        QCOMPARE(notes.size(), 2);
        QVERIFY(notes.last().first().toString().contains(
            QStringLiteral("'s IP Address has changed to 127.0.0.8")));
    }

    // Ann probes her buddy Ben: his acknowledgement shows him online in her list, with the alert
    // signal; his side counts her probe as her sign of life. A stale sign of life goes offline.
    void presenceFromProbes()
    {
        QTemporaryDir dirA, dirB;
        auto ann = startCopy(QStringLiteral("127.0.0.2"), dirA, "ann", "Ann Example");
        auto ben = startCopy(QStringLiteral("127.0.0.3"), dirB, "ben", "Ben Example");
        QVERIFY(ann && ben);
        ann->book().AddOrCheckPeer(QStringLiteral("Ben Example"), ben->userKey(),
            QStringLiteral("Porto"), "127.0.0.3", {}, {});
        ben->book().AddOrCheckPeer(QStringLiteral("Ann Example"), ann->userKey(),
            QStringLiteral("Lisbon"), "127.0.0.2", {}, {});
        QVERIFY(ann->book().book().entries().first().buddy);

        QSignalSpy lists(&ann->buddies(), &BuddyWatch::buddyListChanged);
        QSignalSpy cameOnline(&ann->buddies(), &BuddyWatch::buddyCameOnline);
        ann->buddies().start();
        QTRY_VERIFY_WITH_TIMEOUT(
            ann->buddies().onlineList().lastSeen(ben->userKey()).isValid(), 4 * Patience);
        QVERIFY(ben->buddies().onlineList().lastSeen(ann->userKey()).isValid());
        QTRY_VERIFY_WITH_TIMEOUT(!cameOnline.isEmpty(), 4 * Patience);
        const QStringList shown = lists.last().first().toStringList();
        QCOMPARE(shown.first(), QLatin1String(BuddyHeading::Online));
        QVERIFY(shown.at(1).startsWith(QStringLiteral("*  Ben Example")));
        QCOMPARE(ann->buddies().lines(), shown);

        QSignalSpy wentOffline(&ann->buddies(), &BuddyWatch::buddyWentOffline);
        ann->buddies().setNotifyBuddies(false);
        QVERIFY(!ann->buddies().BuddyTimer->isActive());
        // No acknowledgement of a cycle under way comes after the stale sign of life.
        QTRY_VERIFY_WITH_TIMEOUT(!ann->buddies().BuddyCheckTimer->isActive()
                && !ann->buddies().BuddyUnloadTimer->isActive(),
            Patience);
        ann->buddies().UpdateBuddyList(
            ben->userKey(), ann->engine->clock().now().addMSecs(-OnlineList::OnlineMs));
        ann->buddies().RedrawBuddyList();
        QCOMPARE(wentOffline.size(), 1);
        const QStringList offline = ann->buddies().lines();
        QCOMPARE(offline.filter(QStringLiteral("Ben Example")).size(), 1);
        QVERIFY(offline.last().startsWith(QStringLiteral("Ben Example")));
    }
};

QTEST_GUILESS_MAIN(TestContactsEngine)
#include "tst_ContactsEngine.moc"
