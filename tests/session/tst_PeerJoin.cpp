// Two copies on loopback addresses call each other: who joins, who is refused, and what each
// side shows.
#include "alerts/MessageDialog.h"
#include "alerts/Sounds.h"
#include "services/Cipher.h"
#include "services/SocketArray.h"
#include "session/CallChecks.h"
#include "session/PeerSessions.h"
#include "shell/ConsoleView.h"
#include "support/PeerHarness.h"

#include <QComboBox>
#include <QListWidget>
#include <QSignalSpy>
#include <QTest>

using namespace vqv;
using namespace vqv::test;

namespace {

const QString AliceIp = QStringLiteral("127.0.0.2");
const QString BobIp = QStringLiteral("127.0.0.3");
const Person Alice { QStringLiteral("alice"), QStringLiteral("Alice Example"), {} };
const Person Bob { QStringLiteral("bob"), QStringLiteral("Bob Example"), {} };

Person withPassword(Person person, const QString &password)
{
    person.ultraPassword = password;
    return person;
}

} // namespace

class TestPeerJoin : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void joins_data();
    void joins();
    void refusals_data();
    void refusals();
    void listCallMeantForSomeoneElseIsBounced();
    void callerAtItsLimitDoesNotCall();
    void calledCopyAtItsLimitSaysSessionFull();
    void callerKnownAlreadyIsClosed();

private:
    bool startBoth(const Person &alice, const Person &bob, const QStringList &bobArgs = {});

    std::unique_ptr<QTemporaryDir> m_dirA, m_dirB;
    std::unique_ptr<Instance> m_a, m_b;
};

void TestPeerJoin::init()
{
    m_dirA = std::make_unique<QTemporaryDir>();
    m_dirB = std::make_unique<QTemporaryDir>();
}

void TestPeerJoin::cleanup()
{
    m_a.reset();
    m_b.reset();
}

bool TestPeerJoin::startBoth(const Person &alice, const Person &bob, const QStringList &bobArgs)
{
    m_a = startCopy(AliceIp, *m_dirA, alice);
    m_b = startCopy(BobIp, *m_dirB, bob, bobArgs);
    return m_a && m_b;
}

void TestPeerJoin::joins_data()
{
    QTest::addColumn<QString>("alicePassword");
    QTest::addColumn<QString>("bobPassword");
    QTest::newRow("secure") << QString() << QString();
    QTest::newRow("ultra-secure, same password") << "tangerine-42"
                                                 << "tangerine-42";
}

void TestPeerJoin::joins()
{
    QFETCH(QString, alicePassword);
    QFETCH(QString, bobPassword);
    QVERIFY(startBoth(withPassword(Alice, alicePassword), withPassword(Bob, bobPassword)));
    const bool ultra = !alicePassword.isEmpty();
    QCOMPARE(m_a->state().sessionPassKey != m_a->state().defaultPassKey, ultra);
    QCOMPARE(m_a->console()->windowTitle(),
        QString("VantrelQV - Welcome Alice Example.  You currently have no connections."));

    typeAndCall(*m_a, BobIp);
    QVERIFY(sessionsOf(*m_a).callInProgress());
    QTRY_COMPARE_WITH_TIMEOUT(participantCount(*m_a), 1, Patience);
    QTRY_COMPARE_WITH_TIMEOUT(participantCount(*m_b), 1, Patience);
    QVERIFY(!sessionsOf(*m_a).callInProgress());
    // The lists that give each their place come after the handshake (and after their key).
    QVERIFY(settle({ m_a.get(), m_b.get() }));

    // Each holds the other, with the other's session token.
    PeerSessions &a = sessionsOf(*m_a);
    PeerSessions &b = sessionsOf(*m_b);
    const ParticipantRecord *bobAtAlice = a.participants().at(a.directParticipant(1, false));
    QVERIFY(bobAtAlice);
    QCOMPARE(bobAtAlice->userKey, m_b->state().profile.userKey);
    QCOMPARE(bobAtAlice->address, m_b->state().profile.userKey.right(10));
    QCOMPARE(bobAtAlice->reportedIp, BobIp);
    QCOMPARE(bobAtAlice->connectionAddress, BobIp);
    QCOMPARE(bobAtAlice->remotePort, int(testPort()));
    QCOMPARE(bobAtAlice->displayName, Bob.fullName);
    QCOMPARE(bobAtAlice->location, QString("Lisbon"));
    QCOMPARE(bobAtAlice->eMail, QString("bob@example.org"));
    QCOMPARE(bobAtAlice->phone, QString("555 0100"));
    QCOMPARE(bobAtAlice->sessionToken, b.sessionToken());
    QVERIFY(bobAtAlice->handshakeDone && !bobAtAlice->relayed && !bobAtAlice->incomingSide);
    QCOMPARE(bobAtAlice->listPosition, 1);

    const QList<int> aliceSlots = b.participants().slotsOnConnection(1, true);
    QCOMPARE(aliceSlots.size(), 1);
    const ParticipantRecord *aliceAtBob = b.participants().at(aliceSlots.first());
    QCOMPARE(aliceAtBob->userKey, m_a->state().profile.userKey);
    QCOMPARE(aliceAtBob->reportedIp, AliceIp);
    QCOMPARE(aliceAtBob->sessionToken, a.sessionToken());
    QTRY_VERIFY_WITH_TIMEOUT(aliceAtBob->handshakeDone, Patience);
    QCOMPARE(a.sessionToken().size(), 88);
    QVERIFY(a.sessionToken() != b.sessionToken());
    QCOMPARE(b.calleeUserKey(), m_a->state().profile.userKey);

    // The lists and titles on both sides.
    ConsoleView *aliceView = m_a->console();
    QCOMPARE(listLines(widgetIn<QListWidget>(aliceView, "lst_Connections")),
        QStringList({ "Alice Example      (me)", "Bob Example" }));
    QCOMPARE(comboLines(widgetIn<QComboBox>(aliceView, "cmb_SendTo")),
        QStringList({ "All", "Bob Example" }));
    QCOMPARE(
        aliceView->windowTitle(), QString("VantrelQV - Connecting Alice Example with 1 other."));
    QCOMPARE(listLines(widgetIn<QListWidget>(m_b->console(), "lst_Connections")),
        QStringList({ "Bob Example      (me)", "Alice Example" }));
    QCOMPARE(
        m_b->console()->windowTitle(), QString("VantrelQV - Connecting Bob Example with 1 other."));
    QCOMPARE(linesWith(*m_a, "rejected"), 0);
    QCOMPARE(linesWith(*m_b, "rejected"), 0);
    // Both raise the join alert with the other's name.
    QTRY_COMPARE_WITH_TIMEOUT(linesWith(*m_a, "Bob Example has joined this session."), 1, Patience);
    QTRY_COMPARE_WITH_TIMEOUT(
        linesWith(*m_b, "Alice Example has joined this session."), 1, Patience);

    // Calling the same address again is refused before any connection.
    typeAndCall(*m_a, BobIp);
    QCOMPARE(m_a->console()->messageDialog().text(),
        QString("You are already connected to this person."));
    QCOMPARE(connectionsOf(m_a->sckSend()), 1);

    // Bob's copy goes: Alice's session ends with its connection.
    m_b.reset();
    QTRY_COMPARE_WITH_TIMEOUT(participantCount(*m_a), 0, Patience);
    QTRY_COMPARE_WITH_TIMEOUT(connectionsOf(m_a->sckSend()), 0, Patience);
    QTRY_COMPARE_WITH_TIMEOUT(linesWith(*m_a, "Bob Example has left this session."), 1, Patience);
    QVERIFY(widgetIn<QListWidget>(aliceView, "lst_Connections")->count() == 0);
    QCOMPARE(comboLines(widgetIn<QComboBox>(aliceView, "cmb_SendTo")), QStringList({ "All" }));
    QCOMPARE(aliceView->windowTitle(),
        QString("VantrelQV - Welcome Alice Example.  You currently have no connections."));
}

void TestPeerJoin::refusals_data()
{
    QTest::addColumn<QString>("alicePassword");
    QTest::addColumn<QString>("bobPassword");
    QTest::addColumn<bool>("bobRejects");
    QTest::addColumn<bool>("bobReportsFailure");
    QTest::newRow("different ultra-secure passwords") << "tangerine-42"
                                                      << "clementine-7" << false << true;
    QTest::newRow("ultra-secure caller, secure callee") << "tangerine-42"
                                                        << "" << false << true;
    QTest::newRow("callee rejects calls") << ""
                                          << "" << true << false;
}

void TestPeerJoin::refusals()
{
    QFETCH(QString, alicePassword);
    QFETCH(QString, bobPassword);
    QFETCH(bool, bobRejects);
    QFETCH(bool, bobReportsFailure);
    QVERIFY(startBoth(withPassword(Alice, alicePassword), withPassword(Bob, bobPassword)));
    if (bobRejects)
        m_b->console()->AcceptCallsClick();
    QCOMPARE(m_b->state().acceptingCalls, !bobRejects);

    typeAndCall(*m_a, BobIp);
    QTRY_COMPARE_WITH_TIMEOUT(linesWith(*m_a, CallText::Bounced), 1, Patience);
    QCOMPARE(linesWith(*m_b, FailedAuthenticationLine(AliceIp)), bobReportsFailure ? 1 : 0);
    // Both ends let go of the connection; nobody joined.
    QTRY_COMPARE_WITH_TIMEOUT(connectionsOf(m_a->sckSend()), 0, Patience);
    QTRY_COMPARE_WITH_TIMEOUT(connectionsOf(m_b->sckRcv()), 0, Patience);
    QCOMPARE(participantCount(*m_a), 0);
    QCOMPARE(participantCount(*m_b), 0);
    QCOMPARE(widgetIn<QListWidget>(m_b->console(), "lst_Connections")->count(), 0);
    QCOMPARE(linesWith(*m_a, "No answer from"), 0);
    QCOMPARE(linesWith(*m_a, FailedAuthenticationLine(BobIp)), 0);
}

void TestPeerJoin::listCallMeantForSomeoneElseIsBounced()
{
    QVERIFY(startBoth(Alice, Bob));
    const QByteArray someoneElse = Cipher::KeyText(m_a->crypto1().MakeRandomKey(128));
    sessionsOf(*m_a).ListCall(
        BobIp, Bob.fullName, someoneElse, PeerSessions::CallSource::AddressBook);
    QTRY_COMPARE_WITH_TIMEOUT(linesWith(*m_a, CallText::Bounced), 1, Patience);
    QCOMPARE(linesWith(*m_b, "Connection attempt"), 0);
    QTRY_COMPARE_WITH_TIMEOUT(connectionsOf(m_b->sckRcv()), 0, Patience);
    QCOMPARE(participantCount(*m_b), 0);

    // The entry's own key is let in.
    QTRY_COMPARE_WITH_TIMEOUT(connectionsOf(m_a->sckSend()), 0, Patience);
    sessionsOf(*m_a).ListCall(
        BobIp, Bob.fullName, m_b->state().profile.userKey, PeerSessions::CallSource::AddressBook);
    QTRY_COMPARE_WITH_TIMEOUT(participantCount(*m_a), 1, Patience);
    QTRY_COMPARE_WITH_TIMEOUT(participantCount(*m_b), 1, Patience);
}

void TestPeerJoin::callerAtItsLimitDoesNotCall()
{
    QVERIFY(startBoth(Alice, Bob));
    for (int n = 1; n <= 4; ++n)
        sessionsOf(*m_a).participants().append(stranger(*m_a, n));
    typeAndCall(*m_a, BobIp);
    QCOMPARE(m_a->console()->messageDialog().text(),
        QString("You have reached the limit of 4 participants in one session."));
    QVERIFY(!sessionsOf(*m_a).callInProgress());
    QCOMPARE(connectionsOf(m_a->sckSend()), 0);

    sessionsOf(*m_a).ListCall(
        BobIp, Bob.fullName, m_b->state().profile.userKey, PeerSessions::CallSource::BuddyList);
    QVERIFY(!sessionsOf(*m_a).callInProgress());
    QCOMPARE(connectionsOf(m_a->sckSend()), 0);
}

void TestPeerJoin::calledCopyAtItsLimitSaysSessionFull()
{
    QVERIFY(startBoth(Alice, Bob));
    for (int n = 1; n <= 4; ++n)
        sessionsOf(*m_b).participants().append(stranger(*m_b, n));
    typeAndCall(*m_a, BobIp);
    QTRY_COMPARE_WITH_TIMEOUT(linesWith(*m_a, CallText::SessionFull), 1, Patience);
    QVERIFY(playedSound(*m_a, SoundFile::Busy));
    QTRY_COMPARE_WITH_TIMEOUT(connectionsOf(m_b->sckRcv()), 0, Patience);
    QTRY_COMPARE_WITH_TIMEOUT(connectionsOf(m_a->sckSend()), 0, Patience);
    QCOMPARE(participantCount(*m_b), 4);
    QCOMPARE(participantCount(*m_a), 0);
    QCOMPARE(linesWith(*m_a, CallText::Bounced), 0);
    QCOMPARE(linesWith(*m_b, "Connection attempt"), 0);
}

void TestPeerJoin::callerKnownAlreadyIsClosed()
{
    QVERIFY(startBoth(Alice, Bob));
    // Bob knows Alice already, through someone else.
    ParticipantRecord relayed = stranger(*m_b, 1);
    relayed.userKey = m_a->state().profile.userKey;
    relayed.relayed = true;
    sessionsOf(*m_b).participants().append(relayed);

    typeAndCall(*m_a, BobIp);
    QTRY_VERIFY_WITH_TIMEOUT(!sessionsOf(*m_a).callInProgress(), Patience);
    // Bob answers nothing and closes; Alice lets go without waiting for an answer.
    QTRY_COMPARE_WITH_TIMEOUT(connectionsOf(m_b->sckRcv()), 0, Patience);
    QTRY_COMPARE_WITH_TIMEOUT(connectionsOf(m_a->sckSend()), 0, Patience);
    QCOMPARE(participantCount(*m_a), 0);
    QCOMPARE(participantCount(*m_b), 1);
    QCOMPARE(linesWith(*m_a, "No answer from"), 0);
    QCOMPARE(linesWith(*m_a, "rejected"), 0);
}

QTEST_MAIN(TestPeerJoin)
#include "tst_PeerJoin.moc"
