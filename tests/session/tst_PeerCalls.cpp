// Placing a call: the checks and dialogs before any connection, the wait, the failure report,
// the address box, acceptance in outbound-only mode, and the window title.
#include "alerts/MessageDialog.h"
#include "alerts/Sounds.h"
#include "platform/Platform.h"
#include "platform/SoundLayer.h"
#include "services/SocketArray.h"
#include "session/CallChecks.h"
#include "session/PeerSessions.h"
#include "session/SessionTexts.h"
#include "shell/ConsoleView.h"
#include "support/PeerHarness.h"

#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>

using namespace vqv;
using namespace vqv::test;

namespace {

// Alice's own address; init puts it back into the copy's localIp because checksBeforeCalling
// overwrites that value in its "no network" row.
const QString AliceIp = QStringLiteral("127.0.0.2");
const Person Alice { QStringLiteral("alice"), QStringLiteral("Alice Example"), {} };
const Person Bob { QStringLiteral("bob"), QStringLiteral("Bob Example"), {} };
// Nothing listens there.
const QString SilentIp = QStringLiteral("127.0.0.9");
// A failed call is detected by this advice line, counted before and after the call, because the
// console keeps lines from earlier tests.
const QString AdviceC
    = QStringLiteral("The person you are calling may not have VantrelQV running on his computer");
// failedCallIsReported expects one more of these lines after a failed call only in its
// ultra-secure row.
const QString UltraNote = QStringLiteral("NOTE: you are currently in ULTRA-SECURE mode.");

} // namespace

// All tests share the one copy m_a; init returns it to an idle, empty state before each.
class TestPeerCalls : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void sessionTitle_data();
    void sessionTitle();
    void checksBeforeCalling_data();
    void checksBeforeCalling();
    void failedCallIsReported_data();
    void failedCallIsReported();
    void hostNamesAreLookedUp();
    void addressBox();
    void outboundOnlyClosesCallsAtOnce();

private:
    // Waits until no call is waiting and no sending connection is left, so that a call from the
    // previous step cannot finish during the next one.
    void waitUntilIdle();

    QTemporaryDir m_dir;
    std::unique_ptr<Instance> m_a;
};

void TestPeerCalls::initTestCase()
{
    m_a = startCopy(AliceIp, m_dir, Alice);
    QVERIFY(m_a);
}

void TestPeerCalls::cleanupTestCase()
{
    m_a.reset();
}

void TestPeerCalls::init()
{
    // Waiting comes first: a call still pending could otherwise add a participant or a dialog
    // after the reset below.
    waitUntilIdle();
    sessionsOf(*m_a).participants().empty();
    sessionsOf(*m_a).RebuildParticipantLists();
    // The sound record and the dialog are also reset, so playedSound and isShowing only reflect
    // what the current test did.
    m_a->state().localIp = AliceIp;
    m_a->platform().sound().clearRecord();
    m_a->console()->messageDialog().closeDialog();
}

void TestPeerCalls::waitUntilIdle()
{
    QTRY_VERIFY_WITH_TIMEOUT(!sessionsOf(*m_a).callInProgress(), Patience);
    QTRY_COMPARE_WITH_TIMEOUT(connectionsOf(m_a->sckSend()), 0, Patience);
}

void TestPeerCalls::sessionTitle_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("title");
    // Zero connections gives the welcome text, one gives the singular "other", and three give
    // "others".
    QTest::newRow("none") << 0
                          << "VantrelQV - Welcome Ann Lee.  You currently have no connections.";
    QTest::newRow("one") << 1 << "VantrelQV - Connecting Ann Lee with 1 other.";
    QTest::newRow("three") << 3 << "VantrelQV - Connecting Ann Lee with 3 others.";
}

void TestPeerCalls::sessionTitle()
{
    QFETCH(int, count);
    QFETCH(QString, title);
    QCOMPARE(vqv::sessionTitle(QStringLiteral("Ann Lee"), count), title);
    QCOMPARE(ownParticipantLine(QStringLiteral("Ann Lee")), QString("Ann Lee      (me)"));
}

// Each row has to end before any connection is made: the test checks at the end that no call is
// waiting and no sending connection exists.
void TestPeerCalls::checksBeforeCalling_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("localIp");
    QTest::addColumn<int>("participants"); // strangers in the table, reporting 10.0.0.1 and on
    QTest::addColumn<QString>("dialog"); // the dialog showing at the end; empty: none
    QTest::addColumn<QString>("systemLine");
    QTest::addColumn<QString>("boxAfter");

    QTest::newRow("no network") << "127.0.0.3"
                                << "127.0.0.1" << 0 << "" << CallText::NoNetwork << "127.0.0.3";
    // An empty box shows a dialog asking for an address and puts the prompt text back into the
    // box.
    QTest::newRow("empty box") << "" << AliceIp << 0 << CallDialog::EnterAddress << ""
                               << "Enter IP Address";
    // Calling with the prompt text still in the box shows a warning, and the prompt stays in
    // place.
    QTest::newRow("prompt still shown: warning, then the hint")
        << "Enter IP Address" << AliceIp << 0 << CallDialog::NothingTyped << ""
        << "Enter IP Address";
    QTest::newRow("own address") << AliceIp << AliceIp << 0 << CallDialog::CallingYourself << ""
                                 << AliceIp;
    QTest::newRow("already connected")
        << "10.0.0.2" << AliceIp << 2 << CallDialog::AlreadyConnected << ""
        << "10.0.0.2";
    // Four strangers, one direct and three relayed, already reach the limit, so relayed
    // participants count toward it.
    QTest::newRow("at the limit, relayed included")
        << "127.0.0.3" << AliceIp << 4 << CallText::LimitReached << ""
        << "127.0.0.3";
}

void TestPeerCalls::checksBeforeCalling()
{
    QFETCH(QString, typed);
    QFETCH(QString, localIp);
    QFETCH(int, participants);
    QFETCH(QString, dialog);
    QFETCH(QString, systemLine);
    QFETCH(QString, boxAfter);
    m_a->state().localIp = localIp;
    PeerSessions &sessions = sessionsOf(*m_a);
    for (int n = 1; n <= participants; ++n) {
        ParticipantRecord r = stranger(*m_a, n);
        // Only stranger 1 is direct. Every later stranger is marked relayed.
        r.relayed = n > 1;
        sessions.participants().append(r);
    }
    // The participant lists are rebuilt so that the records appended above are in effect before
    // the call is attempted.
    sessions.RebuildParticipantLists();
    // When the row expects no system line, the count is not used.
    const int linesBefore = systemLine.isEmpty() ? 0 : linesWith(*m_a, systemLine);

    typeAndCall(*m_a, typed);
    MessageDialog &messages = m_a->console()->messageDialog();
    QCOMPARE(messages.isShowing(), !dialog.isEmpty());
    if (!dialog.isEmpty())
        QCOMPARE(messages.text(), dialog);
    if (!systemLine.isEmpty())
        QCOMPARE(linesWith(*m_a, systemLine), linesBefore + 1);
    QCOMPARE(widgetIn<QLineEdit>(m_a->console(), "txt_IP")->text(), boxAfter);
    QVERIFY(!sessions.callInProgress());
    QCOMPARE(connectionsOf(m_a->sckSend()), 0);
}

void TestPeerCalls::failedCallIsReported_data()
{
    QTest::addColumn<bool>("ultra");
    QTest::newRow("secure") << false;
    QTest::newRow("ultra-secure") << true;
}

// Runs one call to an address where nothing listens, once in secure mode and once in ultra-secure
// mode.
void TestPeerCalls::failedCallIsReported()
{
    QFETCH(bool, ultra);
    ConsoleView *console = m_a->console();
    if (ultra) {
        widgetIn<QLineEdit>(console, "txt_Password")->setText(QStringLiteral("tangerine-42"));
        widgetIn<QRadioButton>(console, "opt_Ultra")->setChecked(true);
        // Setting a password in ultra mode makes the session key differ from the default pass key;
        // the next check confirms this for each mode.
        console->SetPasswordClick();
    } else {
        widgetIn<QRadioButton>(console, "opt_Normal")->setChecked(true);
    }
    QCOMPARE(console->selectSessionKey() != m_a->state().defaultPassKey, ultra);
    const int advice = linesWith(*m_a, AdviceC);
    const int notes = linesWith(*m_a, UltraNote);

    // Nothing listens at SilentIp, so the call waits on one sending connection until the failure
    // is reported.
    typeAndCall(*m_a, SilentIp);
    PeerSessions &sessions = sessionsOf(*m_a);
    QVERIFY(sessions.callInProgress());
    QCOMPARE(connectionsOf(m_a->sckSend()), 1);
    // A second click while the call waits does nothing.
    typeAndCall(*m_a, QStringLiteral("127.0.0.8"));
    QCOMPARE(connectionsOf(m_a->sckSend()), 1);

    // The advice line shows that the failure has been reported. After that, no call is in
    // progress.
    QTRY_COMPARE_WITH_TIMEOUT(linesWith(*m_a, AdviceC), advice + 1, Patience);
    QCOMPARE(linesWith(*m_a, UltraNote), notes + (ultra ? 1 : 0));
    QVERIFY(!sessions.callInProgress());
    const auto *status1 = widgetIn<QLabel>(console, "txt_Status1");
    const auto *status2 = widgetIn<QLabel>(console, "txt_Status2");
    QCOMPARE(status1->text(), QString("  Call Error: "));
    QCOMPARE(status2->text(), QString("  Could not connect to 127.0.0.9."));
    // Status2 sits directly after Status1: its left edge equals Status1's right edge.
    QCOMPARE(status2->x(), status1->x() + status1->width());
    // The failed connection goes after the report.
    QTRY_COMPARE_WITH_TIMEOUT(connectionsOf(m_a->sckSend()), 0, Patience);
    // The failure plays the busy sound and writes no "No answer from" line.
    QVERIFY(playedSound(*m_a, SoundFile::Busy));
    QCOMPARE(linesWith(*m_a, "No answer from"), 0);
    // Puts the copy back into normal mode so that later tests do not run in ultra-secure mode.
    widgetIn<QRadioButton>(console, "opt_Normal")->setChecked(true);
}

void TestPeerCalls::hostNamesAreLookedUp()
{
    // A copy on 127.0.0.1 answers "localhost", looked up like any name; a name that does not
    // resolve (here refused by the resolver itself, so no server is asked) is a failed call.
    QTemporaryDir dir;
    auto bob = startCopy(QStringLiteral("127.0.0.1"), dir, Bob);
    QVERIFY(bob);

    const int advice = linesWith(*m_a, AdviceC);
    // The not-an-address dialog appears for a host name, yet the call still starts a lookup. When
    // the lookup fails, it ends like any other failed call.
    typeAndCall(*m_a, QStringLiteral("no such host"));
    QCOMPARE(m_a->console()->messageDialog().text(), QString(CallDialog::NotAnAddress));
    QVERIFY(sessionsOf(*m_a).callInProgress());
    QTRY_COMPARE_WITH_TIMEOUT(widgetIn<QLabel>(m_a->console(), "txt_Status2")->text(),
        QString("  Could not connect to no such host."), Patience);
    waitUntilIdle();
    QCOMPARE(linesWith(*m_a, AdviceC), advice + 1);
    QCOMPARE(participantCount(*m_a), 0);

    // A mixed-case name still resolves, reaches Bob, and joins both copies, even though the same
    // dialog is shown.
    typeAndCall(*m_a, QStringLiteral("LocalHost"));
    QCOMPARE(m_a->console()->messageDialog().text(), QString(CallDialog::NotAnAddress));
    QTRY_COMPARE_WITH_TIMEOUT(participantCount(*m_a), 1, Patience);
    QTRY_COMPARE_WITH_TIMEOUT(participantCount(*bob), 1, Patience);
    // Shutting Bob down ends the session, so Alice's count goes back to zero.
    bob.reset();
    QTRY_COMPARE_WITH_TIMEOUT(participantCount(*m_a), 0, Patience);
}

void TestPeerCalls::addressBox()
{
    QLineEdit *box = widgetIn<QLineEdit>(m_a->console(), "txt_IP");
    box->setText(QStringLiteral("Enter IP Address"));
    // A click on the box while it holds the prompt text clears it.
    QTest::mouseClick(box, Qt::LeftButton);
    QCOMPARE(box->text(), QString());
    // Enter in an empty box does nothing.
    QTest::keyClick(box, Qt::Key_Return);
    QVERIFY(!m_a->console()->messageDialog().isShowing());
    QVERIFY(!sessionsOf(*m_a).callInProgress());
    // Enter with an address in the box starts the call.
    box->setText(SilentIp);
    QTest::keyClick(box, Qt::Key_Return);
    QVERIFY(sessionsOf(*m_a).callInProgress());
    waitUntilIdle();
    // So does the glow picture's click.
    Q_EMIT widgetIn<Picture>(m_a->console(), "btn_Call_Glow")->Click();
    QVERIFY(sessionsOf(*m_a).callInProgress());
    waitUntilIdle();
}

void TestPeerCalls::outboundOnlyClosesCallsAtOnce()
{
    QTemporaryDir dir;
    // Started with "-o", Bob accepts no incoming calls. Alice sees the same failure as for an
    // address where nothing listens, and Bob keeps no receiving connection.
    auto bob = startCopy(QStringLiteral("127.0.0.3"), dir, Bob, { QStringLiteral("-o") });
    QVERIFY(bob);
    const int advice = linesWith(*m_a, AdviceC);
    typeAndCall(*m_a, QStringLiteral("127.0.0.3"));
    QTRY_COMPARE_WITH_TIMEOUT(linesWith(*m_a, AdviceC), advice + 1, Patience);
    QCOMPARE(widgetIn<QLabel>(m_a->console(), "txt_Status2")->text(),
        QString("  Could not connect to 127.0.0.3."));
    QCOMPARE(connectionsOf(bob->sckRcv()), 0);
    QCOMPARE(participantCount(*bob), 0);
    QCOMPARE(participantCount(*m_a), 0);
}

QTEST_MAIN(TestPeerCalls)
#include "tst_PeerCalls.moc"
