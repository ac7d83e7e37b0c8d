#pragma once

#include "transfer/TransferTimings.h"

#include <QByteArray>
#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>

namespace vqv {

class ClockTimer;
class ContainerOpener;
class Engine;
class FileTransfer;

// Receiving one file at a time on an incoming file-transfer connection: the header (accepted
// only from a participant by name and address, with a plain container name), the container
// decrypted as it arrives into an archive in the private folder, the end marker, and on the
// close the finishing: the tag checked, the archive unpacked into the received-files folder
// without replacing anything, announce. Every way a
// reception fails ends it whole: the state, the connection's record and its element go. It tells
// what happens through its signals.
class FileReceiver : public QObject
{
    Q_OBJECT
public:
    // Largest container accepted; more ends the reception.
    static constexpr qint64 MaxContainerBytes = 64LL * 1024 * 1024;
    // Seconds without data after the header, and without the close after the end marker.
    static constexpr int DataTimeoutSeconds = 60;
    static constexpr int CloseTimeoutSeconds = 10;
    // Most container bytes waiting to be decrypted; the connection is held back before more.
    static constexpr qint64 MaxQueuedBytes = 4LL * 1024 * 1024;

    FileReceiver(Engine &engine, FileTransfer &owner);
    ~FileReceiver() override;

    // ---- From the arrivals of incoming connections ----
    // A new connection said hello and holds a file-transfer record now.
    void FileConnectionRegistered(int i);
    QCoro::Task<> ReceiveFileHeader(QByteArray frame, int i);
    QCoro::Task<> ReceiveFileData(int i, QByteArray bytes);
    QCoro::Task<> ReceiveFileEnd(int i);
    // From a file header until the file ended or its connection closed.
    bool fileReceptionUnderWay() const { return m_underWay; }
    // A received file is open for writing.
    bool receivedFileOpen() const { return m_headerReceived; }
    QCoro::Task<> FileConnectionClose(int i);

    // ---- Finishing ----
    // Checks the tag of the reception `serial` once its opener has taken all, unpacks, announces.
    QCoro::Task<> FinishReceivedFile(quint64 serial, QString baseName, QString senderName);
    // The files the last finished reception unpacked, joined by ", "; empty when none.
    QString FindReceivedFile(const QString &baseName) const;
    const QString &receivedFileSender() const { return m_lastSender; }
    const QStringList &receivedNames() const { return m_receivedNames; }
    // True from the close of a complete file until its announcement.
    bool finishing() const { return m_finishing > 0; }
    // The announcement of a finished file, awaited before the finishing ends; none: the
    // fileReceived signal alone tells it.
    std::function<QCoro::Task<>(QString baseName)> announceReceivedFile;

    // The sender of the reception under way; empty when none.
    const QString &senderName() const { return m_senderName; }
    // The light of a reception under way: on and off in turn while it lasts.
    bool blinkOn() const { return m_blinkOn; }

    // Received files go to `folder` from now on; it is kept with the profile.
    void setReceivedFilesFolder(const QString &folder);

    // Paths of receptions under way or finishing; the sweep leaves them alone.
    QStringList pathsInUse() const;

    const TransferTimings &timings() const { return m_timings; }

    // Container bytes taken so far by the reception under way.
    qint64 receivedBytes() const { return m_receivedBytes; }
    // The most container bytes that waited to be decrypted during the last reception, and how
    // often its connection was held back for them.
    qint64 queuedHighWater() const { return m_queuedHighWater; }
    int holds() const { return m_holds; }
    // Lowers the bound of waiting bytes (at most MaxQueuedBytes): a smaller one holds the
    // connection back sooner; 0 holds it after every arrival.
    void setQueueBound(qint64 bytes);
    // The most bytes that can wait: the bound, or what one arrival and a close bring when the
    // bound is smaller.
    qint64 queueBound() const;

    ClockTimer *tmr_FileBlink = nullptr;

Q_SIGNALS:
    // A System line of the transcript.
    void systemLine(const QString &text);
    // A reception began, from the sender named; and it ended, whichever way.
    void receptionStarted(const QString &senderName);
    void receptionEnded();
    void blinkChanged(bool on);
    // A finished file was unpacked: the names it gave, and who sent it.
    void fileReceived(const QString &baseName, const QString &senderName, const QStringList &names);

private:
    QCoro::Task<> refuse(int i, bool sayWhy);
    // Ends the reception: the error line, the partial container gone, the connection released.
    QCoro::Task<> failReception(int i);
    QCoro::Task<> finishReception(int i);
    void endReceptionState();
    void clearFileRecords(int i);
    QCoro::Task<> releaseConnection(int i);
    // Waiting bytes above this hold the connection back.
    qint64 holdAbove() const;
    // Takes the connection's data again once the opener has drained.
    QCoro::Task<> resumeWhenDrained(int i, quint64 serial);
    bool acceptedSender(const QString &senderName, int i) const;
    void blinkTick();
    void watchTick();
    void startWatch();
    QByteArray sessionKey() const;
    // The clock's time, and real milliseconds for the waits on the sender.
    qint64 now() const;
    qint64 realNow() const;
    bool dataWaitOver(qint64 realSince) const;

    Engine &m_engine;
    FileTransfer &m_owner;
    ClockTimer *m_watch = nullptr;

    // The reception under way.
    bool m_underWay = false;
    bool m_headerReceived = false;
    bool m_fileComplete = false;
    int m_socketIndex = -1;
    quint64 m_serial = 0;
    std::unique_ptr<ContainerOpener> m_opener;
    qint64 m_receivedBytes = 0;
    bool m_held = false;
    qint64 m_queueBound = MaxQueuedBytes;
    qint64 m_queuedHighWater = 0;
    int m_holds = 0;
    QString m_folder; // this reception's own folder in the private folder
    QString m_containerName;
    QString m_senderName;
    bool m_blinkOn = false;
    qint64 m_lastActivityMs = 0; // real
    qint64 m_endMarkerMs = 0;
    // Registered file connections without a reception, by element: when first seen (real).
    QHash<int, qint64> m_waitingSince;

    // Finishing and the announcement.
    int m_finishing = 0;
    QStringList m_foldersInUse;
    // Openers of finishing receptions, by serial.
    std::map<quint64, std::unique_ptr<ContainerOpener>> m_finishingOpeners;
    QStringList m_receivedNames;
    QString m_lastSender;
    TransferTimings m_timings;
};

} // namespace vqv
