#include "transfer/FileSender.h"

#include "services/Cipher.h"
#include "services/Clock.h"
#include "services/Engine.h"
#include "services/EngineState.h"
#include "services/SocketArray.h"
#include "session/CallChecks.h"
#include "session/Frames.h"
#include "session/PeerSessions.h"
#include "transfer/ContainerStream.h"
#include "transfer/FileTransfer.h"
#include "transfer/TransferArchive.h"
#include "transfer/TransferFolders.h"
#include "transfer/TransferNames.h"
#include "transfer/TransferWorkers.h"

#include <QCoroFuture>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QLocale>
#include <QMimeDatabase>
#include <QPointer>

namespace vqv {

namespace {

constexpr int Element = 1;
// The gap between frames sent in a row: a receiver that takes each arrival as one frame needs
// the hello apart from the header, and the last data apart from the end marker.
constexpr double FrameGapSeconds = 0.2;
// How long the connection stays after the end marker when the receiver does not close it: such
// a receiver completes the file a moment after the marker and fails a close that comes before.
constexpr double CloseWaitSeconds = 2.5;
constexpr double PollSeconds = 0.05;
// Container bytes the socket may hold unwritten before the next chunk is handed to it.
constexpr qint64 SocketHighWater = 4 * ContainerStream::ChunkSize;

namespace Text {
const QString TooLarge
    = QStringLiteral("File is larger than 50Mb.  Please select another file to send.");
const QString OneAtATime = QStringLiteral(
    "You may only send one file at a time. Please wait until current file transfer is complete.");
const QString SelectFile = QStringLiteral("Select a file to send.");
const QString SelectRecipient = QStringLiteral("Select a recipient for this file.");
const QString Compressing = QStringLiteral("Compressing...");
const QString Error = QStringLiteral("Error!");
const QString Complete = QStringLiteral("Complete!");
const QString AdviceStart
    = QStringLiteral("You have attempted to send a file to someone with a private IP address.");
const QString AdviceBothPrivate
    = QStringLiteral("You also appear to have private IP address.\r\n\r\nIf these two computers "
                     "are not located on the same Local Area Network (LAN), then file transfer "
                     "between them may be impossible.");
const QString AdviceOwnPublic = QStringLiteral(
    "You, however, appear to have a public IP address.\r\n\r\nBecause of this, you may find that "
    "this person is able to send you files, but you are unable to send them files.");
} // namespace Text

} // namespace

FileSender::FileSender(Engine &engine, FileTransfer &owner)
    : QObject(&owner)
    , m_engine(engine)
    , m_owner(owner)
{
    setObjectName(QStringLiteral("FileSender"));
    // A new transfer engine starts with no file chosen.
    m_engine.state().chosenFile.clear();
    Clock &clock = m_engine.clock();
    FileCheckTimer = clock.makeTimer(QStringLiteral("FileCheckTimer"), FileCheckMs, this);
    tmr_SendComplete = clock.makeTimer(QStringLiteral("tmr_SendComplete"), 1000, this);
    tmr_filekill = clock.makeTimer(QStringLiteral("tmr_filekill"), 5000, this);
    // The receiver's go-ahead is awaited on the network.
    FileCheckTimer->keepRealFloor(Clock::NetworkFloorMs);
    // The clean-up after a refusal must not overtake the check that reports it.
    tmr_filekill->keepRealFloor(Clock::NetworkFloorMs);
    connect(FileCheckTimer, &ClockTimer::timeout, this, [this] { FileCheckTick(); });
    connect(tmr_SendComplete, &ClockTimer::timeout, this, [this] { SendCompleteTick(); });
    connect(tmr_filekill, &ClockTimer::timeout, this, &FileSender::FileKillTick);

    SocketArray &ft = m_engine.sckFtSend();
    connect(&ft, &SocketArray::Connect, this, &FileSender::onConnect);
    connect(
        &ft, &SocketArray::DataArrival, this, [this](int index, qint64) { onDataArrival(index); });
    connect(&ft, &SocketArray::SendProgress, this, &FileSender::onSendProgress);
    connect(&ft, &SocketArray::SendComplete, this, &FileSender::onSendComplete);
    connect(&ft, &SocketArray::Close, this, &FileSender::onClose);
}

FileSender::~FileSender()
{
    // A send cut short by the end of the program leaves nothing behind.
    m_stream.reset();
    if (!m_archivePath.isEmpty())
        QFile::remove(m_archivePath);
    if (!m_containerPath.isEmpty())
        QFile::remove(m_containerPath);
}

QByteArray FileSender::sessionKey() const
{
    const EngineState &state = m_engine.state();
    return state.sessionPassKey.isEmpty() ? state.defaultPassKey : state.sessionPassKey;
}

bool FileSender::current(quint64 serial) const
{
    return m_transferInProgress && m_serial == serial && !m_engine.clock().isStopped();
}

void FileSender::dropContainer()
{
    m_stream.reset();
    m_marks.clear();
    m_handed = m_written = 0;
    m_lastHanded = false;
    if (!m_containerPath.isEmpty())
        QFile::remove(m_containerPath);
    if (!m_archivePath.isEmpty())
        QFile::remove(m_archivePath);
    m_containerPath.clear();
    m_archivePath.clear();
}

// ---- Choosing ----

bool FileSender::chooseFile(const QString &path)
{
    const QFileInfo info(path);
    m_filePath = info.absoluteFilePath();
    m_fileName = info.fileName();
    m_engine.state().chosenFile = m_filePath;
    if (TransferNames::fileTooLarge(info.size())) {
        m_filePath.clear();
        m_fileName.clear();
        m_engine.state().chosenFile.clear();
        Q_EMIT fileChosen(QString(), QString());
        Q_EMIT messageWanted(Text::TooLarge);
        return false;
    }
    const QString type = QMimeDatabase().mimeTypeForFile(info).comment();
    const QString modified
        = QLocale::c().toString(info.lastModified(), QStringLiteral("M/d/yyyy h:mm:ss AP"));
    Q_EMIT fileChosen(m_fileName,
        QLatin1String("File type:  ") + type + QLatin1String("\nLast Modified:  ") + modified
            + QLatin1String("\nFile Size:  ") + TransferNames::fileSizeText(info.size()));
    return true;
}

// ---- Sending ----

QCoro::Task<> FileSender::SendFile(int listPosition)
{
    QPointer<FileSender> self(this);
    if (m_transferInProgress) {
        Q_EMIT messageWanted(Text::OneAtATime);
        co_return;
    }
    m_readyReceived = m_dataSent = m_endMarkerSkip = m_endMarkerSent = m_alive = false;
    m_peerClosed = false;
    m_recipientPrivate = m_ownPrivate = false;
    m_progressCount = 0;
    const bool ran = co_await m_engine.clock().pause(0);
    if (!ran || !self)
        co_return;
    if (m_transferInProgress) {
        Q_EMIT messageWanted(Text::OneAtATime);
        co_return;
    }
    if (m_engine.state().chosenFile.isEmpty()) {
        Q_EMIT messageWanted(Text::SelectFile);
        co_return;
    }
    if (listPosition < 0) {
        Q_EMIT messageWanted(Text::SelectRecipient);
        co_return;
    }
    // By list position: two participants may share a name.
    const ParticipantTable &table = m_engine.sessions().participants();
    const ParticipantRecord *recipient = table.at(table.findListPosition(listPosition));
    if (!recipient || !IsIP(recipient->connectionAddress)) {
        Q_EMIT messageWanted(Text::SelectRecipient);
        co_return;
    }
    m_recipientAddress = recipient->connectionAddress;
    m_recipientPrivate = IsPrivateAddress(recipient->reportedIp);
    m_ownPrivate = IsPrivateAddress(m_engine.state().localIp);

    m_transferInProgress = true;
    const quint64 serial = ++m_serial;
    m_replies.clear();
    m_timings = {};
    m_timings.sendStarted = TransferTimings::Clock::now();
    Q_EMIT progressChanged(Stage::Compressing, 0.0);
    co_await ResetFileSockets();
    if (!self || !current(serial))
        co_return;
    Q_EMIT statusChanged(Text::Compressing);

    // The key is derived off this thread when the instance does not hold it yet.
    const QByteArray passKey = sessionKey();
    const bool keyed = co_await m_engine.prepareKey(passKey, 256);
    if (!keyed || !self || !current(serial))
        co_return;
    if (!startStream()) {
        Q_EMIT statusChanged(Text::Error);
        Q_EMIT progressHidden();
        dropContainer();
        m_transferInProgress = false;
        co_return;
    }

    SocketArray &ft = m_engine.sckFtSend();
    ft.Load(Element);
    if (SocketElement *element = ft.element(Element)) {
        element->RemoteHost = m_recipientAddress;
        element->RemotePort = quint16(m_engine.state().port.toUInt());
        element->Connect();
    }
    FileCheckTimer->setInterval(FileCheckMs);
    FileCheckTimer->start();
}

// The container is packed and sealed on a thread of its own as the socket takes it; nothing of
// it is written to disk.
bool FileSender::startStream()
{
    dropContainer();
    m_containerName = TransferNames::containerNameOf(m_fileName);
    const CipherKey key = m_engine.crypto2().MakeKey(sessionKey(), 256);
    if (key.bytes.isEmpty())
        return false;
    m_stream = std::make_unique<ContainerStream>(key, m_filePath, m_fileName);
    connect(m_stream.get(), &ContainerStream::chunksReady, this, &FileSender::onChunksReady);
    m_stream->start();
    return true;
}

void FileSender::onChunksReady()
{
    if (!m_stream || !m_transferInProgress)
        return;
    if (m_stream->failed()) {
        streamFailed();
        return;
    }
    if (!m_readyReceived) {
        // Until the receiver is ready the packing runs a few chunks ahead and waits.
        m_stream->watchAgain();
        const qint64 size = m_stream->sourceSize();
        const bool packed = m_stream->sourceDone() >= size;
        const double fraction = size > 0 ? double(m_stream->sourceDone()) / double(size) : 1.0;
        Q_EMIT statusChanged(
            (packed ? QLatin1String("Encrypting  ") : QLatin1String("Compressing  "))
            + TransferNames::percentText(packed ? 1.0 : fraction));
        Q_EMIT progressChanged(
            packed ? Stage::Encrypting : Stage::Compressing, packed ? 1.0 : fraction);
        return;
    }
    pumpContainer();
}

void FileSender::pumpContainer()
{
    SocketElement *element = m_engine.sckFtSend().element(Element);
    if (!m_stream || !element || !m_readyReceived || m_lastHanded)
        return;
    ContainerStream::Chunk chunk;
    while (m_handed - m_written < SocketHighWater && m_stream->take(chunk)) {
        if (!element->SendData(chunk.bytes))
            return;
        m_handed += chunk.bytes.size();
        m_marks.push_back({ m_handed, chunk.sourceDone });
        if (chunk.last) {
            m_lastHanded = true;
            Q_EMIT detailsAppended(QLatin1String("After Compression and Encryption: ")
                + TransferNames::containerSizeText(m_handed));
            break;
        }
    }
}

// The share of the source whose sealed bytes the socket has written.
void FileSender::updateSendProgress()
{
    if (!m_stream)
        return;
    qint64 sourceDone = -1;
    while (!m_marks.empty() && m_marks.front().containerEnd <= m_written) {
        sourceDone = m_marks.front().sourceDone;
        m_marks.pop_front();
    }
    if (sourceDone < 0)
        return;
    const qint64 size = std::max<qint64>(1, m_stream->sourceSize());
    const double fraction = std::min(1.0, double(sourceDone) / double(size));
    Q_EMIT progressChanged(Stage::Sending, fraction);
    Q_EMIT statusChanged(QLatin1String("Transfering  ") + TransferNames::percentText(fraction));
}

// The file could not be packed or sealed: the send ends as one that failed.
void FileSender::streamFailed()
{
    FileCheckTimer->stop();
    tmr_SendComplete->stop();
    Q_EMIT statusChanged(Text::Error);
    Q_EMIT progressHidden();
    m_dataSent = false;
    SocketArray &ft = m_engine.sckFtSend();
    if (SocketElement *element = ft.element(Element))
        element->Close();
    ft.Unload(Element);
    ++m_serial;
    dropContainer();
    m_transferInProgress = false;
}

void FileSender::onConnect(int index)
{
    if (index != Element || !m_transferInProgress)
        return;
    sendHelloAndHeader(m_serial);
}

QCoro::Task<> FileSender::sendHelloAndHeader(quint64 serial)
{
    QPointer<FileSender> self(this);
    SocketArray &ft = m_engine.sckFtSend();
    if (SocketElement *element = ft.element(Element)) {
        m_timings.helloSent = TransferTimings::Clock::now();
        element->SendData(fileHelloFrame());
    }
    const bool ran = co_await m_engine.clock().pause(FrameGapSeconds);
    if (!ran || !self || !current(serial))
        co_return;
    const QByteArray header = fileHeaderText(m_containerName, m_engine.state().profile.fullName);
    const QByteArray cipher = m_engine.crypto1().encryptText(sessionKey(), header, 256);
    const bool ran2 = co_await m_engine.clock().pause(0);
    if (!ran2 || !self || !current(serial))
        co_return;
    if (SocketElement *element = ft.element(Element))
        element->SendData(fileHeaderFrame(cipher));
}

// The go-ahead counts once per send, and only as "OK" with its line end.
QCoro::Task<> FileSender::onDataArrival(int index)
{
    QPointer<FileSender> self(this);
    SocketElement *element = m_engine.sckFtSend().element(index);
    if (index != Element || !element)
        co_return;
    const QByteArray arrival = element->GetData();
    if (!m_transferInProgress || m_readyReceived)
        co_return;
    // Only the tail can still complete the word.
    m_replies = (m_replies + arrival).right(64);
    if (!m_replies.contains(fileReadyFrame()))
        co_return;
    m_readyReceived = true;
    m_alive = true;
    m_timings.firstDataSent = TransferTimings::Clock::now();
    // From here on packing and sealing overlap the sending: only the work before counts alone.
    if (m_stream) {
        m_timings.compressSeconds = m_stream->compressSeconds();
        m_timings.encryptSeconds = m_stream->encryptSeconds();
    }
    Q_EMIT progressChanged(Stage::Sending, 0.0);
    pumpContainer();
}

void FileSender::onSendProgress(int index, qint64, qint64 bytesRemaining)
{
    if (index != Element || !m_transferInProgress || !m_readyReceived || m_endMarkerSent)
        return;
    // What the socket still holds of the container; the frames before it left long ago.
    m_written = std::max(m_written, m_handed - bytesRemaining);
    m_alive = true;
    updateSendProgress();
    // Not from inside the socket's written report: a write made there is never reported.
    if (!m_pumpQueued) {
        m_pumpQueued = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_pumpQueued = false;
                pumpContainer();
            },
            Qt::QueuedConnection);
    }
    if (m_lastHanded && m_written >= m_handed) {
        m_progressCount = 0;
        m_dataSent = true;
        return;
    }
    ++m_progressCount;
}

void FileSender::onSendComplete(int index)
{
    if (index != Element)
        return;
    tmr_SendComplete->setInterval(int(FrameGapSeconds * 1000));
    tmr_SendComplete->start();
}

QCoro::Task<> FileSender::SendCompleteTick()
{
    QPointer<FileSender> self(this);
    tmr_SendComplete->stop();
    if (!m_dataSent || !m_transferInProgress)
        co_return;
    if (m_endMarkerSkip) {
        m_endMarkerSkip = false;
        co_return;
    }
    const quint64 serial = m_serial;
    Clock &clock = m_engine.clock();
    FileCheckTimer->stop();
    Q_EMIT statusChanged(Text::Complete);
    Q_EMIT progressHidden();
    m_dataSent = false;
    SocketArray &ft = m_engine.sckFtSend();
    if (SocketElement *element = ft.element(Element))
        element->SendData(fileEndFrame());
    m_endMarkerSkip = true;
    m_endMarkerSent = true;
    // A receiver closes once it has the end marker; one that waits for our close gets it after
    // the wait it has always had.
    for (double waited = 0.0; waited < CloseWaitSeconds && !m_peerClosed; waited += PollSeconds) {
        const bool ran = co_await clock.pause(PollSeconds);
        if (!ran || !self || !current(serial))
            co_return;
    }
    if (SocketElement *element = ft.element(Element))
        element->Close();
    const bool ran3 = co_await clock.pause(0);
    if (!ran3 || !self || !current(serial))
        co_return;
    ft.Unload(Element);
    dropContainer();
    Q_EMIT fileSent();
    m_transferInProgress = false;
    m_owner.TempFileSweep();
}

QCoro::Task<> FileSender::FileCheckTick()
{
    QPointer<FileSender> self(this);
    FileCheckTimer->stop();
    // The container in memory is what is sent; its file is no longer needed.
    if (!m_containerPath.isEmpty())
        QFile::remove(m_containerPath);
    if (m_alive || !m_transferInProgress)
        co_return;
    const quint64 serial = m_serial;
    const bool ran = co_await m_engine.clock().pause(0.5);
    // Not current(): the clean-up after a refusal may end the transfer meanwhile, and the
    // failure with its advice is still this check's to report.
    if (!ran || !self || m_serial != serial || m_alive)
        co_return;
    Q_EMIT statusChanged(Text::Error);
    Q_EMIT progressHidden();
    m_dataSent = false;
    SocketArray &ft = m_engine.sckFtSend();
    if (SocketElement *element = ft.element(Element))
        element->Close();
    const bool ran2 = co_await m_engine.clock().pause(0.1);
    if (!ran2 || !self || m_serial != serial)
        co_return;
    ft.Unload(Element);
    tmr_filekill->stop();
    dropContainer();
    m_transferInProgress = false;
    if (m_recipientPrivate)
        showAdvice();
    m_recipientPrivate = m_ownPrivate = false;
}

void FileSender::showAdvice()
{
    const QString text = Text::AdviceStart + QLatin1String("\r\n\r\n")
        + (m_ownPrivate ? Text::AdviceBothPrivate : Text::AdviceOwnPublic);
    Q_EMIT messageWanted(text);
}

// The receiver closed: after the end marker that is the normal end, before it a failure.
void FileSender::onClose(int index)
{
    if (index == Element && m_endMarkerSent)
        m_peerClosed = true;
    if (index != Element || !m_transferInProgress || m_endMarkerSent)
        return;
    Q_EMIT statusChanged(Text::Error);
    Q_EMIT progressHidden();
    m_dataSent = false;
    m_stream.reset();
    m_engine.sckFtSend().Unload(Element);
    tmr_filekill->setInterval(5000);
    tmr_filekill->start();
}

void FileSender::FileKillTick()
{
    tmr_filekill->stop();
    dropContainer();
    m_transferInProgress = false;
}

QCoro::Task<> FileSender::ResetFileSockets()
{
    QPointer<FileSender> self(this);
    Clock &clock = m_engine.clock();
    SocketArray &ft = m_engine.sckFtSend();
    if (SocketElement *element = ft.element(Element))
        element->Close();
    const bool ran = co_await clock.pause(0);
    if (!ran || !self)
        co_return;
    ft.Unload(Element);
    const bool ran2 = co_await clock.pause(0);
    if (!ran2 || !self)
        co_return;
    if (SocketElement *element = ft.element(0))
        element->Close();
    const bool ran3 = co_await clock.pause(0);
    if (!ran3 || !self)
        co_return;
}

void FileSender::CancelFileSend()
{
    if (!m_transferInProgress)
        return;
    // Every wait of this send finds a newer serial and ends; the worker stops and leaves no file.
    ++m_serial;
    FileCheckTimer->stop();
    tmr_SendComplete->stop();
    tmr_filekill->stop();
    SocketArray &ft = m_engine.sckFtSend();
    if (SocketElement *element = ft.element(Element))
        element->Close();
    ft.Unload(Element);
    dropContainer();
    m_readyReceived = m_dataSent = m_endMarkerSkip = m_endMarkerSent = m_alive = false;
    m_transferInProgress = false;
    Q_EMIT statusChanged(QString());
    Q_EMIT progressHidden();
}

} // namespace vqv
