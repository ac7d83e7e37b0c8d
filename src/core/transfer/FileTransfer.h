#pragma once

#include "session/SessionHooks.h"

#include <QCoroTask>
#include <QObject>

namespace vqv {

class Engine;
class FileReceiver;
class FileSender;

// The transfer engine of one copy: the sending and the receiving side and the sweep of their
// leftover files. It takes the session engine's file-transfer connections for as long as it
// lives; a front end drives it through its methods and shows what its parts tell.
class FileTransfer : public QObject, public FileHooks
{
    Q_OBJECT
public:
    explicit FileTransfer(Engine &engine, QObject *parent = nullptr);
    ~FileTransfer() override;

    FileSender &sender() { return *m_sender; }
    FileReceiver &receiver() { return *m_receiver; }

    // Deletes the leftovers of earlier transfers in the private folder (never the files of a
    // transfer under way) and the address-book leftovers of the profiles folder, pausing 0.1 s
    // after each deletion.
    QCoro::Task<> TempFileSweep();

    // ---- The session engine's file-transfer connections ----
    void FileConnectionRegistered(int i) override;
    QCoro::Task<> ReceiveFileHeader(QByteArray frame, int i) override;
    QCoro::Task<> ReceiveFileData(int i, QByteArray bytes) override;
    QCoro::Task<> ReceiveFileEnd(int i) override;
    QCoro::Task<> FileConnectionClose(int i) override;
    bool fileReceptionUnderWay() const override;
    bool receivedFileOpen() const override;
    void CancelFileSend() override;

private:
    Engine &m_engine;
    FileSender *m_sender = nullptr;
    FileReceiver *m_receiver = nullptr;
};

} // namespace vqv
