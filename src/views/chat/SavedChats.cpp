/*
 * Saves, opens and prints the console transcript. Saving encrypts the transcript's rich-text
 * source under the profile pass phrase and writes it whole to the saved-chats folder, under a name
 * built from the clock. Opening picks a file through the platform file dialog, lets
 * SavedChatFile::open decrypt and check it, and gives the rich text to Transcript::replaceContent.
 * Printing hands the transcript document to the platform print layer, with a PDF path in the user
 * folder as the fallback. The transcript's context-menu signals reach the same handlers as the
 * buttons.
 */
#include "chat/SavedChats.h"

#include "alerts/MessageDialog.h"
#include "alerts/Sounds.h"
#include "chat/ChatPrinting.h"
#include "chat/Transcript.h"
#include "platform/FileDialogLayer.h"
#include "platform/Platform.h"
#include "platform/PrintLayer.h"
#include "services/Cipher.h"
#include "services/Clock.h"
#include "services/EngineState.h"
#include "shell/ConsoleView.h"
#include "shell/Instance.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSaveFile>
#include <QTextDocument>

namespace vqv {

namespace {

constexpr char SavedChatSuffix[] = ".cht";

// Writes through QSaveFile, so an existing file at `path` is replaced only when commit() succeeds;
// any failure leaves it as it was and returns false.
bool writeWhole(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    // commit() alone would swap in a cut file after a short write: flush first and check.
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

} // namespace

// Parented to the console, so it is destroyed with it.
SavedChats::SavedChats(ConsoleView &console)
    : QObject(&console)
    , m_console(console)
    , m_instance(console.instance())
{
    Transcript &transcript = console.transcript();
    connect(&transcript, &Transcript::saveRequested, this, [this] { SaveChatClick(); });
    connect(&transcript, &Transcript::loadRequested, this, [this] { OpenChatClick(); });
    connect(&transcript, &Transcript::printRequested, this, [this] { PrintClick(); });
}

SavedChats::~SavedChats() = default;

QString SavedChats::savedChatName(const QDateTime &now)
{
    // With no AP marker in the format, hh is 24-hour: half past three in the afternoon ends the
    // name in "_153000.cht". Two saves in the same second get the same name, and the second
    // replaces the first.
    return now.toString(QStringLiteral("yyyyMMdd_hhmmss")) + QLatin1String(SavedChatSuffix);
}

void SavedChats::message(const QString &text)
{
    m_console.messageDialog().ShowMessage(QLatin1String(MessageKind::OkOnly), text);
}

QString SavedChats::SaveChatClick()
{
    playClick(m_instance);
    Transcript &transcript = m_console.transcript();
    // An empty transcript saves nothing, shows no message and returns an empty path.
    if (transcript.plainText().isEmpty())
        return {};
    const QByteArray source = transcript.richTextSource().toUtf8();
    const EngineState &state = m_instance.state();
    const QString folder = state.paths.savedChatsFolder;
    const QString name = savedChatName(m_instance.clock().now());
    const QString path = folder + QLatin1Char('/') + name;

    const QByteArray sealed
        = m_instance.crypto1().encryptText(state.profile.passPhrase, source, 256);
    // The checks run in order: an empty folder setting or an empty encryption result stops before
    // any folder is created. mkpath makes every missing level of the folder.
    const bool saved = !folder.isEmpty() && !sealed.isEmpty() && QDir().mkpath(folder)
        && writeWhole(path, sealed);
    if (!saved) {
        // A success message over a failed write would lose the chat without a word.
        message(QStringLiteral("This chat session could not be saved."));
        return {};
    }
    message(QStringLiteral("This chat session has been encrypted with your private passkey and "
                           "saved as: \r\n\r\n")
        + name);
    return path;
}

QCoro::Task<> SavedChats::OpenChatClick()
{
    // The file dialog is awaited, and this guard tells whether this object still exists when the
    // dialog returns.
    QPointer<SavedChats> self(this);
    playClick(m_instance);
    const QString folder = m_instance.state().paths.savedChatsFolder;
    if (!folder.isEmpty())
        QDir().mkpath(folder);
    const QString title = QStringLiteral("VantrelQV - Select a saved chat to open:");
    const QString filter = QStringLiteral("Saved Encrypted Chats|*.cht");
    const QString extension = QLatin1String(SavedChatSuffix);
    const QString path
        = co_await m_instance.platform().fileDialogs().openFile(title, filter, folder, extension);
    // A cancelled dialog gives an empty path, and an instance that is finishing loads nothing.
    if (!self || path.isEmpty() || m_instance.isFinishing())
        co_return;
    OpenSavedChat(path);
}

bool SavedChats::OpenSavedChat(const QString &path)
{
    const QString invalid = QStringLiteral("Invalid Chat File.");
    QFile file(path);
    // isFile rejects missing paths and directories, and the size is checked before anything is
    // read.
    if (!QFileInfo(path).isFile() || file.size() > MaximumChatBytes
        || !file.open(QIODevice::ReadOnly)) {
        message(invalid);
        return false;
    }
    // Reads at most one byte past the limit, so the read stays bounded even if the file grew after
    // the size check.
    const QByteArray bytes = file.read(MaximumChatBytes + 1);
    file.close();
    const std::optional<QByteArray> plain
        = SavedChatFile::open(bytes, m_instance.state().profile.passPhrase, m_instance.crypto1());
    if (!plain) {
        message(invalid);
        return false;
    }
    message(QStringLiteral(
        "Your saved chat session has been decrypted and loaded using your private passkey."));
    m_console.transcript().replaceContent(QString::fromUtf8(*plain));
    return true;
}

bool SavedChats::PrintClick()
{
    playClick(m_instance);
    Transcript &transcript = m_console.transcript();
    const QTextDocument *document = transcript.document();
    if (!document)
        return false;
    const QDateTime now = m_instance.clock().now();
    const QString userFolder = m_instance.state().paths.userFolder;
    // Without a user folder there is nowhere to put the file: the job fails.
    const QString pdfPath = userFolder.isEmpty() ? QString()
                                                 : userFolder + QLatin1String("/Chat_")
            + now.toString(QStringLiteral("yyyyMMdd_hhmmss")) + QLatin1String(".pdf");
    // The callback renders the document with a margin of TwipsPerInch on all four sides. The job
    // reports whether the print went to a printer or to the PDF path.
    const PrintLayer::Job job = m_instance.platform().printer().print(
        QStringLiteral("VantrelQV Chat Session"), pdfPath, [document, now](QPrinter &printer) {
            const int margin = TwipsPerInch;
            return PrintRichText(printer, *document, now, margin, margin, margin, margin);
        });
    if (!job.ok) {
        transcript.appendSystemLine(QStringLiteral("This chat session could not be printed."));
        return false;
    }
    // The PDF fallback names the file it wrote, in the platform's own separators.
    if (job.destination == PrintLayer::Destination::PdfFile) {
        transcript.appendSystemLine(
            QStringLiteral("No printer is set up.  The chat session was printed to: ")
            + QDir::toNativeSeparators(job.pdfPath));
        return true;
    }
    transcript.appendSystemLine(QStringLiteral("Chat session sent to default printer."));
    return true;
}

} // namespace vqv
