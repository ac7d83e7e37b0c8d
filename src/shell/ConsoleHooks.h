#pragma once

#include "session/SessionHooks.h"

namespace vqv {

class ConsoleView;

// The session engine's hooks as the console answers them: the address book and buddies of its
// contacts part, and the receiver and sender of its file transfer.
class ConsoleHooks : public SessionHooks
{
public:
    explicit ConsoleHooks(ConsoleView &console)
        : m_console(console)
    { }

    void AddOrCheckPeer(const QString &displayName, const QByteArray &userKey,
        const QString &location, const QString &reportedIp, const QString &phone,
        const QString &eMail) override;
    void SaveAddressBook() override;
    bool ReceiveBuddyProbe(const QByteArray &frame, int i) override;
    void FileConnectionRegistered(int i) override;
    QCoro::Task<> ReceiveFileHeader(QByteArray frame, int i) override;
    QCoro::Task<> ReceiveFileData(int i, QByteArray bytes) override;
    QCoro::Task<> ReceiveFileEnd(int i) override;
    QCoro::Task<> FileConnectionClose(int i) override;
    bool fileReceptionUnderWay() const override;
    bool receivedFileOpen() const override;
    void CancelFileSend() override;

private:
    ConsoleView &m_console;
};

} // namespace vqv
