// Chat lines between copies on loopback addresses: what is sent, what each copy shows, which
// lines are refused, the message box and its keys.
#include "alerts/Alerts.h"
#include "alerts/Sounds.h"
#include "chat/ChatLines.h"
#include "chat/Transcript.h"
#include "services/Cipher.h"
#include "services/Clock.h"
#include "services/SocketArray.h"
#include "session/Frames.h"
#include "session/PeerSessions.h"
#include "shell/ConsoleView.h"
#include "support/PeerHarness.h"

#include <QComboBox>
#include <QCoroTask>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QScrollBar>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

using namespace vqv;
using namespace vqv::test;

namespace {

const QString AliceIp = QStringLiteral("127.0.0.2");
const QString BobIp = QStringLiteral("127.0.0.3");
const Person Alice { QStringLiteral("alice"), QStringLiteral("Alice Example"), {} };
const Person Bob { QStringLiteral("bob"), QStringLiteral("Bob Example"), {} };

ChatLines &chatOf(Instance &instance)
{
    return instance.console()->chatLines();
}

// Types `text` into the message box, picks `to` in the send-to selector and presses Send.
void sendLine(Instance &from, const QString &text, const QString &to = QStringLiteral("All"))
{
    ConsoleView *console = from.console();
    widgetIn<QTextEdit>(console, "txt_Message")->setPlainText(text);
    QComboBox *sendTo = widgetIn<QComboBox>(console, "cmb_SendTo");
    sendTo->setCurrentIndex(sendTo->findText(to));
    chatOf(from).SendGlowClick();
}

int countOf(Instance &instance, const QString &text)
{
    return int(instance.console()->transcript().plainText().count(text, Qt::CaseInsensitive));
}

// The region a widget's paint events cover, in its own coordinates.
class PaintedRegion : public QObject
{
public:
    explicit PaintedRegion(QWidget *widget) { widget->installEventFilter(this); }
    QRegion painted;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            painted += static_cast<QPaintEvent *>(event)->region();
        return QObject::eventFilter(watched, event);
    }
};

// Counts the times a widget is shown.
class ShowCounter : public QObject
{
public:
    using QObject::QObject;
    int shows = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show)
            ++shows;
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

class TestChatLines : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void pauseWithEvents();
    void withNobodyConnected();
    void lineArrivesAsTyped_data();
    void lineArrivesAsTyped();
    void privateLine();
    void clsClearsAndSendsNothing();
    void keysOfTheMessageBox();
    void onlyTheRightConnectionSpeaksForAName_data();
    void onlyTheRightConnectionSpeaksForAName();
    void lineOnAnotherPanelBlinksAndShowsTheCipher();
    void linesLeaveTheBackgroundUnpainted();
    void securityModeSwitchedDuringASession();

private:
    bool joinPair();

    std::unique_ptr<QTemporaryDir> m_dirA, m_dirB;
    std::unique_ptr<Instance> m_a, m_b;
};

void TestChatLines::init()
{
    m_dirA = std::make_unique<QTemporaryDir>();
    m_dirB = std::make_unique<QTemporaryDir>();
}

void TestChatLines::cleanup()
{
    m_a.reset();
    m_b.reset();
}

bool TestChatLines::joinPair()
{
    m_a = startCopy(AliceIp, *m_dirA, Alice);
    m_b = startCopy(BobIp, *m_dirB, Bob);
    return m_a && m_b && joinAndSettle(*m_a, *m_b);
}

void TestChatLines::pauseWithEvents()
{
    Clock clock;
    const qint64 start = clock.monotonicMs();
    bool timerRan = false;
    QTimer::singleShot(0, [&] { timerRan = true; });
    QVERIFY(QCoro::waitFor(PauseWithEvents(clock, 0.05)));
    QVERIFY(timerRan);
    QVERIFY(clock.monotonicMs() - start >= 50);
    // A clock that stops ends the pause with false.
    QTimer::singleShot(0, &clock, [&] { clock.stop(); });
    QVERIFY(!QCoro::waitFor(PauseWithEvents(clock, 60.0)));
}

void TestChatLines::withNobodyConnected()
{
    m_a = startCopy(AliceIp, *m_dirA, Alice);
    QVERIFY(m_a);
    sendLine(*m_a, QStringLiteral("anyone there?"));
    QCOMPARE(linesWith(*m_a, "You are not currently connected to anyone."), 1);
    QCOMPARE(linesWith(*m_a, "anyone there?"), 0);
    QVERIFY(widgetIn<QTextEdit>(m_a->console(), "txt_Message")->toPlainText().isEmpty());
    QVERIFY(chatOf(*m_a).outgoingFrame().isEmpty());
}

void TestChatLines::lineArrivesAsTyped_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("shownLines");
    QTest::newRow("plain") << "Hello Bob" << QStringList { "Hello Bob" };
    QTest::newRow("two lines") << "first line\nsecond line"
                               << QStringList { "first line", "second line" };
    QTest::newRow("every script and emoji")
        << QString::fromUtf8("Olá 🌍 — привет, 你好, مرحبا 👩‍💻")
        << QStringList { QString::fromUtf8(
               "Olá 🌍 — привет, 你好, مرحبا 👩‍💻") };
    QTest::newRow("markers typed")
        << "<<$$MSG$$>> and <<$$CLN$$>>x" << QStringList { "<<$$MSG$$>> and <<$$CLN$$>>x" };
}

void TestChatLines::lineArrivesAsTyped()
{
    QFETCH(QString, typed);
    QFETCH(QStringList, shownLines);
    QVERIFY(joinPair());
    m_b->console()->alerts().setOption(AlertEvent::NewChat, AlertKind::Sound, true);

    sendLine(*m_a, typed);
    ChatLines &chat = chatOf(*m_a);
    // On the wire: the target and cipher text only.
    QVERIFY(chat.outgoingFrame().startsWith("<<$$ULD$$>>All<<$$UDE$$>>"));
    QVERIFY(!chat.outgoingFrame().contains(typed.toUtf8()));
    // The box shows the cipher of the display text in green until the clearing.
    QVERIFY(chat.cipherShowing());
    QCOMPARE(widgetIn<QTextEdit>(m_a->console(), "txt_Message")->toPlainText(),
        ChatLines::shownText(chat.boxPreview()));
    QVERIFY(!chat.boxPreview().contains(shownLines.first()));
    QVERIFY(widgetIn<QTextEdit>(m_a->console(), "txt_Message")->styleSheet().contains("#005a15"));
    QCOMPARE(widgetIn<QLabel>(m_a->console(), "txt_Status1")->text(),
        QString("  Sent Encrypted Message: "));
    QCOMPARE(widgetIn<QLabel>(m_a->console(), "txt_Status2")->text(),
        ChatLines::shownText(
            "  " + chat.statusPreview().left(60).replace('\r', '%').replace('\n', '%')));
    QVERIFY(chat.statusPreview().endsWith(" ..."));
    QTRY_VERIFY_WITH_TIMEOUT(!chat.cipherShowing(), Patience);
    QVERIFY(widgetIn<QTextEdit>(m_a->console(), "txt_Message")->toPlainText().isEmpty());
    QVERIFY(widgetIn<QTextEdit>(m_a->console(), "txt_Message")->styleSheet().isEmpty());

    // The sender shows its own line, the receiver the line under the sender's name, once.
    QTRY_COMPARE_WITH_TIMEOUT(linesWith(*m_b, shownLines.last()), 1, Patience);
    for (const QString &line : shownLines) {
        QCOMPARE(linesWith(*m_a, line), 1);
        QCOMPARE(linesWith(*m_b, line), 1);
    }
    QCOMPARE(linesWith(*m_b, "- Alice Example     "), 1);
    QCOMPARE(linesWith(*m_a, "- Alice Example     "), 1);
    QVERIFY(playedSound(*m_b, SoundFile::ChatHere));
    QCOMPARE(widgetIn<QLabel>(m_b->console(), "txt_Status1")->text(),
        QString("  Received Encrypted Message: "));

    // And back the other way.
    sendLine(*m_b, QStringLiteral("Got it"));
    QTRY_COMPARE_WITH_TIMEOUT(linesWith(*m_a, "Got it"), 1, Patience);
    QCOMPARE(linesWith(*m_a, "- Bob Example     "), 1);
}

void TestChatLines::privateLine()
{
    QVERIFY(joinPair());
    sendLine(*m_a, QStringLiteral("just for you"), Bob.fullName);
    const QByteArray bobAddress = m_b->state().profile.userKey.right(10);
    QVERIFY(chatOf(*m_a).outgoingFrame().startsWith("<<$$ULD$$>>" + bobAddress + "<<$$UDE$$>>"));
    QCOMPARE(linesWith(*m_a, "- Alice Example    [ Private to Bob Example ]"), 1);
    QTRY_COMPARE_WITH_TIMEOUT(linesWith(*m_b, "just for you"), 1, Patience);
    QCOMPARE(linesWith(*m_b, "- [ Private from Alice Example ]"), 1);
}

void TestChatLines::clsClearsAndSendsNothing()
{
    QVERIFY(joinPair());
    sendLine(*m_a, QStringLiteral("before"));
    QTRY_COMPARE_WITH_TIMEOUT(linesWith(*m_b, "before"), 1, Patience);

    sendLine(*m_a, QStringLiteral("CLS"));
    QVERIFY(m_a->console()->transcript().plainText().isEmpty());
    QVERIFY(widgetIn<QTextEdit>(m_a->console(), "txt_Message")->toPlainText().isEmpty());
    // With a trailing blank it is a line like any other; it comes after anything CLS had sent.
    sendLine(*m_a, QStringLiteral("cls "));
    QTRY_COMPARE_WITH_TIMEOUT(countOf(*m_b, "cls"), 1, Patience);
    QCOMPARE(linesWith(*m_b, "before"), 1);
    QCOMPARE(countOf(*m_a, "cls"), 1);
}

void TestChatLines::keysOfTheMessageBox()
{
    QVERIFY(joinPair());
    QTextEdit *box = widgetIn<QTextEdit>(m_a->console(), "txt_Message");
    ChatLines &chat = chatOf(*m_a);

    // Enter in an empty box neither sends nor types.
    QTest::keyClick(box, Qt::Key_Return);
    QVERIFY(box->toPlainText().isEmpty());
    QVERIFY(chat.outgoingFrame().isEmpty());

    // Ctrl+Enter starts a new line; Enter sends.
    QTest::keyClicks(box, QStringLiteral("hello"));
    QTest::keyClick(box, Qt::Key_Return, Qt::ControlModifier);
    QTest::keyClicks(box, QStringLiteral("world"));
    QCOMPARE(chat.messageText(), QString("hello\r\nworld"));
    QTest::keyClick(box, Qt::Key_Return);
    QVERIFY(chat.cipherShowing());
    const QByteArray sent = chat.outgoingFrame();
    QCOMPARE(linesWith(*m_a, "world"), 1);

    // While the cipher shows, Enter does nothing; a letter clears the box and starts anew.
    QTest::keyClick(box, Qt::Key_Return);
    QCOMPARE(chat.outgoingFrame(), sent);
    QCOMPARE(box->toPlainText(), ChatLines::shownText(chat.boxPreview()));
    QTest::keyClick(box, Qt::Key_N);
    QVERIFY(!chat.cipherShowing());
    QCOMPARE(box->toPlainText(), QString("n"));
    QVERIFY(box->styleSheet().isEmpty());

    QTRY_COMPARE_WITH_TIMEOUT(linesWith(*m_b, "world"), 1, Patience);
    QCOMPARE(linesWith(*m_b, "hello"), 1);
    QCOMPARE(linesWith(*m_a, "world"), 1);
}

void TestChatLines::onlyTheRightConnectionSpeaksForAName_data()
{
    QTest::addColumn<bool>("strangerOnOtherSide"); // else relayed through Alice's connection
    QTest::addColumn<bool>("strangersName");
    QTest::addColumn<bool>("strangersToken");
    QTest::addColumn<bool>("shown");
    QTest::newRow("sender's own name and token") << false << false << false << true;
    QTest::newRow("sender's name, another's token") << false << false << true << false;
    QTest::newRow("another's name, sender's token") << false << true << false << false;
    QTest::newRow("relayed participant through its neighbour") << false << true << true << true;
    QTest::newRow("same index, other side") << true << true << true << false;
}

// Lines crafted by Alice's copy with chosen names and tokens reach Bob through Alice's
// connection; Bob also knows a stranger.
void TestChatLines::onlyTheRightConnectionSpeaksForAName()
{
    QFETCH(bool, strangerOnOtherSide);
    QFETCH(bool, strangersName);
    QFETCH(bool, strangersToken);
    QFETCH(bool, shown);
    QVERIFY(joinPair());
    ParticipantRecord stranger = vqv::test::stranger(*m_b, 1);
    stranger.socketIndex = 1; // the index of Alice's connection at Bob
    stranger.incomingSide = !strangerOnOtherSide;
    stranger.relayed = !strangerOnOtherSide;
    sessionsOf(*m_b).participants().append(stranger);

    const QString name = strangersName ? stranger.displayName : Alice.fullName;
    const QByteArray token
        = strangersToken ? stranger.sessionToken : sessionsOf(*m_a).sessionToken();
    const QByteArray key = m_a->state().defaultPassKey;
    const QByteArray frame = chatLineFrame("All",
        m_a->crypto1().encryptText(
            key, sealedChatText(name, token, AliceIp, QStringLiteral("crafted line")), 256));
    QVERIFY(m_a->sckSend().element(1)->SendData(frame));
    // A line of Alice's own after it: once it shows, the crafted one has been handled.
    sendLine(*m_a, QStringLiteral("control line"));
    QTRY_COMPARE_WITH_TIMEOUT(linesWith(*m_b, "control line"), 1, Patience);
    QCOMPARE(linesWith(*m_b, "crafted line"), shown ? 1 : 0);
}

void TestChatLines::lineOnAnotherPanelBlinksAndShowsTheCipher()
{
    QVERIFY(joinPair());
    ConsoleView *bob = m_b->console();
    bob->ShowChatConsole(false);
    bob->ShowFilesConsole(true);
    ShowCounter counter;
    widgetIn<Picture>(bob, "btn_Chat_Glow")->installEventFilter(&counter);

    sendLine(*m_a, QStringLiteral("look here"));
    QTRY_COMPARE_WITH_TIMEOUT(linesWith(*m_b, "look here"), 1, Patience);
    const QByteArray cipher = chatOf(*m_b).receivedCipher();
    QVERIFY(chatOf(*m_a).outgoingFrame().endsWith(cipher));
    QCOMPARE(
        widgetIn<QLabel>(bob, "txt_Status1")->text(), QString("  Received Encrypted Message: "));
    QCOMPARE(widgetIn<QLabel>(bob, "txt_Status2")->text(),
        "  " + QString::fromLatin1(cipher.mid(9, 51)) + "...");
    // Shown twice, hidden at the end.
    QTRY_COMPARE_WITH_TIMEOUT(counter.shows, 2, Patience);
    QTRY_VERIFY_WITH_TIMEOUT(widgetIn<Picture>(bob, "btn_Chat_Glow")->isHidden(), Patience);

    // With the Chat panel shown nothing blinks.
    bob->ShowFilesConsole(false);
    bob->ShowChatConsole(true);
    widgetIn<Picture>(bob, "btn_Chat_Glow")->hide();
    counter.shows = 0;
    sendLine(*m_a, QStringLiteral("again"));
    QTRY_COMPARE_WITH_TIMEOUT(linesWith(*m_b, "again"), 1, Patience);
    QCOMPARE(counter.shows, 0);
}

// The security mode changes while two copies talk. A line under a key the other copy does not
// hold reaches it and is not shown; the same password on both sides brings the lines back, and
// so does Secure mode on both. An Ultra-Secure choice without its password gives way to Secure
// mode before a line goes.
void TestChatLines::securityModeSwitchedDuringASession()
{
    QVERIFY(joinPair());
    const QByteArray secure = m_a->state().defaultPassKey;
    const auto ultra = [](Instance &copy, const QString &password) {
        ConsoleView *console = copy.console();
        widgetIn<QRadioButton>(console, "opt_Ultra")->setChecked(true);
        widgetIn<QLineEdit>(console, "txt_Password")->setText(password);
        console->SetPasswordClick();
    };
    const auto toSecure = [](Instance &copy) {
        widgetIn<QRadioButton>(copy.console(), "opt_Normal")->setChecked(true);
    };
    // A line from Alice that Bob's copy has read, shown or not.
    const auto fromAlice = [this](const QString &text) {
        sendLine(*m_a, text);
        const QByteArray frame = chatOf(*m_a).outgoingFrame();
        const QByteArray cipher = frame.mid(frame.indexOf("<<$$UDE$$>>") + 11);
        return QTest::qWaitFor([&] { return chatOf(*m_b).receivedCipher() == cipher; }, Patience);
    };

    ultra(*m_a, QStringLiteral("tangerine-42"));
    const QByteArray custom = m_a->state().sessionPassKey;
    QVERIFY(custom != secure);
    QVERIFY(fromAlice(QStringLiteral("only Alice holds this key")));
    QCOMPARE(linesWith(*m_b, "only Alice holds this key"), 0);
    QCOMPARE(linesWith(*m_a, "only Alice holds this key"), 1);

    ultra(*m_b, QStringLiteral("tangerine-42"));
    QCOMPARE(m_b->state().sessionPassKey, custom);
    QVERIFY(fromAlice(QStringLiteral("both hold it now")));
    QCOMPARE(linesWith(*m_b, "both hold it now"), 1);
    sendLine(*m_b, QStringLiteral("and back"));
    QTRY_COMPARE_WITH_TIMEOUT(linesWith(*m_a, "and back"), 1, Patience);

    toSecure(*m_a);
    QCOMPARE(m_a->state().sessionPassKey, secure);
    QVERIFY(fromAlice(QStringLiteral("Alice is back on the default key")));
    QCOMPARE(linesWith(*m_b, "Alice is back on the default key"), 0);
    toSecure(*m_b);
    QVERIFY(fromAlice(QStringLiteral("both on the default key")));
    QCOMPARE(linesWith(*m_b, "both on the default key"), 1);

    // Ultra-Secure chosen with a password too short to set: the line goes in Secure mode.
    widgetIn<QRadioButton>(m_a->console(), "opt_Ultra")->setChecked(true);
    widgetIn<QLineEdit>(m_a->console(), "txt_Password")->setText(QStringLiteral("abc"));
    QVERIFY(fromAlice(QStringLiteral("guarded")));
    QVERIFY(widgetIn<QRadioButton>(m_a->console(), "opt_Normal")->isChecked());
    QCOMPARE(m_a->state().sessionPassKey, secure);
    QCOMPARE(linesWith(*m_b, "guarded"), 1);

    // The session itself never changed.
    QCOMPARE(participantCount(*m_a), 1);
    QCOMPARE(participantCount(*m_b), 1);
}

// A line sent and received paints the transcript, the message box and the status text, not the
// console's background behind them: that is a large picture, and painting it again cost more
// than the line.
void TestChatLines::linesLeaveTheBackgroundUnpainted()
{
    QVERIFY(joinPair());
    // Enough lines for the transcripts' scroll bars to show and move.
    for (int n = 0; n < 30; ++n)
        sendLine(*m_a, QStringLiteral("Line %1").arg(n));
    QTRY_COMPARE_WITH_TIMEOUT(linesWith(*m_b, "Line 29"), 1, Patience);
    for (Instance *copy : { m_a.get(), m_b.get() }) {
        QVERIFY(widgetIn<QTextEdit>(copy->console(), "txt_Chat")->verticalScrollBar()->isVisible());
    }
    QTRY_VERIFY_WITH_TIMEOUT(!chatOf(*m_a).cipherShowing(), Patience);
    QWidget *senderBackground = widgetIn<QWidget>(m_a->console(), "img_chat");
    QWidget *receiverBackground = widgetIn<QWidget>(m_b->console(), "img_chat");
    PaintedRegion sender(senderBackground);
    PaintedRegion receiver(receiverBackground);
    PaintedRegion status(widgetIn<QWidget>(m_b->console(), "txt_Status2"));
    const auto painted = [](const PaintedRegion &counter) {
        QCoreApplication::processEvents();
        return !counter.painted.isEmpty();
    };

    sendLine(*m_a, QStringLiteral("One more line"));
    QTRY_COMPARE_WITH_TIMEOUT(linesWith(*m_b, "One more line"), 1, Patience);
    QTRY_VERIFY_WITH_TIMEOUT(painted(status), Patience);
    // The box shows the cipher, then clears.
    QTRY_VERIFY_WITH_TIMEOUT(!chatOf(*m_a).cipherShowing(), Patience);
    auto *box = widgetIn<QTextEdit>(m_a->console(), "txt_Message");
    QTRY_VERIFY_WITH_TIMEOUT(box->toPlainText().isEmpty(), Patience);
    QCoreApplication::processEvents();

    // What lies under the parts a line changes, in the background's coordinates: the
    // participant lists going round may repaint their own parts meanwhile.
    const auto chatParts = [](Instance &copy, QWidget *background) {
        QRegion parts;
        for (const char *name : { "txt_Chat", "txt_Message", "txt_Status1", "lbl_ChatTime" })
            parts += widgetIn<QWidget>(copy.console(), name)->geometry();
        const QRect status = widgetIn<QWidget>(copy.console(), "txt_Status1")->geometry();
        parts += QRect(status.topLeft(), QPoint(copy.console()->width(), status.bottom()));
        return parts.translated(-background->pos());
    };
    const auto described = [](const QRegion &region) {
        const QRect r = region.boundingRect();
        return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
    };
    const QRegion receiverBeneath = receiver.painted & chatParts(*m_b, receiverBackground);
    QVERIFY2(receiverBeneath.isEmpty(), qPrintable(described(receiverBeneath)));
    // The sender's box changes its colour for the cipher and back, which draws its rounded frame
    // again: that thin ring of the background, no more.
    const QPoint offset = senderBackground->pos();
    const QRegion frame = QRegion(box->geometry().translated(-offset))
        - QRect(box->viewport()->mapTo(m_a->console(), QPoint()) - offset, box->viewport()->size());
    const QRegion senderBeneath = (sender.painted & chatParts(*m_a, senderBackground)) - frame;
    QVERIFY2(senderBeneath.isEmpty(), qPrintable(described(senderBeneath)));
}

QTEST_MAIN(TestChatLines)
#include "tst_ChatLines.moc"
