#pragma once

#include "transfer/TransferTimings.h"

#include <QByteArray>
#include <QCoroTask>
#include <QObject>
#include <QString>

namespace vqv {

class ClockTimer;
class ConsoleView;
class FileTransfer;
class Instance;

// Sending one file to one participant: choosing it on the Files panel, packing it into the
// transfer archive, encrypting that into the container with the session pass key, and sending
// the container over a connection of its own (element 1 of `sck_FT_Send`):
// hello, 1 s, encrypted header; on "OK" CR LF, 0.5 s, the container in one send; once it is
// out, the end marker and the close. Only one file is on its way at a time.
class FileSender : public QObject
{
    Q_OBJECT
public:
    // The bar `lbl_progress_1` at its full width (3460 twips).
    static constexpr int BarFullWidth = 231;
    // Seconds after the connection started by which "OK" or progress must have come.
    static constexpr int FileCheckMs = 5000;

    FileSender(ConsoleView &console, FileTransfer &owner);
    ~FileSender() override;

    QCoro::Task<> BrowseFilesClick();
    QCoro::Task<> SendFileGlowClick();
    // Opens the chosen file with the desktop's default action.
    void FileNameClick();

    // Closes and releases the file connection and closes element 0.
    QCoro::Task<> ResetFileSockets();
    // The hang-up: a send under way stops at once, its connection and files go.
    void CancelFileSend();

    bool transferInProgress() const { return m_transferInProgress; }
    void clearTransferInProgress() { m_transferInProgress = false; }

    // The chosen file.
    const QString &filePath() const { return m_filePath; }
    // The container of the send under way, empty when none; the sweep leaves it alone.
    const QString &containerPath() const { return m_containerPath; }
    const QString &archivePath() const { return m_archivePath; }

    const TransferTimings &timings() const { return m_timings; }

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

    QCoro::Task<bool> packAndSeal(quint64 serial);
    bool current(quint64 serial) const;
    void setStatus(const QString &text);
    void showBar(int red, int green, int blue, double fraction);
    void hideBar();
    void dropContainer();
    void showAdvice();
    bool filesPanelShown() const;
    QByteArray sessionKey() const;

    ConsoleView &m_console;
    Instance &m_instance;
    FileTransfer &m_owner;
    ClockTimer *FileCheckTimer = nullptr;
    ClockTimer *tmr_SendComplete = nullptr;
    ClockTimer *tmr_filekill = nullptr;

    // The chosen file.
    QString m_filePath;
    QString m_fileFolder;
    QString m_fileName;

    // The send under way; each send has a serial that its waits check on waking.
    quint64 m_serial = 0;
    bool m_transferInProgress = false;
    bool m_readyReceived = false;
    bool m_dataSent = false;
    bool m_endMarkerSkip = false;
    bool m_endMarkerSent = false;
    bool m_alive = false; // "OK" or progress came
    int m_progressCount = 0;
    bool m_recipientPrivate = false;
    bool m_ownPrivate = false;
    QString m_recipientAddress;
    QString m_archivePath;
    QString m_containerPath;
    QString m_containerName;
    QByteArray m_container;
    QByteArray m_replies;
    TransferTimings m_timings;
};

} // namespace vqv
