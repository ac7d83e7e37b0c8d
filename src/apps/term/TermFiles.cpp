// Files: choosing and sending one with its progress, and what the reception of one tells.
#include "services/Engine.h"
#include "services/EngineState.h"
#include "term/TermFrontEnd.h"
#include "term/TermText.h"
#include "transfer/FileReceiver.h"
#include "transfer/FileSender.h"
#include "transfer/FileTransfer.h"

#include <QDir>
#include <QPointer>
#include <cstdio>

namespace vqv::term {

namespace {

// Shown when the file named for announcement cannot be found among the received files.
const QString FileErrorLine
    = QStringLiteral("File Transfer Error.   Complete file did not arrive.  "
                     "Try having that person resend the file.");

// Writes progress text as it stands, with no newline, and flushes so it shows at once. Empty text
// writes nothing.
void writeOut(const QString &text)
{
    if (text.isEmpty())
        return;
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

} // namespace

// Connects the sender's and receiver's signals to terminal output and installs the hook the
// receiver calls to announce a finished file.
void TermFrontEnd::connectFiles()
{
    FileSender *sender = &m_files->sender();
    connect(
        sender, &FileSender::fileChosen, this, [this](const QString &name, const QString &details) {
            // A choice without a name prints neither the file line nor its details.
            if (name.isEmpty())
                return;
            say(QLatin1String("  File:  ") + shownText(name));
            message(details);
        });
    connect(sender, &FileSender::detailsAppended, this, &TermFrontEnd::message);
    connect(sender, &FileSender::statusChanged, this, &TermFrontEnd::showProgress);
    connect(sender, &FileSender::progressHidden, this, &TermFrontEnd::endProgress);
    connect(sender, &FileSender::messageWanted, this, &TermFrontEnd::message);
    connect(sender, &FileSender::fileSent, this,
        [this] { systemLine(QStringLiteral("Your file has been sent.")); });

    FileReceiver *receiver = &m_files->receiver();
    connect(receiver, &FileReceiver::systemLine, this, &TermFrontEnd::systemLine);
    connect(receiver, &FileReceiver::receptionStarted, this, [this](const QString &senderName) {
        say(QLatin1String("  Receiving file from ") + shownText(senderName) + QLatin1String(" !"));
    });
    // Answered here, without a dialog: the finishing awaits it.
    receiver->announceReceivedFile
        = [this](QString baseName) { return announceReceivedFile(std::move(baseName)); };
}

// As the desktop's send button, with the file named here chosen first: one file at a time, a
// chosen file, a recipient (one participant: "/to N").
QCoro::Task<> TermFrontEnd::sendFile(QString argument)
{
    // Guards the steps after the send, which may outlive this object.
    QPointer<TermFrontEnd> self(this);
    FileSender &sender = m_files->sender();
    // Read once, before choosing, so the choice, the name and the hint all follow the same state.
    const bool idle = !sender.transferInProgress();
    // While a file is on its way nothing new is chosen: the send says why it cannot start.
    if (idle && !argument.isEmpty()) {
        // The argument is resolved by sendPath with the home folder as base; a refusal message
        // stops here.
        const QString path = sendPath(argument, QDir::homePath());
        const QString refusal = sendPathRefusal(path);
        if (!refusal.isEmpty()) {
            message(refusal);
            co_return;
        }
        // If choosing fails, nothing is sent.
        if (!sender.chooseFile(path))
            co_return;
    }
    // Worked out before the send. It is true only when starting a new send of a chosen file while
    // lines go to All, and then the hint below is shown after the send returns.
    const bool noRecipient
        = idle && !sender.filePath().isEmpty() && m_target == PeerSessions::ToAll;
    if (idle)
        m_sendingName = sender.fileName();
    co_await sender.SendFile(m_target);
    if (!self)
        co_return;
    if (noRecipient)
        say(QStringLiteral("  Files go to one participant: choose them with /to N (see /who)."));
}

// Resolves the received file's names and announces the sender and the folder with native
// separators. If no file is found, it shows the transfer error line instead.
QCoro::Task<> TermFrontEnd::announceReceivedFile(QString baseName)
{
    const FileReceiver &receiver = m_files->receiver();
    const QString names = receiver.FindReceivedFile(baseName);
    if (names.isEmpty()) {
        systemLine(FileErrorLine);
        co_return;
    }
    const QString folder = QDir::toNativeSeparators(m_engine->state().paths.receivedFilesFolder);
    systemLine(QLatin1String("An encrypted file (") + names + QLatin1String(") from ")
        + receiver.receivedFileSender()
        + QLatin1String(" has arrived.  It has been decrypted and placed in the following folder:")
        + QLatin1String("\r\n") + folder);
    co_return;
}

void TermFrontEnd::showProgress(const QString &status)
{
    // The progress object builds the text from the sending name and the status; writeOut prints
    // nothing if that text is empty.
    writeOut(m_progress.update(m_sendingName, status));
}

void TermFrontEnd::endProgress()
{
    writeOut(m_progress.finish());
}

} // namespace vqv::term
