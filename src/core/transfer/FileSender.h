#pragma once

#include "transfer/TransferTimings.h"
#include "transfer/TransferWorkers.h"

#include <QByteArray>
#include <QCoroTask>
#include <QFuture>
#include <QObject>
#include <QString>
#include <deque>
#include <memory>

namespace vqv {

class ClockTimer;
class ContainerStream;
class Engine;
class FileTransfer;

// Sending one file to one participant: the chosen file's record, packing it into the transfer
// archive, encrypting that into the container with the session pass key, and sending the
// container over a connection of its own (element 1 of `sck_FT_Send`): hello, a short gap,
// encrypted header; on "OK" CR LF the container; once it is out, the end marker and the close.
// The container is packed and sealed while it is sent, a few chunks ahead of the socket, so
// memory stays bounded by those chunks. Only one file is on its way at a time. It tells what
// happens through its signals.
class FileSender : public QObject
{
    Q_OBJECT
public:
    // Seconds after the connection started by which "OK" or progress must have come.
    static constexpr int FileCheckMs = 5000;

    // The stages the progress bar shows, each in its own colour.
    enum class Stage { Compressing, Encrypting, Sending };
    Q_ENUM(Stage)

    FileSender(Engine &engine, FileTransfer &owner);
    ~FileSender() override;

    // Makes `path` the chosen file; a file too large is refused (a message says so) and nothing
    // stays chosen. True when it is chosen.
    bool chooseFile(const QString &path);
    // The chosen file's record: its full path, empty when none.
    const QString &filePath() const { return m_filePath; }
    const QString &fileName() const { return m_fileName; }

    // Sends the chosen file to the participant at `listPosition` of the participants list; a
    // negative position: no recipient was selected. What is missing is told as a message.
    QCoro::Task<> SendFile(int listPosition);

    // Closes and releases the file connection and closes element 0.
    QCoro::Task<> ResetFileSockets();
    // The hang-up: a send under way stops at once, its connection and files go.
    void CancelFileSend();

    bool transferInProgress() const { return m_transferInProgress; }
    void clearTransferInProgress() { m_transferInProgress = false; }

    // The container of the send under way, empty when none; the sweep leaves it alone.
    const QString &containerPath() const { return m_containerPath; }
    const QString &archivePath() const { return m_archivePath; }

    const TransferTimings &timings() const { return m_timings; }

Q_SIGNALS:
    // The chosen file changed: its name and its details (type, date, size); both empty when
    // none is chosen.
    void fileChosen(const QString &fileName, const QString &details);
    // A line added to the chosen file's details.
    void detailsAppended(const QString &line);
    // The status line of the send; empty clears it.
    void statusChanged(const QString &text);
    void progressChanged(FileSender::Stage stage, double fraction);
    void progressHidden();
    // A message for the user, answered with OK.
    void messageWanted(const QString &text);
    // The container is out and the connection closed.
    void fileSent();

private:
    void onConnect(int index);
    QCoro::Task<> sendHelloAndHeader(quint64 serial);
    QCoro::Task<> onDataArrival(int index);
    void onSendProgress(int index, qint64 bytesSent, qint64 bytesRemaining);
    void onSendComplete(int index);
    void onClose(int index);
    QCoro::Task<> SendCompleteTick();
    QCoro::Task<> FileCheckTick();
    void FileKillTick();

    bool startStream();
    void onChunksReady();
    // Hands sealed chunks to the socket while it has little left to write.
    void pumpContainer();
    void updateSendProgress();
    void streamFailed();
    bool current(quint64 serial) const;
    void dropContainer();
    void showAdvice();
    QByteArray sessionKey() const;

    Engine &m_engine;
    FileTransfer &m_owner;
    ClockTimer *FileCheckTimer = nullptr;
    ClockTimer *tmr_SendComplete = nullptr;
    ClockTimer *tmr_filekill = nullptr;

    // The chosen file.
    QString m_filePath;
    QString m_fileName;

    // The send under way; each send has a serial that its waits check on waking.
    quint64 m_serial = 0;
    bool m_transferInProgress = false;
    bool m_readyReceived = false;
    bool m_dataSent = false;
    bool m_endMarkerSkip = false;
    bool m_endMarkerSent = false;
    bool m_peerClosed = false; // the receiver closed after the end marker
    bool m_alive = false; // "OK" or progress came
    int m_progressCount = 0;
    bool m_recipientPrivate = false;
    bool m_ownPrivate = false;
    QString m_recipientAddress;
    QString m_archivePath;
    QString m_containerPath;
    QString m_containerName;
    // The container on its way: sealed chunks come from the stream; bytes handed to the socket
    // and bytes it wrote, with the source position each handed chunk reaches.
    std::unique_ptr<ContainerStream> m_stream;
    struct SentMark {
        qint64 containerEnd;
        qint64 sourceDone;
    };
    std::deque<SentMark> m_marks;
    qint64 m_handed = 0;
    qint64 m_written = 0;
    bool m_lastHanded = false;
    bool m_pumpQueued = false;
    QByteArray m_replies;
    TransferTimings m_timings;
};

} // namespace vqv
