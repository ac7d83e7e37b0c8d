#pragma once

// Two copies that have joined, a file sent from one to the other through the Files panel, and a
// raw sender that speaks the file connection by hand.
#include "../session/PeerHarness.h"
#include "ArchiveSamples.h"
#include "platform/FileDialogLayer.h"
#include "services/Clock.h"
#include "session/Frames.h"
#include "transfer/FileReceiver.h"
#include "transfer/FileSender.h"
#include "transfer/FileTransfer.h"
#include "transfer/TransferFolders.h"

#include <QDir>
#include <QDirIterator>
#include <QLabel>

namespace vqv::test {

inline const QString AliceIp = QStringLiteral("127.0.0.2");
inline const QString BobIp = QStringLiteral("127.0.0.3");
inline const QString StrangerIp = QStringLiteral("127.0.0.4");
inline const Person Alice { QStringLiteral("alice"), QStringLiteral("Alice Example"), {} };
inline const Person Bob { QStringLiteral("bob"), QStringLiteral("Bob Example"), {} };

inline const QString FileErrorLine
    = QStringLiteral("File Transfer Error.   Complete file did not arrive.  Try having that person "
                     "resend the file.");
inline const QString NameRefusedLine = QStringLiteral(
    "File Transfer Error.   The incoming file did not have a plain file name and was refused.");

inline FileSender &senderOf(Instance &instance)
{
    return instance.console()->fileTransfer().sender();
}

inline FileReceiver &receiverOf(Instance &instance)
{
    return instance.console()->fileTransfer().receiver();
}

inline QString receivedFolder(Instance &instance)
{
    return instance.state().paths.receivedFilesFolder;
}

inline QStringList receivedFiles(Instance &instance)
{
    return QDir(receivedFolder(instance)).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// Every file left in the private transfer folder.
inline QStringList privateLeftovers(Instance &instance)
{
    QStringList found;
    const QString root = TransferFolders::privateFolder(instance.state().paths);
    if (root.isEmpty() || !QFileInfo::exists(root))
        return found;
    QDirIterator files(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext())
        found.append(files.next());
    return found;
}

// No participant list is due to go out: the send-to lists stay as they are.
inline bool listsSettled(Instance &instance)
{
    for (const char *name : { "tmr_SendListOfClients", "tmr_ReSendListOfClients" }) {
        const auto *timer = sessionsOf(instance).findChild<ClockTimer *>(QLatin1String(name));
        if (timer && timer->isActive())
            return false;
    }
    return true;
}

// Calls `callee` from `caller` and waits until both hold each other and have exchanged their
// lists, which rebuild the send-to selector.
inline bool joinCopies(Instance &caller, Instance &callee, const QString &calleeIp)
{
    typeAndCall(caller, calleeIp);
    if (!QTest::qWaitFor(
            [&] { return participantCount(caller) == 1 && participantCount(callee) == 1; },
            Patience))
        return false;
    for (int round = 0; round < 2; ++round) {
        if (!QTest::qWaitFor(
                [&] { return listsSettled(caller) && listsSettled(callee); }, Patience))
            return false;
        // A list on its way is handled within this.
        QTest::qWait(300);
    }
    return true;
}

// Chooses `path` with the browse button and sends it to the participant at `listPosition`.
inline bool chooseAndSend(Instance &sender, const QString &path, int listPosition = 1)
{
    ConsoleView *console = sender.console();
    sender.platform().fileDialogs().queueAnswer(path);
    senderOf(sender).BrowseFilesClick();
    if (!QTest::qWaitFor(
            [&] { return console->txt_FileName->text() == QFileInfo(path).fileName(); }, Patience))
        return false;
    console->cmb_SendTo->setCurrentIndex(listPosition);
    senderOf(sender).SendFileGlowClick();
    return true;
}

// The wire of a file sender, spoken by hand from `from` to the receiving copy.
struct RawFileSender {
    RawPeer peer;
    Cipher cipher;

    bool connect(const QString &from, const QString &to) { return peer.connectTo(from, to); }

    // Hello and header; the header text is encrypted with `passKey` unless `rawHeader` is given.
    void hello() { peer.send(fileHelloFrame()); }
    void header(const QByteArray &passKey, const QString &containerName, const QString &senderName)
    {
        peer.send(fileHeaderFrame(
            cipher.encryptText(passKey, fileHeaderText(containerName, senderName), 256)));
    }
    bool awaitReady()
    {
        return QTest::qWaitFor(
                   [this] { return peer.received.contains("OK\r\n") || peer.closed(); }, Patience)
            && peer.received.contains("OK\r\n");
    }
    bool awaitClosed()
    {
        return QTest::qWaitFor([this] { return peer.closed(); }, Patience);
    }
    // The container of a zip archive's bytes, as a sender makes it.
    QByteArray seal(const QByteArray &passKey, const QByteArray &archive)
    {
        CryptoBuffer buffer;
        buffer.setData(archive);
        return cipher.Encrypt(buffer, cipher.MakeKey(passKey, 256)).buffer.data();
    }
};

} // namespace vqv::test
