// Chat lines in a chain of four copies A-B-C-D: public lines reach everyone once, private lines
// pass the relaying copies unseen, and many lines at once through connections that cut and
// merge the byte stream arrive exactly once, in order.
#include "chat/ChatLines.h"
#include "chat/Transcript.h"
#include "services/SocketArray.h"
#include "session/PeerSessions.h"
#include "shell/ConsoleView.h"
#include "support/ByteRelay.h"
#include "support/PeerHarness.h"

#include <QComboBox>
#include <QCoroTask>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

using namespace vqv;
using namespace vqv::test;

namespace {

const QStringList Addresses { "127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5" };
const QList<Person> People {
    { "alice", "Alice Example", {} },
    { "bob", "Bob Example", {} },
    { "carol", "Carol Example", {} },
    { "dave", "Dave Example", {} },
};
// Relay k stands between copy k and copy k + 1.
const QStringList RelayAddresses { "127.0.0.12", "127.0.0.13", "127.0.0.14" };
constexpr int LinesEach = 500;

void sendLine(Instance &from, const QString &text, const QString &to = QStringLiteral("All"))
{
    ConsoleView *console = from.console();
    widgetIn<QTextEdit>(console, "txt_Message")->setPlainText(text);
    QComboBox *sendTo = widgetIn<QComboBox>(console, "cmb_SendTo");
    sendTo->setCurrentIndex(sendTo->findText(to));
    console->chatLines().SendGlowClick();
}

// `count` lines, one send after the other: "<tag>-0", "<tag>-1", ...
QCoro::Task<> sendMany(Instance *from, QString tag, int count)
{
    for (int n = 0; n < count; ++n) {
        ConsoleView *console = from->console();
        widgetIn<QTextEdit>(console, "txt_Message")->setPlainText(tag + u'-' + QString::number(n));
        widgetIn<QComboBox>(console, "cmb_SendTo")->setCurrentIndex(0);
        co_await console->chatLines().SendGlowClick();
    }
}

// The numbered lines of each tag in the order the transcript shows them.
QHash<QString, QList<int>> numberedLines(Instance &instance)
{
    static const QRegularExpression line(QStringLiteral("^([ABCD])-(\\d+)$"));
    QHash<QString, QList<int>> found;
    const QStringList lines = instance.console()->transcript().plainText().split(u'\n');
    for (const QString &text : lines) {
        const QRegularExpressionMatch match = line.match(text);
        if (match.hasMatch())
            found[match.captured(1)].append(match.captured(2).toInt());
    }
    return found;
}

int numberedCount(Instance &instance)
{
    int count = 0;
    for (const QList<int> &numbers : numberedLines(instance))
        count += int(numbers.size());
    return count;
}

} // namespace

class TestChatChain : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void publicAndPrivateLines();
    void manyLinesThroughCuttingConnections();

private:
    bool startAll();
    QList<Instance *> copies() const;
    Instance &copy(int k) const { return *m_copies[k]; }

    QList<std::shared_ptr<QTemporaryDir>> m_dirs;
    std::vector<std::unique_ptr<Instance>> m_copies;
    std::vector<std::unique_ptr<ByteRelay>> m_relays;
};

void TestChatChain::init()
{
    m_dirs.clear();
    for (int k = 0; k < 4; ++k)
        m_dirs.append(std::make_shared<QTemporaryDir>());
}

void TestChatChain::cleanup()
{
    m_copies.clear();
    m_relays.clear();
}

bool TestChatChain::startAll()
{
    for (int k = 0; k < 4; ++k) {
        m_copies.push_back(startCopy(Addresses[k], *m_dirs[k], People[k]));
        if (!m_copies.back())
            return false;
    }
    return true;
}

QList<Instance *> TestChatChain::copies() const
{
    QList<Instance *> all;
    for (const auto &instance : m_copies)
        all.append(instance.get());
    return all;
}

void TestChatChain::publicAndPrivateLines()
{
    QVERIFY(startAll());
    QVERIFY(formChain(copies()));
    Instance &a = copy(0);
    Instance &d = copy(3);

    // Lines from both ends cross in the middle; each copy waits for both itself, because a
    // sender shows its own line at once.
    sendLine(a, QStringLiteral("Hello everyone"));
    sendLine(d, QStringLiteral("Hello from the end"));
    for (Instance *instance : copies()) {
        QTRY_COMPARE_WITH_TIMEOUT(linesWith(*instance, "Hello everyone"), 1, Patience);
        QTRY_COMPARE_WITH_TIMEOUT(linesWith(*instance, "Hello from the end"), 1, Patience);
        QCOMPARE(linesWith(*instance, "- Alice Example     "), 1);
    }

    // A private line to Dave leaves on Alice's one connection, to Bob, with Dave's address.
    const ParticipantTable &atAlice = sessionsOf(a).participants();
    const ParticipantRecord *daveAtAlice
        = atAlice.at(atAlice.findUserKey(d.state().profile.userKey, true));
    QVERIFY(daveAtAlice && daveAtAlice->relayed);
    sendLine(a, QStringLiteral("only for Dave"), People[3].fullName);
    QVERIFY(a.console()->chatLines().outgoingFrame().startsWith(
        "<<$$ULD$$>>" + d.state().profile.userKey.right(10) + "<<$$UDE$$>>"));
    QCOMPARE(connectionsOf(a.sckSend()), 1);
    // A copy relays one sender's lines in the order they came: once Alice's next line shows,
    // the private one has passed every copy on the way.
    sendLine(a, QStringLiteral("after the private line"));
    for (Instance *instance : copies())
        QTRY_COMPARE_WITH_TIMEOUT(linesWith(*instance, "after the private line"), 1, Patience);
    QCOMPARE(linesWith(d, "only for Dave"), 1);
    QCOMPARE(linesWith(d, "- [ Private from Alice Example ]"), 1);
    QCOMPARE(linesWith(copy(1), "only for Dave"), 0);
    QCOMPARE(linesWith(copy(2), "only for Dave"), 0);
    QCOMPARE(linesWith(a, "[ Private to Dave Example ]"), 1);

    // And back from Dave to Alice, through Carol and Bob.
    sendLine(d, QStringLiteral("only for Alice"), People[0].fullName);
    QTRY_COMPARE_WITH_TIMEOUT(linesWith(a, "only for Alice"), 1, Patience);
    sendLine(d, QStringLiteral("done"));
    for (Instance *instance : copies())
        QTRY_COMPARE_WITH_TIMEOUT(linesWith(*instance, "done"), 1, Patience);
    QCOMPARE(linesWith(copy(1), "only for Alice"), 0);
    QCOMPARE(linesWith(copy(2), "only for Alice"), 0);
    // Later lines of both senders have come everywhere: no first line came twice.
    for (Instance *instance : copies()) {
        QCOMPARE(linesWith(*instance, "Hello everyone"), 1);
        QCOMPARE(linesWith(*instance, "Hello from the end"), 1);
    }
}

// Every link of the chain passes a relay that cuts what it forwards into pieces of random size
// and merges arrivals, changing both all the time.
void TestChatChain::manyLinesThroughCuttingConnections()
{
    QVERIFY(startAll());
    for (int k = 0; k < 3; ++k) {
        auto relay = std::make_unique<ByteRelay>();
        QVERIFY(relay->listen(QHostAddress(RelayAddresses[k]), testPort(),
            QHostAddress(Addresses[k + 1]), testPort()));
        m_relays.push_back(std::move(relay));
    }
    QRandomGenerator random(20261213);
    QTimer shuffle;
    QObject::connect(&shuffle, &QTimer::timeout, [&] {
        for (const auto &relay : m_relays) {
            const int piece
                = random.bounded(20) == 0 ? random.bounded(1, 8) : random.bounded(16, 700);
            relay->setPieceSize(piece, 1);
            relay->setMerge(random.bounded(1, 4), 3);
        }
    });
    shuffle.start(7);

    for (int k = 0; k < 3; ++k)
        QVERIFY(joinAndSettle(copy(k), copy(k + 1), copies().mid(0, k + 2), RelayAddresses[k]));
    QVERIFY(knowEachOther(copies()));

    const QStringList tags { "A", "B", "C", "D" };
    std::vector<QCoro::Task<>> senders;
    for (int k = 0; k < 4; ++k)
        senders.push_back(sendMany(&copy(k), tags[k], LinesEach));
    for (Instance *instance : copies())
        QTRY_VERIFY_WITH_TIMEOUT(numberedCount(*instance) >= 4 * LinesEach, 4 * Patience);

    QList<int> expected;
    for (int n = 0; n < LinesEach; ++n)
        expected.append(n);
    for (int k = 0; k < 4; ++k) {
        const QHash<QString, QList<int>> shown = numberedLines(copy(k));
        for (const QString &tag : tags)
            QVERIFY2(shown.value(tag) == expected,
                qPrintable(QStringLiteral("copy %1, lines of %2").arg(k).arg(tag)));
    }
}

QTEST_MAIN(TestChatChain)
#include "tst_ChatChain.moc"
