// Saved chats and printing on a logged-in console: a chat saved and opened again, the files that
// are refused, and a long chat printed to PDF.
#include "PdfText.h"
#include "alerts/MessageDialog.h"
#include "chat/SavedChats.h"
#include "chat/Transcript.h"
#include "platform/FileDialogLayer.h"
#include "platform/Platform.h"
#include "platform/PrintLayer.h"
#include "profiles/ProfileFile.h"
#include "profiles/ProfilePassPhrase.h"
#include "services/Cipher.h"
#include "shell/ConsoleView.h"
#include "support/PeerHarness.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

using namespace vqv;
using namespace vqv::test;

namespace {

// The one person whose console every test in this file shares.
const Person Ann { QStringLiteral("ann"), QStringLiteral("Ann Example"), {} };

// Takes the character format from the middle of a block. charFormat() reports the character before
// the cursor, and the offset of at least 1 keeps that character inside this block: a block of
// length 21 is read at position + 10.
QTextCharFormat formatOfBlock(const QTextDocument *doc, int index)
{
    const QTextBlock block = doc->findBlockByNumber(index);
    QTextCursor cursor(block);
    cursor.setPosition(block.position() + std::max(1, block.length() / 2));
    return cursor.charFormat();
}

// Creates any missing parent folders, and returns true only when the file opened and every byte
// was written.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

// All tests share one console started once, and init() returns it to a known state before each
// test, so the record sizes and dialog texts each test checks start from nothing.
class TestSavedChats : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanupTestCase();
    void saveAndOpenAgain();
    void emptyTranscriptSavesNothing();
    void failedSaveSaysSo();
    void refusedFiles_data();
    void refusedFiles();
    void openingPullsInNothingFromOutside();
    void longChatPrintsOnSeveralPages();
    void printerAnswers_data();
    void printerAnswers();

private:
    ConsoleView &console() { return *m_ann->console(); }
    Transcript &transcript() { return console().transcript(); }
    SavedChats &chats() { return console().savedChats(); }
    MessageDialog &dialog() { return console().messageDialog(); }
    QString sealedChat(const QString &html, const QString &password);

    // Declared before m_ann, so the folder is destroyed after the instance that uses it.
    QTemporaryDir m_dir;
    std::unique_ptr<Instance> m_ann;
};

void TestSavedChats::initTestCase()
{
    m_ann = startCopy(QStringLiteral("127.0.0.2"), m_dir, Ann);
    QVERIFY(m_ann);
}

// Clearing the file-dialog and printer records here is what lets the tests expect exactly one
// request or job.
void TestSavedChats::init()
{
    transcript().clearTranscript();
    dialog().closeDialog();
    m_ann->platform().fileDialogs().clearRecord();
    m_ann->platform().printer().clearRecord();
}

void TestSavedChats::cleanupTestCase()
{
    m_ann.reset();
}

// Encrypts HTML the way a saved chat file holds it, under a pass phrase made from the given
// password. A password other than the user's gives a chat that the user's key does not open.
QString TestSavedChats::sealedChat(const QString &html, const QString &password)
{
    return QString::fromLatin1(
        m_ann->crypto1().encryptText(profilePassPhrase(password), html.toUtf8(), 256));
}

void TestSavedChats::saveAndOpenAgain()
{
    // Braces, a backslash, non-ASCII letters and an emoji check that escaping and encoding survive
    // the saved round trip.
    transcript().AppendTranscriptEntry(Ann.fullName, "10:00:01", "Hello {there} \\ ünïcødé 😀");
    transcript().AppendTranscriptEntry("Bob", "10:00:02", "Two\rlines", true);
    transcript().appendSystemLine("Bob has joined.");
    const QString before = transcript().plainText();
    // Block 1 holds a header line; its colour is compared after reloading.
    const QTextCharFormat headerBefore = formatOfBlock(transcript().document(), 1);

    const QString path = chats().SaveChatClick();
    QVERIFY(!path.isEmpty());
    const QFileInfo saved(path);
    QCOMPARE(
        saved.absolutePath(), QFileInfo(m_ann->state().paths.savedChatsFolder).absoluteFilePath());
    // The name is eight digits, an underscore, six digits and ".cht", for example
    // 20240101_120000.cht.
    QVERIFY(QRegularExpression("^\\d{8}_\\d{6}\\.cht$").match(saved.fileName()).hasMatch());
    QCOMPARE(dialog().text(),
        "This chat session has been encrypted with your private passkey and saved as: \r\n\r\n"
            + saved.fileName());

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray stored = file.readAll();
    // The stored text is a single line holding none of the plain words.
    QVERIFY(!stored.contains('\n') && !stored.contains('\r'));
    QVERIFY(!stored.contains("Hello"));
    // Only the owner may read the file; group and others may not.
    QVERIFY(QFile::permissions(path) & QFile::ReadOwner);
    QVERIFY(!(QFile::permissions(path) & (QFile::ReadOther | QFile::ReadGroup)));

    transcript().clearTranscript();
    dialog().closeDialog();
    // The fake file dialog returns this path for the next open request.
    m_ann->platform().fileDialogs().queueAnswer(path);
    chats().OpenChatClick();
    QTRY_COMPARE_WITH_TIMEOUT(transcript().plainText(), before, Patience);
    QCOMPARE(dialog().text(),
        QString(
            "Your saved chat session has been decrypted and loaded using your private passkey."));
    // After loading, the caret is at the start of the transcript.
    QCOMPARE(transcript().txtChat()->textCursor().position(), 0);
    // The rich text came back, formats included, and the expanded window's copy with it.
    const QTextCharFormat headerAfter = formatOfBlock(transcript().document(), 1);
    QCOMPARE(headerAfter.foreground().color(), headerBefore.foreground().color());
    QCOMPARE(headerAfter.fontWeight(), int(QFont::Bold));
    QCOMPARE(transcript().mirrorDocument()->toPlainText(), before);

    const QList<FileDialogLayer::Request> &asked = m_ann->platform().fileDialogs().record();
    QCOMPARE(asked.size(), 1);
    QCOMPARE(asked[0].kind, FileDialogLayer::Kind::OpenFile);
    QCOMPARE(asked[0].title, QString("VantrelQV - Select a saved chat to open:"));
    QCOMPARE(asked[0].filter, QString("Saved Encrypted Chats|*.cht"));
    QCOMPARE(asked[0].initialFolder, m_ann->state().paths.savedChatsFolder);
    QCOMPARE(asked[0].defaultExtension, QString(".cht"));

    // Cancelling the dialog changes nothing.
    transcript().appendSystemLine("After loading.");
    // No answer is queued this time, so the dialog is taken as cancelled.
    const QString kept = transcript().plainText();
    dialog().closeDialog();
    chats().OpenChatClick();
    // Waiting for the second request shows the dialog was asked before the transcript is compared.
    QTRY_COMPARE_WITH_TIMEOUT(m_ann->platform().fileDialogs().record().size(), 2, Patience);
    QCOMPARE(transcript().plainText(), kept);
    QVERIFY(!dialog().isShowing());
}

// init() emptied the transcript, so the save returns an empty path, creates no file and shows no
// dialog.
void TestSavedChats::emptyTranscriptSavesNothing()
{
    const QStringList before = QDir(m_ann->state().paths.savedChatsFolder).entryList(QDir::Files);
    QCOMPARE(chats().SaveChatClick(), QString());
    QCOMPARE(QDir(m_ann->state().paths.savedChatsFolder).entryList(QDir::Files), before);
    QVERIFY(!dialog().isShowing());
}

void TestSavedChats::failedSaveSaysSo()
{
    // A file where the folder should be: nothing can be written there.
    ConsoleState &state = m_ann->state();
    // The real folder is put back right after the save and before any check, so later tests use it
    // even if a comparison here fails.
    const QString folder = state.paths.savedChatsFolder;
    state.paths.savedChatsFolder = m_dir.filePath("blocked");
    // A plain file at the folder's path means the save cannot create the folder or write into it.
    QVERIFY(writeFile(state.paths.savedChatsFolder, "not a folder"));
    transcript().appendSystemLine("Worth keeping.");
    const QString path = chats().SaveChatClick();
    state.paths.savedChatsFolder = folder;
    QCOMPARE(path, QString());
    QCOMPARE(dialog().text(), QString("This chat session could not be saved."));
}

void TestSavedChats::refusedFiles_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("own profile file") << "profile";
    QTest::newRow("own address book") << "addressBook";
    QTest::newRow("chat saved under another profile") << "otherProfile";
    QTest::newRow("not a cipher text") << "garbage";
    QTest::newRow("empty file") << "empty";
    QTest::newRow("larger than 64 MiB") << "huge";
}

// Each row builds a file that OpenSavedChat must refuse with the same message while leaving the
// transcript unchanged.
void TestSavedChats::refusedFiles()
{
    QFETCH(QString, kind);
    const ConsoleState &state = m_ann->state();
    QString path = m_dir.filePath("refused.cht");
    if (kind == "profile") {
        QVERIFY(WriteProfileFile(
            state.paths.profilesFolder, state.userName, state.profile, m_ann->crypto1()));
        path = state.paths.profileFile;
    } else if (kind == "addressBook") {
        // An address book of the user: encrypted under the same pass phrase.
        path = state.paths.addressBookFile;
        // The address book is encrypted under the user's own pass phrase, so it decrypts, but what
        // it holds is not a chat.
        const QByteArray book
            = "<$FNM$>Bob Example<$USR$>" + state.profile.userKey + "<$IPA$>127.0.0.3";
        QVERIFY(writeFile(path, m_ann->crypto1().encryptText(state.profile.passPhrase, book, 256)));
    } else if (kind == "otherProfile") {
        QVERIFY(
            writeFile(path, sealedChat("<p>Someone else's chat</p>", "other-password").toLatin1()));
    } else if (kind == "garbage") {
        QVERIFY(writeFile(path, "<html>This is no cipher text at all</html>"));
    } else if (kind == "empty") {
        QVERIFY(writeFile(path, QByteArray()));
    } else {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Resizing gives a file one byte over the limit without writing its contents.
        QVERIFY(file.resize(SavedChats::MaximumChatBytes + 1));
    }
    // The file exists, so the refusal comes from what it holds rather than from a missing file.
    QVERIFY(QFileInfo(path).isFile());

    transcript().appendSystemLine("Keep this line.");
    const QString before = transcript().plainText();
    QVERIFY(!chats().OpenSavedChat(path));
    QCOMPARE(dialog().text(), QString("Invalid Chat File."));
    QCOMPARE(transcript().plainText(), before);
    // The oversized file is deleted so it does not stay in the shared folder.
    if (kind == "huge")
        QFile::remove(path);
}

void TestSavedChats::openingPullsInNothingFromOutside()
{
    // A picture and a style sheet beside the chat, named by it.
    const QString picture = m_dir.filePath("outside.png");
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::red);
    QVERIFY(image.save(picture));
    const QString sheet = m_dir.filePath("outside.css");
    QVERIFY(writeFile(sheet, "p { color: #ff0000; }"));
    const QString pictureUrl = QUrl::fromLocalFile(picture).toString();
    const QString html = QString("<html><head><link rel=\"stylesheet\" href=\"%1\"></head><body>"
                                 "<p>Look: <img src=\"%2\"></p></body></html>")
                             .arg(QUrl::fromLocalFile(sheet).toString(), pictureUrl);
    // A plain document would read both: the check below would see it.
    QTextDocument plain;
    plain.setHtml(html);
    // A plain QTextDocument does load the local image, so the negative checks below can detect a
    // load.
    QVERIFY(plain.resource(QTextDocument::ImageResource, QUrl(pictureUrl)).isValid());

    const QString path = m_dir.filePath("outside.cht");
    QVERIFY(writeFile(path, sealedChat(html, "secret1").toLatin1()));
    // The chat is opened directly rather than through the file dialog.
    QVERIFY(chats().OpenSavedChat(path));
    QTextDocument *doc = transcript().document();
    QVERIFY(doc->toPlainText().contains("Look:"));
    QVERIFY(!doc->resource(QTextDocument::ImageResource, QUrl(pictureUrl)).isValid());
    QVERIFY(
        !doc->resource(QTextDocument::StyleSheetResource, QUrl::fromLocalFile(sheet)).isValid());
    // Red would mean the linked style sheet had been applied.
    QVERIFY(formatOfBlock(doc, 0).foreground().color() != QColor(Qt::red));
    // Laying out and drawing it reads nothing either.
    QImage canvas(400, 200, QImage::Format_RGB32);
    QPainter painter(&canvas);
    // Drawing forces layout and image loading, which could fetch resources that parsing alone did
    // not.
    doc->drawContents(&painter);
    painter.end();
    QVERIFY(!doc->resource(QTextDocument::ImageResource, QUrl(pictureUrl)).isValid());
}

void TestSavedChats::longChatPrintsOnSeveralPages()
{
    for (int i = 1; i <= 300; ++i)
        transcript().AppendTranscriptEntry(
            "Bob", "11:00:00", QString("Line number %1 of a long chat").arg(i));
    // No printer answer is queued, and the job below is recorded as written to a PDF file.
    QVERIFY(chats().PrintClick());

    const QList<PrintLayer::Job> &jobs = m_ann->platform().printer().record();
    QCOMPARE(jobs.size(), 1);
    QCOMPARE(jobs[0].destination, PrintLayer::Destination::PdfFile);
    const QString pdf = jobs[0].pdfPath;
    QCOMPARE(QFileInfo(pdf).absolutePath(),
        QFileInfo(m_ann->state().paths.userFolder).absoluteFilePath());
    QVERIFY(pdf.endsWith(".pdf"));
    QVERIFY(
        transcript().plainText().contains("No printer is set up.  The chat session was printed to: "
            + QDir::toNativeSeparators(pdf)));
    QVERIFY(!transcript().plainText().contains("Chat session sent to default printer."));

    QFile file(pdf);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const PdfText read(file.readAll());
    QVERIFY2(read.pageCount() >= 3, qPrintable(QString::number(read.pageCount())));
    // The page count read back from the PDF must equal the count the print layer recorded.
    QCOMPARE(read.pageCount(), jobs[0].pages);
    const QStringList pages = read.pageTexts();
    // Text comes back without white space, hence "Encryptedchatsession:".
    QVERIFY(pages[0].contains("Encryptedchatsession:"));
    QVERIFY(pages[0].contains("Linenumber1ofalongchat"));
    for (int p = 1; p < pages.size(); ++p) {
        QVERIFY2(!pages[p].contains("Encryptedchatsession:"), qPrintable(QString::number(p)));
        QVERIFY(!pages[p].isEmpty());
    }
    QVERIFY(pages.last().contains("Linenumber300ofalongchat"));
    // Each line is printed once: none is lost or doubled at a page break.
    const QString all = pages.join(QString());
    for (int i = 1; i <= 300; ++i)
        QCOMPARE(all.count(QString("Linenumber%1ofalong").arg(i)), 1);
}

void TestSavedChats::printerAnswers_data()
{
    // The answer is passed as an int and cast back to PrintLayer::Answer where it is queued.
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("sent");
    QTest::newRow("printer takes the job") << int(PrintLayer::Answer::Printer) << true;
    QTest::newRow("printer fails") << int(PrintLayer::Answer::Failure) << false;
}

void TestSavedChats::printerAnswers()
{
    QFETCH(int, answer);
    QFETCH(bool, sent);
    transcript().appendSystemLine("Something to print.");
    m_ann->platform().printer().queueAnswer(PrintLayer::Answer(answer));
    QCOMPARE(chats().PrintClick(), sent);
    const QString text = transcript().plainText();
    QCOMPARE(text.contains("Chat session sent to default printer."), sent);
    QCOMPARE(text.contains("This chat session could not be printed."), !sent);
    const QList<PrintLayer::Job> &jobs = m_ann->platform().printer().record();
    QCOMPARE(jobs.size(), 1);
    QCOMPARE(jobs[0].destination, PrintLayer::Destination::DefaultPrinter);
    // A job records pages only when the printer took it.
    QCOMPARE(jobs[0].pages > 0, sent);
}

QTEST_MAIN(TestSavedChats)
#include "tst_SavedChats.moc"
