// PeerSessions: the connections, the arrivals on them, both routers and the departures.
#include "session/PeerSessions.h"

#include "alerts/SoundNames.h"
#include "services/Cipher.h"
#include "services/Clock.h"
#include "services/Engine.h"
#include "services/PauseWithEvents.h"
#include "services/SocketArray.h"
#include "session/CallChecks.h"
#include "session/Frames.h"
#include "session/SessionHooks.h"

#include <QPointer>
#include <algorithm>

namespace vqv {

PeerSessions::PeerSessions(Engine &engine, QObject *parent)
    : QObject(parent)
    , m_engine(engine)
{
    setObjectName(QStringLiteral("PeerSessions"));
    SocketArray &rcv = m_engine.sckRcv();
    SocketArray &send = m_engine.sckSend();
    connect(&rcv, &SocketArray::ConnectionRequest, this, &PeerSessions::onConnectionRequest);
    connect(&rcv, &SocketArray::DataArrival, this,
        [this](int index, qint64) { onRcvDataArrival(index); });
    connect(&rcv, &SocketArray::Close, this, &PeerSessions::onRcvClose);
    // An error of an incoming connection ends it as its close does; the guard in the drop makes
    // sure it ends once.
    connect(&rcv, &SocketArray::Error, this,
        [this](int index, int, const QString &) { onRcvClose(index); });
    connect(&send, &SocketArray::DataArrival, this,
        [this](int index, qint64) { onSendDataArrival(index); });
    connect(&send, &SocketArray::Close, this, &PeerSessions::onSendClose);
    connect(&send, &SocketArray::Error, this,
        [this](int index, int, const QString &) { onSendError(index); });

    Clock &clock = m_engine.clock();
    tmr_SendListOfClients = clock.makeTimer(QStringLiteral("tmr_SendListOfClients"), 1700, this);
    tmr_ReSendListOfClients
        = clock.makeTimer(QStringLiteral("tmr_ReSendListOfClients"), 2500, this);
    connect(tmr_SendListOfClients, &ClockTimer::timeout, this, [this] { SendListOfClientsTick(); });
    connect(
        tmr_ReSendListOfClients, &ClockTimer::timeout, this, [this] { ReSendListOfClientsTick(); });
    // Waits out the departure memory of other copies, which is real time at any clock speed.
    tmr_ListAfterReturn = clock.makeTimer(QStringLiteral("tmr_ListAfterReturn"),
        int(DepartedSeconds * 1000) + ReturnListMarginMs, this);
    tmr_ListAfterReturn->setSingleShot(true);
    tmr_ListAfterReturn->keepRealFloor(int(DepartedSeconds * 1000) + ReturnListMarginMs);
    connect(tmr_ListAfterReturn, &ClockTimer::timeout, this, [this] { SendParticipantList(); });
}

PeerSessions::~PeerSessions()
{
    // Coroutines still holding a connection must not reach this object through it.
    for (auto *links : { &m_incoming, &m_outgoing }) {
        for (auto &entry : *links)
            entry.second->current = false;
    }
}

// ---- Connections ----

SocketArray &PeerSessions::arrayOf(bool incomingSide) const
{
    return incomingSide ? m_engine.sckRcv() : m_engine.sckSend();
}

PeerSessions::LinkPtr PeerSessions::linkOf(bool incomingSide, int index) const
{
    const auto &links = incomingSide ? m_incoming : m_outgoing;
    const auto it = links.find(index);
    return it == links.end() ? nullptr : it->second;
}

PeerSessions::LinkPtr PeerSessions::addLink(bool incomingSide, int index)
{
    auto link = std::make_shared<Link>(m_nextLinkId++, incomingSide, index,
        [this](const QByteArray &printable, int bits) { return decrypts(printable, bits); });
    LinkPtr &slot = (incomingSide ? m_incoming : m_outgoing)[index];
    if (slot)
        slot->current = false;
    slot = link;
    return link;
}

void PeerSessions::forgetLink(const LinkPtr &link)
{
    link->current = false;
    auto &links = link->incomingSide ? m_incoming : m_outgoing;
    const auto it = links.find(link->index);
    if (it != links.end() && it->second == link)
        links.erase(it);
}

bool PeerSessions::hasAnyRecord(int incomingIndex) const
{
    return !m_table.slotsOnConnection(incomingIndex, true).isEmpty()
        || m_table.findFileTransfer(incomingIndex) != 0;
}

bool PeerSessions::isWaiting(const Link &link) const
{
    return link.current && !link.dropping && !link.greeted && !hasAnyRecord(link.index);
}

int PeerSessions::waitingConnections() const
{
    int waiting = 0;
    for (const auto &entry : m_incoming) {
        if (isWaiting(*entry.second))
            ++waiting;
    }
    return waiting;
}

QCoro::Task<> PeerSessions::releaseConnection(LinkPtr link)
{
    QPointer<PeerSessions> guard(this);
    if (!link->current || link->dropping)
        co_return;
    link->dropping = true;
    SocketArray &array = arrayOf(link->incomingSide);
    if (SocketElement *element = array.element(link->index))
        element->Close();
    const bool ran = co_await m_engine.clock().pause(0);
    if (!ran || !guard || !link->current)
        co_return;
    array.Unload(link->index);
    forgetLink(link);
}

bool PeerSessions::decrypts(const QByteArray &printable, int bits)
{
    const EngineState &state = m_engine.state();
    // The key as the last selection left it.
    const QByteArray &key
        = state.sessionPassKey.isEmpty() ? state.defaultPassKey : state.sessionPassKey;
    // A key not derived yet comes from a worker; until then the frame waits as if incomplete.
    const QFuture<CipherKey> ready = m_engine.crypto2().deriveKey(key, bits);
    if (!ready.isFinished()) {
        // The frames after it will want the other size: both derive side by side.
        m_engine.crypto2().deriveKey(key, bits == 128 ? 256 : 128);
        bool &pending = bits == 128 ? m_resplitPending128 : m_resplitPending256;
        if (!pending) {
            pending = true;
            resplitWhenReady(ready, bits);
        }
        return false;
    }
    return m_engine.crypto2().decryptText(key, printable, bits).ok;
}

QCoro::Task<> PeerSessions::resplitWhenReady(QFuture<CipherKey> key, int bits)
{
    QPointer<PeerSessions> guard(this);
    // Called from inside a split: the key may be ready already, and splitting again from here
    // would change the splitter under the caller. One pass of the event loop first.
    const bool yielded = co_await m_engine.clock().pause(0);
    if (!yielded || !guard)
        co_return;
    const bool ran = co_await m_engine.clock().finished(QFuture<void>(key));
    if (!ran || !guard)
        co_return;
    (bits == 128 ? m_resplitPending128 : m_resplitPending256) = false;
    // Copies: splitting may hand frames to handlers that add or drop links.
    std::vector<LinkPtr> links;
    for (const auto *side : { &m_incoming, &m_outgoing }) {
        for (const auto &entry : *side)
            links.push_back(entry.second);
    }
    for (const LinkPtr &link : links) {
        if (link->current && !link->dropping && !link->overloaded
            && link->splitter.waitingFrame() != 0)
            splitWaiting(link);
    }
}

void PeerSessions::setReceivingFileData(int incomingIndex, bool on)
{
    if (const LinkPtr link = linkOf(true, incomingIndex))
        link->splitter.setFileMode(on);
    if (SocketElement *element = m_engine.sckRcv().element(incomingIndex))
        element->SetReadLimit(on ? FileReadLimit : 0);
}

void PeerSessions::holdFileData(int incomingIndex, bool held)
{
    const LinkPtr link = linkOf(true, incomingIndex);
    if (!link)
        return;
    link->held = held;
    SocketElement *element = m_engine.sckRcv().element(incomingIndex);
    // A full connection reports nothing new: what it holds is taken now.
    if (!held && element && link->current && !link->dropping && element->BytesReceived() > 0)
        takeArrival(link, element->GetData());
}

// ---- Arrivals ----

void PeerSessions::onRcvDataArrival(int index)
{
    if (index == 0)
        return;
    SocketElement *element = m_engine.sckRcv().element(index);
    const LinkPtr link = linkOf(true, index);
    if (!element || !link || link->dropping || link->held)
        return;
    takeArrival(link, element->GetData());
}

void PeerSessions::onSendDataArrival(int index)
{
    SocketElement *element = m_engine.sckSend().element(index);
    const LinkPtr link = linkOf(false, index);
    if (!element || !link || link->dropping)
        return;
    takeArrival(link, element->GetData());
}

void PeerSessions::takeArrival(const LinkPtr &link, const QByteArray &bytes)
{
    if (link->overloaded)
        return;
    ++link->arrivals;
    link->splitter.append(bytes);
    if (link->splitter.overflowed()) {
        dropOverloaded(link);
        return;
    }
    splitWaiting(link);
}

void PeerSessions::splitWaiting(const LinkPtr &link)
{
    while (std::optional<SplitPiece> piece = link->splitter.next()) {
        if (!enqueue(link, std::move(*piece)))
            return;
    }
    const quint64 waiting = link->splitter.waitingFrame();
    if (waiting != 0 && waiting != link->timedFrame) {
        link->timedFrame = waiting;
        flushLater(link, waiting);
    }
    if (!link->queue.isEmpty() && !link->pumping)
        pump(link);
}

namespace {

// What a waiting piece holds besides its bytes, so that tiny frames cannot hide their memory.
constexpr qsizetype PieceOverhead = 64;

// File data is bounded by its receiver (the container's limit), not here: a fast link hands over
// several megabytes in one arrival, and the data never waits in its handler.
qsizetype queuedSize(const SplitPiece &piece)
{
    if (piece.kind == SplitPiece::Kind::FileData)
        return PieceOverhead;
    return piece.bytes.size() + PieceOverhead;
}

// Chat lines and file data are handled in one go, never waiting in their handler: a busy
// session delivers hundreds of lines at once after a stall. They count by their bytes only.
bool countsAsFrame(const SplitPiece &piece)
{
    return piece.kind == SplitPiece::Kind::Frame && frameKindAt(piece.bytes) != FrameKind::ChatLine;
}

} // namespace

bool PeerSessions::enqueue(const LinkPtr &link, SplitPiece piece)
{
    link->queuedBytes += queuedSize(piece);
    link->queuedFrames += countsAsFrame(piece) ? 1 : 0;
    link->queue.append(std::move(piece));
    if (link->queuedFrames <= MaxQueuedFrames && link->queuedBytes <= MaxQueuedBytes)
        return true;
    dropOverloaded(link);
    return false;
}

// What waits is thrown away and the connection ends as any lost connection does.
QCoro::Task<> PeerSessions::dropOverloaded(LinkPtr link)
{
    if (link->overloaded || link->dropping || !link->current)
        co_return;
    link->overloaded = true;
    link->queue.clear();
    link->queuedBytes = 0;
    link->queuedFrames = 0;
    SocketElement *element = arrayOf(link->incomingSide).element(link->index);
    const QString address = element && !element->RemoteHostIP().isEmpty() ? element->RemoteHostIP()
                                                                          : link->peerAddress;
    // A flood of such connections shows as one line a second, not one line each.
    const qint64 now = m_engine.clock().monotonicMs();
    if (!m_overloadLineMs || now - *m_overloadLineMs >= 1000) {
        m_overloadLineMs = now;
        Q_EMIT systemLine(OverloadLine(address));
    }
    if (element)
        element->Close();
    co_await connectionLost(link->incomingSide, link->index);
}

// A frame that waits for its last bytes is handed out as it stands once its connection has
// been quiet for the frame wait: a slow link may take longer, but never stalls it for good.
QCoro::Task<> PeerSessions::flushLater(LinkPtr link, quint64 frame)
{
    QPointer<PeerSessions> guard(this);
    for (;;) {
        const quint64 arrivals = link->arrivals;
        const bool ran = co_await m_engine.clock().networkPause(FrameWaitSeconds);
        if (!ran || !guard || !link->current || link->splitter.waitingFrame() != frame)
            co_return;
        if (link->arrivals == arrivals)
            break;
    }
    if (std::optional<SplitPiece> piece = link->splitter.flush()) {
        if (!enqueue(link, std::move(*piece)))
            co_return;
    }
    if (!link->queue.isEmpty() && !link->pumping)
        pump(link);
}

// Frames of one connection are handled in turn. A frame taken from the queue is handled even
// when its connection closes meanwhile: a refusal word comes right before the close.
QCoro::Task<> PeerSessions::pump(LinkPtr link)
{
    QPointer<PeerSessions> guard(this);
    link->pumping = true;
    while (!link->queue.isEmpty()) {
        SplitPiece piece = link->queue.takeFirst();
        link->queuedBytes -= queuedSize(piece);
        link->queuedFrames -= countsAsFrame(piece) ? 1 : 0;
        if (link->incomingSide)
            co_await handleIncoming(link, std::move(piece));
        else
            co_await RouteOutgoingFrame(std::move(piece.bytes), link);
        if (!guard || m_engine.clock().isStopped())
            co_return;
    }
    link->pumping = false;
}

// An arrival on an incoming connection: buddy probes, file-transfer hellos and file traffic
// first, then the router.
QCoro::Task<> PeerSessions::handleIncoming(LinkPtr link, SplitPiece piece)
{
    QPointer<PeerSessions> guard(this);
    const int i = link->index;
    if (piece.kind == SplitPiece::Kind::FileData) {
        co_await ReceiveFileData(i, std::move(piece.bytes));
        co_return;
    }
    if (piece.kind == SplitPiece::Kind::FileEnd) {
        co_await ReceiveFileEnd(i);
        co_return;
    }
    const QByteArray frame = std::move(piece.bytes);
    const FrameKind kind = frameKindAt(frame);
    const bool fileConnection = link->current && m_table.findFileTransfer(i) != 0;
    if (!fileConnection && kind == FrameKind::BuddyProbe) {
        const bool valid = co_await ReceiveBuddyProbe(frame, i);
        if (valid)
            link->greeted = true;
        co_return;
    }
    if (kind == FrameKind::FileHello) {
        // Only a fresh connection may become a file-transfer connection.
        if (!link->current || link->dropping || link->handshakeSeen || hasAnyRecord(i))
            co_return;
        const EngineState &state = m_engine.state();
        if (state.noFilesMode || !m_fileHooks || fileReceptionUnderWay()) {
            co_await releaseConnection(link);
            co_return;
        }
        const SocketElement *element = m_engine.sckRcv().element(i);
        m_table.append(
            ParticipantRecord::forFileTransfer(i, element ? element->RemoteHostIP() : QString()));
        m_fileHooks->FileConnectionRegistered(i);
        co_return;
    }
    if (fileConnection && !receivedFileOpen() && kind == FrameKind::FileHeader) {
        co_await ReceiveFileHeader(frame, i);
        co_return;
    }
    co_await RouteIncomingFrame(frame, link);
}

// Lists, leave notices and chat lines count only from a joined participant's own connection.
bool PeerSessions::mayTalk(int index, bool incomingSide) const
{
    const ParticipantRecord *record = m_table.at(m_table.findConnection(index, incomingSide));
    return record && record->handshakeDone;
}

QCoro::Task<> PeerSessions::RouteIncomingFrame(QByteArray frame, LinkPtr link)
{
    QPointer<PeerSessions> guard(this);
    const int i = link->index;
    const bool ran = co_await m_engine.clock().pause(0);
    if (!ran || !guard)
        co_return;
    const bool joined = link->current && mayTalk(i, true);
    switch (frameKindAt(frame)) {
    case FrameKind::LeaveNotice:
        if (!joined)
            break;
        co_await RelayLeaveNotice(frame, i, true);
        if (!guard)
            co_return;
        co_await ReceiveLeaveNotice(frame, i, true);
        break;
    case FrameKind::ParticipantList:
        if (joined)
            co_await ReceiveParticipantList(frame, i, true);
        if (guard)
            ++m_listFramesDealtWith;
        break;
    case FrameKind::Handshake:
        co_await receiveHandshake(frame, link);
        break;
    case FrameKind::ChatLine:
        if (joined)
            co_await RouteChatLine(frame, i, true);
        break;
    default:
        break; // anything else on an incoming connection is dropped
    }
}

QCoro::Task<> PeerSessions::RouteOutgoingFrame(QByteArray frame, LinkPtr link)
{
    QPointer<PeerSessions> guard(this);
    const int i = link->index;
    const bool ran = co_await m_engine.clock().pause(0);
    if (!ran || !guard)
        co_return;
    const bool joined = link->current && mayTalk(i, false);
    // A refusal counts only as the reply to this copy's own handshake.
    const bool awaitingReply = link->handshakeSent && !link->answered;
    switch (frameKindAt(frame)) {
    case FrameKind::LeaveNotice:
        if (!joined)
            break;
        co_await RelayLeaveNotice(frame, i, false);
        if (!guard)
            co_return;
        co_await ReceiveLeaveNotice(frame, i, false);
        break;
    case FrameKind::ParticipantList:
        if (joined)
            co_await ReceiveParticipantList(frame, i, false);
        if (guard)
            ++m_listFramesDealtWith;
        break;
    case FrameKind::HandshakeAnswer:
        co_await receiveAnswer(frame, link);
        break;
    case FrameKind::ChatLine:
        if (joined)
            co_await RouteChatLine(frame, i, false);
        break;
    case FrameKind::Bounce:
        if (!awaitingReply)
            break;
        link->answered = true;
        link->refused = true;
        Q_EMIT systemLine(QLatin1String(CallText::Bounced));
        break;
    case FrameKind::Limit:
        if (!awaitingReply)
            break;
        link->answered = true;
        link->refused = true;
        Q_EMIT systemLine(QLatin1String(CallText::SessionFull));
        Q_EMIT soundWanted(QLatin1String(SoundFile::Busy));
        break;
    default:
        break; // anything else on an outgoing connection is dropped
    }
}

// ---- Connection events ----

void PeerSessions::onConnectionRequest(int index, int requestId)
{
    if (index != 0)
        return;
    SocketArray &rcv = m_engine.sckRcv();
    const int i = FirstFreeIndex(rcv);
    if (i < 1 || !rcv.Load(i))
        return;
    if (!rcv.element(i)->Accept(requestId)) {
        rcv.Unload(i);
        return;
    }
    if (m_engine.state().outboundOnly) {
        rcv.Unload(i);
        return;
    }
    // One address cannot hold the waiting room: its oldest waiting connections make way,
    // closed without a word.
    const QString address = rcv.element(i)->RemoteHostIP();
    QList<LinkPtr> fromAddress;
    for (const auto &entry : m_incoming) {
        if (entry.second->peerAddress == address && isWaiting(*entry.second))
            fromAddress.append(entry.second);
    }
    std::sort(fromAddress.begin(), fromAddress.end(),
        [](const LinkPtr &a, const LinkPtr &b) { return a->id < b->id; });
    for (qsizetype n = 0; n + MaxWaitingPerAddress <= fromAddress.size(); ++n)
        releaseConnection(fromAddress.at(n));
    // Too many callers that have not said who they are: closed at once.
    if (waitingConnections() >= MaxWaitingConnections) {
        rcv.Unload(i);
        return;
    }
    const LinkPtr link = addLink(true, i);
    link->peerAddress = address;
    expireSilent(link);
}

QCoro::Task<> PeerSessions::expireSilent(std::weak_ptr<Link> weak)
{
    QPointer<PeerSessions> guard(this);
    const bool ran = co_await m_engine.clock().networkPause(SilentSeconds);
    if (!ran || !guard)
        co_return;
    const LinkPtr link = weak.lock();
    if (!link || !link->current || link->greeted || hasAnyRecord(link->index))
        co_return;
    co_await releaseConnection(link);
}

void PeerSessions::onRcvClose(int index)
{
    if (index == 0)
        return;
    connectionLost(true, index);
}

void PeerSessions::onSendClose(int index)
{
    const LinkPtr link = linkOf(false, index);
    // While a call waits, only the state at the end of its wait counts.
    if (link && link->connecting)
        return;
    connectionLost(false, index);
}

QCoro::Task<> PeerSessions::onSendError(int index)
{
    QPointer<PeerSessions> guard(this);
    const LinkPtr link = linkOf(false, index);
    if (link && (link->connecting || link->dropping))
        co_return;
    if (SocketElement *element = m_engine.sckSend().element(index))
        element->Close();
    const bool ran = co_await m_engine.clock().pause(0);
    if (!ran || !guard)
        co_return;
    co_await DropOutgoingConnection(index);
}

QCoro::Task<> PeerSessions::connectionLost(bool incomingSide, int index)
{
    const LinkPtr link = linkOf(incomingSide, index);
    if (link && link->dropping)
        co_return;
    // What came with the close is still this connection's.
    SocketElement *element = arrayOf(incomingSide).element(index);
    if (link && element && element->BytesReceived() > 0 && !link->splitter.overflowed())
        takeArrival(link, element->GetData());
    if (!incomingSide) {
        co_await DropOutgoingConnection(index);
        co_return;
    }
    if (m_table.findFileTransfer(index) != 0) {
        co_await FileConnectionClose(index);
        co_return;
    }
    co_await DropIncomingConnection(index);
}

QCoro::Task<> PeerSessions::DropOutgoingConnection(int i)
{
    co_await dropConnection(false, i);
}

QCoro::Task<> PeerSessions::DropIncomingConnection(int i)
{
    co_await dropConnection(true, i);
}

// Closes the connection, removes everyone it carried and releases its element. Those relayed
// through it go at once and their leave notices follow in turn; its own participant gets its
// notice and gap first.
QCoro::Task<> PeerSessions::dropConnection(bool incomingSide, int i)
{
    QPointer<PeerSessions> guard(this);
    SocketArray &array = arrayOf(incomingSide);
    const LinkPtr link = linkOf(incomingSide, i);
    if (link) {
        if (link->dropping)
            co_return;
        link->dropping = true;
    }
    if (SocketElement *element = array.element(i))
        element->Close();
    QList<QByteArray> carried;
    for (int slot = 1; slot <= m_table.highestUsedSlot(); ++slot) {
        const ParticipantRecord *record = m_table.at(slot);
        if (!record || !record->isParticipant() || !record->relayed || record->socketIndex != i
            || record->incomingSide != incomingSide)
            continue;
        const QString name = record->displayName;
        carried.append(record->userKey);
        rememberDeparted(*record);
        m_table.remove(slot);
        Q_EMIT left(name);
    }
    if (!carried.isEmpty()) {
        if (m_table.count() == 0)
            m_table.empty();
        UpdateSessionTitle();
        RebuildParticipantLists();
    }
    const int highest = m_table.highestUsedSlot();
    for (int slot = 1; slot <= highest; ++slot) {
        const ParticipantRecord *record = m_table.at(slot);
        if (!record || !record->isParticipant() || record->socketIndex != i
            || record->incomingSide != incomingSide)
            continue;
        const QByteArray userKey = record->userKey;
        const QString name = record->displayName;
        co_await SendLeaveNotice(userKey);
        if (!guard)
            co_return;
        const bool ran = co_await PauseWithEvents(m_engine.clock(), 0.3);
        if (!ran || !guard)
            co_return;
        // The table may have changed during the pause.
        record = m_table.at(slot);
        if (!record || !record->isParticipant() || record->userKey != userKey)
            continue;
        rememberDeparted(*record);
        m_table.remove(slot);
        Q_EMIT left(name);
        if (m_table.count() == 0)
            m_table.empty();
    }
    // An element released by someone else meanwhile may already carry a new connection.
    if (!link || link->current)
        array.Unload(i);
    if (link)
        forgetLink(link);
    UpdateSessionTitle();
    RebuildParticipantLists();
    if (!carried.isEmpty())
        sendLeaveNotices(carried);
}

QCoro::Task<> PeerSessions::sendLeaveNotices(QList<QByteArray> userKeys)
{
    QPointer<PeerSessions> guard(this);
    for (const QByteArray &userKey : userKeys) {
        co_await SendLeaveNotice(userKey);
        if (!guard || m_engine.clock().isStopped())
            co_return;
    }
}

// ---- Steps of the other parts ----

void PeerSessions::AddOrCheckPeer(const QString &displayName, const QByteArray &userKey,
    const QString &location, const QString &reportedIp, const QString &phone, const QString &eMail)
{
    if (m_hooks)
        m_hooks->AddOrCheckPeer(displayName, userKey, location, reportedIp, phone, eMail);
}

// A probe from a person of the address book ends its connection once handled; any other is
// left to the silence rule.
QCoro::Task<bool> PeerSessions::ReceiveBuddyProbe(QByteArray frame, int i)
{
    const bool valid = m_hooks && m_hooks->ReceiveBuddyProbe(frame, i);
    if (valid) {
        if (const LinkPtr link = linkOf(true, i))
            co_await releaseConnection(link);
    }
    co_return valid;
}

QCoro::Task<> PeerSessions::ReceiveFileHeader(QByteArray frame, int i)
{
    if (m_fileHooks)
        co_await m_fileHooks->ReceiveFileHeader(std::move(frame), i);
}

QCoro::Task<> PeerSessions::ReceiveFileData(int i, QByteArray bytes)
{
    if (m_fileHooks)
        co_await m_fileHooks->ReceiveFileData(i, std::move(bytes));
}

QCoro::Task<> PeerSessions::ReceiveFileEnd(int i)
{
    if (m_fileHooks)
        co_await m_fileHooks->ReceiveFileEnd(i);
}

bool PeerSessions::fileReceptionUnderWay() const
{
    return m_fileHooks && m_fileHooks->fileReceptionUnderWay();
}

bool PeerSessions::receivedFileOpen() const
{
    return m_fileHooks && m_fileHooks->receivedFileOpen();
}

QCoro::Task<> PeerSessions::FileConnectionClose(int i)
{
    if (m_fileHooks)
        co_await m_fileHooks->FileConnectionClose(i);
}

QCoro::Task<> PeerSessions::releaseIncoming(int i)
{
    if (const LinkPtr link = linkOf(true, i)) {
        co_await releaseConnection(link);
        co_return;
    }
    if (SocketElement *element = m_engine.sckRcv().element(i))
        element->Close();
    if (i != 0)
        m_engine.sckRcv().Unload(i);
}

} // namespace vqv
