/*
 * Exercises SocketArray on real loopback TCP: an indexed set of socket elements sharing one Clock,
 * in which element 0 always exists and listens and other indexes are loaded and unloaded. Calls,
 * data, closes and errors come back as array signals that carry the element index. Each array
 * binds its own loopback address, so two copies can listen on the same test port side by side.
 * Link pairs a listener array with a calling array and connects them, Inbox collects what each
 * element receives in its DataArrival handlers, and the accept handler puts the first accepted
 * call on index 1.
 */
#include "services/Clock.h"
#include "services/SocketArray.h"
#include "support/TestSupport.h"

#include <QPointer>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>
#include <memory>

using vqv::Clock;
using vqv::SocketArray;
using vqv::SocketElement;
using vqv::test::testPort;

namespace {

// One wait limit from the shared test support, used for every QTRY and qWaitFor below.
const int Timeout = vqv::test::Patience;

int firstFreeIndex(const SocketArray &array)
{
    // Starts at 1 because element 0 is always loaded, and returns the lowest gap: with 0 and 3
    // loaded it yields 1.
    int i = 1;
    while (array.isLoaded(i))
        ++i;
    return i;
}

// Takes every call on a new element, as the program's listener does.
void acceptOnNewElements(SocketArray &rcv)
{
    // The lambda runs with rcv as its context, so it is disconnected when the array goes; the
    // listener index in the first argument is ignored and only the request id is used.
    QObject::connect(&rcv, &SocketArray::ConnectionRequest, &rcv, [&rcv](int, int requestId) {
        const int i = firstFreeIndex(rcv);
        rcv.Load(i);
        rcv.element(i)->Accept(requestId);
    });
}

// Everything that arrives on an array, read in its DataArrival events, per element.
struct Inbox {
    // Bytes per element index, appended across events in arrival order.
    QHash<int, QByteArray> data;
    // Number of DataArrival emissions seen, logged for large blocks.
    int events = 0;
    // Stays true only if, at every event, the element's unread count equals the total the signal
    // reports, checked before GetData takes the bytes.
    bool countsMatched = true;

    explicit Inbox(SocketArray &array)
    {
        QObject::connect(&array, &SocketArray::DataArrival, &array,
            [this, &array](int index, qint64 bytesTotal) {
                ++events;
                SocketElement *e = array.element(index);
                countsMatched = countsMatched && e && e->BytesReceived() == bytesTotal;
                // GetData empties the element, so at the next event its unread count again covers
                // only the new bytes, which the count check relies on.
                if (e)
                    data[index] += e->GetData();
            });
    }
};

// One copy's listener and the other copy's outgoing array, each bound to its own address.
struct Link {
    // Declared first, so it is built before and destroyed after the two arrays constructed from
    // it.
    Clock clock;
    SocketArray rcv { QStringLiteral("sck_Rcv"), clock };
    SocketArray send { QStringLiteral("sck_Send"), clock };
    int in = -1; // element of rcv that took the call
    static constexpr int Out = 1; // element of send that placed it

    Link(const QString &listenAt, const QString &callFrom)
    {
        rcv.setBindAddress(listenAt);
        send.setBindAddress(callFrom);
    }

    // Listens, calls and waits until both ends are connected.
    bool open(bool accept = true)
    {
        // Element 0 of rcv listens on the test port at rcv's bound address; if the port is taken,
        // open fails at once.
        rcv.element(0)->LocalPort = testPort();
        if (!rcv.element(0)->Listen())
            return false;
        if (accept)
            acceptOnNewElements(rcv);
        // Out is loaded on send, and the call goes to rcv's bound address on the same port.
        send.Load(Out);
        SocketElement *out = send.element(Out);
        out->RemoteHost = rcv.bindAddress();
        out->RemotePort = testPort();
        if (!out->Connect())
            return false;
        // Without an accept handler the call only waits in rcv; success then means exactly one
        // pending connection.
        if (!accept)
            return QTest::qWaitFor([&] { return rcv.pendingCount() == 1; }, Timeout);
        // Both ends must report connected; rcv's first accepted call lands on index 1, since a
        // fresh array has only 0 loaded.
        const bool up = QTest::qWaitFor(
            [&] {
                return out->State() == vqv::sckConnected && rcv.element(1)
                    && rcv.element(1)->State() == vqv::sckConnected;
            },
            Timeout);
        in = 1;
        return up;
    }
    SocketElement *inEnd() const { return rcv.element(in); }
    SocketElement *outEnd() const { return send.element(Out); }
};

QByteArray allByteValues()
{
    // 1024 bytes: the values 0 to 255 in order, four times over.
    QByteArray bytes;
    for (int round = 0; round < 4; ++round)
        for (int b = 0; b < 256; ++b)
            bytes.append(char(b));
    return bytes;
}

QByteArray bigBlock(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    // Xorshift steps from a fixed start keep the low byte of each state, so every run gets the
    // same pseudo-random bytes.
    quint32 x = 2463534242u;
    for (int i = 0; i < size; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        bytes[i] = char(x);
    }
    return bytes;
}

} // namespace

class TestSocketArray : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // element(0) exists from construction and can be neither loaded nor unloaded; negative or
    // unloaded indexes give false or null.
    void controlArrayRules()
    {
        Clock clock;
        SocketArray array(QStringLiteral("sck_Send"), clock);
        QVERIFY(array.element(0));
        QCOMPARE(array.element(0)->Index(), 0);
        QCOMPARE(array.element(0)->State(), int(vqv::sckClosed));
        QVERIFY(!array.Load(0));
        QVERIFY(!array.Load(-1));
        QVERIFY(!array.Unload(0));
        QVERIFY(!array.Unload(3));
        QVERIFY(!array.element(3));

        QVERIFY(array.Load(3));
        QVERIFY(!array.Load(3));
        // loadedIndexes is in ascending order, with the always-present 0 first.
        QCOMPARE(array.loadedIndexes(), QList<int>({ 0, 3 }));
        QCOMPARE(firstFreeIndex(array), 1);
        QPointer<SocketElement> old = array.element(3);
        old->Tag = QStringLiteral("first");

        // Unload removes the element from the array at once, but the object lives on until a later
        // deletion, as the QPointer shows.
        QVERIFY(array.Unload(3));
        QVERIFY(!array.element(3));
        QVERIFY(!array.Unload(3));
        // An element kept by a handler past its release refuses work.
        QVERIFY(old);
        QVERIFY(!old->Listen());
        QVERIFY(!old->Connect());

        // Reloading the index gives a new element with default fields, not the released one.
        QVERIFY(array.Load(3));
        QVERIFY(array.element(3) != old.data());
        QVERIFY(array.element(3)->Tag.isEmpty());
        // The old element goes once the event loop runs, and the new one at index 3 is unaffected.
        QTRY_VERIFY_WITH_TIMEOUT(old.isNull(), Timeout);
        QVERIFY(array.element(3));
    }

    void listenersSideBySide()
    {
        Clock clock;
        SocketArray first(QStringLiteral("sck_Rcv"), clock);
        SocketArray second(QStringLiteral("sck_Rcv"), clock);
        SocketArray taken(QStringLiteral("sck_Rcv"), clock);
        // first and taken bind the same address and second another, all on the same port.
        first.setBindAddress(QStringLiteral("127.0.0.2"));
        second.setBindAddress(QStringLiteral("127.0.0.3"));
        taken.setBindAddress(QStringLiteral("127.0.0.2"));
        for (SocketArray *array : { &first, &second, &taken })
            array->element(0)->LocalPort = testPort();

        QVERIFY(first.element(0)->Listen());
        QVERIFY(second.element(0)->Listen());
        QCOMPARE(first.element(0)->State(), int(vqv::sckListening));
        QCOMPARE(second.element(0)->State(), int(vqv::sckListening));
        QCOMPARE(first.element(0)->LocalIP(), QStringLiteral("127.0.0.2"));
        QCOMPARE(second.element(0)->LocalIP(), QStringLiteral("127.0.0.3"));
        // A listening element cannot listen again.
        QVERIFY(!first.element(0)->Listen());

        // first already holds that address and port, so taken fails and stays closed.
        QVERIFY(!taken.element(0)->Listen());
        QCOMPARE(taken.element(0)->State(), int(vqv::sckClosed));

        first.element(0)->Close();
        QCOMPARE(first.element(0)->State(), int(vqv::sckClosed));
        // Closing first frees the address and port for taken.
        QVERIFY(taken.element(0)->Listen());
    }

    void callFromOwnAddress_data()
    {
        QTest::addColumn<QString>("callee");
        QTest::addColumn<QString>("caller");
        QTest::newRow(".3 calls .2") << "127.0.0.2"
                                     << "127.0.0.3";
        QTest::newRow(".2 calls .3") << "127.0.0.3"
                                     << "127.0.0.2";
    }
    void callFromOwnAddress()
    {
        QFETCH(QString, callee);
        QFETCH(QString, caller);
        Link link(callee, caller);
        // The caller's own copy listens on the same port at its address.
        SocketArray callerRcv(QStringLiteral("sck_Rcv"), link.clock);
        callerRcv.setBindAddress(caller);
        callerRcv.element(0)->LocalPort = testPort();
        // All three spies exist before link.open, so the request, the Connect and the absence of a
        // request here are all caught.
        QVERIFY(callerRcv.element(0)->Listen());

        QSignalSpy requests(&link.rcv, &SocketArray::ConnectionRequest);
        QSignalSpy connects(&link.send, &SocketArray::Connect);
        // No request may reach the caller's own listener: the call leaves from the caller's
        // address toward the callee and never back to itself.
        QSignalSpy callerRequests(&callerRcv, &SocketArray::ConnectionRequest);
        QVERIFY(link.open());

        QTRY_COMPARE_WITH_TIMEOUT(connects.size(), 1, Timeout);
        // Connect fires on send for the calling element Out; the ConnectionRequest on rcv names
        // listener 0 and carries the request id.
        QCOMPARE(connects.at(0).at(0).toInt(), Link::Out);
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests.at(0).at(0).toInt(), 0);
        QCOMPARE(callerRequests.size(), 0);
        QCOMPARE(link.rcv.pendingCount(), 0);

        // Each end sees the other's bound address, so the outgoing socket left from the caller's
        // bound address rather than from a default one.
        QCOMPARE(link.inEnd()->RemoteHostIP(), caller);
        QCOMPARE(link.inEnd()->LocalIP(), callee);
        QCOMPARE(link.outEnd()->RemoteHostIP(), callee);
        QCOMPARE(link.outEnd()->LocalIP(), caller);
        QCOMPARE(link.rcv.element(0)->State(), int(vqv::sckListening));

        // A request is taken once; an unknown one never.
        const int requestId = requests.at(0).at(1).toInt();
        QVERIFY(link.rcv.Load(5));
        // The handler already took this request, so a second Accept fails; an id never issued
        // fails too, and neither changes the element's closed state.
        QVERIFY(!link.rcv.element(5)->Accept(requestId));
        QVERIFY(!link.rcv.element(5)->Accept(requestId + 100));
        QCOMPARE(link.rcv.element(5)->State(), int(vqv::sckClosed));
    }

    void localhostMeansLoopback()
    {
        Link link(QStringLiteral("127.0.0.1"), QStringLiteral("127.0.0.2"));
        link.rcv.element(0)->LocalPort = testPort();
        QVERIFY(link.rcv.element(0)->Listen());
        acceptOnNewElements(link.rcv);
        link.send.Load(1);
        link.outEnd()->RemoteHost = QStringLiteral("LocalHost");
        link.outEnd()->RemotePort = testPort();
        QVERIFY(link.outEnd()->Connect());
        QTRY_COMPARE_WITH_TIMEOUT(link.outEnd()->State(), int(vqv::sckConnected), Timeout);
        QCOMPARE(link.outEnd()->RemoteHostIP(), QStringLiteral("127.0.0.1"));
        QTRY_VERIFY_WITH_TIMEOUT(link.rcv.element(1), Timeout);
        QCOMPARE(link.rcv.element(1)->RemoteHostIP(), QStringLiteral("127.0.0.2"));
    }

    void dataBothWays_data()
    {
        QTest::addColumn<QByteArray>("payload");
        QTest::newRow("frame text") << QByteArray("<<$$CHT$$>>hello <$NAME$>x");
        QTest::newRow("every byte value") << allByteValues();
        QTest::newRow("6 MB block") << bigBlock(6 * 1024 * 1024);
    }
    void dataBothWays()
    {
        QFETCH(QByteArray, payload);
        Link link(QStringLiteral("127.0.0.2"), QStringLiteral("127.0.0.3"));
        QVERIFY(link.open());
        Inbox atCallee(link.rcv);
        Inbox atCaller(link.send);
        // SendProgress carries the element index, the bytes just written and, as read below, a
        // count that ends at 0 in its last emission.
        QSignalSpy progress(&link.send, &SocketArray::SendProgress);
        QSignalSpy complete(&link.send, &SocketArray::SendComplete);

        QVERIFY(link.outEnd()->SendData(payload));
        // Waits on the size first so the wait ends once all bytes are in, then compares the
        // content.
        QTRY_COMPARE_WITH_TIMEOUT(atCallee.data.value(link.in).size(), payload.size(), Timeout);
        QVERIFY(atCallee.data.value(link.in) == payload);
        QVERIFY(atCallee.countsMatched);
        // At least one SendComplete must come, and its last emission names Out.
        QTRY_VERIFY_WITH_TIMEOUT(complete.size() >= 1, Timeout);
        QCOMPARE(complete.last().at(0).toInt(), Link::Out);
        qint64 sent = 0;
        for (const auto &args : progress) {
            QCOMPARE(args.at(0).toInt(), Link::Out);
            sent += args.at(1).toLongLong();
        }
        // The summed progress equals the payload, so each byte is reported as written exactly
        // once.
        QCOMPARE(sent, qint64(payload.size()));
        QCOMPARE(progress.last().at(2).toLongLong(), 0);

        QVERIFY(link.inEnd()->SendData(payload));
        QTRY_COMPARE_WITH_TIMEOUT(atCaller.data.value(Link::Out).size(), payload.size(), Timeout);
        QVERIFY(atCaller.data.value(Link::Out) == payload);
        QVERIFY(atCaller.countsMatched);
        // For blocks over 1 MiB the event counts are logged, not checked.
        if (payload.size() > 1024 * 1024)
            qInfo() << "block arrived in" << atCallee.events << "and" << atCaller.events
                    << "events";
    }

    void peekLeavesData()
    {
        Link link(QStringLiteral("127.0.0.2"), QStringLiteral("127.0.0.3"));
        QVERIFY(link.open());
        QSignalSpy arrivals(&link.rcv, &SocketArray::DataArrival);
        QVERIFY(link.outEnd()->SendData("abc"));
        QTRY_COMPARE_WITH_TIMEOUT(link.inEnd()->BytesReceived(), 3, Timeout);
        // PeekData returns the unread bytes without taking them; BytesReceived stays at 3 until
        // GetData.
        QCOMPARE(link.inEnd()->PeekData(), QByteArray("abc"));
        QCOMPARE(link.inEnd()->PeekData(), QByteArray("abc"));
        QCOMPARE(link.inEnd()->BytesReceived(), 3);
        QCOMPARE(link.inEnd()->GetData(), QByteArray("abc"));
        QCOMPARE(link.inEnd()->BytesReceived(), 0);
        QVERIFY(link.inEnd()->GetData().isEmpty());
        // Only one DataArrival for the three bytes, with the accepting element's index and the
        // count 3.
        QCOMPARE(arrivals.size(), 1);
        QCOMPARE(arrivals.at(0).at(0).toInt(), link.in);
        QCOMPARE(arrivals.at(0).at(1).toLongLong(), 3);
    }

    void remoteClose_data()
    {
        QTest::addColumn<bool>("callerCloses");
        QTest::newRow("caller closes") << true;
        QTest::newRow("callee closes") << false;
    }
    void remoteClose()
    {
        QFETCH(bool, callerCloses);
        Link link(QStringLiteral("127.0.0.2"), QStringLiteral("127.0.0.3"));
        QVERIFY(link.open());
        SocketArray &closerArray = callerCloses ? link.send : link.rcv;
        SocketArray &peerArray = callerCloses ? link.rcv : link.send;
        const int closerIndex = callerCloses ? Link::Out : link.in;
        const int peerIndex = callerCloses ? link.in : Link::Out;
        QSignalSpy closerCloses(&closerArray, &SocketArray::Close);
        QSignalSpy peerCloses(&peerArray, &SocketArray::Close);
        Inbox atPeer(peerArray);

        // What was sent just before Close still arrives.
        SocketElement *closer = closerArray.element(closerIndex);
        // The bytes sent just before Close must still reach the peer in full.
        QVERIFY(closer->SendData("<<$$LVE$$>>bye"));
        closer->Close();
        // Close takes effect at once on the closing side, and any later send is refused.
        QCOMPARE(closer->State(), int(vqv::sckClosed));
        QVERIFY(!closer->SendData("late"));

        QTRY_COMPARE_WITH_TIMEOUT(peerCloses.size(), 1, Timeout);
        QCOMPARE(peerCloses.at(0).at(0).toInt(), peerIndex);
        QCOMPARE(atPeer.data.value(peerIndex), QByteArray("<<$$LVE$$>>bye"));
        SocketElement *peer = peerArray.element(peerIndex);
        // Closed from the far side, the peer sits in sckClosing and cannot send; only its own
        // Close brings it to sckClosed, and that raises no Close signal on the side that closed
        // first.
        QCOMPARE(peer->State(), int(vqv::sckClosing));
        QVERIFY(!peer->SendData("x"));
        peer->Close();
        QCOMPARE(peer->State(), int(vqv::sckClosed));
        QCOMPARE(closerCloses.size(), 0);
    }

    void callFails_data()
    {
        QTest::addColumn<QString>("remoteHost");
        QTest::addColumn<int>("number");
        // Each failing call must report one Error with index 1, the row's number and non-empty
        // text.
        QTest::newRow("nothing listens") << "127.0.0.2" << int(vqv::sckConnectionRefused);
        // A name the resolver refuses without asking any server.
        QTest::newRow("invalid host name") << "vantrel..invalid" << int(vqv::sckHostNotFound);
        QTest::newRow("IPv6 text") << "::1" << int(vqv::sckHostNotFound);
        QTest::newRow("empty") << "" << int(vqv::sckHostNotFound);
    }
    void callFails()
    {
        QFETCH(QString, remoteHost);
        QFETCH(int, number);
        Clock clock;
        SocketArray send(QStringLiteral("sck_Send"), clock);
        send.setBindAddress(QStringLiteral("127.0.0.3"));
        QSignalSpy errors(&send, &SocketArray::Error);
        QSignalSpy connects(&send, &SocketArray::Connect);
        QSignalSpy closes(&send, &SocketArray::Close);
        QVERIFY(send.Load(1));
        SocketElement *out = send.element(1);
        out->RemoteHost = remoteHost;
        out->RemotePort = testPort();
        QVERIFY(out->Connect());
        // Outcomes arrive as events, never inside the call.
        QCOMPARE(errors.size(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(errors.size(), 1, Timeout);
        QCOMPARE(errors.at(0).at(0).toInt(), 1);
        QCOMPARE(errors.at(0).at(1).toInt(), number);
        QVERIFY(!errors.at(0).at(2).toString().isEmpty());
        // After an error the element refuses Connect and SendData until Close returns it to
        // closed; a failed call never emits Connect or Close.
        QCOMPARE(out->State(), int(vqv::sckError));
        QVERIFY(!out->Connect());
        QVERIFY(!out->SendData("x"));
        out->Close();
        QCOMPARE(out->State(), int(vqv::sckClosed));
        QCOMPARE(connects.size(), 0);
        QCOMPARE(closes.size(), 0);
    }

    void unloadInsideHandler_data()
    {
        QTest::addColumn<bool>("onArrival");
        QTest::newRow("in DataArrival") << true;
        QTest::newRow("in Close") << false;
    }
    void unloadInsideHandler()
    {
        QFETCH(bool, onArrival);
        Link link(QStringLiteral("127.0.0.2"), QStringLiteral("127.0.0.3"));
        QVERIFY(link.open());
        const int in = link.in;
        QPointer<SocketElement> released = link.inEnd();
        bool reloaded = false;
        int handled = 0;
        // The handler reads, unloads and at once reloads the same index; handled staying at 1
        // shows that no further DataArrival or Close for the released element reaches the array
        // after Unload, even with a 256 KiB block.
        auto release = [&](int index) {
            ++handled;
            // Skips other indexes and any call that comes after the index was unloaded.
            if (index != in || !link.rcv.isLoaded(index))
                return;
            link.rcv.element(index)->GetData();
            QVERIFY(link.rcv.Unload(index));
            // The index is free again at once, while the old element still waits to go.
            reloaded = link.rcv.Load(index);
        };
        if (onArrival)
            connect(&link.rcv, &SocketArray::DataArrival, &link.rcv, release);
        else
            connect(&link.rcv, &SocketArray::Close, &link.rcv, release);
        QSignalSpy callerCloses(&link.send, &SocketArray::Close);

        QVERIFY(link.outEnd()->SendData(bigBlock(256 * 1024)));
        // In the Close row the caller closes right after sending, so the callee's handler runs on
        // Close.
        if (!onArrival)
            link.outEnd()->Close();

        QTRY_VERIFY_WITH_TIMEOUT(released.isNull(), Timeout);
        QVERIFY(reloaded);
        // The index now holds the fresh element, which is closed.
        QCOMPARE(link.rcv.element(in)->State(), int(vqv::sckClosed));
        if (onArrival) {
            // Unloading a connected element drops its connection, so the caller gets Close and is
            // left in sckClosing.
            QTRY_COMPARE_WITH_TIMEOUT(callerCloses.size(), 1, Timeout);
            QCOMPARE(link.outEnd()->State(), int(vqv::sckClosing));
        }
        QCOMPARE(handled, 1);
    }

    void waitingConnections_data()
    {
        QTest::addColumn<QString>("action");
        QTest::newRow("listener closes") << "close";
        QTest::newRow("closeAll") << "closeAll";
        QTest::newRow("accepted late") << "accept";
        QTest::newRow("caller gone before accept") << "callerGone";
    }
    void waitingConnections()
    {
        QFETCH(QString, action);
        Link link(QStringLiteral("127.0.0.2"), QStringLiteral("127.0.0.3"));
        QSignalSpy requests(&link.rcv, &SocketArray::ConnectionRequest);
        QSignalSpy callerCloses(&link.send, &SocketArray::Close);
        QSignalSpy calleeCloses(&link.rcv, &SocketArray::Close);
        Inbox atCallee(link.rcv);
        // open(false) installs no accept handler, so the call stays pending under its request id
        // while the caller is already connected at the TCP level.
        QVERIFY(link.open(false));
        QCOMPARE(requests.size(), 1);
        const int requestId = requests.at(0).at(1).toInt();
        QTRY_COMPARE_WITH_TIMEOUT(link.outEnd()->State(), int(vqv::sckConnected), Timeout);

        if (action == "close" || action == "closeAll") {
            if (action == "close")
                link.rcv.element(0)->Close();
            else
                link.rcv.closeAll();
            // Closing the listener, or every element, drops pending connections: the count falls
            // to 0, the caller gets Close, and the old request id can no longer be accepted.
            QCOMPARE(link.rcv.pendingCount(), 0);
            QTRY_COMPARE_WITH_TIMEOUT(callerCloses.size(), 1, Timeout);
            QVERIFY(link.rcv.Load(1));
            QVERIFY(!link.rcv.element(1)->Accept(requestId));
            return;
        }

        // What the caller sent while waiting reaches the element that accepts.
        // The waiting connection is held by the array; let it take the bytes (and the caller's
        // close) in before anyone accepts, so no later socket event can announce them.
        auto *waiting = link.rcv.findChild<QTcpSocket *>(QString(), Qt::FindDirectChildrenOnly);
        QVERIFY(waiting);
        QVERIFY(link.outEnd()->SendData("<<$$HSK$$>>early"));
        // 16 is the length of the text just sent.
        QTRY_COMPARE_WITH_TIMEOUT(waiting->bytesAvailable(), 16, Timeout);
        if (action == "callerGone") {
            link.outEnd()->Close();
            // The caller's close is also taken in by the waiting socket before the accept.
            QTRY_COMPARE_WITH_TIMEOUT(waiting->state(), QAbstractSocket::UnconnectedState, Timeout);
        }
        QVERIFY(link.rcv.Load(2));
        // Accept hands the waiting socket to element 2, and the bytes it buffered arrive as a
        // DataArrival on index 2; if the caller is already gone, Close on index 2 follows.
        QVERIFY(link.rcv.element(2)->Accept(requestId));
        QCOMPARE(link.rcv.element(2)->RemoteHostIP(), QStringLiteral("127.0.0.3"));
        QTRY_COMPARE_WITH_TIMEOUT(atCallee.data.value(2), QByteArray("<<$$HSK$$>>early"), Timeout);
        if (action == "callerGone") {
            QTRY_COMPARE_WITH_TIMEOUT(calleeCloses.size(), 1, Timeout);
            QCOMPARE(calleeCloses.at(0).at(0).toInt(), 2);
        } else {
            QCOMPARE(link.rcv.element(2)->State(), int(vqv::sckConnected));
            QVERIFY(link.rcv.element(2)->SendData("ok"));
            // The spy is made before reading back, so the reply's arrival is caught.
            QSignalSpy back(&link.send, &SocketArray::DataArrival);
            QTRY_COMPARE_WITH_TIMEOUT(back.size(), 1, Timeout);
            QCOMPARE(link.outEnd()->GetData(), QByteArray("ok"));
        }
    }

    void twoInstancesSideBySide()
    {
        QTemporaryDir dirA;
        QTemporaryDir dirB;
        // makeInstance from the test support builds an Instance bound to the given address and
        // using the given directory.
        auto a = vqv::test::makeInstance(QStringLiteral("127.0.0.2"), dirA);
        auto b = vqv::test::makeInstance(QStringLiteral("127.0.0.3"), dirB);
        for (vqv::Instance *instance : { a.get(), b.get() }) {
            instance->sckRcv().element(0)->LocalPort = testPort();
            QVERIFY(instance->sckRcv().element(0)->Listen());
            acceptOnNewElements(instance->sckRcv());
        }
        QCOMPARE(a->sckRcv().element(0)->LocalIP(), QStringLiteral("127.0.0.2"));
        QCOMPARE(b->sckRcv().element(0)->LocalIP(), QStringLiteral("127.0.0.3"));

        Inbox atA(a->sckRcv());
        QVERIFY(b->sckSend().Load(1));
        SocketElement *out = b->sckSend().element(1);
        // b calls a at a's local address on the shared test port.
        out->RemoteHost = a->localIp();
        out->RemotePort = testPort();
        QVERIFY(out->Connect());
        QTRY_COMPARE_WITH_TIMEOUT(out->State(), int(vqv::sckConnected), Timeout);
        QTRY_VERIFY_WITH_TIMEOUT(a->sckRcv().element(1), Timeout);
        QCOMPARE(a->sckRcv().element(1)->RemoteHostIP(), QStringLiteral("127.0.0.3"));
        QCOMPARE(out->LocalIP(), QStringLiteral("127.0.0.3"));
        // Only a's listener took the call; b's own listener loaded nothing.
        QVERIFY(!b->sckRcv().element(1));

        QVERIFY(out->SendData("<<$$HSK$$>>from b"));
        QTRY_COMPARE_WITH_TIMEOUT(atA.data.value(1), QByteArray("<<$$HSK$$>>from b"), Timeout);

        // Finishing one copy closes its connections; the other sees the close.
        QSignalSpy closes(&b->sckSend(), &SocketArray::Close);
        // finish closes a's listener and its accepted element synchronously; b's calling element
        // learns of it later through Close.
        a->finish();
        QCOMPARE(a->sckRcv().element(0)->State(), int(vqv::sckClosed));
        QCOMPARE(a->sckRcv().element(1)->State(), int(vqv::sckClosed));
        QTRY_COMPARE_WITH_TIMEOUT(closes.size(), 1, Timeout);
        QCOMPARE(b->sckRcv().element(0)->State(), int(vqv::sckListening));
    }
};

// Generates main; its event loop drives the sockets during every QTRY and qWaitFor wait.
QTEST_MAIN(TestSocketArray)
#include "tst_SocketArray.moc"
