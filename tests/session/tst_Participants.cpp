/*
 * Unit tests, run without a GUI, for the participant table, key scrambling, leave-notice and probe
 * frames, and participant-list frames. Records go into a ParticipantTable whose slots are numbered
 * from 1. composeParticipantListTexts and BuildParticipantListFrames turn the table's live
 * participants into list texts of at most three records, each encrypted under a pass key behind a
 * marker. ReadParticipantList and readParticipantListText reverse this and drop bad records, and
 * judgeListRecord decides, against the own key, the local IP and the table, whether a record that
 * was read may be added. Each test builds its own table; only the Cipher member is shared.
 */
#include "services/Cipher.h"
#include "session/Frames.h"
#include "session/KeyScrambling.h"
#include "session/ParticipantList.h"
#include "session/ParticipantTable.h"
#include "session/PeerValues.h"
#include "support/SampleFrames.h"

#include <QRandomGenerator>
#include <QTest>

using namespace vqv;
using vqv::test::DefaultPassKey;
using vqv::test::sampleParticipant;

// Registers the verdict enum with Qt's metatype system, so judge_data can put it in a column and
// judge can QFETCH it.
Q_DECLARE_METATYPE(vqv::ListRecordVerdict)

namespace {

// Another key text that ends in the same 10 characters: the same address.
QByteArray sameAddress(const QByteArray &userKey)
{
    QByteArray other = userKey;
    // Only position 0 changes, so the last 10 characters stay the same: a key starting with 'A'
    // gets 'B', and any other key gets 'A'. The key must not be empty, because at(0) is read.
    other[0] = other.at(0) == 'A' ? 'B' : 'A';
    return other;
}

} // namespace

// QtTest runs these private slots in the order they are declared. Each test builds its own tables
// and entries, so none depends on another.
class TestParticipants : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void scrambling();
    void leaveNoticeAndProbeLayout();
    void slotsAndCount();
    void lookups();
    void capacity();
    void listRecordLayout();
    void listSplitsAfterThreeRecords();
    void listRoundTrip();
    void listCipherCut_data();
    void listCipherCut();
    void listDropsBadRecords();
    void judge_data();
    void judge();

private:
    // The one object shared by every test: it makes the random keys (always requested with size
    // 128) and encrypts and decrypts list frames.
    Cipher m_cipher;
};

void TestParticipants::scrambling()
{
    // The schedule is shared by every copy: pinned.
    QCOMPARE(ScrambleKey("0000000000000"), QByteArray("FMTAHOVCJQXEL"));
    QCOMPARE(ScrambleKey("ABCDEF"), QByteArray("W_gU]e"));

    QRandomGenerator random(11);
    for (int i = 0; i < 200; ++i) {
        const QByteArray key = Cipher::KeyText(m_cipher.MakeRandomKey(128));
        const QByteArray scrambled = ScrambleKey(key);
        QCOMPARE(scrambled.size(), key.size());
        QCOMPARE(UnscrambleKey(scrambled), key);
        for (const char c : scrambled)
            QVERIFY2(c != '<' && c != '>' && c != '$' && c != '#', scrambled.constData());
    }
    // The bytes run from 255 down to 0, so every byte value is scrambled, not only key-text
    // characters. The round trip must still give back the input.
    QByteArray bytes(256, Qt::Uninitialized);
    for (int i = 0; i < 256; ++i)
        bytes[i] = char(255 - i);
    QCOMPARE(UnscrambleKey(ScrambleKey(bytes)), bytes);
}

void TestParticipants::leaveNoticeAndProbeLayout()
{
    const QByteArray key = Cipher::KeyText(m_cipher.MakeRandomKey(128));
    const QByteArray other = Cipher::KeyText(m_cipher.MakeRandomKey(128));
    // The frame is two 11-character markers followed by the scrambled key. Scrambling keeps the
    // length, so 78 - 22 shows that a key text made from a size-128 key is 56 characters long.
    const QByteArray leave = leaveNoticeFrame(key);
    QCOMPARE(leave, "<<$$DXS$$>><<$$DUN$$>>" + ScrambleKey(key));
    QCOMPARE(leave.size(), 78);
    QCOMPARE(leaveNoticeUserKey(leave), key);
    // Text without the key marker yields an empty key, not an error.
    QCOMPARE(leaveNoticeUserKey("no key marker"), QByteArray());
    // A probe carries two scrambled keys, each behind its own marker, with the first argument
    // first.
    QCOMPARE(buddyProbeFrame(other, key),
        "<$BUDU$><$BUDT$>" + ScrambleKey(other) + "<$BUDF$>" + ScrambleKey(key));
}

// Trace: Ann takes slot 1, a file transfer slot 2 and Cy slot 3. count() counts only participants,
// so it is 2, while highestUsedSlot() is 3. Removing slot 1 resets it to a default record but
// keeps it used, so Ann's next append goes to slot 4.
void TestParticipants::slotsAndCount()
{
    ParticipantTable table;
    QVERIFY(table.isEmpty());
    QVERIFY(!table.at(0));
    QVERIFY(!table.at(1));

    const ParticipantRecord ann = sampleParticipant(m_cipher, 1, QStringLiteral("Ann"), "10.0.0.1");
    QCOMPARE(table.append(ann), 1);
    QCOMPARE(table.at(1)->address, ann.userKey.right(10));
    QCOMPARE(table.append(ParticipantRecord::forFileTransfer(2, QStringLiteral("10.0.0.9"))), 2);
    QCOMPARE(
        table.append(sampleParticipant(m_cipher, 3, QStringLiteral("Cy"), "10.0.0.3", true)), 3);
    QCOMPARE(table.count(), 2); // the file-transfer record is not a participant
    QCOMPARE(table.highestUsedSlot(), 3);

    // A removed participant's slot stays used: the next record takes slot 4.
    table.remove(1);
    QCOMPARE(*table.at(1), ParticipantRecord());
    QCOMPARE(table.count(), 1);
    QCOMPARE(table.append(ann), 4);
    QCOMPARE(table.count(), 2);

    // Removing a file-transfer record, a slot that is already cleared, or slot 99 beyond the table
    // leaves the participant count unchanged.
    table.remove(2); // file transfer: the count stays
    QCOMPARE(table.count(), 2);
    table.remove(2);
    table.remove(99);
    QCOMPARE(table.count(), 2);

    // A negative count is clamped to 0, and later removals do not push it below 0.
    table.setCount(-3);
    QCOMPARE(table.count(), 0);
    table.remove(3);
    QCOMPARE(table.count(), 0);

    table.empty();
    QVERIFY(table.isEmpty());
    QCOMPARE(table.append(ann), 1);
}

// Slots after setup: 1 cleared (Dee), 2 file transfer, 3 relayed Bob, 4 direct Ann, 5 outgoing Cy.
// Every lookup returns 0 when nothing matches.
void TestParticipants::lookups()
{
    ParticipantTable table;
    ParticipantRecord direct = sampleParticipant(m_cipher, 2, QStringLiteral("Ann"), "10.0.0.1");
    direct.listPosition = 1;
    ParticipantRecord relayed
        = sampleParticipant(m_cipher, 2, QStringLiteral("Bob"), "10.0.0.2", true);
    relayed.listPosition = 2;
    ParticipantRecord outgoing = sampleParticipant(m_cipher, 2, QStringLiteral("Cy"), "10.0.0.3");
    outgoing.incomingSide = false;
    outgoing.listPosition = 3;
    const int gone
        = table.append(sampleParticipant(m_cipher, 5, QStringLiteral("Dee"), "10.0.0.4"));
    table.remove(gone);
    QCOMPARE(table.append(ParticipantRecord::forFileTransfer(2, QStringLiteral("10.0.0.9"))), 2);
    QCOMPARE(table.append(relayed), 3);
    QCOMPARE(table.append(direct), 4);
    QCOMPARE(table.append(outgoing), 5);

    // Same index on both sides are two connections.
    QCOMPARE(table.findConnection(2, true), 4);
    QCOMPARE(table.findConnection(2, false), 5);
    QCOMPARE(table.findConnection(5, true), 0);
    QCOMPARE(table.findFileTransfer(2), 2);
    QCOMPARE(table.findFileTransfer(3), 0);
    QCOMPARE(table.slotsOnConnection(2, true), (QList<int> { 3, 4 }));

    QCOMPARE(table.findUserKey(relayed.userKey, true), 3);
    QCOMPARE(table.findUserKey(QByteArray(), false), 0);
    QCOMPARE(table.findAddress(keyAddress(outgoing.userKey)), 5);
    QCOMPARE(table.findAddress(QByteArray()), 0);
    QCOMPARE(table.findDisplayName(QStringLiteral("Bob")), 3);
    QCOMPARE(table.findDisplayName(QStringLiteral("Dee")), 0);
    QCOMPARE(table.findListPosition(3), 5);
    // Position 0 is never matched, even though records hold it.
    QCOMPARE(table.findListPosition(0), 0); // the cleared and file-transfer records hold 0
    QVERIFY(table.hasReportedIp(QStringLiteral("10.0.0.2")));
    // Dee's IP is no longer reported once her record is cleared.
    QVERIFY(!table.hasReportedIp(QStringLiteral("10.0.0.4")));
    QVERIFY(!table.hasReportedIp(QString()));

    // Emptying ends the session, not the file connections: their records move up, in order.
    table.append(ParticipantRecord::forFileTransfer(7, QStringLiteral("10.0.0.7")));
    // File-transfer records sit at slots 2 and 6 before emptying and at 1 and 2 after it, so
    // highestUsedSlot drops to 2.
    table.empty();
    QCOMPARE(table.count(), 0);
    QCOMPARE(table.highestUsedSlot(), 2);
    QCOMPARE(table.findFileTransfer(2), 1);
    QCOMPARE(table.findFileTransfer(7), 2);
    QCOMPARE(table.findDisplayName(QStringLiteral("Bob")), 0);
    QCOMPARE(table.findConnection(2, true), 0);
}

// Every slot from 1 to MaxSlot (65535) can be filled. One more append returns 0 and adds nothing,
// and empty() frees all the slots again.
void TestParticipants::capacity()
{
    ParticipantTable table;
    ParticipantRecord record = sampleParticipant(m_cipher, 1, QStringLiteral("Ann"), "10.0.0.1");
    for (int slot = 1; slot <= ParticipantTable::MaxSlot; ++slot)
        QCOMPARE(table.append(record), slot);
    QCOMPARE(table.append(record), 0);
    QCOMPARE(table.highestUsedSlot(), 65535);
    QCOMPARE(table.count(), 65535);
    table.empty();
    QCOMPARE(table.append(record), 1);
}

void TestParticipants::listRecordLayout()
{
    ParticipantListEntry entry { "KEY", QStringLiteral("1.2.3.4"), QStringLiteral("5.6.7.8"),
        QStringLiteral("Zoë"), QStringLiteral("555"), QStringLiteral("z@x"), "TOKEN",
        QStringLiteral("Malmö") };
    // Fields appear in a fixed order, each behind its own marker. Text fields are written as
    // UTF-8, so ë becomes the two bytes c3 ab.
    QCOMPARE(composeListRecord(entry),
        QByteArray("<<$$FNM$$>>KEY<<$$FMP$$>>1.2.3.4<<$$FIP$$>>5.6.7.8<$NAME$>Zo\xc3\xab"
                   "<$PHON$>555<$MAIL$>z@x<$SKEY$>TOKEN<$LOCA$>Malm\xc3\xb6"));
}

void TestParticipants::listSplitsAfterThreeRecords()
{
    for (int people = 1; people <= 6; ++people) {
        ParticipantTable table;
        QList<ParticipantListEntry> entries;
        for (int i = 0; i < people; ++i) {
            // The last flag alternates, so direct and relayed participants both go into the lists.
            const ParticipantRecord r = sampleParticipant(m_cipher, i + 1,
                QStringLiteral("P%1").arg(i), QStringLiteral("10.0.0.%1").arg(i), i % 2);
            table.append(r);
            entries.append(ParticipantListEntry::fromRecord(r));
            // Neither file-transfer nor cleared records go into a list.
            table.append(ParticipantRecord::forFileTransfer(9, QStringLiteral("10.0.0.99")));
            table.remove(
                table.append(sampleParticipant(m_cipher, 8, QStringLiteral("Gone"), "10.1.1.1")));
        }
        const QList<QByteArray> texts = composeParticipantListTexts(table);
        // Records are grouped three per text: 1 to 3 people give one text, and 4 to 6 give two.
        QCOMPARE(texts.size(), people > 3 ? 2 : 1);
        QCOMPARE(texts.join(), [&] {
            QByteArray all;
            for (const ParticipantListEntry &e : entries)
                all += composeListRecord(e);
            return all;
        }());
        QCOMPARE(texts.first().count("<<$$FNM$$>>"), qMin(people, 3));

        const QList<QByteArray> frames
            = BuildParticipantListFrames(m_cipher, DefaultPassKey, table);
        QCOMPARE(frames.size(), texts.size());
        for (int i = 0; i < frames.size(); ++i) {
            QVERIFY(frames[i].startsWith("<<$$CXS$$>>"));
            // 11 is the length of the list marker, so what remains is the cipher text alone.
            const QByteArray cipherText = frames[i].sliced(11);
            QCOMPARE(m_cipher.decryptText(DefaultPassKey, cipherText, 128).buffer.data(), texts[i]);
            // Decrypting with size 256 fails, so the frames must be made with size 128.
            QVERIFY(!m_cipher.decryptText(DefaultPassKey, cipherText, 256).ok);
        }
    }
}

void TestParticipants::listRoundTrip()
{
    ParticipantTable table;
    QList<ParticipantListEntry> entries;
    for (int i = 0; i < 4; ++i) {
        const ParticipantRecord r = sampleParticipant(
            m_cipher, 1, QStringLiteral("Pär %1").arg(i), QStringLiteral("10.0.0.%1").arg(i));
        table.append(r);
        entries.append(ParticipantListEntry::fromRecord(r));
    }
    const QList<QByteArray> frames = BuildParticipantListFrames(m_cipher, DefaultPassKey, table);
    // Four people give two frames: the first three records, then the fourth.
    QCOMPARE(ReadParticipantList(m_cipher, DefaultPassKey, frames[0]), entries.first(3));
    QCOMPARE(ReadParticipantList(m_cipher, DefaultPassKey, frames[1]), entries.sliced(3));
    // Two frames merged into one arrival: the first is read, as the router hands them over one
    // by one.
    QCOMPARE(ReadParticipantList(m_cipher, DefaultPassKey, frames.join()), entries.first(3));
    // A wrong pass key gives an empty list rather than an error.
    QVERIFY(ReadParticipantList(m_cipher, "another pass key", frames[0]).isEmpty());
}

void TestParticipants::listCipherCut_data()
{
    QTest::addColumn<QByteArray>("arrival");
    QTest::addColumn<QByteArray>("cipher");

    // The cipher runs from the first list marker to the next marker of any kind shown here, or to
    // the end.
    QTest::newRow("alone") << QByteArray("<<$$CXS$$>>abc") << QByteArray("abc");
    QTest::newRow("text before") << QByteArray("xy<<$$CXS$$>>abc") << QByteArray("abc");
    QTest::newRow("second list") << QByteArray("<<$$CXS$$>>abc<<$$CXS$$>>def") << QByteArray("abc");
    QTest::newRow("probe after") << QByteArray("<<$$CXS$$>>abc<$BUDU$>x") << QByteArray("abc");
    QTest::newRow("handshake after")
        << QByteArray("<<$$CXS$$>>abc<<$$EHS$$>>x") << QByteArray("abc");
    // A handshake marker before the list makes the result empty, even though a list follows.
    QTest::newRow("handshake before") << QByteArray("<<$$EHS$$>>x<<$$CXS$$>>abc") << QByteArray();
    QTest::newRow("no list") << QByteArray("abc") << QByteArray();
}

void TestParticipants::listCipherCut()
{
    QFETCH(QByteArray, arrival);
    QFETCH(QByteArray, cipher);
    QCOMPARE(participantListCipher(arrival), cipher);
}

// Records from a peer are checked like a handshake's values; the others of the list still count.
void TestParticipants::listDropsBadRecords()
{
    const ParticipantRecord good
        = sampleParticipant(m_cipher, 1, QStringLiteral("Ann"), "10.0.0.1");
    const ParticipantListEntry entry = ParticipantListEntry::fromRecord(good);
    const auto with = [&](auto change) {
        ParticipantListEntry e = entry;
        change(e);
        return composeListRecord(e);
    };
    QByteArray text;
    text += with([](ParticipantListEntry &e) { e.userKey.chop(1); });
    text += with([](ParticipantListEntry &e) { e.userKey = e.userKey.toLower(); });
    text += with([](ParticipantListEntry &e) { e.sessionToken += "A"; });
    text += with([](ParticipantListEntry &e) { e.reportedIp = QStringLiteral("1.2.3"); });
    text += with([](ParticipantListEntry &e) {
        e.displayName = QStringLiteral("Evil<$X$>\r\n<<$$FIP$$>>") + QString(60, u'e');
        e.connectionAddress = QStringLiteral("not an address");
    });
    text += composeListRecord(entry);

    const QList<ParticipantListEntry> read = readParticipantListText(text);
    QCOMPARE(read.size(), 2);
    // Fields are found by their first markers, so the name keeps what follows; cleaned and cut.
    QCOMPARE(read[0].userKey, entry.userKey);
    QCOMPARE(read[0].reportedIp, entry.reportedIp);
    // '<', '>', CR and LF are removed and '$' is kept. "EvilX$$FIP" plus 60 e's would be 70
    // characters, and the name is cut to 40. The bad address becomes empty instead of rejecting
    // the record.
    QCOMPARE(read[0].displayName, QStringLiteral("EvilX$$FIP") + QString(30, u'e'));
    QCOMPARE(read[0].connectionAddress, QString());
    QCOMPARE(read[1], entry);

    // A record holding only its key marker and key is dropped, and empty text yields an empty
    // list.
    QVERIFY(readParticipantListText("<<$$FNM$$>>" + entry.userKey).isEmpty());
    QVERIFY(readParticipantListText(QByteArray()).isEmpty());
}

void TestParticipants::judge_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<ListRecordVerdict>("verdict");
    using V = ListRecordVerdict;
    // The row number picks a case in judge's switch.
    QTest::newRow("someone new") << 0 << V::Add;
    QTest::newRow("the user's own key") << 1 << V::OwnUserKey;
    QTest::newRow("another key with the own address") << 2 << V::OwnAddress;
    QTest::newRow("reports this copy's IP address") << 3 << V::OwnIp;
    QTest::newRow("an active participant's key") << 4 << V::KnownAddress;
    QTest::newRow("an active participant's address") << 5 << V::KnownAddress;
    QTest::newRow("the address of one who left") << 6 << V::Add;
    QTest::newRow("session of 63") << 7 << V::Add;
    QTest::newRow("session of 64") << 8 << V::SessionFull;
}

void TestParticipants::judge()
{
    QFETCH(int, row);
    QFETCH(ListRecordVerdict, verdict);

    const QByteArray ownKey = Cipher::KeyText(m_cipher.MakeRandomKey(128));
    const QString localIp = QStringLiteral("10.0.0.50");
    ParticipantTable table;
    // The table holds an active K and a cleared L, so rows 4 to 6 can tell a live address apart
    // from one whose owner left.
    const ParticipantRecord known = sampleParticipant(m_cipher, 1, QStringLiteral("K"), "10.0.0.2");
    table.append(known);
    const ParticipantRecord left = sampleParticipant(m_cipher, 1, QStringLiteral("L"), "10.0.0.3");
    table.remove(table.append(left));

    ParticipantListEntry entry = ParticipantListEntry::fromRecord(
        sampleParticipant(m_cipher, 1, QStringLiteral("New"), "10.0.0.7"));
    switch (row) {
    case 1:
        entry.userKey = ownKey;
        break;
    case 2:
        entry.userKey = sameAddress(ownKey);
        break;
    case 3:
        entry.reportedIp = localIp;
        break;
    case 4:
        entry.userKey = known.userKey;
        break;
    case 5:
        entry.userKey = sameAddress(known.userKey);
        break;
    // L's record was cleared, so its address no longer counts as known and the entry is added.
    case 6:
        entry.userKey = sameAddress(left.userKey);
        break;
    case 7:
        // setCount sets the participant count directly. A count of 63 still adds, and 64 is
        // reported as full.
        table.setCount(63);
        break;
    case 8:
        table.setCount(64);
        break;
    }
    QCOMPARE(judgeListRecord(entry, table, ownKey, localIp), verdict);
}

QTEST_GUILESS_MAIN(TestParticipants)
#include "tst_Participants.moc"
