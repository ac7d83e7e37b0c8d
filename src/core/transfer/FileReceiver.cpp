#include "transfer/FileReceiver.h"

#include "services/Cipher.h"
#include "services/Clock.h"
#include "services/Engine.h"
#include "services/EngineState.h"
#include "services/SocketArray.h"
#include "session/Frames.h"
#include "session/PeerSessions.h"
#include "transfer/FileHeaderText.h"
#include "transfer/FileTransfer.h"
#include "transfer/SealedFile.h"
#include "transfer/TransferArchive.h"
#include "transfer/TransferFolders.h"
#include "transfer/TransferNames.h"
#include "transfer/TransferWorkers.h"

#include <QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>

namespace vqv {

namespace {

namespace Text {
const QString FileError = QStringLiteral("File Transfer Error.   Complete file did not arrive.  "
                                         "Try having that person resend the file.");
const QString NameRefused = QStringLiteral(
    "File Transfer Error.   The incoming file did not have a plain file name and was refused.");
} // namespace Text

constexpr int BlinkMs = 350;
constexpr int WatchMs = 1000;
constexpr int DeletionTries = 5;

} // namespace

FileReceiver::FileReceiver(Engine &engine, FileTransfer &owner)
    : QObject(&owner)
    , m_engine(engine)
    , m_owner(owner)
{
    setObjectName(QStringLiteral("FileReceiver"));
    Clock &clock = m_engine.clock();
    tmr_FileBlink = clock.makeTimer(QStringLiteral("tmr_FileBlink"), BlinkMs, this);
    m_watch = clock.makeTimer(QStringLiteral("fileReceptionWatch"), WatchMs, this);
    connect(tmr_FileBlink, &ClockTimer::timeout, this, &FileReceiver::blinkTick);
    connect(m_watch, &ClockTimer::timeout, this, &FileReceiver::watchTick);
}

FileReceiver::~FileReceiver()
{
    // A reception cut short by the end of the program leaves nothing behind.
    m_file.reset();
    if (!m_folder.isEmpty() && m_headerReceived)
        QDir(m_folder).removeRecursively();
    for (const QString &folder : std::as_const(m_foldersInUse))
        QDir(folder).removeRecursively();
}

QByteArray FileReceiver::sessionKey() const
{
    const EngineState &state = m_engine.state();
    return state.sessionPassKey.isEmpty() ? state.defaultPassKey : state.sessionPassKey;
}

qint64 FileReceiver::now() const
{
    return m_engine.clock().monotonicMs();
}

qint64 FileReceiver::realNow() const
{
    return m_engine.clock().realElapsedMs();
}

// Waiting for a sender's data is waiting on the network: a fast test clock keeps a real floor.
bool FileReceiver::dataWaitOver(qint64 realSince) const
{
    return realNow() - realSince > m_engine.clock().networkRealMs(DataTimeoutSeconds * 1000LL);
}

QStringList FileReceiver::pathsInUse() const
{
    QStringList paths = m_foldersInUse;
    if (m_headerReceived && !m_folder.isEmpty())
        paths.append(m_folder);
    return paths;
}

// ---- Connections ----

void FileReceiver::FileConnectionRegistered(int i)
{
    m_waitingSince.insert(i, realNow());
    startWatch();
}

void FileReceiver::startWatch()
{
    if (!m_watch->isActive())
        m_watch->start();
}

void FileReceiver::clearFileRecords(int i)
{
    ParticipantTable &table = m_engine.sessions().participants();
    for (int slot = 1; slot <= table.highestUsedSlot(); ++slot) {
        const ParticipantRecord *record = table.at(slot);
        if (record && record->active && record->fileTransfer && record->socketIndex == i)
            table.clear(slot);
    }
}

QCoro::Task<> FileReceiver::releaseConnection(int i)
{
    co_await m_engine.sessions().releaseIncoming(i);
}

bool FileReceiver::acceptedSender(const QString &senderName, int i) const
{
    const ParticipantTable &table = m_engine.sessions().participants();
    const ParticipantRecord *fileRecord = table.at(table.findFileTransfer(i));
    const SocketElement *element = m_engine.sckRcv().element(i);
    QString from = element ? element->RemoteHostIP() : QString();
    if (from.isEmpty() && fileRecord)
        from = fileRecord->connectionAddress;
    if (from.isEmpty())
        return false;
    for (int slot = 1; slot <= table.highestUsedSlot(); ++slot) {
        const ParticipantRecord *r = table.at(slot);
        if (r && r->isParticipant() && r->displayName == senderName
            && (r->connectionAddress == from || r->reportedIp == from || r->carrierAddress == from))
            return true;
    }
    return false;
}

QCoro::Task<> FileReceiver::refuse(int i, bool sayWhy)
{
    if (sayWhy)
        Q_EMIT systemLine(Text::NameRefused);
    clearFileRecords(i);
    m_waitingSince.remove(i);
    co_await releaseConnection(i);
}

// ---- Header, data, end ----

QCoro::Task<> FileReceiver::ReceiveFileHeader(QByteArray frame, int i)
{
    QPointer<FileReceiver> self(this);
    // One reception at a time; a header on a second connection ends that connection.
    if (m_underWay || m_headerReceived) {
        co_await refuse(i, false);
        co_return;
    }
    const FileHeaderText header = decryptFileHeader(m_engine.crypto1(), sessionKey(), frame);
    if (header.status == FileHeaderText::Status::Unreadable) {
        co_await refuse(i, false);
        co_return;
    }
    if (header.status == FileHeaderText::Status::NameRefused) {
        co_await refuse(i, true);
        co_return;
    }
    const QString &containerName = header.containerName;
    const QString &senderName = header.senderName;
    if (!acceptedSender(senderName, i)) {
        co_await refuse(i, false);
        co_return;
    }
    const quint64 serial = ++m_serial;
    const QString folder = TransferFolders::ensurePrivate(
        m_engine.state().paths, QStringLiteral("receive-%1").arg(serial));
    auto file = std::make_unique<QFile>(folder + QLatin1Char('/') + containerName);
    if (folder.isEmpty() || !file->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        co_await refuse(i, false);
        co_return;
    }
    file->setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);

    m_underWay = true;
    m_socketIndex = i;
    m_senderName = senderName;
    m_folder = folder;
    m_targetPath = file->fileName();
    m_file = std::move(file);
    m_writePosition = 1;
    m_fileComplete = false;
    m_headerReceived = true;
    m_waitingSince.remove(i);
    m_timings = {};
    m_timings.headerAccepted = TransferTimings::Clock::now();
    m_lastActivityMs = realNow();
    startWatch();
    // From here on everything on the connection is file data up to the end marker.
    m_engine.sessions().setReceivingFileData(i, true);
    m_blinkOn = false;
    tmr_FileBlink->start();
    Q_EMIT receptionStarted(senderName);

    if (SocketElement *element = m_engine.sckRcv().element(i))
        element->SendData(fileReadyFrame());
    const bool ran = co_await m_engine.clock().pause(0);
    if (!ran || !self)
        co_return;
}

QCoro::Task<> FileReceiver::ReceiveFileData(int i, QByteArray bytes)
{
    if (!m_headerReceived || m_fileComplete || i != m_socketIndex || bytes.isEmpty())
        co_return;
    const qint64 written = m_writePosition - 1;
    if (written + bytes.size() > MaxContainerBytes
        || m_file->write(bytes.constData(), bytes.size()) != bytes.size()) {
        co_await failReception(i);
        co_return;
    }
    m_writePosition += bytes.size();
    m_lastActivityMs = realNow();
    m_timings.lastDataReceived = TransferTimings::Clock::now();
}

// The end marker completes the file: the receiver closes the connection itself, which tells the
// sender that the marker came, and finishes the file.
QCoro::Task<> FileReceiver::ReceiveFileEnd(int i)
{
    if (!m_headerReceived || m_fileComplete || i != m_socketIndex)
        co_return;
    m_fileComplete = true;
    m_underWay = false;
    m_file->flush();
    m_endMarkerMs = now();
    // Runs on its own: the connection's frames do not wait for the finishing.
    finishReception(i);
    co_return;
}

QCoro::Task<> FileReceiver::FileConnectionClose(int i)
{
    if (m_headerReceived && i == m_socketIndex) {
        if (m_fileComplete)
            co_await finishReception(i);
        else
            co_await failReception(i);
        co_return;
    }
    co_await refuse(i, false);
}

void FileReceiver::endReceptionState()
{
    m_underWay = false;
    m_headerReceived = false;
    m_fileComplete = false;
    m_socketIndex = -1;
    m_file.reset();
    tmr_FileBlink->stop();
    m_blinkOn = false;
    Q_EMIT receptionEnded();
}

void FileReceiver::blinkTick()
{
    m_blinkOn = !m_blinkOn && m_headerReceived;
    Q_EMIT blinkChanged(m_blinkOn);
}

QCoro::Task<> FileReceiver::failReception(int i)
{
    if (!m_headerReceived || i != m_socketIndex)
        co_return;
    Q_EMIT systemLine(Text::FileError);
    m_file.reset();
    QDir(m_folder).removeRecursively();
    m_folder.clear();
    endReceptionState();
    m_engine.sessions().setReceivingFileData(i, false);
    clearFileRecords(i);
    co_await releaseConnection(i);
}

QCoro::Task<> FileReceiver::finishReception(int i)
{
    QPointer<FileReceiver> self(this);
    if (!m_headerReceived || !m_fileComplete || i != m_socketIndex)
        co_return;
    const QString container = m_targetPath;
    const QString sender = m_senderName;
    const QString folder = m_folder;
    m_file->close();
    endReceptionState();
    m_folder.clear();
    clearFileRecords(i);
    ++m_finishing;
    m_foldersInUse.append(folder);
    co_await releaseConnection(i);
    if (self)
        co_await FinishReceivedFile(container, sender);
    if (!self)
        co_return;
    --m_finishing;
    m_foldersInUse.removeOne(folder);
    QDir(folder).removeRecursively();
}

void FileReceiver::watchTick()
{
    const qint64 t = now();
    const qint64 real = realNow();
    if (m_headerReceived) {
        if (!m_fileComplete && dataWaitOver(m_lastActivityMs))
            failReception(m_socketIndex);
        else if (m_fileComplete && t - m_endMarkerMs > CloseTimeoutSeconds * 1000LL)
            finishReception(m_socketIndex);
    }
    // Connections that said hello but never became a reception go after the same wait.
    const ParticipantTable &table = m_engine.sessions().participants();
    QHash<int, qint64> waiting;
    for (int slot = 1; slot <= table.highestUsedSlot(); ++slot) {
        const ParticipantRecord *r = table.at(slot);
        if (!r || !r->active || !r->fileTransfer)
            continue;
        const int index = r->socketIndex;
        if (m_headerReceived && index == m_socketIndex)
            continue;
        waiting.insert(index, m_waitingSince.value(index, real));
    }
    m_waitingSince = waiting;
    for (auto it = waiting.cbegin(); it != waiting.cend(); ++it) {
        if (dataWaitOver(it.value()))
            refuse(it.key(), false);
    }
    if (!m_headerReceived && m_waitingSince.isEmpty())
        m_watch->stop();
}

// ---- Finishing ----

QCoro::Task<> FileReceiver::FinishReceivedFile(QString containerPath, QString senderName)
{
    QPointer<FileReceiver> self(this);
    Clock &clock = m_engine.clock();
    // Normally cached since the handshake; otherwise derived on a worker, not on this thread.
    const bool keyReady = co_await m_engine.prepareKey(sessionKey(), 256);
    if (!keyReady || !self)
        co_return;
    const CipherKey key = m_engine.crypto1().MakeKey(sessionKey(), 256);
    const QFileInfo containerInfo(containerPath);
    const QString stem = TransferNames::stemOf(containerInfo.fileName());
    const QString baseName = stem;
    const QString archivePath = containerInfo.dir().filePath(stem + QLatin1String(".zorfile"));

    // Decrypted and unpacked on a worker; the handler resumes when it is done.
    const OpenedContainer opened = co_await openReceivedContainer(
        key, containerPath, archivePath, m_engine.state().paths.receivedFilesFolder);
    if (!self || m_engine.clock().isStopped())
        co_return;
    m_timings.decryptSeconds += opened.decryptSeconds;
    m_timings.unpackSeconds += opened.unpackSeconds;
    const QStringList names = opened.names;

    QFile::remove(archivePath);
    for (int tries = 0; tries < DeletionTries && QFileInfo::exists(archivePath); ++tries) {
        const bool again = co_await clock.pause(1.0);
        if (!again || !self)
            co_return;
        QFile::remove(archivePath);
    }

    m_receivedNames = names;
    m_lastSender = senderName;
    m_timings.announced = TransferTimings::Clock::now();
    Q_EMIT fileReceived(baseName, senderName, names);
    if (announceReceivedFile && self)
        co_await announceReceivedFile(baseName);
}

QString FileReceiver::FindReceivedFile(const QString &) const
{
    return m_receivedNames.join(QLatin1String(", "));
}

void FileReceiver::setReceivedFilesFolder(const QString &folder)
{
    EngineState &state = m_engine.state();
    state.paths.receivedFilesFolder = folder;
    state.profile.receivedFilesFolder = folder;
}

} // namespace vqv
