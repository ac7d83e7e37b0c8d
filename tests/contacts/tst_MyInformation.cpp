// The information button: its texts for the user, a direct and a relayed participant and a buddy
// online or not; what it shows for the selection in one copy; and once after real joins.
#include "alerts/MessageDialog.h"
#include "contacts/InformationTexts.h"
#include "contacts/MyInformation.h"
#include "services/Clock.h"
#include "session/PeerSessions.h"
#include "shell/ConsoleView.h"
#include "support/ContactsHarness.h"

#include <QListWidget>
#include <QTest>

using namespace vqv;
using namespace vqv::test;

// Lets the data rows below carry PersonDetails as a column, since QTest::addColumn and QFETCH
// store each cell as a QVariant and need the type registered.
Q_DECLARE_METATYPE(vqv::PersonDetails)

namespace {

// Which of the information texts a row of the table is about.
enum TextKind { Own, Direct, Relayed, BuddyAway, BuddyOnline };

// Each copy gets its own loopback address, so the three can run side by side on one machine and
// tell each other apart by IP.
const QString AliceIp = QStringLiteral("127.0.0.2");
const QString BobIp = QStringLiteral("127.0.0.3");
const QString CarolIp = QStringLiteral("127.0.0.4");
const Person Alice { QStringLiteral("alice"), QStringLiteral("Alice Example"), {} };
const Person Bob { QStringLiteral("bob"), QStringLiteral("Bob Example"), {} };
const Person Carol { QStringLiteral("carol"), QStringLiteral("Carol Example"), {} };
// clickInfo puts this text in the dialog before each click. If the dialog still holds it
// afterwards, the click showed nothing.
const QString Sentinel = QStringLiteral("nothing shown since");

QString shownText(Instance &instance)
{
    // Reads whatever the console's message dialog holds now, which is the last text shown or the
    // sentinel.
    return instance.console()->messageDialog().text();
}

void clickInfo(Instance &instance)
{
    // The sentinel is shown first, so a click that shows nothing cannot leave an earlier text in
    // place and pass by mistake.
    instance.console()->messageDialog().ShowMessage(QStringLiteral("OKONLY"), Sentinel);
    instance.console()->contacts().information().InfoClick();
}

// What the copies of these tests know of a person.
PersonDetails detailsOf(const Person &person, const QString &ip)
{
    return { person.fullName, person.user + "@example.org", "555 0100", "Lisbon", ip };
}

void showBuddyView(Instance &instance)
{
    // Switches the console to its buddy list, so lst_Buddies is the list the information button
    // reads.
    instance.console()->SelBuddyListClick();
}

} // namespace

class TestMyInformation : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void texts_data();
    void texts();
    void privateSuffix_data();
    void privateSuffix();
    void selectionInOneCopy();
    void shownAfterJoins();

private:
    // Each copy has its own folder, so the copies never share an address book or settings file.
    std::unique_ptr<QTemporaryDir> m_dirA, m_dirB, m_dirC;
    std::unique_ptr<Instance> m_a, m_b, m_c;
};

void TestMyInformation::init()
{
    // init runs before every test function and every data row, so each gets fresh, empty folders.
    // Assigning here destroys the previous QTemporaryDir and its contents.
    m_dirA = std::make_unique<QTemporaryDir>();
    m_dirB = std::make_unique<QTemporaryDir>();
    m_dirC = std::make_unique<QTemporaryDir>();
}

void TestMyInformation::cleanup()
{
    // The copies are destroyed after each test, while the folders they used still exist. The
    // folders go only when the next init replaces them.
    m_a.reset();
    m_b.reset();
    m_c.reset();
}

void TestMyInformation::texts_data()
{
    // The kind is stored as a plain int and cast back in texts(), so TextKind needs no metatype of
    // its own.
    QTest::addColumn<int>("kind");
    QTest::addColumn<PersonDetails>("person");
    QTest::addColumn<QString>("expected");
    const PersonDetails alice { "Alice Example", "alice@example.org", "555 0100", "Lisbon",
        "127.0.0.2" };
    const PersonDetails dora { "Dora", "dora@example.org", "555 0111", "Faro", "192.168.0.5" };
    QTest::newRow("own") << int(Own) << alice
                         << "My Information\r\n\r\nFull Name:  Alice Example\r\nEmail:  "
                            "alice@example.org\r\nPhone:  555 0100\r\nLocation:  Lisbon\r\n"
                            "IP Address:  127.0.0.2\r\n\r\n";
    // Dora's address is private, yet her own text shows no "(Private)" note. Compare the "buddy
    // away" row, where the same address carries one.
    QTest::newRow("own, private address") << int(Own) << dora
                                          << "My Information\r\n\r\nFull Name:  Dora\r\nEmail:  "
                                             "dora@example.org\r\nPhone:  555 0111\r\nLocation:  "
                                             "Faro\r\nIP Address:  192.168.0.5\r\n\r\n";
    // An empty relay name gives "Direct Connection". A name, as in the next row, gives "Relay
    // through" followed by that name.
    QTest::newRow("direct") << int(Direct) << alice
                            << "Full Name:  Alice Example\r\n\r\nEmail:  alice@example.org\r\n"
                               "Phone:  555 0100\r\nLocation:  Lisbon\r\nIP Address:  127.0.0.2"
                               "\r\n\r\nConnection Type:\r\nDirect Connection";
    QTest::newRow("relayed") << int(Relayed) << alice
                             << "Full Name:  Alice Example\r\n\r\nEmail:  alice@example.org\r\n"
                                "Phone:  555 0100\r\nLocation:  Lisbon\r\nIP Address:  127.0.0.2"
                                "\r\n\r\nConnection Type:\r\nRelay through Bob Example";
    // Both buddy rows share this text up to "Currently ". Only the closing "online" or "not
    // online" differs, and it comes from the flag passed in.
    const QString doraDetails
        = "Full Name:  Dora\r\n\r\nEmail:  dora@example.org\r\nPhone:  555 0111\r\nLocation:  "
          "Faro\r\nIP Address:  192.168.0.5   (Private)\r\n\r\nOnline Status: \r\nCurrently ";
    QTest::newRow("buddy away") << int(BuddyAway) << dora << doraDetails + "not online";
    QTest::newRow("buddy online") << int(BuddyOnline) << dora << doraDetails + "online";
}

void TestMyInformation::texts()
{
    QFETCH(int, kind);
    QFETCH(PersonDetails, person);
    QFETCH(QString, expected);
    QString text;
    switch (TextKind(kind)) {
    case Own:
        text = ownInformationText(person);
        break;
    case Direct:
        text = participantInformationText(person, {});
        break;
    case Relayed:
        text = participantInformationText(person, QStringLiteral("Bob Example"));
        break;
    case BuddyAway:
    // Both buddy kinds go through one call, and only the online flag differs between them.
    case BuddyOnline:
        text = buddyInformationText(person, kind == BuddyOnline);
        break;
    }
    QCOMPARE(text, expected);
}

void TestMyInformation::privateSuffix_data()
{
    QTest::addColumn<QString>("ip");
    QTest::addColumn<QString>("suffix");
    // Each row pairs an address with the suffix that the participant and buddy texts must write
    // directly after it. An empty suffix means the address appears with no note.
    QTest::newRow("10") << "10.1.2.3"
                        << "   (Private)";
    QTest::newRow("192.168") << "192.168.0.5"
                             << "   (Private)";
    QTest::newRow("172.16") << "172.16.9.9"
                            << "   (Private)";
    QTest::newRow("172.31") << "172.31.0.5"
                            << "";
    QTest::newRow("public") << "127.0.0.3"
                            << "";
}

void TestMyInformation::privateSuffix()
{
    QFETCH(QString, ip);
    QFETCH(QString, suffix);
    const PersonDetails person { "P", "p@example.org", "1", "Town", ip };
    // The trailing "\r\n" makes sure the suffix is all that follows the address on its line.
    QVERIFY(
        participantInformationText(person, {}).contains("IP Address:  " + ip + suffix + "\r\n"));
    QVERIFY(buddyInformationText(person, false).contains("IP Address:  " + ip + suffix + "\r\n"));
    // The user's own address never carries the note.
    QVERIFY(ownInformationText(person).endsWith("IP Address:  " + ip + "\r\n\r\n"));
}

void TestMyInformation::selectionInOneCopy()
{
    m_a = startCopy(AliceIp, *m_dirA, Alice);
    QVERIFY(m_a);
    // No participants yet: the visible, empty list shows nothing.
    clickInfo(*m_a);
    // The list is empty, so nothing is selected and the click leaves the sentinel in place.
    QCOMPARE(shownText(*m_a), Sentinel);

    // A fixed key lets the same entry be found again when it is later marked as seen.
    const QByteArray key(56, 'D');
    const PersonDetails dora { "Dora", "dora@example.org", "555 0111", "Faro", "192.168.0.5" };
    // The arguments follow AddOrCheckPeer's order, with phone before mail, and not the field order
    // of PersonDetails.
    sessionsOf(*m_a).AddOrCheckPeer(
        dora.fullName, key, dora.location, dora.ip, dora.phone, dora.eMail);
    m_a->console()->RedrawBuddyList();
    showBuddyView(*m_a);
    QListWidget *buddies = widgetIn<QListWidget>(m_a->console(), "lst_Buddies");
    // There are two rows: the heading at row 0 and Dora at row 1.
    QCOMPARE(buddies->count(), 2);

    // The heading is nobody.
    buddies->setCurrentRow(0);
    clickInfo(*m_a);
    QCOMPARE(shownText(*m_a), Sentinel);

    // Dora has no sign of life yet, so her text must say she is not online.
    buddies->setCurrentRow(1);
    clickInfo(*m_a);
    QCOMPARE(shownText(*m_a), buddyInformationText(dora, false));
    QCOMPARE(m_a->console()->messageDialog().kind(), QString("OKONLY"));

    // Stamping her key with the current clock time makes her count as online. The redraw then
    // marks her row with "*  ".
    presenceOf(*m_a).UpdateBuddyList(key, m_a->clock().now());
    m_a->console()->RedrawBuddyList();
    QVERIFY(buddies->item(1)->text().startsWith("*  Dora"));
    // The row is selected again after the redraw, before the next click.
    buddies->setCurrentRow(1);
    clickInfo(*m_a);
    QCOMPARE(shownText(*m_a), buddyInformationText(dora, true));
}

// Alice calls Bob, Carol calls Bob: Alice holds Bob directly and Carol through Bob.
void TestMyInformation::shownAfterJoins()
{
    m_a = startCopy(AliceIp, *m_dirA, Alice);
    m_b = startCopy(BobIp, *m_dirB, Bob);
    m_c = startCopy(CarolIp, *m_dirC, Carol);
    QVERIFY(m_a && m_b && m_c);
    // Carol joins through Bob, so Alice holds two participants: Bob directly and Carol relayed
    // through Bob.
    QVERIFY(joinAndSettle(*m_a, *m_b, { m_a.get(), m_b.get(), m_c.get() }));
    QVERIFY(joinAndSettle(*m_c, *m_b, { m_a.get(), m_b.get(), m_c.get() }));
    QTRY_COMPARE_WITH_TIMEOUT(participantCount(*m_a), 2, 2 * Patience);

    QListWidget *list = widgetIn<QListWidget>(m_a->console(), "lst_Connections");
    // Row 0 of the connections list is the user herself, so the click shows her own text.
    list->setCurrentRow(0);
    clickInfo(*m_a);
    QCOMPARE(shownText(*m_a), ownInformationText(detailsOf(Alice, AliceIp)));
    QCOMPARE(m_a->console()->messageDialog().kind(), QString("OKONLY"));

    const ParticipantTable &table = sessionsOf(*m_a).participants();
    const ParticipantRecord *bob = table.at(table.findUserKey(m_b->state().profile.userKey, true));
    // Bob joined Alice directly, so his record must exist and must not be marked as relayed.
    QVERIFY(bob && !bob->relayed);
    // The test waits until Bob's record has a row after row 0 before it selects that row.
    QTRY_VERIFY_WITH_TIMEOUT(bob->listPosition > 0, Patience);
    list->setCurrentRow(bob->listPosition);
    clickInfo(*m_a);
    QCOMPARE(shownText(*m_a), participantInformationText(detailsOf(Bob, BobIp), {}));

    const ParticipantRecord *carol
        = table.at(table.findUserKey(m_c->state().profile.userKey, true));
    // Carol's record is marked as relayed, so her text must name Bob as the relay.
    QVERIFY(carol && carol->relayed);
    QTRY_VERIFY_WITH_TIMEOUT(carol->listPosition > 0, Patience);
    list->setCurrentRow(carol->listPosition);
    clickInfo(*m_a);
    QCOMPARE(shownText(*m_a), participantInformationText(detailsOf(Carol, CarolIp), Bob.fullName));
    // The relayed participant is in Alice's address book too.
    QTRY_VERIFY_WITH_TIMEOUT(
        bookOf(*m_a).book().indexOfUserKey(m_c->state().profile.userKey) >= 0, Patience);
}

// This test uses widgets and the message dialog, so it needs the full application object that
// QTEST_MAIN creates, and not a GUI-less main.
QTEST_MAIN(TestMyInformation)
#include "tst_MyInformation.moc"
