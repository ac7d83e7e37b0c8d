/*
 * Tests a splitter that takes a byte stream in arrivals of any size and hands it back as pieces:
 * whole frames, file data and file ends. Each test makes its own splitter, whose decrypt callback
 * uses the shared Cipher and the default pass key. Arrivals come from `cut`, and `feed` drains
 * `next()` after every append. The tests then check the frames that came out, `waitingFrame`,
 * `buffered` and `overflowed`. The sample frames are built once in `initTestCase` and every row
 * shares them, and file mode is switched on only after ordinary frames have passed.
 */
#include "services/Cipher.h"
#include "session/FrameSplitter.h"
#include "session/Frames.h"
#include "support/SampleFrames.h"

#include <QRandomGenerator>
#include <QTest>

using namespace vqv;
using vqv::test::DefaultPassKey;

namespace {

using Pieces = QList<SplitPiece>;

// Cuts `stream` into pieces: 1 byte each, all in one (0), or of sizes that vary with the seed.
QList<QByteArray> cut(const QByteArray &stream, int pieceSize)
{
    QList<QByteArray> pieces;
    // A piece size of 0 returns the whole stream as a single arrival, so every frame boundary
    // falls inside one append.
    if (pieceSize == 0)
        return { stream };
    // Seeding with the piece size makes the cuts repeatable: a given size gives the same cuts on
    // every run.
    QRandomGenerator random { quint32(pieceSize) };
    for (qsizetype at = 0; at < stream.size();) {
        // `bounded(n)` yields 0 to n-1, so for a piece size of 17 each piece is 1 to 17 bytes
        // long.
        const qsizetype size = pieceSize == 1 ? 1 : 1 + random.bounded(pieceSize);
        // `mid` clips at the end of the stream, so the last piece may be shorter than `size`; `at`
        // then passes the end and the loop stops.
        pieces.append(stream.mid(at, size));
        at += size;
    }
    return pieces;
}

// Drains every ready piece after each arrival before the next one is appended, so pieces come out
// in the order a live reader would see them.
Pieces feed(FrameSplitter &splitter, const QList<QByteArray> &arrivals)
{
    Pieces out;
    for (const QByteArray &arrival : arrivals) {
        splitter.append(arrival);
        while (auto piece = splitter.next())
            out.append(*piece);
    }
    return out;
}

// Keeps only Frame pieces, so FileData and FileEnd pieces do not count here.
QList<QByteArray> framesOf(const Pieces &pieces)
{
    QList<QByteArray> frames;
    for (const SplitPiece &piece : pieces) {
        if (piece.kind == SplitPiece::Kind::Frame)
            frames.append(piece.bytes);
    }
    return frames;
}

} // namespace

class TestFrameSplitter : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void wholeAndOnce_data();
    void wholeAndOnce();
    void waitsUntilFlushed_data();
    void waitsUntilFlushed();
    void waitingFrameIsNewForEachFrame();
    void dropsBytesOutsideFrames();
    void largeFrameInTcpSizedPieces();
    void overflowDropsEverything();
    void fileMode_data();
    void fileMode();

private:
    // The callback reports whether a printable run of the given bit count decrypts under the
    // default pass key, and returns only the result's ok flag; it captures `this`, so the splitter
    // must not outlive the test object.
    FrameSplitter splitter()
    {
        return FrameSplitter([this](const QByteArray &printable, int bits) {
            return m_cipher.decryptText(DefaultPassKey, printable, bits).ok;
        });
    }

    Cipher m_cipher;
    vqv::test::SampleFrames m_s;
};

void TestFrameSplitter::initTestCase()
{
    m_s = vqv::test::sampleFrames(m_cipher, DefaultPassKey);
    // Rows index `lists[0]` and `lists[1]` directly, so exactly two list frames are required.
    QCOMPARE(m_s.lists.size(), 2);
}

void TestFrameSplitter::wholeAndOnce_data()
{
    QTest::addColumn<QList<QByteArray>>("frames");
    QTest::addColumn<int>("pieceSize");

    // A frame that never decrypts here still ends where the next one begins.
    const QList<QByteArray> everyKind = { m_s.hello, m_s.handshake, m_s.answer, m_s.chat,
        m_s.lists[0], m_s.lists[1], m_s.leave, m_s.chatEndingInK, m_s.foreignChat, m_s.header,
        m_s.probe, bounceFrame(), m_s.chat, limitFrame(), fileEndFrame(), m_s.chatEndingInK };
    // Sizes 1 and 0 give byte-by-byte and all-at-once arrivals; 3, 17 and 200 give seeded random
    // cuts up to that size.
    for (int size : { 1, 0, 3, 17, 200 }) {
        const QByteArray name = size == 1 ? "every kind, byte by byte"
            : size == 0                   ? "every kind, merged into one arrival"
                        : "every kind, cut at random up to " + QByteArray::number(size);
        QTest::newRow(name.constData()) << everyKind << size;
    }
    QTest::newRow("leave notice merged with a chat line") << QList { m_s.leave, m_s.chat } << 0;
    QTest::newRow("chat line merged with a leave notice") << QList { m_s.chat, m_s.leave } << 0;
    QTest::newRow("two list frames merged") << m_s.lists << 0;
    QTest::newRow("two list frames byte by byte") << m_s.lists << 1;
    QTest::newRow("cipher ending in K, then a refusal")
        << QList { m_s.chatEndingInK, bounceFrame() } << 1;
    QTest::newRow("cipher ending in K, merged with a refusal")
        << QList { m_s.chatEndingInK, bounceFrame() } << 0;
    QTest::newRow("cipher ending in K alone") << QList { m_s.chatEndingInK } << 0;
    QTest::newRow("hello merged with header") << QList { m_s.hello, m_s.header } << 0;
    QTest::newRow("two probes merged") << QList { m_s.probe, m_s.probe } << 0;
    QTest::newRow("refusal words merged") << QList { limitFrame(), bounceFrame() } << 0;
}

void TestFrameSplitter::wholeAndOnce()
{
    QFETCH(QList<QByteArray>, frames);
    QFETCH(int, pieceSize);

    FrameSplitter s = splitter();
    // All frames are joined into one stream and then re-cut, so boundaries land anywhere,
    // including inside markers.
    const Pieces out = feed(s, cut(frames.join(), pieceSize));
    QCOMPARE(framesOf(out), frames);
    // Equal sizes mean no piece of any other kind came out beside the frames.
    QCOMPARE(out.size(), frames.size());
    QCOMPARE(s.waitingFrame(), 0u);
    QCOMPARE(s.buffered(), 0);
    QVERIFY(!s.overflowed());
}

void TestFrameSplitter::waitsUntilFlushed_data()
{
    // `flushed` is what `flush()` must emit as a frame; an empty value means `flush()` must emit
    // nothing.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("flushed");

    QTest::newRow("handshake cut short") << m_s.handshake.chopped(5) << m_s.handshake.chopped(5);
    QTest::newRow("handshake before its last field")
        << m_s.handshake.first(m_s.handshake.indexOf(Wire::HandshakeOther) + 3)
        << m_s.handshake.first(m_s.handshake.indexOf(Wire::HandshakeOther) + 3);
    QTest::newRow("chat line under another pass key") << m_s.foreignChat << m_s.foreignChat;
    QTest::newRow("leave notice one byte short") << m_s.leave.chopped(1) << m_s.leave.chopped(1);
    QTest::newRow("probe without its sender key") << m_s.probe.chopped(56) << m_s.probe.chopped(56);
    QTest::newRow("marker without payload")
        << QByteArray("<<$$CXS$$>>") << QByteArray("<<$$CXS$$>>");
    // A partial marker is held back as a possible frame start but is not a frame, so flushing it
    // yields no piece.
    QTest::newRow("start of a marker") << QByteArray("<<$$CX") << QByteArray();
    QTest::newRow("start of a refusal word") << QByteArray("Kelbo") << QByteArray();
}

void TestFrameSplitter::waitsUntilFlushed()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, flushed);

    FrameSplitter s = splitter();
    // None of these inputs completes a frame, yet each one leaves a frame waiting.
    QVERIFY(feed(s, { bytes }).isEmpty());
    QVERIFY(s.waitingFrame() != 0);
    const auto piece = s.flush();
    QCOMPARE(piece.has_value(), !flushed.isEmpty());
    if (piece) {
        QCOMPARE(piece->kind, SplitPiece::Kind::Frame);
        QCOMPARE(piece->bytes, flushed);
    }
    // After a flush nothing waits and `next()` has nothing more to give.
    QCOMPARE(s.waitingFrame(), 0u);
    QVERIFY(!s.next());
}

// The caller's 2-second timer starts again for each frame that begins to wait.
void TestFrameSplitter::waitingFrameIsNewForEachFrame()
{
    FrameSplitter s = splitter();
    s.append(m_s.chat.first(20));
    QVERIFY(!s.next());
    const quint64 first = s.waitingFrame();
    QVERIFY(first != 0);
    // Growing the same unfinished frame keeps its waiting id.
    s.append(m_s.chat.sliced(20, 10));
    QVERIFY(!s.next());
    QCOMPARE(s.waitingFrame(), first);

    // The rest of the chat finishes that frame, and the start of the handshake then begins a new
    // wait with a fresh id.
    s.append(m_s.chat.sliced(30) + m_s.handshake.first(30));
    const auto chat = s.next();
    QVERIFY(chat);
    QCOMPARE(chat->bytes, m_s.chat);
    QVERIFY(!s.next());
    const quint64 second = s.waitingFrame();
    QVERIFY(second != 0 && second != first);
}

void TestFrameSplitter::dropsBytesOutsideFrames()
{
    FrameSplitter s = splitter();
    // Text before, between and after the frames cannot start a marker and is dropped.
    const QByteArray stream = "plain text " + bounceFrame() + "junk<" + m_s.chat + "xyz<<$";
    const Pieces out = feed(s, cut(stream, 1));
    QCOMPARE(framesOf(out), (QList<QByteArray> { bounceFrame(), m_s.chat }));
    // "<<$" may still begin a marker.
    QCOMPARE(s.buffered(), 3);
    // The held "<<$" never became a frame, so flushing returns nothing and still empties the
    // buffer.
    QVERIFY(!s.flush());
    QCOMPARE(s.buffered(), 0);
}

// TCP hands a large frame over in large runs; the frame is whole on its last byte, even when
// every run could be the end of cipher text.
void TestFrameSplitter::largeFrameInTcpSizedPieces()
{
    // Text of 730 KiB still stays under the limit, which the next line checks.
    const QByteArray big = vqv::test::sampleChatLine(
        m_cipher, DefaultPassKey, QString(730 * 1024, QLatin1Char('x')));
    QVERIFY(big.size() < FrameSplitter::DefaultLimit);
    // The first arrival ends just after the chat cipher marker, so every later 64 KiB arrival
    // holds cipher text only.
    const qsizetype fieldStart = big.indexOf(Wire::ChatCipher) + Wire::ChatCipher.size();
    QList<QByteArray> arrivals { big.first(fieldStart) };
    for (qsizetype at = fieldStart; at < big.size(); at += 65536)
        arrivals.append(big.mid(at, 65536));

    FrameSplitter s = splitter();
    QCOMPARE(framesOf(feed(s, arrivals)), QList<QByteArray> { big });
    QCOMPARE(s.waitingFrame(), 0u);
}

void TestFrameSplitter::overflowDropsEverything()
{
    FrameSplitter s = splitter();
    const QByteArray chunk(64 * 1024, 'A');
    // After the chat, the marker text opens a frame that the 'A' chunks never close.
    QList<QByteArray> arrivals { m_s.chat, "<<$$ULD$$>>All<<$$UDE$$>>" };
    // The loop runs while `sent` is at most `DefaultLimit`, so it appends `DefaultLimit / 65536`
    // plus one chunks; the total always passes the limit.
    for (qsizetype sent = 0; sent <= FrameSplitter::DefaultLimit; sent += chunk.size())
        arrivals.append(chunk);
    QCOMPARE(framesOf(feed(s, arrivals)), QList<QByteArray> { m_s.chat });
    QVERIFY(s.overflowed());
    QCOMPARE(s.buffered(), 0);

    // Once overflowed, the splitter takes in nothing more: even a whole refusal frame yields no
    // piece, from `next()` or from `flush()`.
    s.append(bounceFrame());
    QVERIFY(!s.next());
    QVERIFY(!s.flush());
    QCOMPARE(s.buffered(), 0);
}

void TestFrameSplitter::fileMode_data()
{
    QTest::addColumn<QList<QByteArray>>("arrivals");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<bool>("ended");

    QByteArray bytes(3000, Qt::Uninitialized);
    // The fixed seed 7 gives the same 3000 random bytes on every run.
    QRandomGenerator random(7);
    for (char &c : bytes)
        c = char(random.bounded(256));
    // Markers inside file data are data.
    const QByteArray data = bytes + m_s.chat + "KelboBounce<$BUDU$><<$$FTN$$>>" + bytes.first(100);

    // The expected data leaves out the end frame, and the chat frame and marker texts inside the
    // data must come back as plain file data.
    QTest::newRow("byte by byte") << cut(data + fileEndFrame(), 1) << data << true;
    QTest::newRow("merged with the end") << QList { data + fileEndFrame() } << data << true;
    QTest::newRow("random cuts") << cut(data + fileEndFrame(), 50) << data << true;
    // End-marker text followed by more bytes in the same arrival is data; only the separate end
    // frame ends the file.
    QTest::newRow("end marker inside an arrival is data")
        << QList<QByteArray> { "abc<<$$FDN$$>>def", fileEndFrame() }
        << QByteArray("abc<<$$FDN$$>>def") << true;
    // A marker split across two arrivals still ends the file, and only "abc" counts as data.
    QTest::newRow("end marker split across arrivals")
        << QList<QByteArray> { "abc<<$$FD", "N$$>>" } << QByteArray("abc") << true;
    // Bytes held back as a possible end are released as data once the next arrival rules the end
    // out, and file mode stays on.
    QTest::newRow("held-back start that is no end")
        << QList<QByteArray> { "abc<<$$F", "Xyz" } << QByteArray("abc<<$$FXyz") << false;
}

void TestFrameSplitter::fileMode()
{
    QFETCH(QList<QByteArray>, arrivals);
    QFETCH(QByteArray, data);
    QFETCH(bool, ended);

    FrameSplitter s = splitter();
    const QList<QByteArray> before = { m_s.hello, m_s.header };
    // Two ordinary frames pass first, so the switch to file mode happens mid-stream.
    QCOMPARE(framesOf(feed(s, { before.join() })), before);
    s.setFileMode(true);

    const Pieces out = feed(s, arrivals);
    QByteArray received;
    int ends = 0;
    // A FileEnd adds 1 to `ends` and any other non-data piece adds 100, so a stray frame fails the
    // count; the check at the top fails if any piece follows the end.
    for (const SplitPiece &piece : out) {
        QCOMPARE(ends, 0); // nothing after the end
        if (piece.kind == SplitPiece::Kind::FileData)
            received += piece.bytes;
        else
            ends += piece.kind == SplitPiece::Kind::FileEnd ? 1 : 100;
    }
    QCOMPARE(received, data);
    QCOMPARE(ends, ended ? 1 : 0);
    // The file end switches file mode off by itself.
    QCOMPARE(s.fileMode(), !ended);
    QCOMPARE(s.buffered(), 0);
    QVERIFY(!s.overflowed());
}

QTEST_GUILESS_MAIN(TestFrameSplitter)
#include "tst_FrameSplitter.moc"
