/*
 * Hosts one sender and one receiver, passes the session engine's file-connection callbacks
 * straight to the receiver, and passes the cancel of a send to the sender. The constructor
 * registers this object as the file hooks of the started sessions. The destructor clears that
 * registration only while it still points here. TempFileSweep goes through the TransferFolders
 * sweep candidates and deletes each one neither side is using, pausing on the engine clock after
 * each deletion. It then removes the empty reception folders that the receiver does not hold.
 */
#include "transfer/FileTransfer.h"

#include "services/Clock.h"
#include "services/Engine.h"
#include "services/EngineState.h"
#include "session/PeerSessions.h"
#include "transfer/FileReceiver.h"
#include "transfer/FileSender.h"
#include "transfer/TransferFolders.h"

#include <QDir>
#include <QFile>
#include <QPointer>

namespace vqv {

FileTransfer::FileTransfer(Engine &engine, QObject *parent)
    : QObject(parent)
    , m_engine(engine)
{
    setObjectName(QStringLiteral("FileTransfer"));
    m_sender = new FileSender(engine, *this);
    m_receiver = new FileReceiver(engine, *this);
    // Both sides already exist when this object becomes the hooks, so a forwarded call always
    // finds its target set.
    engine.startSessions().setFileHooks(this);
}

FileTransfer::~FileTransfer()
{
    // The session engine may outlive this one: it no longer hands file connections here.
    if (m_engine.sessions().fileHooks() == this)
        m_engine.sessions().setFileHooks(nullptr);
}

void FileTransfer::FileConnectionRegistered(int i)
{
    m_receiver->FileConnectionRegistered(i);
}

QCoro::Task<> FileTransfer::ReceiveFileHeader(QByteArray frame, int i)
{
    co_await m_receiver->ReceiveFileHeader(std::move(frame), i);
}

QCoro::Task<> FileTransfer::ReceiveFileData(int i, QByteArray bytes)
{
    co_await m_receiver->ReceiveFileData(i, std::move(bytes));
}

QCoro::Task<> FileTransfer::ReceiveFileEnd(int i)
{
    co_await m_receiver->ReceiveFileEnd(i);
}

QCoro::Task<> FileTransfer::FileConnectionClose(int i)
{
    co_await m_receiver->FileConnectionClose(i);
}

bool FileTransfer::fileReceptionUnderWay() const
{
    return m_receiver->fileReceptionUnderWay();
}

bool FileTransfer::receivedFileOpen() const
{
    return m_receiver->receivedFileOpen();
}

void FileTransfer::CancelFileSend()
{
    m_sender->CancelFileSend();
}

QCoro::Task<> FileTransfer::TempFileSweep()
{
    // The QPointer turns null if this object is destroyed while the coroutine waits in a pause, so
    // it is checked after every resume before any member is touched.
    QPointer<FileTransfer> self(this);
    const QStringList candidates = TransferFolders::sweepCandidates(m_engine.state().paths);
    for (const QString &path : candidates) {
        // Files of a transfer under way are looked up again after every pause.
        QStringList busy = m_receiver->pathsInUse();
        const bool sending = path == m_sender->containerPath() || path == m_sender->archivePath();
        bool inUse = sending;
        for (const QString &folder : std::as_const(busy))
            inUse = inUse || path.startsWith(folder + QLatin1Char('/'));
        // A busy path, or one whose removal fails, skips the pause as well, so only real deletions
        // are spaced out.
        if (inUse || !QFile::remove(path))
            continue;
        // A false result from the pause ends the sweep at once, before the folder cleanup.
        const bool ran = co_await m_engine.clock().pause(0.1);
        if (!ran || !self)
            co_return;
    }
    if (!self)
        co_return;
    // Empty reception folders of earlier runs go too.
    const QString root = TransferFolders::privateFolder(m_engine.state().paths);
    if (!root.isEmpty()) {
        const QStringList busy = m_receiver->pathsInUse();
        const QFileInfoList folders = QDir(root).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot);
        for (const QFileInfo &folder : folders) {
            // Symlinks are passed over so nothing outside the root is reached, and rmdir removes
            // only empty folders, so a folder that still holds files stays.
            if (folder.fileName().startsWith(QLatin1String("receive-"))
                && !busy.contains(folder.filePath()) && !folder.isSymLink())
                QDir(root).rmdir(folder.fileName());
        }
    }
}

} // namespace vqv
