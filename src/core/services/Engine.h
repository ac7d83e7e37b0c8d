#pragma once

#include "services/EngineState.h"

#include <QByteArray>
#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>

namespace vqv {

class Cipher;
class Clock;
class PeerSessions;
class SocketArray;

struct EngineOptions {
    // Folder that holds the program file; empty means the running program's own folder.
    QString installFolder;
    // Tests run the clock faster (1 to 10).
    double clockSpeed = 1.0;
    // Started with the right to listen on port 80: no other port below 1024, and the right goes
    // once the listening socket is bound.
    bool raisedCapabilities = false;
    // Rounds of key derivation from pass phrases; 0 keeps the program's own count. Only tests and
    // benchmarks set it, for copies whose keys never leave the test.
    int keyRounds = 0;
};

// What one running copy holds that is not a view: the state record, the clock, the two ciphers,
// the four socket arrays and the session engine. A front end owns one and drives it; it needs no
// more than a QCoreApplication.
class Engine : public QObject
{
    Q_OBJECT
public:
    // args: the program's arguments after its own name.
    explicit Engine(
        const QStringList &args, const EngineOptions &options = {}, QObject *parent = nullptr);
    ~Engine() override;

    // The arguments joined by single blanks; switches are found in it by substring search.
    const QString &commandLine() const { return m_commandLine; }
    bool hasSwitch(const QString &sw) const { return m_commandLine.contains(sw); }
    const QString &installFolder() const { return m_installFolder; }
    bool raisedCapabilities() const { return m_options.raisedCapabilities; }
    // True once the right to listen below 1024 was given up (never without raised capabilities).
    bool capabilitiesDropped() const { return m_capabilitiesDropped; }
    void setCapabilitiesDropped() { m_capabilitiesDropped = true; }

    // "-b" address when given and valid, else empty.
    const QString &bindAddress() const { return m_bindAddress; }
    // The bind address when given, else the machine's first non-loopback IPv4 address, else
    // "127.0.0.1".
    QString localIp() const;
    // Reads "-b 127.0.0.2" style switches: one blank, then up to the next blank.
    static QString parseBindAddress(const QString &commandLine);

    EngineState &state() { return m_state; }
    const EngineState &state() const { return m_state; }

    Clock &clock() { return *m_clock; }
    Cipher &crypto1() { return *m_crypto1; }
    Cipher &crypto2() { return *m_crypto2; }

    SocketArray &sckRcv() { return *m_sckRcv; }
    SocketArray &sckSend() { return *m_sckSend; }
    SocketArray &sckFtSend() { return *m_sckFtSend; }
    SocketArray &sckBuddy() { return *m_sckBuddy; }

    // Calls, handshakes, participants and every arrival from peers: made on the first call, and
    // from then on it follows the conversation connections (a copy that only probes or sends
    // files does without).
    PeerSessions &startSessions();
    // Once started.
    PeerSessions &sessions() { return *m_sessions; }

    // The initialiser's values of a logged-in user: the version, the limits, the default port and
    // the local IP address (the listener's when it listens).
    void initialiseState();
    // The install layout and the user's folders and files, made private to the user; what the
    // user must be told about them (a folder of another user is never used).
    QStringList refreshPaths();
    // The default pass key put in force: the user's passkey file when it is private, otherwise
    // the built-in one. The line that tells the file's use or refusal; empty when there is none.
    QString loadDefaultPassKey();

    // Listens on the state's port (element 0 of `sck_Rcv`); false when it cannot.
    bool listen();

    // The session key selection, put in force as the session pass key. Ultra-Secure without a
    // custom pass key falls back to Secure mode, which securityModeChanged tells.
    QByteArray selectSessionKey();
    // The keys of a pass phrase in the ciphers' cache, derived off this thread when missing (one
    // derivation per key however many ask). False when the engine stopped during the wait: the
    // handler returns at once. Nothing else is looked at, so look sockets and records up again.
    QCoro::Task<bool> prepareKey(QByteArray passPhrase, int bits);
    // The session key selection's keys for frames: 256 bits and 128 (participant lists).
    QCoro::Task<bool> prepareSessionKeys();
    // Starts deriving a new session pass key's keys on workers, so that the first frame under it
    // finds them ready (or waits for the running derivation rather than deriving again).
    void deriveSessionKeysAhead(const QByteArray &passKey);
    // Sets the security mode record; securityModeChanged follows a change.
    void setSecurityMode(SecurityMode mode);

    // Ends the engine's work: pending pauses end and every connection closes.
    void stop();
    bool isStopped() const { return m_stopped; }

Q_SIGNALS:
    void securityModeChanged(SecurityMode mode);

private:
    EngineOptions m_options;
    QString m_commandLine;
    QString m_installFolder;
    QString m_bindAddress;
    bool m_capabilitiesDropped = false;
    bool m_stopped = false;
    EngineState m_state;

    std::unique_ptr<Clock> m_clock;
    std::unique_ptr<Cipher> m_crypto1;
    std::unique_ptr<Cipher> m_crypto2;
    std::unique_ptr<SocketArray> m_sckRcv;
    std::unique_ptr<SocketArray> m_sckSend;
    std::unique_ptr<SocketArray> m_sckFtSend;
    std::unique_ptr<SocketArray> m_sckBuddy;
    std::unique_ptr<PeerSessions> m_sessions;
};

} // namespace vqv
