/*
 * Receives one file at a time over incoming file connections. A header frame is decrypted, its
 * sender is matched against the participant table, and a private folder with a ContainerOpener is
 * made for it. Data frames are appended to that opener, and the connection is held while the
 * opener's queue is too full. The end marker moves the opener to m_finishingOpeners under its
 * serial, so its archive unpacks while a new reception may start. A once-a-second watch fails or
 * finishes stalled receptions and refuses connections that never sent a header.
 */
#include "transfer/FileReceiver.h"

#include "services/Cipher.h"
#include "services/Clock.h"
#include "services/Engine.h"
#include "services/EngineState.h"
#include "services/SocketArray.h"
#include "session/Frames.h"
#include "session/PeerSessions.h"
#include "transfer/ContainerOpener.h"
#include "transfer/FileHeaderText.h"
#include "transfer/FileTransfer.h"
#include "transfer/TransferFolders.h"
#include "transfer/TransferNames.h"

#include <QDir>
#include <QPointer>
#include <algorithm>

namespace vqv {

namespace {

namespace Text {
// Shown when a reception fails: a data timeout, a close before the end marker, or data beyond
// MaxContainerBytes.
const QString FileError = QStringLiteral("File Transfer Error.   Complete file did not arrive.  "
                                         "Try having that person resend the file.");
const QString NameRefused = QStringLiteral(
    "File Transfer Error.   The incoming file did not have a plain file name and was refused.");
} // namespace Text

// Period in ms at which the reception indicator toggles while a header is accepted.
constexpr int BlinkMs = 350;
// The watch runs once a second while a reception or a waiting connection exists.
constexpr int WatchMs = 1000;
// What one arrival and the rest taken with a close may add above the point where the
// connection is held: each at most the connection's read limit and a split end marker.
constexpr qint64 ArrivalsAboveHold = 2 * (PeerSessions::FileReadLimit + 64);

} // namespace

// Both timers are only created here. The watch starts when a connection registers or a header is
// accepted, and the blink timer starts with a reception.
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
    m_opener.reset();
    m_finishingOpeners.clear();
    if (!m_folder.isEmpty() && m_headerReceived)
        QDir(m_folder).removeRecursively();
    for (const QString &folder : std::as_const(m_foldersInUse))
        QDir(folder).removeRecursively();
}

QByteArray FileReceiver::sessionKey() const
{
    const EngineState &state = m_engine.state();
    // Uses the session's pass key when one is set, otherwise the default key.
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
    // Folders of receptions still unpacking, plus the current reception's folder once its header
    // was accepted.
    QStringList paths = m_foldersInUse;
    if (m_headerReceived && !m_folder.isEmpty())
        paths.append(m_folder);
    return paths;
}

// ---- Connections ----

void FileReceiver::FileConnectionRegistered(int i)
{
    // The real time of registration is kept so that watchTick can refuse the connection if no
    // header follows within the data wait.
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
    // Slots run from 1 up to and including highestUsedSlot. Every active file-transfer record on
    // connection i is cleared.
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
    // The address comes from the socket when it still has one, otherwise from the file record.
    // With neither, the sender cannot be matched.
    QString from = element ? element->RemoteHostIP() : QString();
    if (from.isEmpty() && fileRecord)
        from = fileRecord->connectionAddress;
    if (from.isEmpty())
        return false;
    for (int slot = 1; slot <= table.highestUsedSlot(); ++slot) {
        const ParticipantRecord *r = table.at(slot);
        // The sender is accepted only when some participant has the same display name and any of
        // its three addresses equals the connection's address.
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
    // Detects whether this object was destroyed while a co_await was suspended.
    QPointer<FileReceiver> self(this);
    // One reception at a time; a header on a second connection ends that connection.
    if (m_underWay || m_headerReceived) {
        co_await refuse(i, false);
        co_return;
    }
    // The header and the container need the same key. Normally cached since the handshake;
    // otherwise derived on a worker, not on this thread.
    const QByteArray passKey = sessionKey();
    const QPointer<SocketElement> element = m_engine.sckRcv().element(i);
    const bool keyReady = co_await m_engine.prepareKey(passKey, 256);
    if (!keyReady || !self)
        co_return;
    // The connection may have gone meanwhile, or another reception begun.
    if (!element || m_engine.sckRcv().element(i) != element
        || m_engine.sessions().participants().findFileTransfer(i) == 0)
        co_return;
    // Checked again, because another header may have been accepted while the key was being
    // prepared.
    if (m_underWay || m_headerReceived) {
        co_await refuse(i, false);
        co_return;
    }
    const FileHeaderText header = decryptFileHeader(m_engine.crypto1(), passKey, frame);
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
    const CipherKey key = m_engine.crypto1().MakeKey(passKey, 256);
    // Each accepted header gets the next serial: the third reception uses the folder receive-3.
    // Pending resumptions and finishings compare this serial to tell receptions apart.
    const quint64 serial = ++m_serial;
    const QString folder = TransferFolders::ensurePrivate(
        m_engine.state().paths, QStringLiteral("receive-%1").arg(serial));
    std::unique_ptr<ContainerOpener> opener;
    if (!folder.isEmpty()) {
        opener = std::make_unique<ContainerOpener>(key,
            folder + QLatin1Char('/') + TransferNames::stemOf(containerName)
                + QLatin1String(".zorfile"));
    }
    // When no folder or archive can be made, whatever was created is removed and the connection is
    // refused quietly.
    if (!opener || !opener->archiveMade()) {
        opener.reset();
        if (!folder.isEmpty())
            QDir(folder).removeRecursively();
        co_await refuse(i, false);
        co_return;
    }

    // Sets up the reception's state, all before the ready frame below goes out and data can
    // arrive.
    m_underWay = true;
    m_socketIndex = i;
    m_senderName = senderName;
    m_folder = folder;
    m_containerName = containerName;
    m_opener = std::move(opener);
    m_receivedBytes = 0;
    m_held = false;
    m_queuedHighWater = 0;
    m_holds = 0;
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

    if (SocketElement *current = m_engine.sckRcv().element(i))
        current->SendData(fileReadyFrame());
    // Yields once to the event loop before the handler ends.
    const bool ran = co_await m_engine.clock().pause(0);
    if (!ran || !self)
        co_return;
}

QCoro::Task<> FileReceiver::ReceiveFileData(int i, QByteArray bytes)
{
    // Data from any connection other than the current reception's, or arriving after the end
    // marker, is ignored.
    if (!m_headerReceived || m_fileComplete || i != m_socketIndex || bytes.isEmpty() || !m_opener)
        co_return;
    // The chunk that would pass MaxContainerBytes fails the reception and is not counted.
    if (m_receivedBytes + bytes.size() > MaxContainerBytes) {
        co_await failReception(i);
        co_return;
    }
    m_receivedBytes += bytes.size();
    m_lastActivityMs = realNow();
    m_timings.lastDataReceived = TransferTimings::Clock::now();
    m_opener->append(std::move(bytes));
    const qint64 queued = m_opener->queuedBytes();
    m_queuedHighWater = std::max(m_queuedHighWater, queued);
    // Memory holds a few blocks, not the file: the rest waits in the connection.
    if (!m_held && queued > holdAbove()) {
        m_held = true;
        ++m_holds;
        m_engine.sessions().holdFileData(i, true);
        resumeWhenDrained(i, m_serial);
    }
}

qint64 FileReceiver::holdAbove() const
{
    // Keeps ArrivalsAboveHold of headroom under the bound. A bound smaller than that gives 0, so
    // any queued byte holds the connection.
    return std::max<qint64>(0, m_queueBound - ArrivalsAboveHold);
}

qint64 FileReceiver::queueBound() const
{
    // Never less than ArrivalsAboveHold: with m_queueBound 0 it is exactly ArrivalsAboveHold.
    return holdAbove() + ArrivalsAboveHold;
}

void FileReceiver::setQueueBound(qint64 bytes)
{
    // Clamped to the range 0 to MaxQueuedBytes; a negative request becomes 0.
    m_queueBound = std::clamp<qint64>(bytes, 0, MaxQueuedBytes);
}

QCoro::Task<> FileReceiver::resumeWhenDrained(int i, quint64 serial)
{
    QPointer<FileReceiver> self(this);
    // Called from inside the connection's arrival: it goes on from the event loop.
    const bool yielded = co_await m_engine.clock().pause(0);
    if (!yielded || !self || !m_opener || m_serial != serial)
        co_return;
    // Waits on the future from drained(holdAbove() / 2 + 1): with holdAbove 1000 that is
    // drained(501), which leaves a gap before data resumes. The +1 keeps the argument positive
    // when holdAbove is 0.
    const QFuture<void> drained = m_opener->drained(holdAbove() / 2 + 1);
    const bool ran = co_await m_engine.clock().finished(drained);
    if (!ran || !self)
        co_return;
    // Only the same reception, still taking data, takes its connection's data again.
    if (!m_held || !m_headerReceived || m_fileComplete || m_serial != serial || m_socketIndex != i)
        co_return;
    m_held = false;
    m_lastActivityMs = realNow();
    m_engine.sessions().holdFileData(i, false);
}

// The end marker completes the file: the receiver closes the connection itself, which tells the
// sender that the marker came, and finishes the file.
QCoro::Task<> FileReceiver::ReceiveFileEnd(int i)
{
    if (!m_headerReceived || m_fileComplete || i != m_socketIndex)
        co_return;
    // Marks the file complete at once, so data arriving after the end marker is dropped by
    // ReceiveFileData.
    m_fileComplete = true;
    m_underWay = false;
    // Monotonic time, compared with CloseTimeoutSeconds in watchTick when the connection is not
    // released in time.
    m_endMarkerMs = now();
    // Runs on its own: the connection's frames do not wait for the finishing.
    finishReception(i);
    co_return;
}

QCoro::Task<> FileReceiver::FileConnectionClose(int i)
{
    // Once finishReception has ended the reception state, a later close of the same connection is
    // handled by refuse.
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
    // Leaves m_folder, the file records and the connection to the callers, which each handle them
    // in their own order.
    m_underWay = false;
    m_headerReceived = false;
    m_fileComplete = false;
    m_socketIndex = -1;
    m_opener.reset();
    m_held = false;
    tmr_FileBlink->stop();
    m_blinkOn = false;
    Q_EMIT receptionEnded();
}

void FileReceiver::blinkTick()
{
    // Toggles only while a header is accepted; otherwise the indicator stays off.
    m_blinkOn = !m_blinkOn && m_headerReceived;
    Q_EMIT blinkChanged(m_blinkOn);
}

QCoro::Task<> FileReceiver::failReception(int i)
{
    if (!m_headerReceived || i != m_socketIndex)
        co_return;
    Q_EMIT systemLine(Text::FileError);
    // The opener is released before its folder is removed.
    m_opener.reset();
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
    // Copies what the finishing needs before endReceptionState clears the reception's state.
    const quint64 serial = m_serial;
    const QString baseName = TransferNames::stemOf(m_containerName);
    const QString sender = m_senderName;
    const QString folder = m_folder;
    // Parked under the serial, so a new reception can start while this archive unpacks.
    m_finishingOpeners[serial] = std::move(m_opener);
    endReceptionState();
    m_folder.clear();
    clearFileRecords(i);
    ++m_finishing;
    // Keeps the folder in pathsInUse until unpacking ends; the destructor removes it if the object
    // goes first.
    m_foldersInUse.append(folder);
    co_await releaseConnection(i);
    if (self)
        co_await FinishReceivedFile(serial, baseName, sender);
    // Nothing is touched when the object was destroyed during the awaits.
    if (!self)
        co_return;
    m_finishingOpeners.erase(serial);
    --m_finishing;
    m_foldersInUse.removeOne(folder);
    QDir(folder).removeRecursively();
}

void FileReceiver::watchTick()
{
    const qint64 t = now();
    const qint64 real = realNow();
    if (m_headerReceived) {
        // An incomplete reception idle past the data wait fails. A complete one whose connection
        // is not closed within CloseTimeoutSeconds is finished by the watch itself.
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
        // Rebuilds the waiting table from active file records. Known connections keep their start
        // time, new ones start now, and connections that are gone drop out.
        waiting.insert(index, m_waitingSince.value(index, real));
    }
    m_waitingSince = waiting;
    for (auto it = waiting.cbegin(); it != waiting.cend(); ++it) {
        if (dataWaitOver(it.value()))
            refuse(it.key(), false);
    }
    // The watch stops only when no reception and no waiting connection remain.
    if (!m_headerReceived && m_waitingSince.isEmpty())
        m_watch->stop();
}

// ---- Finishing ----

QCoro::Task<> FileReceiver::FinishReceivedFile(quint64 serial, QString baseName, QString senderName)
{
    QPointer<FileReceiver> self(this);
    const auto found = m_finishingOpeners.find(serial);
    // Returns when the serial has no parked opener.
    if (found == m_finishingOpeners.end() || !found->second)
        co_return;
    // The tag is checked and the archive unpacked on the opener's thread; the handler resumes
    // when it is done.
    const QFuture<OpenedContainer> opening
        = found->second->finish(m_engine.state().paths.receivedFilesFolder);
    const bool ran = co_await m_engine.clock().finished(QFuture<void>(opening));
    // Nothing is announced when the clock has stopped or the future gave no result.
    if (!ran || !self || m_engine.clock().isStopped() || opening.resultCount() == 0)
        co_return;
    const OpenedContainer opened = opening.result();
    m_timings.decryptSeconds += opened.decryptSeconds;
    m_timings.unpackSeconds += opened.unpackSeconds;
    // A container whose tag fails unpacks nothing: announced with no names, as an error.
    const QStringList names = opened.names;

    m_receivedNames = names;
    m_lastSender = senderName;
    m_timings.announced = TransferTimings::Clock::now();
    Q_EMIT fileReceived(baseName, senderName, names);
    // The callback is optional and is awaited only while the object still exists.
    if (announceReceivedFile && self)
        co_await announceReceivedFile(baseName);
}

QString FileReceiver::FindReceivedFile(const QString &) const
{
    // Ignores its argument and returns the names from the last finished reception, joined with ",
    // ".
    return m_receivedNames.join(QLatin1String(", "));
}

void FileReceiver::setReceivedFilesFolder(const QString &folder)
{
    EngineState &state = m_engine.state();
    // Updates the live paths and the profile together. Later finishings read
    // state.paths.receivedFilesFolder.
    state.paths.receivedFilesFolder = folder;
    state.profile.receivedFilesFolder = folder;
}

} // namespace vqv
