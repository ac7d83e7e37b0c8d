// The information button: the user's own line, a direct and a relayed participant, and a buddy
// online or not.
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

namespace {

const QString AliceIp = QStringLiteral("127.0.0.2");
const QString BobIp = QStringLiteral("127.0.0.3");
const QString CarolIp = QStringLiteral("127.0.0.4");
const Person Alice { QStringLiteral("alice"), QStringLiteral("Alice Example"), {} };
const Person Bob { QStringLiteral("bob"), QStringLiteral("Bob Example"), {} };
const Person Carol { QStringLiteral("carol"), QStringLiteral("Carol Example"), {} };
const QString Sentinel = QStringLiteral("nothing shown since");

QString shownText(Instance &instance)
{
    return instance.console()->messageDialog().text();
}

void clickInfo(Instance &instance)
{
    instance.console()->messageDialog().ShowMessage(QStringLiteral("OKONLY"), Sentinel);
    instance.console()->contacts().information().InfoClick();
}

void showBuddyView(Instance &instance)
{
    instance.console()->lst_Connections->hide();
    instance.console()->lst_Buddies->show();
}

} // namespace

class TestMyInformation : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void privateSuffix_data();
    void privateSuffix();
    void ownLineAndDirectParticipant();
    void buddyOnlineOrNot();
    void relayedParticipantNamesItsRelay();

private:
    std::unique_ptr<QTemporaryDir> m_dirA, m_dirB, m_dirC;
    std::unique_ptr<Instance> m_a, m_b, m_c;
};

void TestMyInformation::init()
{
    m_dirA = std::make_unique<QTemporaryDir>();
    m_dirB = std::make_unique<QTemporaryDir>();
    m_dirC = std::make_unique<QTemporaryDir>();
}

void TestMyInformation::cleanup()
{
    m_a.reset();
    m_b.reset();
    m_c.reset();
}

void TestMyInformation::privateSuffix_data()
{
    QTest::addColumn<QString>("ip");
    QTest::addColumn<QString>("suffix");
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
    QVERIFY(
        participantInformationText(person, {}).contains("IP Address:  " + ip + suffix + "\r\n"));
    QVERIFY(buddyInformationText(person, false).contains("IP Address:  " + ip + suffix + "\r\n"));
    // The user's own address never carries the note.
    QVERIFY(ownInformationText(person).endsWith("IP Address:  " + ip + "\r\n\r\n"));
}

void TestMyInformation::ownLineAndDirectParticipant()
{
    m_a = startCopy(AliceIp, *m_dirA, Alice);
    m_b = startCopy(BobIp, *m_dirB, Bob);
    QVERIFY(m_a && m_b);
    // No participants yet: the visible, empty list shows nothing.
    clickInfo(*m_a);
    QCOMPARE(shownText(*m_a), Sentinel);

    QVERIFY(joinAndSettle(*m_a, *m_b));
    QListWidget *list = m_a->console()->lst_Connections;
    list->setCurrentRow(0);
    clickInfo(*m_a);
    QCOMPARE(shownText(*m_a),
        QString("My Information\r\n\r\nFull Name:  Alice Example\r\nEmail:  alice@example.org\r\n"
                "Phone:  555 0100\r\nLocation:  Lisbon\r\nIP Address:  127.0.0.2\r\n\r\n"));
    QCOMPARE(m_a->console()->messageDialog().kind(), QString("OKONLY"));

    const ParticipantTable &table = sessionsOf(*m_a).participants();
    const int bob = table.findUserKey(m_b->state().profile.userKey, true);
    QTRY_VERIFY_WITH_TIMEOUT(table.at(bob) && table.at(bob)->listPosition > 0, Patience);
    list->setCurrentRow(table.at(bob)->listPosition);
    clickInfo(*m_a);
    QCOMPARE(shownText(*m_a),
        QString("Full Name:  Bob Example\r\n\r\nEmail:  bob@example.org\r\nPhone:  555 0100\r\n"
                "Location:  Lisbon\r\nIP Address:  127.0.0.3\r\n\r\nConnection Type:\r\n"
                "Direct Connection"));
}

void TestMyInformation::buddyOnlineOrNot()
{
    m_a = startCopy(AliceIp, *m_dirA, Alice);
    QVERIFY(m_a);
    const QByteArray key(56, 'D');
    sessionsOf(*m_a).AddOrCheckPeer(
        "Dora", key, "Faro", "192.168.0.5", "555 0111", "dora@example.org");
    m_a->console()->RedrawBuddyList();
    showBuddyView(*m_a);
    QListWidget *buddies = m_a->console()->lst_Buddies;
    QCOMPARE(buddies->count(), 2);

    // The heading is nobody.
    buddies->setCurrentRow(0);
    clickInfo(*m_a);
    QCOMPARE(shownText(*m_a), Sentinel);

    const QString details
        = "Full Name:  Dora\r\n\r\nEmail:  dora@example.org\r\nPhone:  555 "
          "0111\r\nLocation:  Faro\r\nIP Address:  192.168.0.5   (Private)\r\n\r\n"
          "Online Status: \r\nCurrently ";
    buddies->setCurrentRow(1);
    clickInfo(*m_a);
    QCOMPARE(shownText(*m_a), details + "not online");

    buddiesOf(*m_a).UpdateBuddyList(key, m_a->clock().now());
    m_a->console()->RedrawBuddyList();
    QVERIFY(buddies->item(1)->text().startsWith("*  Dora"));
    buddies->setCurrentRow(1);
    clickInfo(*m_a);
    QCOMPARE(shownText(*m_a), details + "online");
}

void TestMyInformation::relayedParticipantNamesItsRelay()
{
    m_a = startCopy(AliceIp, *m_dirA, Alice);
    m_b = startCopy(BobIp, *m_dirB, Bob);
    m_c = startCopy(CarolIp, *m_dirC, Carol);
    QVERIFY(m_a && m_b && m_c);
    QVERIFY(joinAndSettle(*m_a, *m_b, { m_a.get(), m_b.get(), m_c.get() }));
    QVERIFY(joinAndSettle(*m_c, *m_b, { m_a.get(), m_b.get(), m_c.get() }));
    // Carol reaches Alice through Bob's list.
    QTRY_COMPARE_WITH_TIMEOUT(participantCount(*m_a), 2, 2 * Patience);
    const ParticipantTable &table = sessionsOf(*m_a).participants();
    const ParticipantRecord *carol
        = table.at(table.findUserKey(m_c->state().profile.userKey, true));
    QVERIFY(carol && carol->relayed);
    QTRY_VERIFY_WITH_TIMEOUT(carol->listPosition > 0, Patience);
    m_a->console()->lst_Connections->setCurrentRow(carol->listPosition);
    clickInfo(*m_a);
    QCOMPARE(shownText(*m_a),
        QString("Full Name:  Carol Example\r\n\r\nEmail:  carol@example.org\r\nPhone:  555 "
                "0100\r\nLocation:  Lisbon\r\nIP Address:  127.0.0.4\r\n\r\nConnection Type:\r\n"
                "Relay through Bob Example"));
    // The relayed participant is in Alice's address book too.
    QTRY_VERIFY_WITH_TIMEOUT(
        bookOf(*m_a).book().indexOfUserKey(m_c->state().profile.userKey) >= 0, Patience);
}

QTEST_MAIN(TestMyInformation)
#include "tst_MyInformation.moc"
