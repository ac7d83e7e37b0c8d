/*
 * Joins the file sender and receiver to the console. It creates both, passes clicks on the file
 * name and show and hide of the browse button to them, and plugs three alert callbacks into their
 * look-ups, which the destructor unplugs. TempFileSweep removes leftover transfer files one at a
 * time, skipping those in use and pausing on the clock after each removal. It then removes empty
 * "receive-" folders.
 */
#include "transfer/FileTransfer.h"

#include "alerts/Alerts.h"
#include "services/Clock.h"
#include "shell/ConsoleState.h"
#include "shell/ConsoleView.h"
#include "shell/Instance.h"
#include "transfer/FileReceiver.h"
#include "transfer/FileSender.h"
#include "transfer/TransferFolders.h"

#include <QDir>
#include <QEvent>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

namespace vqv {

// The console is the parent, so this part is deleted with it.
FileTransfer::FileTransfer(ConsoleView &console)
    : QObject(&console)
    , m_console(console)
    , m_instance(console.instance())
{
    setObjectName(QStringLiteral("FileTransfer"));
    m_sender = new FileSender(console, *this);
    m_receiver = new FileReceiver(console, *this);
    m_console.txt_FileName->installEventFilter(this);
    // The Files console shows and hides with its browse button.
    m_console.btn_BrowseFiles->installEventFilter(this);

    Alerts &alerts = m_console.alerts();
    alerts.FindReceivedFile
        = [this](const QString &baseName) { return m_receiver->FindReceivedFile(baseName); };
    alerts.receivedFileSender = [this] { return m_receiver->receivedFileSender(); };
    alerts.clearTransferInProgress = [this] { m_sender->clearTransferInProgress(); };
}

FileTransfer::~FileTransfer()
{
    Alerts &alerts = m_console.alerts();
    // The callbacks are cleared so the alerts never call into the deleted sender or receiver.
    alerts.FindReceivedFile = nullptr;
    alerts.receivedFileSender = nullptr;
    alerts.clearTransferInProgress = nullptr;
    m_console.txt_FileName->removeEventFilter(this);
    m_console.btn_BrowseFiles->removeEventFilter(this);
}

bool FileTransfer::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_console.txt_FileName && event->type() == QEvent::MouseButtonRelease)
        m_sender->FileNameClick();
    if (watched == m_console.btn_BrowseFiles
        && (event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent))
        filesConsoleShown(!m_console.btn_BrowseFiles->isHidden());
    // Events are only observed and always passed on.
    return QObject::eventFilter(watched, event);
}

void FileTransfer::filesConsoleShown(bool shown)
{
    m_receiver->filesConsoleShown(shown);
}

QCoro::Task<> FileTransfer::TempFileSweep()
{
    QPointer<FileTransfer> self(this);
    const QStringList candidates = TransferFolders::sweepCandidates(m_instance.state().paths);
    for (const QString &path : candidates) {
        // Files of a transfer under way are looked up again after every pause.
        QStringList busy = m_receiver->pathsInUse();
        const bool sending = path == m_sender->containerPath() || path == m_sender->archivePath();
        // A path is in use when it is the sender's container or archive, or lies under a folder
        // the receiver uses. With "/p/receive-1" busy, "/p/receive-1/x" is skipped. The added
        // slash keeps "/p/receive-10/x" from matching.
        bool inUse = sending;
        for (const QString &folder : std::as_const(busy))
            inUse = inUse || path.startsWith(folder + QLatin1Char('/'));
        // A file that cannot be removed is skipped without a pause.
        if (inUse || !QFile::remove(path))
            continue;
        const bool ran = co_await m_instance.clock().pause(0.1);
        // A false result means the clock was stopped; a null self means this part was deleted
        // during the pause. Either ends the sweep.
        if (!ran || !self)
            co_return;
    }
    if (!self)
        co_return;
    // Empty reception folders of earlier runs go too.
    const QString root = TransferFolders::privateFolder(m_instance.state().paths);
    if (!root.isEmpty()) {
        const QStringList busy = m_receiver->pathsInUse();
        const QFileInfoList folders = QDir(root).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot);
        for (const QFileInfo &folder : folders) {
            // QDir::rmdir removes only empty folders, so a folder that still holds files stays.
            // Busy folders are matched by exact path, and links are left alone.
            if (folder.fileName().startsWith(QLatin1String("receive-"))
                && !busy.contains(folder.filePath()) && !folder.isSymLink())
                QDir(root).rmdir(folder.fileName());
        }
    }
}

} // namespace vqv
