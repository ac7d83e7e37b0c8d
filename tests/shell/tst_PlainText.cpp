// Values from peers and stored files show exactly as typed: a name like "<img src=...>" is text,
// never markup that Qt renders (and for an image, reads from the disk).
#include "alerts/MessageDialog.h"
#include "chat/ExpandedView.h"
#include "contacts/AddressBookPanel.h"
#include "profiles/LoginView.h"
#include "shell/ConsoleView.h"
#include "shell/LockView.h"
#include "shell/PrivacyView.h"
#include "shell/TrayHotkeysLock.h"
#include "support/ContactsHarness.h"
#include "support/TransferHarness.h"

#include <QLabel>
#include <QListWidget>
#include <QTest>
#include <QTextDocumentFragment>

using namespace vqv;
using namespace vqv::test;

namespace {

// Markup in every field a peer sends, within the lengths the profile allows.
const QString MarkupName = QStringLiteral("<img src=/tmp/x.png>Bob");
const QString MarkupLocation = QStringLiteral("<b>Porto</b>");
const QString MarkupMail = QStringLiteral("<a href=\"x\">bob@example.org</a>");
const QString MarkupPhone = QStringLiteral("<i>555</i> 0100");

// Labels under `view` that Qt may read as markup, one line each.
QStringList markupLabels(QWidget *view)
{
    // Each entry is the view's object name, a slash and the label's object name, so a failure
    // names the offending label.
    QStringList found;
    QList<QLabel *> labels = view->findChildren<QLabel *>();
    // findChildren returns only descendants, so a view that is itself a QLabel is added to the
    // front by hand.
    if (auto *self = qobject_cast<QLabel *>(view))
        labels.prepend(self);
    for (const QLabel *label : std::as_const(labels)) {
        // Any format other than Qt::PlainText counts, Qt::AutoText included: with AutoText, a
        // QLabel renders the text as markup whenever Qt::mightBeRichText accepts it.
        if (label->textFormat() != Qt::PlainText)
            found += view->objectName() + QLatin1Char('/') + label->objectName();
    }
    return found;
}

// The text a tooltip shows, whether Qt reads it as markup or not.
QString shownTip(const QString &tip)
{
    // When Qt would render the tip as markup, the tags are stripped as the user would see them. A
    // tip that held MarkupMail unescaped would lose its tags here and fail the comparison.
    return Qt::mightBeRichText(tip) ? QTextDocumentFragment::fromHtml(tip).toPlainText() : tip;
}

} // namespace

class TestPlainText : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void peerValuesShowAsTyped();
    void everyLabelIsPlainText();

private:
    std::unique_ptr<QTemporaryDir> m_dirA, m_dirB;
    std::unique_ptr<Instance> m_a, m_b;
};

void TestPlainText::init()
{
    m_dirA = std::make_unique<QTemporaryDir>();
    m_dirB = std::make_unique<QTemporaryDir>();
}

void TestPlainText::cleanup()
{
    // The instances go after each test; the folders stay until the next init replaces them.
    m_a.reset();
    m_b.reset();
}

void TestPlainText::peerValuesShowAsTyped()
{
    m_a = startCopy(AliceIp, *m_dirA, Alice);
    m_b = startCopy(BobIp, *m_dirB, Bob);
    QVERIFY(m_a && m_b);
    // The second copy's profile is changed before the join, so the details the first copy receives
    // from it carry the markup.
    ProfileRecord &bob = m_b->state().profile;
    bob.fullName = MarkupName;
    bob.location = MarkupLocation;
    bob.eMail = MarkupMail;
    bob.phone = MarkupPhone;
    QVERIFY(joinAndSettle(*m_a, *m_b));

    // The address book's details and the e-mail tooltip.
    AddressBookPanel &book = bookOf(*m_a);
    QTRY_COMPARE_WITH_TIMEOUT(book.book().entries().size(), 1, Patience);
    QCOMPARE(book.book().entries().first().fullName, MarkupName);
    // Selecting the only entry fills the detail labels checked below.
    book.lst_AddressBook->setCurrentRow(0);
    const struct {
        QLabel *label;
        QString text;
    } details[] = {
        { book.lbl_Add_Location, MarkupLocation },
        { book.lbl_Add_Email, MarkupMail },
        { book.lbl_Add_Phone, MarkupPhone },
    };
    for (const auto &detail : details) {
        // Both the text and the format matter: the raw text could match while a rich-text label
        // still renders it as markup.
        QCOMPARE(detail.label->text(), detail.text);
        QCOMPARE(detail.label->textFormat(), Qt::PlainText);
    }
    QCOMPARE(shownTip(book.lbl_Add_Email->toolTip()), "Send an email to: " + MarkupMail);
    QVERIFY(listLines(book.lst_AddressBook).first().startsWith(MarkupName));

    // The reception label names the sender.
    RawFileSender raw;
    // A separate raw sender connects from the second copy's address to the first copy and
    // announces a file whose sender name is markup.
    QVERIFY(raw.connect(BobIp, AliceIp));
    raw.hello();
    raw.header(m_a->state().defaultPassKey, QStringLiteral("fine.enc"), MarkupName);
    auto *receiving = m_a->console()->findChild<QLabel *>(QStringLiteral("lbl_RcvFileText"));
    QVERIFY(receiving);
    QTRY_VERIFY_WITH_TIMEOUT(receiving->text().contains(MarkupName), Patience);
    QCOMPARE(receiving->textFormat(), Qt::PlainText);
    // Aborting the connection ends the reception, which must hide the label again.
    raw.peer.socket->abort();
    QTRY_VERIFY_WITH_TIMEOUT(receiving->isHidden(), Patience);
}

void TestPlainText::everyLabelIsPlainText()
{
    m_a = startCopy(AliceIp, *m_dirA, Alice);
    QVERIFY(m_a);
    ConsoleView &console = *m_a->console();
    QStringList found;
    // Each view is shown before it is scanned, and its accessor is checked for a view right after.
    m_a->showLogin();
    QVERIFY(m_a->loginView());
    found += markupLabels(m_a->loginView());
    m_a->showPrivacy();
    QVERIFY(m_a->privacyView());
    found += markupLabels(m_a->privacyView());
    m_a->closePrivacy();

    found += markupLabels(&console);
    found += markupLabels(&console.expandedView());
    console.messageDialog().ShowMessage(
        QLatin1String(MessageKind::OkOnly), "<img src=/tmp/x.png> left the chat session.");
    QVERIFY(console.messageDialog().window());
    found += markupLabels(console.messageDialog().window());
    console.messageDialog().closeDialog();
    // The lock view appears after Lock returns, so the scan waits for it.
    console.Lock();
    QTRY_VERIFY_WITH_TIMEOUT(console.trayHotkeysLock().lockView(), Patience);
    found += markupLabels(console.trayHotkeysLock().lockView());
    // The failure message lists every label found, one per line.
    QVERIFY2(found.isEmpty(), qPrintable(found.join(QLatin1Char('\n'))));
}

QTEST_MAIN(TestPlainText)
#include "tst_PlainText.moc"
