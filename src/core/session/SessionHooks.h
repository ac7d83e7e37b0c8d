#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>

namespace vqv {

// What the session engine asks of the other parts of a copy: the address book and the buddies'
// probes, which share its connections. The front end hands one to the engine; without one, these
// steps are skipped.
class SessionHooks
{
public:
    virtual ~SessionHooks() = default;

    // ---- Contacts ----
    // A participant who joined, recorded in the address book with its identity checks.
    virtual void AddOrCheckPeer(const QString &displayName, const QByteArray &userKey,
        const QString &location, const QString &reportedIp, const QString &phone,
        const QString &eMail)
        = 0;
    virtual void SaveAddressBook() = 0;
    // A probe on incoming connection i; true when it was valid.
    virtual bool ReceiveBuddyProbe(const QByteArray &frame, int i) = 0;
};

// What the session engine hands to the transfer engine: the incoming connections that became
// file-transfer connections, what arrives on them and their close, and the hang-up's end of a
// file being sent. Without one, file connections are refused.
class FileHooks
{
public:
    virtual ~FileHooks() = default;

    // Incoming connection i became a file-transfer connection.
    virtual void FileConnectionRegistered(int i) = 0;
    virtual QCoro::Task<> ReceiveFileHeader(QByteArray frame, int i) = 0;
    virtual QCoro::Task<> ReceiveFileData(int i, QByteArray bytes) = 0;
    virtual QCoro::Task<> ReceiveFileEnd(int i) = 0;
    // The close of an incoming file-transfer connection.
    virtual QCoro::Task<> FileConnectionClose(int i) = 0;
    virtual bool fileReceptionUnderWay() const = 0;
    virtual bool receivedFileOpen() const = 0;
    // The hang-up's end of a file being sent.
    virtual void CancelFileSend() = 0;
};

} // namespace vqv
