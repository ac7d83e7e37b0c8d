// Sending between two joined copies where something stands in the way: a private line to a name
// that reaches nobody, Ctrl+Enter while the cipher preview shows, and the private-address advice
// after the recipient refused a file.
#include "alerts/MessageDialog.h"
#include "chat/ChatLines.h"
#include "session/PeerSessions.h"
#include "shell/ConsoleView.h"
#include "support/ArchiveSamples.h"
#include "support/PeerHarness.h"
#include "support/TransferHarness.h"
#include "transfer/FileSender.h"
#include "transfer/FilesPanel.h"

#include <QComboBox>
#include <QLabel>
#include <QTextEdit>

using namespace vqv;
using namespace vqv::test;

class TestSendEdges : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void privateLineToNobodyIsNotShownAsSent();
    void ctrlEnterDuringPreviewAddsALineBreak();
    void refusedFileGivesThePrivateAddressAdvice();

private:
    bool startJoined(const QStringList &bobArgs = {});

    std::unique_ptr<QTemporaryDir> m_dirA, m_dirB, m_files;
    std::unique_ptr<Instance> m_a, m_b;
};

// Each test gets three new folders: one per copy and one for files to send. The folders are
// replaced here rather than freed in cleanup, so no copy starts on what an earlier test left
// behind.
void TestSendEdges::init()
{
    m_dirA = std::make_unique<QTemporaryDir>();
    m_dirB = std::make_unique<QTemporaryDir>();
    m_files = std::make_unique<QTemporaryDir>();
}

void TestSendEdges::cleanup()
{
    // Both copies are destroyed after every test, Alice first, so the next test always begins with
    // two fresh, unjoined copies.
    m_a.reset();
    m_b.reset();
}

// Returns false when either copy fails to start or the join does not settle, and callers wrap it
// in QVERIFY. Bob alone receives the extra arguments.
bool TestSendEdges::startJoined(const QStringList &bobArgs)
{
    m_a = startCopy(AliceIp, *m_dirA, Alice);
    m_b = startCopy(BobIp, *m_dirB, Bob, bobArgs);
    // The && stops at a null copy, so joinAndSettle only ever sees two started instances.
    return m_a && m_b && joinAndSettle(*m_a, *m_b);
}

void TestSendEdges::privateLineToNobodyIsNotShownAsSent()
{
    QVERIFY(startJoined());
    ConsoleView *console = m_a->console();
    QComboBox *sendTo = widgetIn<QComboBox>(console, "cmb_SendTo");
    QTextEdit *box = widgetIn<QTextEdit>(console, "txt_Message");
    // A name in the selector that no participant stands behind.
    sendTo->addItem(QStringLiteral("Nobody Here"));
    // count() - 1 is the index of the item just added, so the selector now names someone who is
    // not in the session.
    sendTo->setCurrentIndex(sendTo->count() - 1);
    box->setPlainText(QStringLiteral("for nobody"));
    console->chatLines().SendGlowClick();
    // The refusal is one chat line on Alice's side. The message text itself never appears, no
    // cipher preview opens, and the box is still emptied.
    QTRY_COMPARE(linesWith(*m_a, "You are not currently connected to anyone."), 1);
    QCOMPARE(linesWith(*m_a, "for nobody"), 0);
    QVERIFY(!console->chatLines().cipherShowing());
    QCOMPARE(box->toPlainText(), QString());

    // To Bob himself it is sent and shown.
    sendTo->setCurrentIndex(1);
    box->setPlainText(QStringLiteral("for bob"));
    console->chatLines().SendGlowClick();
    // Delivery to Bob crosses the connection, so it is waited for with Patience. Alice's own copy
    // of the line is then checked once.
    QTRY_COMPARE_WITH_TIMEOUT(linesWith(*m_b, "for bob"), 1, Patience);
    QCOMPARE(linesWith(*m_a, "for bob"), 1);
}

void TestSendEdges::ctrlEnterDuringPreviewAddsALineBreak()
{
    QVERIFY(startJoined());
    ConsoleView *console = m_a->console();
    QTextEdit *box = widgetIn<QTextEdit>(console, "txt_Message");
    box->setPlainText(QStringLiteral("hello"));
    console->chatLines().SendGlowClick();
    // The first click puts the cipher preview into the box instead of sending, and QTRY waits for
    // it to appear.
    QTRY_VERIFY(console->chatLines().cipherShowing());
    const QString preview = box->toPlainText();
    QVERIFY(!preview.isEmpty());
    // Ctrl+Return while the preview shows must not send. The comparison requires the preview to be
    // unchanged apart from one '\n' added at the end.
    QTest::keyClick(box, Qt::Key_Return, Qt::ControlModifier);
    QCOMPARE(box->toPlainText(), preview + QLatin1Char('\n'));
}

void TestSendEdges::refusedFileGivesThePrivateAddressAdvice()
{
    // Bob starts with "-f". The send below is expected to end in "Error!" rather than finish.
    QVERIFY(startJoined({ "-f" }));
    // Bob, as Alice knows him, reported a private address; the call itself ran on loopback.
    ParticipantTable &table = sessionsOf(*m_a).participants();
    // The record reached through findListPosition(1) is checked for null before its reported
    // address is overwritten.
    ParticipantRecord *bob = table.at(table.findListPosition(1));
    QVERIFY(bob);
    // Only the address Alice holds for Bob changes. The connection itself stays on loopback, so
    // the send still reaches him.
    bob->reportedIp = QStringLiteral("192.168.1.20");
    const QString path = m_files->filePath("refused.txt");
    QVERIFY(writeAll(path, sampleData(4096)));
    QVERIFY(chooseAndSend(*m_a, path));
    QTRY_COMPARE_WITH_TIMEOUT(
        consoleWidget<QLabel>(*m_a, "lbl_SendStatus")->text(), QString("Error!"), Patience);
    // Own address 127.0.0.2 is public.
    QTRY_COMPARE_WITH_TIMEOUT(m_a->console()->messageDialog().text(),
        QString("You have attempted to send a file to someone with a private IP address.\r\n\r\n"
                "You, however, appear to have a public IP address.\r\n\r\nBecause of this, you "
                "may find that this person is able to send you files, but you are unable to send "
                "them files."),
        Patience);
    // After the refusal the sender must also leave its busy state, not only show the advice.
    QTRY_VERIFY_WITH_TIMEOUT(!senderOf(*m_a).transferInProgress(), Patience);
}

// QTEST_MAIN builds a full application, because these tests drive widgets and key clicks.
QTEST_MAIN(TestSendEdges)
#include "tst_SendEdges.moc"
