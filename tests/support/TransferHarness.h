#pragma once

// Two copies that have joined, a file sent from one to the other through the Files panel, and a
// raw sender that speaks the file connection by hand.
#include "services/Cipher.h"
#include "shell/ConsoleView.h"
#include "support/PeerHarness.h"

namespace vqv {
class FileReceiver;
class FileSender;
class FilesPanel;
} // namespace vqv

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

FileSender &senderOf(Instance &instance);
FileReceiver &receiverOf(Instance &instance);
FilesPanel &filesPanelOf(Instance &instance);
// A widget of the console by its object name; null when there is none or it is no W.
template <class W> W *consoleWidget(Instance &instance, const char *name)
{
    return qobject_cast<W *>(instance.console()->widgetNamed(name));
}
QString receivedFolder(Instance &instance);
QStringList receivedFiles(Instance &instance);
// Every file left in the private transfer folder.
QStringList privateLeftovers(Instance &instance);

// Chooses `path` with the browse button and sends it to the participant at `listPosition`.
bool chooseAndSend(Instance &sender, const QString &path, int listPosition = 1);

// The wire of a file sender, spoken by hand from `from` to the receiving copy; its keys are
// made as the test copies make theirs.
struct RawFileSender {
    RawFileSender();

    RawPeer peer;
    Cipher cipher;

    bool connect(const QString &from, const QString &to) { return peer.connectTo(from, to); }

    // Hello and header; the header text is encrypted with `passKey`.
    void hello();
    void header(const QByteArray &passKey, const QString &containerName, const QString &senderName);
    bool awaitReady();
    bool awaitClosed();
    // The container of a zip archive's bytes, as a sender makes it.
    QByteArray seal(const QByteArray &passKey, const QByteArray &archive);
};

} // namespace vqv::test
