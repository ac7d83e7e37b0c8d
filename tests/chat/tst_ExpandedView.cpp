// The expanded chat window on a logged-in console: opening and returning, the transcript and
// message box it mirrors, lines both ways between two copies, its size rules and its menu; and how
// little a new line repaints there and in the console.
#include "alerts/Sounds.h"
#include "chat/ChatLines.h"
#include "chat/ExpandedView.h"
#include "chat/Transcript.h"
#include "platform/Platform.h"
#include "platform/SoundLayer.h"
#include "services/Clock.h"
#include "shell/ConsoleView.h"
#include "support/PeerHarness.h"

#include <QAction>
#include <QComboBox>
#include <QKeyEvent>
#include <QMenu>
#include <QPaintEvent>
#include <QScrollBar>
#include <QTest>
#include <QTextEdit>
#include <algorithm>

using namespace vqv;
using namespace vqv::test;

namespace {

const QString AnnIp = QStringLiteral("127.0.0.2");
const QString BobIp = QStringLiteral("127.0.0.3");
const Person Ann { QStringLiteral("ann"), QStringLiteral("Ann Example"), {} };
const Person Bob { QStringLiteral("bob"), QStringLiteral("Bob Example"), {} };

} // namespace

class TestExpandedView : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void opensAndReturns();
    void transcriptFollowsTheConsole();
    void newLineRepaintsLittle_data();
    void newLineRepaintsLittle();
    void messageBoxAndKeys();
    void selectorFollowsTheConsole();
    void linesBothWaysBetweenCopies();
    void layoutRules_data();
    void layoutRules();
    void viewFollowsTheLayout();
    void contextMenu();

private:
    bool startAnn();
    ExpandedView &view() { return m_ann->console()->expandedView(); }
    ConsoleView &console() { return *m_ann->console(); }
    // The window's transcript, message box and send-to selector.
    QTextEdit *chat() { return widgetIn<QTextEdit>(&view(), "txt_Chat"); }
    QTextEdit *messageBox() { return widgetIn<QTextEdit>(&view(), "txt_Message"); }
    QComboBox *sendTo() { return widgetIn<QComboBox>(&view(), "cmb_SendTo"); }
    bool openView();

    std::unique_ptr<QTemporaryDir> m_dirA, m_dirB;
    std::unique_ptr<Instance> m_ann, m_bob;
};

void TestExpandedView::init()
{
    m_dirA = std::make_unique<QTemporaryDir>();
    m_dirB = std::make_unique<QTemporaryDir>();
}

void TestExpandedView::cleanup()
{
    m_ann.reset();
    m_bob.reset();
}

bool TestExpandedView::startAnn()
{
    m_ann = startCopy(AnnIp, *m_dirA, Ann);
    return bool(m_ann);
}

bool TestExpandedView::openView()
{
    console().ExpandViewClick();
    return QTest::qWaitFor(
        [this] { return view().expandedActive() && view().isVisible() && !view().isActivating(); },
        Patience);
}

void TestExpandedView::opensAndReturns()
{
    QVERIFY(startAnn());
    QCOMPARE(view().objectName(), QString("frm_ExpandedView"));
    QVERIFY(!view().isVisible());
    QCOMPARE(view().size(), QSize(600, 400)); // 9000 by 6000 twips
    console().move(140, 90);
    const QPoint consoleAt = console().pos();
    m_ann->platform().sound().clearRecord();

    QVERIFY(openView());
    QVERIFY(!console().isVisible());
    QVERIFY(console().expandedActive());
    QCOMPARE(view().pos(), consoleAt);
    QVERIFY(playedSound(*m_ann, SoundFile::Popup));
    QCOMPARE(view().windowTitle(), console().windowTitle());
    // The refresh timer runs once and hands the focus to the message box.
    QTRY_VERIFY_WITH_TIMEOUT(!view().tmr_RefreshText->isActive(), Patience);

    view().resize(700, 500);
    view().move(60, 40);
    const QPoint viewAt = view().pos();
    view().ReturnClick();
    QVERIFY(console().isVisible());
    QVERIFY(!view().isVisible());
    QVERIFY(!view().expandedActive());
    QCOMPARE(view().rememberedSize(), QSize(700, 500));

    // Opened again: the remembered size and place.
    QVERIFY(openView());
    QCOMPARE(view().size(), QSize(700, 500));
    QCOMPARE(view().pos(), viewAt);

    // The close box returns to the console and keeps the window for the next time.
    QVERIFY(!view().close());
    QVERIFY(console().isVisible());
    QVERIFY(!view().isVisible());
    QVERIFY(!view().expandedActive());
    QVERIFY(openView());
    QVERIFY(!console().isVisible());
}

void TestExpandedView::transcriptFollowsTheConsole()
{
    QVERIFY(startAnn());
    Transcript &transcript = console().transcript();
    transcript.appendSystemLine("Before opening.");
    QVERIFY(openView());
    QCOMPARE(chat()->toPlainText(), transcript.plainText());

    // Many lines: the window follows the newest.
    for (int i = 0; i < 60; ++i)
        transcript.AppendTranscriptEntry("Bob", "12:00:00", QString("Line %1").arg(i));
    QCOMPARE(chat()->toPlainText(), transcript.plainText());
    QCOMPARE(chat()->textCursor().position(), chat()->document()->characterCount() - 1);
    QScrollBar *bar = chat()->verticalScrollBar();
    QVERIFY(bar->maximum() > 0);
    QTRY_VERIFY_WITH_TIMEOUT(chat()->viewport()->rect().contains(chat()->cursorRect()), Patience);

    // The window's own Clear empties only its copy; the next change copies everything back once.
    const QString consoleText = transcript.plainText();
    widgetIn<QMenu>(&view(), "mnuPopup")->findChild<QAction *>("mnuClear")->trigger();
    QVERIFY(chat()->toPlainText().isEmpty());
    QCOMPARE(transcript.plainText(), consoleText);
    transcript.appendSystemLine("After clearing here.");
    QCOMPARE(chat()->toPlainText(), transcript.plainText());
    QCOMPARE(transcript.plainText().count("After clearing here."), 1);

    // Lines that come while the window is hidden are there when it shows again, however it is
    // shown, with the newest in view.
    view().ReturnClick();
    QVERIFY(!view().isVisible());
    for (int i = 0; i < 30; ++i)
        transcript.AppendTranscriptEntry("Bob", "12:00:00", QString("Hidden %1").arg(i));
    view().show();
    QCOMPARE(chat()->toPlainText(), transcript.plainText());
    QCOMPARE(chat()->textCursor().position(), chat()->document()->characterCount() - 1);
    QTRY_VERIFY_WITH_TIMEOUT(chat()->viewport()->rect().contains(chat()->cursorRect()), Patience);

    // The console's Clear empties both.
    transcript.mnuPopup()->findChild<QAction *>("mnuClear")->trigger();
    QVERIFY(transcript.plainText().isEmpty());
    QVERIFY(chat()->toPlainText().isEmpty());
}

namespace {

// The pixels that paint events of a window's widgets cover.
class PaintedArea : public QObject
{
public:
    explicit PaintedArea(QWidget *window)
    {
        window->installEventFilter(this);
        for (QWidget *widget : window->findChildren<QWidget *>())
            widget->installEventFilter(this);
    }
    qint64 pixels = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            for (const QRect &rect : static_cast<QPaintEvent *>(event)->region())
                pixels += qint64(rect.width()) * rect.height();
        }
        return false;
    }
};

} // namespace

// A new line in a long transcript moves the lines shown instead of painting them again, and the
// window behind the transcript is not painted for it.
void TestExpandedView::newLineRepaintsLittle_data()
{
    QTest::addColumn<bool>("expanded");
    QTest::newRow("console") << false;
    QTest::newRow("expanded window") << true;
}

void TestExpandedView::newLineRepaintsLittle()
{
    QFETCH(bool, expanded);
    QVERIFY(startAnn());
    if (expanded)
        QVERIFY(openView());
    QTextEdit *box = expanded ? chat() : widgetIn<QTextEdit>(&console(), "txt_Chat");
    Transcript &transcript = console().transcript();
    for (int i = 0; i < 60; ++i)
        transcript.AppendTranscriptEntry("Bob", "12:00:00", QString("Line %1").arg(i));
    QTRY_VERIFY_WITH_TIMEOUT(box->viewport()->rect().contains(box->cursorRect()), Patience);
    // Whatever the opening and the lines so far left to paint is painted first.
    PaintedArea painted(box->window());
    const auto quiet = [&painted] {
        const qint64 before = painted.pixels;
        QCoreApplication::processEvents();
        return painted.pixels == before;
    };
    QTRY_VERIFY_WITH_TIMEOUT(quiet(), Patience);

    painted.pixels = 0;
    transcript.AppendTranscriptEntry("Bob", "12:00:01", "One more line");
    QTRY_VERIFY_WITH_TIMEOUT(painted.pixels > 0, Patience);
    QTRY_VERIFY_WITH_TIMEOUT(quiet(), Patience);
    const QSize page = box->viewport()->size();
    QVERIFY2(painted.pixels < qint64(page.width()) * page.height() / 3,
        qPrintable(QString::number(painted.pixels)));
}

void TestExpandedView::messageBoxAndKeys()
{
    QVERIFY(startAnn());
    QVERIFY(openView());
    QTextEdit *box = messageBox();
    QTextEdit *consoleBox = widgetIn<QTextEdit>(&console(), "txt_Message");

    // Enter and line feed do nothing in an empty box.
    QTest::keyClick(box, Qt::Key_Return);
    QTest::keyClick(box, Qt::Key_Return, Qt::ControlModifier);
    QKeyEvent lineFeed(QEvent::KeyPress, Qt::Key_J, Qt::ControlModifier, QStringLiteral("\n"));
    QCoreApplication::sendEvent(box, &lineFeed);
    QVERIFY(box->toPlainText().isEmpty());
    QCOMPARE(linesWith(*m_ann, "You are not currently connected to anyone."), 0);

    // Typing here types into the console's box, from which the console sends.
    QTest::keyClicks(box, "Hello");
    QCOMPARE(consoleBox->toPlainText(), QString("Hello"));
    // Ctrl+Enter puts the caret at the end and appends nothing.
    box->moveCursor(QTextCursor::Start);
    QTest::keyClick(box, Qt::Key_Return, Qt::ControlModifier);
    QCOMPARE(box->toPlainText(), QString("Hello"));
    QCOMPARE(box->textCursor().position(), 5);

    // Enter runs the console's send: with nobody connected, its notice and both boxes empty.
    QTest::keyClick(box, Qt::Key_Return);
    QTRY_COMPARE_WITH_TIMEOUT(
        linesWith(*m_ann, "You are not currently connected to anyone."), 1, Patience);
    QVERIFY(box->toPlainText().isEmpty());
    QVERIFY(consoleBox->toPlainText().isEmpty());
    QCOMPARE(chat()->toPlainText(), console().transcript().plainText());

    // The send button does the same.
    QTest::keyClicks(box, "Again");
    Q_EMIT widgetIn<Picture>(&view(), "btn_SendChat_Glow")->Click();
    QTRY_COMPARE_WITH_TIMEOUT(
        linesWith(*m_ann, "You are not currently connected to anyone."), 2, Patience);
    QVERIFY(box->toPlainText().isEmpty());

    // What the console writes into its box shows here, in its colour.
    view().setMessageBox("preview", ChatLines::previewColour());
    QCOMPARE(box->toPlainText(), QString("preview"));
    consoleBox->setPlainText("from the console");
    QCOMPARE(box->toPlainText(), QString("from the console"));
}

void TestExpandedView::selectorFollowsTheConsole()
{
    QVERIFY(startAnn());
    QComboBox *mine = sendTo();
    QComboBox *theirs = widgetIn<QComboBox>(&console(), "cmb_SendTo");
    theirs->addItem("Bob Example");
    theirs->addItem("Cy Example");
    QCOMPARE(comboLines(mine), comboLines(theirs));
    theirs->setCurrentIndex(2);
    QVERIFY(openView());
    QCOMPARE(mine->currentIndex(), 2);
    // A choice here sets the console's selector, from which the console sends.
    mine->setCurrentIndex(1);
    Q_EMIT mine->activated(1);
    QCOMPARE(theirs->currentIndex(), 1);
    // Whatever sets the console's choice shows here too: the name shown is the one sent to.
    theirs->setCurrentIndex(0);
    QCOMPARE(mine->currentIndex(), 0);
    theirs->removeItem(2);
    QCOMPARE(comboLines(mine), QStringList({ "All", "Bob Example" }));
}

void TestExpandedView::linesBothWaysBetweenCopies()
{
    QVERIFY(startAnn());
    m_bob = startCopy(BobIp, *m_dirB, Bob);
    QVERIFY(m_bob);
    QVERIFY(joinAndSettle(*m_ann, *m_bob));
    QVERIFY(openView());
    QCOMPARE(comboLines(sendTo()), QStringList({ "All", Bob.fullName }));

    // Sent from the expanded window: Bob shows it, and so do both of Ann's windows.
    QTest::keyClicks(messageBox(), "Hello from the big window");
    QTest::keyClick(messageBox(), Qt::Key_Return);
    QTRY_COMPARE_WITH_TIMEOUT(linesWith(*m_bob, "Hello from the big window"), 1, Patience);
    QCOMPARE(linesWith(*m_ann, "Hello from the big window"), 1);
    QVERIFY(chat()->toPlainText().contains("Hello from the big window"));

    // Received while the window is open: it shows there and the view follows it.
    widgetIn<QTextEdit>(m_bob->console(), "txt_Message")->setPlainText("Hello back");
    m_bob->console()->chatLines().SendGlowClick();
    QTRY_VERIFY_WITH_TIMEOUT(chat()->toPlainText().contains("Hello back"), Patience);
    // The window copies the transcript on its own refresh.
    QTRY_COMPARE_WITH_TIMEOUT(chat()->toPlainText(), console().transcript().plainText(), Patience);
    QCOMPARE(chat()->textCursor().position(), chat()->document()->characterCount() - 1);
}

void TestExpandedView::layoutRules_data()
{
    // Full box 1125 twips = 75 px; it comes back only beyond 100 twips = 7 px past the height
    // that shrank it; the selector is 24 px high.
    QTest::addColumn<QSize>("window");
    QTest::addColumn<int>("messageBefore");
    QTest::addColumn<int>("shrinkBefore");
    QTest::addColumn<int>("message");
    QTest::addColumn<int>("shrink");
    QTest::newRow("default size") << QSize(600, 400) << 75 << 0 << 75 << 0;
    QTest::newRow("large") << QSize(800, 560) << 75 << 0 << 75 << 0;
    QTest::newRow("transcript as high as the box") << QSize(400, 284) << 75 << 0 << 75 << 0;
    QTest::newRow("transcript one lower shrinks the box")
        << QSize(400, 283) << 75 << 0 << 24 << 283;
    QTest::newRow("minimum size shrinks the box") << QSize(280, 214) << 75 << 0 << 24 << 214;
    QTest::newRow("grown by 6 stays small") << QSize(280, 220) << 24 << 214 << 24 << 214;
    QTest::newRow("grown by 7 stays small") << QSize(280, 221) << 24 << 214 << 24 << 214;
    QTest::newRow("grown more, still too low") << QSize(280, 240) << 24 << 214 << 24 << 240;
    QTest::newRow("grown more, full box fits") << QSize(280, 320) << 24 << 240 << 75 << 240;
    QTest::newRow("below the minimum") << QSize(280, 120) << 75 << 0 << 24 << 120;
}

void TestExpandedView::layoutRules()
{
    QFETCH(QSize, window);
    QFETCH(int, messageBefore);
    QFETCH(int, shrinkBefore);
    QFETCH(int, message);
    QFETCH(int, shrink);
    const ExpandedLayout l = expandedLayout(window, messageBefore, shrinkBefore);
    QCOMPARE(l.messageBox.height(), message);
    QCOMPARE(l.shrinkHeight, shrink);

    // Edges in pixels: the selector 40 above the bottom, 20 between controls, the selector and
    // message box end 70 before the right edge, the transcript and send button 20.
    const int w = window.width(), h = window.height();
    QCOMPARE(l.nav, QRect(0, 0, 86, h));
    QCOMPARE(l.selector, QRect(100, h - 40 - 24, w - 70 - 100, 24));
    QCOMPARE(l.messageBox, QRect(100, l.selector.top() - 20 - message, w - 70 - 100, message));
    QCOMPARE(l.transcript, QRect(100, 30, w - 20 - 100, std::max(l.messageBox.top() - 20 - 30, 0)));
    QVERIFY(l.transcript.height() >= message || h < 214);
    // The send button hangs 180 twips (12 px) below the message box's top.
    QCOMPARE(l.send, QRect(w - 20 - 50, l.messageBox.top() + 12, 50, 40));
    // Each caption sits 40 twips (3 px) above its control.
    const QList<QPair<QRect, QRect>> captions { { l.chatLabel, l.transcript },
        { l.messageLabel, l.messageBox }, { l.selectorLabel, l.selector } };
    for (const auto &[caption, control] : captions) {
        QCOMPARE(caption.left(), 100);
        QCOMPARE(caption.bottom() + 1 + 3, control.top());
    }
}

// The window applies the layout for its own size and carries the shrink over to the next one.
void TestExpandedView::viewFollowsTheLayout()
{
    QVERIFY(startAnn());
    QVERIFY(openView());
    ExpandedView &v = view();
    const int fullBox = ExpandedView::pixels(ExpandedView::MessageBoxTwips);
    auto matches = [&v](const ExpandedLayout &l) {
        return widgetIn<Picture>(&v, "img_Nav")->geometry() == l.nav
            && widgetIn<QTextEdit>(&v, "txt_Chat")->geometry() == l.transcript
            && widgetIn<QTextEdit>(&v, "txt_Message")->geometry() == l.messageBox
            && widgetIn<QComboBox>(&v, "cmb_SendTo")->geometry() == l.selector
            && widgetIn<Picture>(&v, "btn_SendChat")->geometry() == l.send
            && widgetIn<Picture>(&v, "btn_SendChat_Glow")->geometry() == l.send
            && widgetIn<QLabel>(&v, "lbl_Chat")->geometry() == l.chatLabel
            && widgetIn<QLabel>(&v, "lbl_message")->geometry() == l.messageLabel
            && widgetIn<QLabel>(&v, "lbl_SendTo")->geometry() == l.selectorLabel;
    };
    v.resize(800, 560);
    QVERIFY(matches(expandedLayout(QSize(800, 560), fullBox, 0)));

    // Very small stops at 4200 by 3200 twips, where the message box has to shrink.
    v.resize(50, 50);
    QCOMPARE(v.size(), QSize(280, 214));
    QVERIFY(v.width() * ExpandedView::TwipsPerPixel >= ExpandedView::MinimumWidthTwips);
    QVERIFY(v.height() * ExpandedView::TwipsPerPixel >= ExpandedView::MinimumHeightTwips);
    QCOMPARE(v.shrinkHeight(), 214);
    QVERIFY(matches(expandedLayout(QSize(280, 214), fullBox, 0)));
    // Grown by a little: still small, from the shrink the window remembers.
    v.resize(280, 220);
    QCOMPARE(widgetIn<QTextEdit>(&v, "txt_Message")->height(),
        widgetIn<QComboBox>(&v, "cmb_SendTo")->height());
    v.resize(280, 320);
    QCOMPARE(widgetIn<QTextEdit>(&v, "txt_Message")->height(), fullBox);
    QVERIFY(matches(
        expandedLayout(QSize(280, 320), widgetIn<QComboBox>(&v, "cmb_SendTo")->height(), 214)));

    // A resize announced as the way to the notification area lays nothing out.
    v.resize(800, 560);
    const QRect selector = widgetIn<QComboBox>(&v, "cmb_SendTo")->geometry();
    v.setSkipNextResize(true);
    v.resize(700, 500);
    QCOMPARE(widgetIn<QComboBox>(&v, "cmb_SendTo")->geometry(), selector);
    v.resize(700, 480);
    QVERIFY(matches(expandedLayout(QSize(700, 480), fullBox, 214)));
}

void TestExpandedView::contextMenu()
{
    QVERIFY(startAnn());
    QStringList captions;
    for (QAction *action : widgetIn<QMenu>(&view(), "mnuPopup")->actions())
        captions << action->objectName() + "=" + action->text();
    QCOMPARE(captions,
        QStringList({ "mnuReturn=&Return To Main Console", "mnuSelect=&Select All", "mnuCopy=&Copy",
            "mnuClear=&Clear Chat Window", "mnuLock=&Lock VantrelQV", "mnuHelp=&Help" }));

    // The console's Expand item opens the window; Return brings the console back.
    console().transcript().mnuPopup()->findChild<QAction *>("mnuExpand")->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(view().expandedActive() && !view().isActivating(), Patience);
    widgetIn<QMenu>(&view(), "mnuPopup")->findChild<QAction *>("mnuReturn")->trigger();
    QVERIFY(console().isVisible());
    QVERIFY(!view().isVisible());

    // Clear empties the message box of both windows.
    messageBox()->setPlainText("draft");
    QCOMPARE(widgetIn<QTextEdit>(&console(), "txt_Message")->toPlainText(), QString("draft"));
    widgetIn<QMenu>(&view(), "mnuPopup")->findChild<QAction *>("mnuClear")->trigger();
    QVERIFY(messageBox()->toPlainText().isEmpty());
    QVERIFY(widgetIn<QTextEdit>(&console(), "txt_Message")->toPlainText().isEmpty());
}

QTEST_MAIN(TestExpandedView)
#include "tst_ExpandedView.moc"
