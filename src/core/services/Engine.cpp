/*
 * Builds one running copy's engine and fills its state. The constructor fixes the install folder,
 * reads the bind address from the joined arguments, then makes the clock, two ciphers and four
 * socket arrays that share the clock and the bind address. The key methods derive through crypto1
 * and wait through the clock, which ends each wait with false once stop() halts it. stop() halts
 * the clock before it closes the arrays, so no paused handler meets a closed socket still
 * believing it waits.
 */
#include "services/Engine.h"

#include "profiles/PassKeyFile.h"
#include "profiles/PassKeys.h"
#include "profiles/ProfileFile.h"
#include "profiles/UserFolder.h"
#include "services/Cipher.h"
#include "services/Clock.h"
#include "services/LocalAddress.h"
#include "services/SocketArray.h"
#include "session/PeerSessions.h"
#include "startup/InstallLayout.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHostAddress>

namespace vqv {

namespace {

// Absent, and any status the switch does not name, give an empty string, so loadDefaultPassKey
// reports nothing when the user has no passkey file.
QString passKeyFileLine(PassKeyFileStatus status)
{
    switch (status) {
    case PassKeyFileStatus::Loaded:
        return QStringLiteral("Secure mode uses the pass key of the passkey file in your profile "
                              "folder.  Only people who hold the same pass key can talk to you "
                              "in Secure mode.");
    case PassKeyFileStatus::NotPrivate:
        return QStringLiteral("The passkey file in your profile folder was not used: other users "
                              "may read or change it.  Make it readable and writable by you alone "
                              "to use it.  Secure mode uses the built-in pass key.");
    case PassKeyFileStatus::Unreadable:
        return QStringLiteral("The passkey file in your profile folder could not be read.  Secure "
                              "mode uses the built-in pass key.");
    case PassKeyFileStatus::NotAPassPhrase:
        return QStringLiteral("The passkey file in your profile folder was not used: it must hold "
                              "one line of 1 to %1 printable characters.  Secure mode uses the "
                              "built-in pass key.")
            .arg(PassKeyFileMaxLength);
    case PassKeyFileStatus::Absent:
        break;
    }
    return {};
}

} // namespace

Engine::Engine(const QStringList &args, const EngineOptions &options, QObject *parent)
    : QObject(parent)
    , m_options(options)
    , m_commandLine(args.join(QLatin1Char(' ')))
{
    setObjectName(QStringLiteral("Engine"));
    m_installFolder = options.installFolder.isEmpty() ? QCoreApplication::applicationDirPath()
                                                      : options.installFolder;
    // Read before the arrays exist so that makeArray hands each the same address; an absent or
    // invalid switch leaves it empty.
    m_bindAddress = parseBindAddress(m_commandLine);

    // Each array keeps a reference to the clock, so the clock is made first.
    m_clock = std::make_unique<Clock>();
    m_clock->setSpeed(options.clockSpeed);
    m_crypto1 = std::make_unique<Cipher>();
    if (options.keyRounds > 0)
        m_crypto1->setKeyRounds(options.keyRounds);
    m_crypto2 = std::make_unique<Cipher>(nullptr, m_crypto1.get());

    auto makeArray = [this](const char *name) {
        auto array = std::make_unique<SocketArray>(QString::fromLatin1(name), *m_clock);
        array->setBindAddress(m_bindAddress);
        return array;
    };
    m_sckRcv = makeArray("sck_Rcv");
    m_sckSend = makeArray("sck_Send");
    m_sckFtSend = makeArray("sck_FT_Send");
    m_sckBuddy = makeArray("sck_Buddy");
}

// Made only on the first call; sessions() dereferences without a check, so this must have run
// before it.
PeerSessions &Engine::startSessions()
{
    if (!m_sessions)
        m_sessions = std::make_unique<PeerSessions>(*this);
    return *m_sessions;
}

// Without an earlier stop() the clock is still stopped here, so paused handlers wake before what
// they use goes.
Engine::~Engine()
{
    if (!m_stopped) {
        m_stopped = true;
        m_clock->stop();
    }
    // The sessions go before the sockets they follow, the sockets before the clock.
    m_sessions.reset();
    // After this body the ciphers and then the clock go by member order, so the clock outlives
    // every array that refers to it.
    m_sckBuddy.reset();
    m_sckFtSend.reset();
    m_sckSend.reset();
    m_sckRcv.reset();
}

QString Engine::localIp() const
{
    if (!m_bindAddress.isEmpty())
        return m_bindAddress;
    return firstLocalIPv4();
}

QString Engine::parseBindAddress(const QString &commandLine)
{
    const qsizetype at = commandLine.indexOf(QLatin1String("-b "));
    if (at < 0)
        return {};
    const qsizetype start = at + 3;
    qsizetype end = commandLine.indexOf(QLatin1Char(' '), start);
    if (end < 0)
        end = commandLine.size();
    const QString text = commandLine.mid(start, end - start);
    QHostAddress address;
    if (!address.setAddress(text) || address.protocol() != QAbstractSocket::IPv4Protocol)
        return {};
    // Only the canonical dotted form counts ("127.1" and the like are refused).
    if (address.toString() != text)
        return {};
    return text;
}

void Engine::initialiseState()
{
    m_state.fileTransferTag = "<<$$FTX$$>>";
    m_state.versionText = QStringLiteral("%1.%2.%3")
                              .arg(VQV_VERSION_MAJOR)
                              .arg(VQV_VERSION_MINOR)
                              .arg(VQV_VERSION_PATCH);
    m_state.connectionLimit = 4;
    m_state.port = QStringLiteral("80");
    const SocketElement *listener = m_sckRcv->element(0);
    // A bind address or a specific listening address wins through LocalIP(); a listener on any
    // address falls back to the first local IPv4.
    m_state.localIp = listener ? listener->LocalIP() : localIp();
    m_state.buddyInterval = 15;
}

// Resolved afresh on each call, replacing state.paths whole; the user's files are set only when a
// user folder path is found.
QStringList Engine::refreshPaths()
{
    EngineState &state = m_state;
    const QString userKey = QString::fromLatin1(state.profile.userKey);
    state.paths = resolveInstallLayout(m_installFolder);
    EnginePaths &paths = state.paths;
    paths.userFolder = userFolderPath(paths.profilesFolder, state.userName);
    if (!paths.userFolder.isEmpty()) {
        paths.profileFile = profileFilePath(paths.profilesFolder, state.userName);
        paths.addressBookFile = addressBookFilePath(paths.profilesFolder, state.userName);
        paths.savedChatsFolder = paths.userFolder + QLatin1String("/Saved Chats");
        paths.receivedFilesFolder = paths.userFolder + QLatin1String("/Received Files");
    }

    // The installation check is not needed once the console has started.
    QFile::remove(paths.binFolder + QLatin1String("/Corrisel"));

    QDir().mkpath(paths.profilesFolder);
    QStringList notes;
    // Without a user key or a folder path the folder counts as Missing and is not made.
    const bool withUser = !userKey.isEmpty() && !paths.userFolder.isEmpty();
    const PrivateFolder userFolder
        = withUser ? ensurePrivateFolder(paths.userFolder, true) : PrivateFolder::Missing;
    notes << privateFolderNote(userFolder, paths.userFolder);
    QDir().mkpath(paths.binFolder);
    QDir().mkpath(paths.soundsFolder);
    // Nothing goes into a folder that is not the user's own.
    if (isUsable(userFolder)) {
        for (const QString &folder : { paths.receivedFilesFolder, paths.savedChatsFolder })
            notes << privateFolderNote(ensurePrivateFolder(folder, true), folder);
    }
    notes.removeAll(QString());

    // Applied after the private folders were made, so this folder is neither created nor checked
    // here.
    if (!state.profile.receivedFilesFolder.isEmpty())
        paths.receivedFilesFolder = state.profile.receivedFilesFolder;
    return notes;
}

QString Engine::loadDefaultPassKey()
{
    m_state.defaultPassKey = QByteArray(BuiltInDefaultPassKey);
    // Worked out from a fresh layout, not state.paths, so it does not depend on refreshPaths; any
    // status but Loaded keeps the built-in key.
    const QString userFolder
        = userFolderPath(resolveInstallLayout(m_installFolder).profilesFolder, m_state.userName);
    const PassKeyFileResult file = readPassKeyFile(userFolder);
    if (file.status == PassKeyFileStatus::Loaded)
        m_state.defaultPassKey = file.passKey;
    // A console starts in Secure mode; an Ultra-Secure start-up sets its own key later.
    m_state.sessionPassKey = m_state.defaultPassKey;
    return passKeyFileLine(file.status);
}

bool Engine::listen()
{
    SocketElement *listener = m_sckRcv->element(0);
    if (!listener)
        return false;
    // toUInt gives 0 for text that is not a number; Listen() writes the port actually bound back
    // to LocalPort.
    listener->LocalPort = quint16(m_state.port.toUInt());
    return listener->Listen();
}

QByteArray Engine::selectSessionKey()
{
    // Chosen under the mode as it stands; the fall-back to Secure below comes afterwards, through
    // setSecurityMode, which emits the change.
    m_state.sessionPassKey = vqv::selectSessionKey(
        m_state.securityMode, m_state.defaultPassKey, m_state.customPassKey);
    // Ultra-Secure chosen, Set Password never done: Secure mode.
    if (m_state.securityMode == SecurityMode::UltraSecure && m_state.customPassKey.isEmpty())
        setSecurityMode(SecurityMode::Secure);
    return m_state.sessionPassKey;
}

// Taken by value so the coroutine frame keeps its own copy across the co_await; the key itself is
// not read, only whether the wait ran out.
QCoro::Task<bool> Engine::prepareKey(QByteArray passPhrase, int bits)
{
    const QFuture<CipherKey> key = m_crypto1->deriveKey(passPhrase, bits);
    const bool ran = co_await m_clock->finished(QFuture<void>(key));
    co_return ran;
}

QCoro::Task<bool> Engine::prepareSessionKeys()
{
    const QByteArray passKey = selectSessionKey();
    // Both start before either is awaited: they run side by side.
    const QFuture<CipherKey> wide = m_crypto1->deriveKey(passKey, 256);
    const QFuture<CipherKey> narrow = m_crypto1->deriveKey(passKey, 128);
    const bool ranWide = co_await m_clock->finished(QFuture<void>(wide));
    // When the first wait ends early the second is not awaited.
    if (!ranWide)
        co_return false;
    const bool ranNarrow = co_await m_clock->finished(QFuture<void>(narrow));
    co_return ranNarrow;
}

void Engine::deriveSessionKeysAhead(const QByteArray &passKey)
{
    // The futures are dropped: only the start of both derivations is wanted here.
    m_crypto1->deriveKey(passKey, 256);
    m_crypto1->deriveKey(passKey, 128);
}

void Engine::setSecurityMode(SecurityMode mode)
{
    if (m_state.securityMode == mode)
        return;
    m_state.securityMode = mode;
    Q_EMIT securityModeChanged(mode);
}

void Engine::stop()
{
    if (m_stopped)
        return;
    m_stopped = true;
    // Every paused handler wakes with "stopped" and returns before anything is torn down.
    m_clock->stop();
    // closeAll also discards connections still waiting to be accepted; the sessions object stays
    // until the destructor.
    for (SocketArray *array :
        { m_sckRcv.get(), m_sckSend.get(), m_sckFtSend.get(), m_sckBuddy.get() })
        array->closeAll();
}

} // namespace vqv
