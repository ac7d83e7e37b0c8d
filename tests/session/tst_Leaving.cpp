// Leaving a session: hang-up, disconnecting one participant, and the leave notices that tell the
// others, between copies on loopback addresses.
#include "alerts/MessageDialog.h"
#include "alerts/Sounds.h"
#include "chat/ChatLines.h"
#include "services/SocketArray.h"
#include "session/Frames.h"
#include "session/KeyScrambling.h"
#include "session/ParticipantsPanel.h"
#include "session/PeerSessions.h"
#include "shell/ConsoleView.h"
#include "support/PeerHarness.h"

#include <QComboBox>
#include <QCoroTask>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <QTextEdit>

using namespace vqv;
using namespace vqv::test;

namespace {

const QString AliceIp = QStringLiteral("127.0.0.2");
const QString BobIp = QStringLiteral("127.0.0.3");
const Person Alice { QStringLiteral("alice"), QStringLiteral("Alice Example"), {} };
const Person Bob { QStringLiteral("bob"), QStringLiteral("Bob Example"), {} };
const QString Welcome
    = QStringLiteral("VantrelQV - Welcome %1.  You currently have no connections.");

Picture *dialogArea(Instance &instance, const char *name)
{
    QWidget *window = instance.console()->messageDialog().window();
    return window ? window->findChild<Picture *>(QLatin1String(name)) : nullptr;
}

void clickDialog(Instance &instance, const char *name)
{
    Picture *area = dialogArea(instance, name);
    QVERIFY(area && !area->isHidden());
    QTest::mouseClick(area, Qt::LeftButton);
}

// Selects the participants-list line of `name` and clicks the disconnect button.
void disconnectFrom(Instance &instance, const QString &name)
{
    QListWidget *list = widgetIn<QListWidget>(instance.console(), "lst_Connections");
    const QList<QListWidgetItem *> found = list->findItems(name, Qt::MatchExactly);
    QVERIFY(found.size() == 1);
    list->setCurrentItem(found.first());
    instance.console()->participantsPanel().KillClick();
}

bool sessionEnded(Instance &instance)
{
    ConsoleView *console = instance.console();
    return participantCount(instance) == 0
        && widgetIn<QListWidget>(console, "lst_Connections")->count() == 0
        && comboLines(widgetIn<QComboBox>(console, "cmb_SendTo")) == QStringList { "All" }
    && console->windowTitle() == Welcome.arg(instance.state().profile.fullName);
}

} // namespace

class TestLeaving : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void scramblingSchedule();
    void hangUpWithNobody();
    void hangUp_data();
    void hangUp();
    void disconnectDirectParticipant();
    void disconnectAskesFirstWhenOthersGoToo_data();
    void disconnectAskesFirstWhenOthersGoToo();
    void leaveNotices();
    void noticeBeforeTheListThatNamesThem();
    void comingBackSoonAfterLeaving_data();
    void comingBackSoonAfterLeaving();
    void hangUpInTheMiddleOfAChain();
    void disconnectingARelayedParticipant();

private:
    bool joinPair();
    bool formChainOfFour();
    Instance &chain(int k) const { return *m_chain[k]; }
    QList<Instance *> chainCopies() const;

    std::unique_ptr<QTemporaryDir> m_dirA, m_dirB;
    std::unique_ptr<Instance> m_a, m_b;
    QList<std::shared_ptr<QTemporaryDir>> m_chainDirs;
    std::vector<std::unique_ptr<Instance>> m_chain;
};

void TestLeaving::init()
{
    m_dirA = std::make_unique<QTemporaryDir>();
    m_dirB = std::make_unique<QTemporaryDir>();
}

void TestLeaving::cleanup()
{
    m_a.reset();
    m_b.reset();
    m_chain.clear();
    m_chainDirs.clear();
}

QList<Instance *> TestLeaving::chainCopies() const
{
    QList<Instance *> all;
    for (const auto &instance : m_chain)
        all.append(instance.get());
    return all;
}

// A-B-C-D: each calls the next; all four know each other and the lists have settled.
bool TestLeaving::formChainOfFour()
{
    const QList<Person> people { Alice, Bob, { "carol", "Carol Example", {} },
        { "dave", "Dave Example", {} } };
    for (int k = 0; k < 4; ++k) {
        m_chainDirs.append(std::make_shared<QTemporaryDir>());
        m_chain.push_back(
            startCopy(QStringLiteral("127.0.0.%1").arg(k + 2), *m_chainDirs[k], people[k]));
        if (!m_chain.back())
            return false;
    }
    return formChain(chainCopies());
}

bool TestLeaving::joinPair()
{
    m_a = startCopy(AliceIp, *m_dirA, Alice);
    m_b = startCopy(BobIp, *m_dirB, Bob);
    return m_a && m_b && joinAndSettle(*m_a, *m_b);
}

void TestLeaving::scramblingSchedule()
{
    // Every copy uses this schedule: position p (from 1) is raised by 15 + (7p mod 26).
    const QByteArray zeros(56, '0');
    const QByteArray scrambled = ScrambleKey(zeros);
    for (int p = 1; p <= zeros.size(); ++p)
        QCOMPARE(int(scrambled.at(p - 1)) - '0', 15 + (7 * p) % 26);
    QCOMPARE(scrambled.left(4), QByteArray("FMTA")); // shifts 22, 29, 36 and 17

    // On the key-text alphabet, every position gives a printable code that no marker or line
    // break uses.
    const QByteArray alphabet = "0123456789ABCDEF";
    for (const char c : alphabet) {
        const QByteArray key(56, c);
        const QByteArray out = ScrambleKey(key);
        for (const char s : out) {
            QVERIFY2(s > ' ' && s < 127, out.constData());
            QVERIFY2(!QByteArray("<>$#\r\n").contains(s), out.constData());
        }
        QCOMPARE(UnscrambleKey(out), key);
    }
}

void TestLeaving::hangUpWithNobody()
{
    m_a = startCopy(AliceIp, *m_dirA, Alice);
    QVERIFY(m_a);
    m_a->console()->HangUpGlowClick();
    QTRY_COMPARE_WITH_TIMEOUT(
        linesWith(*m_a, "You are not currently in a chat session."), 1, Patience);
    QCOMPARE(linesWith(*m_a, "You are disconnected from the chat session."), 0);
    QVERIFY(!m_a->console()->messageDialog().isShowing());
}

void TestLeaving::hangUp_data()
{
    QTest::addColumn<bool>("callerHangsUp");
    QTest::newRow("the caller hangs up") << true;
    QTest::newRow("the called copy hangs up") << false;
}

// One direct participant: no question. The copy that hangs up sends nothing; the other sees its
// connection close and raises the leave alert once.
void TestLeaving::hangUp()
{
    QFETCH(bool, callerHangsUp);
    QVERIFY(joinPair());
    Instance &leaving = callerHangsUp ? *m_a : *m_b;
    Instance &staying = callerHangsUp ? *m_b : *m_a;
    const QString leaver = leaving.state().profile.fullName;
    const QString stayer = staying.state().profile.fullName;

    QTest::mouseClick(widgetIn<Picture>(leaving.console(), "btn_HangUp_Glow"), Qt::LeftButton);
    QVERIFY(!leaving.console()->messageDialog().isShowing());
    QTRY_COMPARE_WITH_TIMEOUT(
        linesWith(leaving, "You are disconnected from the chat session."), 1, Patience);
    QVERIFY(sessionEnded(leaving));
    QVERIFY(playedSound(leaving, SoundFile::Leave));
    // The connection of the call is gone on both sides (others, such as buddy probes, may come
    // and go on the listening side).
    QTRY_VERIFY_WITH_TIMEOUT(
        !(callerHangsUp ? leaving.sckSend() : leaving.sckRcv()).isLoaded(1), Patience);

    QTRY_VERIFY_WITH_TIMEOUT(sessionEnded(staying), Patience);
    QTRY_VERIFY_WITH_TIMEOUT(
        !(callerHangsUp ? staying.sckRcv() : staying.sckSend()).isLoaded(1), Patience);
    // The leave alert writes its line a moment after the participant went.
    QTRY_COMPARE_WITH_TIMEOUT(linesWith(staying, leaver + " has left this session."), 1, Patience);
    QCOMPARE(linesWith(leaving, stayer + " has left this session."), 0);
    QCOMPARE(linesWith(staying, "You are disconnected"), 0);
    // The listener stays: the two can meet again.
    QVERIFY(joinAndSettle(*m_a, *m_b));
    QCOMPARE(participantCount(*m_a), 1);
    QCOMPARE(participantCount(*m_b), 1);
}

void TestLeaving::disconnectDirectParticipant()
{
    QVERIFY(joinPair());
    disconnectFrom(*m_a, Bob.fullName);
    QVERIFY(!m_a->console()->messageDialog().isShowing());
    QTRY_VERIFY_WITH_TIMEOUT(sessionEnded(*m_a), Patience);
    QTRY_VERIFY_WITH_TIMEOUT(sessionEnded(*m_b), Patience);
    QTRY_COMPARE_WITH_TIMEOUT(linesWith(*m_a, "Bob Example has left this session."), 1, Patience);
    QTRY_COMPARE_WITH_TIMEOUT(linesWith(*m_b, "Alice Example has left this session."), 1, Patience);
    QCOMPARE(connectionsOf(m_a->sckSend()), 0);
    // Unlike a hang-up, no closing line.
    QCOMPARE(linesWith(*m_a, "You are disconnected from the chat session."), 0);
}

void TestLeaving::disconnectAskesFirstWhenOthersGoToo_data()
{
    QTest::addColumn<bool>("chooseRelayed");
    QTest::addColumn<bool>("confirm");
    QTest::newRow("relayed participant, cancelled") << true << false;
    QTest::newRow("relayed participant, confirmed") << true << true;
    QTest::newRow("relaying neighbour, confirmed") << false << true;
}

// Alice reaches a stranger through Bob: either of the two goes only with the other.
void TestLeaving::disconnectAskesFirstWhenOthersGoToo()
{
    QFETCH(bool, chooseRelayed);
    QFETCH(bool, confirm);
    QVERIFY(joinPair());
    PeerSessions &alice = sessionsOf(*m_a);
    ParticipantRecord relayed = stranger(*m_a, 1);
    relayed.socketIndex = 1;
    relayed.incomingSide = false;
    relayed.relayed = true;
    alice.participants().append(relayed);
    alice.RebuildParticipantLists();
    QCOMPARE(listLines(widgetIn<QListWidget>(m_a->console(), "lst_Connections")),
        QStringList({ "Alice Example      (me)", "Bob Example", "Stranger 1" }));

    disconnectFrom(*m_a, chooseRelayed ? relayed.displayName : Bob.fullName);
    MessageDialog &dialog = m_a->console()->messageDialog();
    QVERIFY(dialog.isShowing());
    QCOMPARE(dialog.kind(), QString("OKCANCEL"));
    QCOMPARE(dialog.text(),
        chooseRelayed ? QString("The person you are about to disconnect from is relayed through "
                                "another person.\r\n\r\nYou cannot disconnect from this person "
                                "without also disconnecting from:\r\n\r\nBob Example\r\n\r\n"
                                "Continue?")
                      : QString("The person you are about to disconnect from is currently "
                                "connecting you to other people. If you disconnect from this "
                                "person, you will also disconnect from the following relay "
                                "clients:\r\n\r\nStranger 1\r\n\r\nContinue?"));
    if (!confirm) {
        clickDialog(*m_a, "btn_Cancel");
        QVERIFY(!dialog.isShowing());
        QCOMPARE(participantCount(*m_a), 2);
        QCOMPARE(connectionsOf(m_a->sckSend()), 1);
        return;
    }
    clickDialog(*m_a, "btn_OK");
    QTRY_VERIFY_WITH_TIMEOUT(sessionEnded(*m_a), Patience);
    QTRY_COMPARE_WITH_TIMEOUT(linesWith(*m_a, "Bob Example has left this session."), 1, Patience);
    QTRY_COMPARE_WITH_TIMEOUT(linesWith(*m_a, "Stranger 1 has left this session."), 1, Patience);
    QCOMPARE(connectionsOf(m_a->sckSend()), 0);
    QTRY_VERIFY_WITH_TIMEOUT(sessionEnded(*m_b), Patience);
}

// Notices come twice; only a relayed participant carried by the arriving connection goes, once.
void TestLeaving::leaveNotices()
{
    QVERIFY(joinPair());
    PeerSessions &alice = sessionsOf(*m_a);
    ParticipantRecord relayed = stranger(*m_a, 1);
    relayed.socketIndex = 1;
    relayed.incomingSide = false;
    relayed.relayed = true;
    alice.participants().append(relayed);
    ParticipantRecord elsewhere = stranger(*m_a, 2); // reached through another connection
    elsewhere.relayed = true;
    alice.participants().append(elsewhere);
    alice.RebuildParticipantLists();
    QCOMPARE(participantCount(*m_a), 3);

    SocketElement *bobToAlice = m_b->sckRcv().element(1);
    QVERIFY(bobToAlice);
    // Notices naming Alice's own direct participant and someone behind another connection,
    // then the stranger's, sent twice as every copy sends them.
    for (const QByteArray &key : { m_b->state().profile.userKey, elsewhere.userKey })
        QVERIFY(bobToAlice->SendData(leaveNoticeFrame(key)));
    QCoro::waitFor(sessionsOf(*m_b).SendLeaveNotice(relayed.userKey));
    // A line after them on the same connection: once it shows, all of them were handled, and
    // the one alert they raised has been started.
    widgetIn<QTextEdit>(m_b->console(), "txt_Message")
        ->setPlainText(QStringLiteral("after the notices"));
    m_b->console()->chatLines().SendGlowClick();
    QTRY_COMPARE_WITH_TIMEOUT(linesWith(*m_a, "after the notices"), 1, Patience);

    QTRY_COMPARE_WITH_TIMEOUT(linesWith(*m_a, "Stranger 1 has left this session."), 1, Patience);
    QCOMPARE(linesWith(*m_a, "has left this session."), 1);
    QCOMPARE(participantCount(*m_a), 2);
    QCOMPARE(listLines(widgetIn<QListWidget>(m_a->console(), "lst_Connections")),
        QStringList({ "Alice Example      (me)", "Bob Example", "Stranger 2" }));
    QCOMPARE(m_a->console()->windowTitle(),
        QString("VantrelQV - Connecting Alice Example with 2 others."));
}

// Someone behind Bob leaves while a list of Bob's naming them is still on its way: the notice
// comes first, and the list must not bring them back at Alice.
void TestLeaving::noticeBeforeTheListThatNamesThem()
{
    QVERIFY(joinPair());
    PeerSessions &bob = sessionsOf(*m_b);
    QList<ParticipantRecord> behindBob;
    for (int n = 1; n <= 2; ++n) {
        ParticipantRecord record = stranger(*m_b, n);
        record.relayed = true;
        bob.participants().append(record);
        behindBob.append(record);
    }
    SocketElement *bobToAlice = m_b->sckRcv().element(1);
    QVERIFY(bobToAlice);
    QVERIFY(bobToAlice->SendData(leaveNoticeFrame(behindBob[0].userKey)));
    QCoro::waitFor(bob.SendParticipantList());

    // The records are taken in order: once the second shows, the first has been judged.
    const QListWidget *list = widgetIn<QListWidget>(m_a->console(), "lst_Connections");
    QTRY_VERIFY_WITH_TIMEOUT(listLines(list).contains(QStringLiteral("Stranger 2")), Patience);
    QCOMPARE(
        listLines(list), QStringList({ "Alice Example      (me)", "Bob Example", "Stranger 2" }));
    QCOMPARE(participantCount(*m_a), 2);
    QCOMPARE(linesWith(*m_a, "has left this session."), 0);
}

void TestLeaving::comingBackSoonAfterLeaving_data()
{
    QTest::addColumn<bool>("sameSession");
    QTest::newRow("hangs up and calls again: a new session") << false;
    QTest::newRow("cut off with someone behind, calls again: the same session") << true;
}

// Someone leaves and comes back at once: the copies that remember the departure must still list
// them (and whoever is behind them) again, whether they come back in a new session or in the one
// they kept with someone else.
void TestLeaving::comingBackSoonAfterLeaving()
{
    QFETCH(bool, sameSession);
    QVERIFY(formChainOfFour());
    Instance &bob = chain(1);
    Instance &carol = chain(2);
    Instance &dave = chain(3);
    if (sameSession) {
        // Bob cuts Carol off; Carol and Dave keep each other, and Carol calls Bob again.
        disconnectFrom(bob, QStringLiteral("Carol Example"));
        clickDialog(bob, "btn_OK");
        for (int k = 0; k < 4; ++k)
            QTRY_COMPARE_WITH_TIMEOUT(participantCount(chain(k)), 1, Patience);
        QVERIFY(joinAndSettle(carol, bob, chainCopies()));
    } else {
        QTest::mouseClick(widgetIn<Picture>(dave.console(), "btn_HangUp_Glow"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(sessionEnded(dave), Patience);
        for (int k = 0; k < 3; ++k)
            QTRY_COMPARE_WITH_TIMEOUT(participantCount(chain(k)), 2, Patience);
        QVERIFY(joinAndSettle(dave, carol, chainCopies()));
    }
    QTRY_VERIFY_WITH_TIMEOUT(knowEachOther(chainCopies()), Patience);
}

// Bob relays between Alice and Carol, who relays Dave. Bob hangs up after the question: Alice is
// left alone; Carol and Dave keep each other. Notices come twice; each alert comes once.
void TestLeaving::hangUpInTheMiddleOfAChain()
{
    QVERIFY(formChainOfFour());
    Instance &alice = chain(0);
    Instance &bob = chain(1);
    Instance &carol = chain(2);
    Instance &dave = chain(3);

    QTest::mouseClick(widgetIn<Picture>(bob.console(), "btn_HangUp_Glow"), Qt::LeftButton);
    MessageDialog &dialog = bob.console()->messageDialog();
    QVERIFY(dialog.isShowing());
    QCOMPARE(dialog.kind(), QString("YESNO"));
    QCOMPARE(dialog.text(),
        QString("Are you sure?  These people are connected through you.  If you disconnect, "
                "they will be disconnected from each other:\r\n\r\nAlice Example\r\n"
                "Carol Example\r\n    - Dave Example  ( Relay of Carol Example )\r\n"));
    QCOMPARE(participantCount(bob), 3); // nothing happens before the answer
    clickDialog(bob, "btn_Yes");

    QTRY_COMPARE_WITH_TIMEOUT(
        linesWith(bob, "You are disconnected from the chat session."), 1, Patience);
    QVERIFY(sessionEnded(bob));
    QCOMPARE(linesWith(bob, "has left this session."), 0);
    QTRY_VERIFY_WITH_TIMEOUT(sessionEnded(alice), Patience);
    QTRY_VERIFY_WITH_TIMEOUT(participantCount(carol) == 1 && participantCount(dave) == 1, Patience);
    // Carol's notices came before a line of hers that comes after them.
    widgetIn<QTextEdit>(carol.console(), "txt_Message")->setPlainText(QStringLiteral("still here"));
    carol.console()->chatLines().SendGlowClick();
    QTRY_COMPARE_WITH_TIMEOUT(linesWith(dave, "still here"), 1, Patience);

    // Each leave alert writes its line a moment after the participant went.
    for (const char *name : { "Bob Example", "Carol Example", "Dave Example" }) {
        QTRY_COMPARE_WITH_TIMEOUT(
            linesWith(alice, QString::fromLatin1(name) + " has left this session."), 1, Patience);
    }
    for (Instance *copy : { &carol, &dave }) {
        QTRY_COMPARE_WITH_TIMEOUT(
            linesWith(*copy, "Alice Example has left this session."), 1, Patience);
        QTRY_COMPARE_WITH_TIMEOUT(
            linesWith(*copy, "Bob Example has left this session."), 1, Patience);
        QCOMPARE(linesWith(*copy, "has left this session."), 2);
    }
    QCOMPARE(listLines(widgetIn<QListWidget>(carol.console(), "lst_Connections")),
        QStringList({ "Carol Example      (me)", "Dave Example" }));
    QCOMPARE(listLines(widgetIn<QListWidget>(dave.console(), "lst_Connections")),
        QStringList({ "Dave Example      (me)", "Carol Example" }));
    QCOMPARE(comboLines(widgetIn<QComboBox>(dave.console(), "cmb_SendTo")),
        QStringList({ "All", "Carol Example" }));
    QCOMPARE(carol.console()->windowTitle(),
        QString("VantrelQV - Connecting Carol Example with 1 other."));
    QCOMPARE(dave.console()->windowTitle(),
        QString("VantrelQV - Connecting Dave Example with 1 other."));
}

// Alice disconnects Dave, whom Bob relays: after the question, Bob and everyone behind him go.
// Bob announces Alice's departure to Carol and Dave.
void TestLeaving::disconnectingARelayedParticipant()
{
    QVERIFY(formChainOfFour());
    Instance &alice = chain(0);
    Instance &bob = chain(1);

    disconnectFrom(alice, QStringLiteral("Dave Example"));
    MessageDialog &dialog = alice.console()->messageDialog();
    QVERIFY(dialog.isShowing());
    QCOMPARE(dialog.text(),
        QString("The person you are about to disconnect from is relayed through another "
                "person.\r\n\r\nYou cannot disconnect from this person without also "
                "disconnecting from:\r\n\r\nBob Example\r\n\r\nContinue?"));
    clickDialog(alice, "btn_OK");

    QTRY_VERIFY_WITH_TIMEOUT(sessionEnded(alice), Patience);
    for (const char *name : { "Bob Example", "Carol Example", "Dave Example" }) {
        QTRY_COMPARE_WITH_TIMEOUT(
            linesWith(alice, QString::fromLatin1(name) + " has left this session."), 1, Patience);
    }
    QCOMPARE(connectionsOf(alice.sckSend()), 0);

    QTRY_COMPARE_WITH_TIMEOUT(participantCount(bob), 2, Patience);
    widgetIn<QTextEdit>(bob.console(), "txt_Message")->setPlainText(QStringLiteral("we go on"));
    bob.console()->chatLines().SendGlowClick();
    for (int k = 1; k < 4; ++k) {
        Instance &copy = chain(k);
        QTRY_COMPARE_WITH_TIMEOUT(linesWith(copy, "we go on"), 1, Patience);
        QCOMPARE(participantCount(copy), 2);
        QTRY_COMPARE_WITH_TIMEOUT(
            linesWith(copy, "Alice Example has left this session."), 1, Patience);
        QCOMPARE(linesWith(copy, "has left this session."), 1);
        QCOMPARE(widgetIn<QListWidget>(copy.console(), "lst_Connections")->count(), 3);
        QCOMPARE(copy.console()->windowTitle(),
            "VantrelQV - Connecting " + copy.state().profile.fullName + " with 2 others.");
    }
}

QTEST_MAIN(TestLeaving)
#include "tst_Leaving.moc"
