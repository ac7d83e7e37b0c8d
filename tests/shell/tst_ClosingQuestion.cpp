// Closing the console while people are connected through it: with two or more direct
// participants it asks first (No keeps every connection, Yes ends without the hang-up); with one
// it just ends. Real copies on loopback.
#include "alerts/MessageDialog.h"
#include "alerts/Sounds.h"
#include "chat/Transcript.h"
#include "console/Picture.h"
#include "platform/Platform.h"
#include "platform/SoundLayer.h"
#include "services/SocketArray.h"
#include "shell/ConsoleView.h"
#include "support/PeerHarness.h"

#include <QSignalSpy>
#include <QTest>

using namespace vqv;
using namespace vqv::test;

namespace {

const QString AnnIp = QStringLiteral("127.0.0.2");
const QString BobIp = QStringLiteral("127.0.0.3");
const QString CyIp = QStringLiteral("127.0.0.4");
const Person Ann { QStringLiteral("ann"), QStringLiteral("Ann Example"), {} };
const Person Bob { QStringLiteral("bob"), QStringLiteral("Bob Example"), {} };
const Person Cy { QStringLiteral("cy"), QStringLiteral("Cy Example"), {} };
// The line the transcript shows on hang-up. Counting it tells whether a hang-up happened.
const QString Disconnected = QStringLiteral("You are disconnected from the chat session.");

// Finds the button by object name and emits Click directly. A failed QVERIFY here returns only
// from this helper, though the failure is still recorded.
void click(MessageDialog &dialog, const char *button)
{
    Picture *area = dialog.window()->findChild<Picture *>(QLatin1String(button));
    QVERIFY(area && area->isVisible());
    Q_EMIT area->Click();
}

} // namespace

class TestClosingQuestion : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Each test function gets fresh folders. The copies are destroyed in cleanup, before the next
    // init replaces those folders.
    void init();
    void cleanup();
    void twoDirectParticipantsAreAsked();
    void oneDirectParticipantIsNotAsked();

private:
    bool startAll();
    bool join(Instance &caller, Instance &called);

    std::unique_ptr<QTemporaryDir> m_dirA, m_dirB, m_dirC;
    std::unique_ptr<Instance> m_ann, m_bob, m_cy;
};

void TestClosingQuestion::init()
{
    m_dirA = std::make_unique<QTemporaryDir>();
    m_dirB = std::make_unique<QTemporaryDir>();
    m_dirC = std::make_unique<QTemporaryDir>();
}

void TestClosingQuestion::cleanup()
{
    m_ann.reset();
    m_bob.reset();
    m_cy.reset();
}

bool TestClosingQuestion::startAll()
{
    m_ann = startCopy(AnnIp, *m_dirA, Ann);
    m_bob = startCopy(BobIp, *m_dirB, Bob);
    m_cy = startCopy(CyIp, *m_dirC, Cy);
    return m_ann && m_bob && m_cy;
}

bool TestClosingQuestion::join(Instance &caller, Instance &called)
{
    // All three copies are passed in, so the helper can let every one of them settle.
    return joinAndSettle(caller, called, { m_ann.get(), m_bob.get(), m_cy.get() });
}

void TestClosingQuestion::twoDirectParticipantsAreAsked()
{
    QVERIFY(startAll());
    QVERIFY(join(*m_ann, *m_bob));
    QVERIFY(join(*m_ann, *m_cy));
    QCOMPARE(participantCount(*m_ann), 2);
    QCOMPARE(participantCount(*m_bob), 2);
    QCOMPARE(participantCount(*m_cy), 2);
    ConsoleView *console = m_ann->console();
    QCOMPARE(console->directParticipantCount(), 2);
    MessageDialog &dialog = console->messageDialog();

    // The question; No keeps every connection and the console.
    console->requestClose();
    QTRY_VERIFY_WITH_TIMEOUT(dialog.isShowing(), Patience);
    QCOMPARE(dialog.kind(), QString("YESNO"));
    QVERIFY(dialog.text().startsWith("Are you sure?  These people are connected through you."));
    QVERIFY(dialog.text().contains(Bob.fullName) && dialog.text().contains(Cy.fullName));
    // The flag is set while the question is showing; No clears it.
    QVERIFY(console->closingFlag());
    click(dialog, "btn_No");
    QVERIFY(!console->closingFlag());
    QVERIFY(!dialog.isShowing());
    QVERIFY(!m_ann->isFinishing());
    QVERIFY(console->isVisible());
    QCOMPARE(participantCount(*m_ann), 2);
    QCOMPARE(connectionsOf(m_ann->sckSend()), 2);
    QCOMPARE(linesWith(*m_ann, Disconnected), 0);

    // Asked again; Yes ends the copy without hanging up first: no hang-up line is ever written.
    bool hungUp = false;
    Transcript *transcript = &console->transcript();
    // Records whether the line ever appears, because the copy may finish before the test could
    // read its transcript.
    QObject::connect(transcript, &Transcript::mirrorChanged, transcript, [&hungUp, transcript] {
        hungUp = hungUp || transcript->plainText().contains(Disconnected);
    });
    QSignalSpy finished(m_ann.get(), &Instance::finished);
    console->close();
    QTRY_VERIFY_WITH_TIMEOUT(dialog.isShowing(), Patience);
    QVERIFY(console->closingFlag());
    click(dialog, "btn_Yes");
    // Right after Yes, there is still no line and both participants remain: ending does not hang
    // up first.
    QCOMPARE(linesWith(*m_ann, Disconnected), 0);
    QCOMPARE(participantCount(*m_ann), 2);
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, Patience);
    // The copy finishes with exit code 0.
    QCOMPARE(finished.first().first().toInt(), 0);
    QVERIFY(!hungUp);
    // Both peers see their connection close and drop Ann.
    QTRY_COMPARE_WITH_TIMEOUT(participantCount(*m_bob), 0, Patience);
    QTRY_COMPARE_WITH_TIMEOUT(participantCount(*m_cy), 0, Patience);
}

void TestClosingQuestion::oneDirectParticipantIsNotAsked()
{
    QVERIFY(startAll());
    // Cy is reached through Bob: Ann has one direct participant and one relayed.
    QVERIFY(join(*m_bob, *m_cy));
    QVERIFY(join(*m_ann, *m_bob));
    QCOMPARE(participantCount(*m_ann), 2);
    QCOMPARE(participantCount(*m_cy), 2);
    ConsoleView *console = m_ann->console();
    QCOMPARE(console->directParticipantCount(), 1);

    // Any message would come with its pop-up sound.
    m_ann->platform().sound().clearRecord();
    QSignalSpy finished(m_ann.get(), &Instance::finished);
    console->close();
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, Patience);
    QVERIFY(!playedSound(*m_ann, SoundFile::Popup));
    // Bob and Cy keep their own connection, so each count falls to 1, not 0.
    QTRY_COMPARE_WITH_TIMEOUT(participantCount(*m_bob), 1, Patience);
    QTRY_COMPARE_WITH_TIMEOUT(participantCount(*m_cy), 1, Patience);
}

QTEST_MAIN(TestClosingQuestion)
#include "tst_ClosingQuestion.moc"
