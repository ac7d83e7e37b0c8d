#pragma once

#include "services/Cipher.h"
#include "session/FrameSplitter.h"
#include "session/Handshake.h"
#include "session/ParticipantList.h"
#include "session/ParticipantTable.h"

#include <QByteArray>
#include <QCoroTask>
#include <QDateTime>
#include <QFuture>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <map>
#include <memory>
#include <optional>

namespace vqv {

class ClockTimer;
class Engine;
class FileHooks;
class SessionHooks;
class SocketArray;

// The session engine of one copy: the participant table, the calls this copy places and
// accepts, the handshake, and every arrival on a conversation connection of `sck_Rcv` and
// `sck_Send`, cut into whole frames and routed to the part that owns their kind. It is driven
// through its methods and tells what happened through its signals; what it needs of the address
// book, the buddies and the file transfer goes through its hooks.
//
// Connections are named by side (incoming: `sck_Rcv`, outgoing: `sck_Send`) and element index.
// Each keeps a frame splitter and a queue; the frames of one connection are handled one after
// the other, in the order they came, however TCP cut or merged them.
class PeerSessions : public QObject
{
    Q_OBJECT
public:
    explicit PeerSessions(Engine &engine, QObject *parent = nullptr);
    ~PeerSessions() override;

    // Null: the steps that need them are skipped.
    void setHooks(SessionHooks *hooks) { m_hooks = hooks; }
    SessionHooks *hooks() const { return m_hooks; }
    // Null: file-transfer connections are refused.
    void setFileHooks(FileHooks *hooks) { m_fileHooks = hooks; }
    FileHooks *fileHooks() const { return m_fileHooks; }

    // The questions the engine asks before it acts; the answer calls the method named.
    enum class Question {
        None, // a message only
        HangUp, // Yes: ActuallyHangUP
        Disconnect, // OK: ActuallyKill(socketIndex, incomingSide)
    };
    Q_ENUM(Question)

    ParticipantTable &participants() { return m_table; }
    const ParticipantTable &participants() const { return m_table; }

    // This copy's session token: made when a session starts; every chat line carries it.
    const QByteArray &sessionToken() const { return m_sessionToken; }
    void MakeSessionToken();

    // Set from the moment a call attempt starts until its wait ends.
    bool callInProgress() const { return m_callInProgress; }
    // Whom the next handshake is meant for: empty for a typed address; after a caller joined,
    // that caller's user key.
    const QByteArray &calleeUserKey() const { return m_calleeUserKey; }

    // ---- Calls ----
    // A call to `host`, once the caller's checks passed (the call button's handler).
    QCoro::Task<> call(QString host);
    // The participant table holds as many as this copy may have.
    bool atConnectionLimit() const;
    enum class CallSource { AddressBook, BuddyList };
    // A double-click in the address book or the buddy list, after its handler found the entry.
    QCoro::Task<> ListCall(QString ip, QString fullName, QByteArray userKey, CallSource source);
    QCoro::Task<> OpenCallSocket(int i, QString host);
    QCoro::Task<> AwaitCallConnect(int i, QString host);
    QCoro::Task<> ReportCallFailure(int i, QString host);
    // The advice line after a failed call.
    void CallErrorMessage(const QString &JustCalledIP);

    // ---- Handshake ----
    // The caller's handshake on a connected outgoing element.
    void SendHandshake(int i);
    // The called copy's answer to the caller it has just added.
    void SendHandshakeAnswer(int i, const PeerHandshake &caller);
    // The caller's check of an answer: the peer's values when it passes; otherwise the
    // failed-authentication line and the connection is dropped.
    QCoro::Task<std::optional<PeerHandshake>> DecryptReturnHandshake(
        QByteArray Incoming, QString FromWhichIP, int SendSckIndex);

    // ---- Participants ----
    // Both give the new record's slot, or 0 when the user key is a participant already.
    QCoro::Task<int> AddCalledParticipant(int i, PeerHandshake peer);
    QCoro::Task<int> AddCallerParticipant(int i, PeerHandshake peer);
    // A participant from the list that arrived on connection i of the side: the new record's
    // slot, or 0 when the record is ignored.
    QCoro::Task<int> AddRelayedParticipant(ParticipantListEntry entry, int i, bool incomingSide);
    // This copy's participants to each direct participant: two frames past three records.
    QCoro::Task<> SendParticipantList();
    QCoro::Task<> ReceiveParticipantList(QByteArray arrival, int i, bool incomingSide);
    void RebuildParticipantLists();
    // The participants list as it shows: the own line first while a session runs, then one
    // display name a participant (a record's list position is its index here). The "Send to"
    // selector offers the same names.
    const QStringList &participantLines() const { return m_participantLines; }
    // The participant lists of this copy so far, for whoever watches several copies settle:
    // frames sent, frames that arrived and were dealt with, and whether a list is due, going
    // out or being read.
    struct ListTraffic {
        quint64 sent = 0;
        quint64 dealtWith = 0;
        bool underWay = false;
    };
    ListTraffic listTraffic() const;
    void UpdateSessionTitle();
    // The record of a connection (by socket index and side), 0 when none.
    int directParticipant(int socketIndex, bool incomingSide) const;

    // ---- Departures ----
    QCoro::Task<> DropOutgoingConnection(int i);
    QCoro::Task<> DropIncomingConnection(int i);
    // The hang-up: asks first when leaving cuts others off from each other.
    void hangUp();
    void AreYouSure();
    // Ends every connection of this copy; it sends nothing, its neighbours announce it.
    QCoro::Task<> ActuallyHangUP();
    // The disconnect of the participant at list position TmpKillIndex.
    void AreYouSureKill(int TmpKillIndex);
    QCoro::Task<> ActuallyKill(int IndexToKill, bool IsIncomingClient);
    // Each direct participant with the relayed ones it carries, one name a line; and how many
    // direct participants there are.
    QString relayList(int *directCount = nullptr) const;
    // The leave notice of `userKey`, twice, to every joined direct participant.
    QCoro::Task<> SendLeaveNotice(QByteArray userKey);
    // To the other joined direct participants, at most twice in 10 seconds per notice and
    // arriving connection.
    QCoro::Task<> RelayLeaveNotice(QByteArray frame, int i, bool incomingSide);
    // Removes the participant named, when the connection the notice came on carries it.
    QCoro::Task<> ReceiveLeaveNotice(QByteArray frame, int i, bool incomingSide);

    // ---- Chat lines ----
    // A line to every direct participant, or to the participant at `listPosition` (by the
    // connection that reaches it); the frame as sent; empty when a private line
    // could go to nobody.
    static constexpr int ToAll = -1;
    QByteArray SendChatLine(int listPosition, const QString &message);
    QCoro::Task<> RouteChatLine(QByteArray frame, int i, bool incomingSide);
    // A public line to the other direct participants, never back where it came from.
    void RelayChatFrame(const QByteArray &frame, int i, bool incomingSide);
    // Decrypts, checks the name and token against the records of the arrival connection and
    // shows the line.
    void ReceiveChatLine(const QByteArray &frame, int i, bool incomingSide, bool isPrivate);

    // ---- Steps of the other parts, through the hooks ----
    void AddOrCheckPeer(const QString &displayName, const QByteArray &userKey,
        const QString &location, const QString &reportedIp, const QString &phone,
        const QString &eMail);
    // True when the probe was valid: its connection then no longer counts as waiting.
    QCoro::Task<bool> ReceiveBuddyProbe(QByteArray frame, int i);
    QCoro::Task<> ReceiveFileHeader(QByteArray frame, int i);
    QCoro::Task<> ReceiveFileData(int i, QByteArray bytes);
    QCoro::Task<> ReceiveFileEnd(int i);
    bool fileReceptionUnderWay() const;
    bool receivedFileOpen() const;
    // The close of an incoming file-transfer connection.
    QCoro::Task<> FileConnectionClose(int i);

    // Once a file header is accepted, everything on the connection but a trailing file end is
    // file data.
    void setReceivingFileData(int incomingIndex, bool on);
    // While held, file data stays in the connection and TCP holds the sender back; let go, what
    // waits there is taken at once.
    void holdFileData(int incomingIndex, bool held);
    // The most file data taken from a connection at once.
    static constexpr qint64 FileReadLimit = 512 * 1024;
    // Closes and releases an incoming connection that carries no participant.
    QCoro::Task<> releaseIncoming(int i);

    // Accepted connections that have not yet said who they are; past this many, more are closed
    // at once.
    static constexpr int MaxWaitingConnections = 32;
    // Of those, one address keeps only its newest few: an older one makes way for a newer one.
    static constexpr int MaxWaitingPerAddress = 4;
    // Seconds an accepted connection may stay silent before it is closed.
    static constexpr double SilentSeconds = 10.0;
    // Seconds a caller waits for the answer to its handshake.
    static constexpr double GreetingSeconds = 30.0;
    // Whole frames that may wait on one connection while its handler is busy (chat lines count
    // by their bytes only); past either bound the connection is dropped.
    static constexpr int MaxQueuedFrames = 256;
    static constexpr qsizetype MaxQueuedBytes = 4 * 1024 * 1024;
    // Relayed participants that the lists of one connection may add.
    static constexpr int MaxRelayedPerConnection = 16;
    // Seconds during which lists cannot bring back someone who left.
    static constexpr double DepartedSeconds = 10.0;
    // Notices about someone not (yet) held that are kept, so a neighbour's flood stays small.
    static constexpr int MaxNoticedAbsent = 64;
    // How long after its own departure memory has passed a copy sends its list once more when
    // someone came back meanwhile: the others learned of the departure a little later.
    static constexpr int ReturnListMarginMs = 3000;
    // Seconds of quiet after which a frame stops waiting for the rest of its bytes.
    static constexpr double FrameWaitSeconds = 2.0;
    static constexpr double CallWaitSeconds = 2.4;

Q_SIGNALS:
    // A System line of the transcript.
    void systemLine(const QString &text);
    // A wave file of the sounds folder to play.
    void soundWanted(const QString &waveFile);
    // A message for the user; a question carries what its answer acts on.
    void dialogWanted(PeerSessions::Question question, const QString &text, int socketIndex = 0,
        bool incomingSide = false);
    // The status line under the message box.
    void statusWanted(const QString &caption, const QString &text);
    // A call or a disconnect is under way (the wait cursor).
    void busyChanged(bool busy);
    // A call stands: typing goes to the message box.
    void messageFocusWanted();
    void titleChanged(const QString &title);
    void joined(const QString &displayName);
    void left(const QString &displayName);
    // The participants list grew by one line (the own line has no "Send to" entry), or was built
    // anew from the table.
    void participantLineAdded(const QString &line, bool sendTo);
    void participantListsRebuilt();
    // The first participant of a session joined; and whether a session runs now.
    void sessionStarted(const QDateTime &start);
    void sessionRunning(bool running);
    // A chat line that came for this copy: its cipher text first, whether or not it decrypts,
    // then the line once it passed its checks.
    void chatCipherReceived(const QByteArray &cipherText);
    void chatLineReceived(const QString &name, const QString &text, bool isPrivate);

private:
    // One connection of `sck_Rcv` or `sck_Send` as this copy follows it.
    struct Link {
        Link(quint64 id, bool incomingSide, int index, FrameSplitter::DecryptCheck decrypts)
            : id(id)
            , incomingSide(incomingSide)
            , index(index)
            , splitter(std::move(decrypts))
        { }
        const quint64 id;
        const bool incomingSide;
        const int index;
        FrameSplitter splitter;
        QString peerAddress;
        QList<SplitPiece> queue; // whole frames not yet handled, in arrival order
        qsizetype queuedBytes = 0;
        int queuedFrames = 0; // those that may wait in their handler
        bool overloaded = false; // dropped for what it sent: later bytes are ignored
        bool held = false; // arrivals stay in the connection until let go
        bool pumping = false;
        quint64 timedFrame = 0; // the waiting frame whose wait runs
        quint64 arrivals = 0;
        bool current = true; // false once the element is released
        bool dropping = false;
        // Outgoing.
        bool connecting = false; // the call's wait decides; socket events do not
        QByteArray calleeUserKey; // whom this call is meant for, as the call began
        bool handshakeSent = false;
        bool answered = false; // an answer or a refusal word came
        bool refused = false;
        // Incoming.
        bool handshakeSeen = false;
        bool greeted = false; // a valid buddy probe
    };
    using LinkPtr = std::shared_ptr<Link>;

    SocketArray &arrayOf(bool incomingSide) const;
    LinkPtr linkOf(bool incomingSide, int index) const;
    LinkPtr addLink(bool incomingSide, int index);
    void forgetLink(const LinkPtr &link);
    bool isWaiting(const Link &link) const;
    int waitingConnections() const;
    // Closes and releases a connection that carries no participant.
    QCoro::Task<> releaseConnection(LinkPtr link);

    // Arrivals.
    void onRcvDataArrival(int index);
    void onSendDataArrival(int index);
    void takeArrival(const LinkPtr &link, const QByteArray &bytes);
    // False when the piece took the connection past a bound and it is being dropped.
    bool enqueue(const LinkPtr &link, SplitPiece piece);
    // Drops a connection that sent more than it may have waiting, with one System line.
    QCoro::Task<> dropOverloaded(LinkPtr link);
    QCoro::Task<> flushLater(LinkPtr link, quint64 frame);
    QCoro::Task<> pump(LinkPtr link);
    QCoro::Task<> handleIncoming(LinkPtr link, SplitPiece piece);
    QCoro::Task<> RouteIncomingFrame(QByteArray frame, LinkPtr link);
    QCoro::Task<> RouteOutgoingFrame(QByteArray frame, LinkPtr link);
    bool mayTalk(int index, bool incomingSide) const;
    bool hasAnyRecord(int incomingIndex) const;
    bool decrypts(const QByteArray &printable, int bits);
    // Once a key that the splitters lacked is ready, they look at what waits again.
    QCoro::Task<> resplitWhenReady(QFuture<CipherKey> key, int bits);
    void splitWaiting(const LinkPtr &link);
    bool m_resplitPending128 = false;
    bool m_resplitPending256 = false;

    // Connection events.
    void onConnectionRequest(int index, int requestId);
    QCoro::Task<> expireSilent(std::weak_ptr<Link> weak);
    void onRcvClose(int index);
    void onSendClose(int index);
    QCoro::Task<> onSendError(int index);
    QCoro::Task<> connectionLost(bool incomingSide, int index);
    QCoro::Task<> dropConnection(bool incomingSide, int i);
    // The hang-up of one direct connection: closed and released without a word.
    QCoro::Task<> hangUpConnection(bool incomingSide, int i);
    // Sends on a connection of this copy; a closed or released element is skipped.
    bool sendOn(bool incomingSide, int i, const QByteArray &frame);
    // The leave notices of participants already removed, one after the other.
    QCoro::Task<> sendLeaveNotices(QList<QByteArray> userKeys);
    // Joined direct participants: where leave notices go and come from.
    bool isJoinedConnection(const ParticipantRecord &record) const;

    // Calls.
    QCoro::Task<> placeCall(QString host);
    void showDialog(const QString &text);

    // Handshake.
    HandshakeSelf ownValues() const;
    QCoro::Task<> receiveHandshake(QByteArray frame, LinkPtr link);
    QCoro::Task<> refuse(LinkPtr link, QByteArray word);
    QCoro::Task<> awaitAnswer(std::weak_ptr<Link> weak);
    QCoro::Task<> receiveAnswer(QByteArray frame, LinkPtr link);

    // Participants.
    QCoro::Task<int> addDirectParticipant(int i, bool incomingSide, PeerHandshake peer);
    void addOwnLineIfNeeded();
    void addToLists(ParticipantRecord &record);
    // Relayed participants carried by a connection.
    int relayedOn(int i, bool incomingSide) const;
    // A participant who just left may still be named in lists already on their way here; such
    // records are ignored for a while, unless they name a later session of that person.
    void rememberDeparted(const ParticipantRecord &record);
    // A notice about someone not held yet: lists from that connection cannot add them for a while.
    void rememberNoticedAbsent(const QByteArray &userKey, int i, bool incomingSide);
    bool departedLately(const ParticipantListEntry &entry, int i, bool incomingSide);
    void forgetOldDepartures();
    // Someone back soon after leaving: neighbours still remembering the departure skip them in
    // lists, and lists settle, so one more list goes round once the memory has passed.
    void listAgainAfterReturn(const QByteArray &userKey);
    void restartTimer(ClockTimer *timer, int intervalMs);
    QCoro::Task<> SendListOfClientsTick();
    QCoro::Task<> ReSendListOfClientsTick();
    // Counts a list being sent or read for as long as it lives.
    class ListWork;

    Engine &m_engine;
    SessionHooks *m_hooks = nullptr;
    FileHooks *m_fileHooks = nullptr;
    ParticipantTable m_table;
    QStringList m_participantLines;
    QByteArray m_sessionToken;
    QByteArray m_calleeUserKey;
    bool m_callInProgress = false;
    std::map<int, LinkPtr> m_incoming;
    std::map<int, LinkPtr> m_outgoing;
    quint64 m_nextLinkId = 1;
    // Leave notices relayed: times (monotonic ms) per scrambled key and arriving connection.
    QHash<QByteArray, QList<qint64>> m_relayedNotices;
    ClockTimer *tmr_SendListOfClients = nullptr;
    ClockTimer *tmr_ReSendListOfClients = nullptr;
    ClockTimer *tmr_ListAfterReturn = nullptr;
    quint64 m_listFramesSent = 0;
    quint64 m_listFramesDealtWith = 0;
    int m_listWork = 0;
    // When the last line about a dropped connection showed (monotonic ms).
    std::optional<qint64> m_overloadLineMs;
    // Those who left lately, by user key: when (real ms) and the session token they had.
    struct Departure {
        qint64 when = 0;
        QByteArray sessionToken;
    };
    QHash<QByteArray, Departure> m_departed;
    // The same for notices about someone not held, per user key and arriving connection.
    QHash<QByteArray, qint64> m_noticedAbsent;
};

} // namespace vqv
