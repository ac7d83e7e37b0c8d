/*
 * Reaches into a running Instance's console for the file transfer sender, receiver and Files
 * panel. It also lists what landed in the received and private folders. chooseAndSend drives the
 * panel as a user does: it queues the dialog's answer, clicks browse, waits for the file name and
 * picks a recipient. RawFileSender speaks the file connection itself through a RawPeer. A test
 * calls hello, header, awaitReady and then sends the sealed container, encrypting with a Cipher
 * set to the test key rounds.
 */
#include "support/TransferHarness.h"

#include "platform/FileDialogLayer.h"
#include "platform/Platform.h"
#include "session/Frames.h"
#include "shell/ConsoleView.h"
#include "transfer/FileReceiver.h"
#include "transfer/FileSender.h"
#include "transfer/FileTransfer.h"
#include "transfer/FilesPanel.h"
#include "transfer/TransferFolders.h"

#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QLabel>
#include <QTest>

namespace vqv::test {

FileSender &senderOf(Instance &instance)
{
    return instance.console()->fileTransfer().sender();
}

FileReceiver &receiverOf(Instance &instance)
{
    return instance.console()->fileTransfer().receiver();
}

FilesPanel &filesPanelOf(Instance &instance)
{
    return instance.console()->filesPanel();
}

QString receivedFolder(Instance &instance)
{
    return instance.state().paths.receivedFilesFolder;
}

QStringList receivedFiles(Instance &instance)
{
    // Only plain files, hidden ones included, sorted by name. Subfolders are not listed.
    return QDir(receivedFolder(instance)).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

QStringList privateLeftovers(Instance &instance)
{
    // Returns an empty list when the private folder is unset or does not exist yet, and otherwise
    // walks every subfolder.
    QStringList found;
    const QString root = TransferFolders::privateFolder(instance.state().paths);
    if (root.isEmpty() || !QFileInfo::exists(root))
        return found;
    QDirIterator files(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext())
        found.append(files.next());
    return found;
}

bool chooseAndSend(Instance &sender, const QString &path, int listPosition)
{
    ConsoleView *console = sender.console();
    // The answer is queued before the browse click so that the file dialog the click opens finds
    // it waiting.
    sender.platform().fileDialogs().queueAnswer(path);
    filesPanelOf(sender).BrowseFilesClick();
    const QLabel *fileName = consoleWidget<QLabel>(sender, "txt_FileName");
    // The selection counts as made only once the file-name label shows the chosen file's name. The
    // function returns false, without sending, when the label is missing or that does not happen
    // within Patience.
    if (!fileName
        || !QTest::qWaitFor(
            [&] { return fileName->text() == QFileInfo(path).fileName(); }, Patience))
        return false;
    // `listPosition` indexes the send-to selector directly; the default of 1 is the first entry
    // after whatever sits at 0.
    widgetIn<QComboBox>(console, "cmb_SendTo")->setCurrentIndex(listPosition);
    filesPanelOf(sender).SendFileGlowClick();
    return true;
}

RawFileSender::RawFileSender()
{
    // Matches the key derivation rounds of the test copies so that keys made here agree with
    // theirs.
    cipher.setKeyRounds(TestKeyRounds);
}

void RawFileSender::hello()
{
    peer.send(fileHelloFrame());
}

void RawFileSender::header(
    const QByteArray &passKey, const QString &containerName, const QString &senderName)
{
    peer.send(fileHeaderFrame(
        cipher.encryptText(passKey, fileHeaderText(containerName, senderName), 256)));
}

bool RawFileSender::awaitReady()
{
    // Stops waiting early when the receiver closes the connection. Even then it succeeds only if
    // "OK\r\n" arrived before the close.
    return QTest::qWaitFor(
               [this] { return peer.received.contains("OK\r\n") || peer.closed(); }, Patience)
        && peer.received.contains("OK\r\n");
}

bool RawFileSender::awaitClosed()
{
    return QTest::qWaitFor([this] { return peer.closed(); }, Patience);
}

QByteArray RawFileSender::seal(const QByteArray &passKey, const QByteArray &archive)
{
    CryptoBuffer buffer;
    buffer.setData(archive);
    // The archive is encrypted under a key made from `passKey` with the same 256 that `header`
    // passes, and only the resulting bytes are returned.
    return cipher.Encrypt(buffer, cipher.MakeKey(passKey, 256)).buffer.data();
}

} // namespace vqv::test
