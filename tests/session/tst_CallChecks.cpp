/*
 * Checks the call-checking helpers: the strict dotted-quad test in IsIP, the prefix rule in
 * IsPrivateAddress, how CallErrorMessage chooses among three failure texts and adds the
 * Ultra-Secure note, the lowest free index from FirstFreeIndex, and two fixed transcript lines.
 * The data functions list inputs next to expected results, and each test compares a single call
 * with them.
 */
#include "services/Clock.h"
#include "services/SocketArray.h"
#include "session/CallChecks.h"

#include <QTest>

using namespace vqv;

namespace {

// Expected when both the called address and the caller's own address are private.
const QString TextA = QStringLiteral(
    "Call Attempt Failed.\r\n\r\n"
    "You have attempted to call a person that has a PRIVATE IP address.\r\n"
    "You also appear to have a PRIVATE IP address.\r\n\r\n"
    "In order to chat with this person, you will need to either both call another person using "
    "the VantrelQV who has a PUBLIC IP address, or one of you will have to set your router to "
    "'PORT FORWARDING'.  For information on how to accomplish this, please review your router "
    "documentation.");
// Expected when the called address is private and the caller's is not; loopback counts as not
// private.
const QString TextB
    = QStringLiteral("Call Attempt Failed.\r\n\r\n"
                     "You have attempted to call a person that has a PRIVATE IP address.\r\n"
                     "You, however, appear to have a PUBLIC IP address.\r\n\r\n"
                     "In order to chat with this person, have them call you.");
// Expected whenever the called address is not private, whatever the caller's own address is.
const QString TextC = QStringLiteral(
    "Call Attempt Failed.\r\n\r\n"
    "The person you are calling may not have VantrelQV running on his computer, or may not be "
    "accepting calls.\r\n"
    "Also, the network / internet path between you and this person may be temporarily down.");
// Appended to any of the three texts when defaultKey is false.
const QString UltraNote = QStringLiteral(
    "\r\n\r\nNOTE: you are currently in ULTRA-SECURE mode.  In this mode, you may only connect "
    "to other VantrelQV users who are also in ULTRA-SECURE mode using the same password.");

} // namespace

class TestCallChecks : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void isIP_data();
    void isIP();
    void isPrivateAddress_data();
    void isPrivateAddress();
    void callErrorMessage_data();
    void callErrorMessage();
    void firstFreeIndex();
    void lines();
};

void TestCallChecks::isIP_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("ip");

    // The rows show IsIP wants exactly four dot-separated parts, each at most 255, with leading
    // zeros allowed ("0255" passes), and no sign, spaces or line ends; a run of digits too long
    // for any number fails instead of wrapping.
    const QList<std::pair<const char *, bool>> rows = {
        { "127.0.0.1", true },
        { "0.0.0.0", true },
        { "255.255.255.255", true },
        { "1..2.3", true }, // an empty part reads as 0
        { "1...2", true },
        { "001.002.003.0255", true },
        { "1.2.3", false },
        { "1.2.3.4.5", false },
        { ".1.2.3", false },
        { "1.2.3.4.", false },
        { "...", false },
        { "256.1.1.1", false },
        { "1.2.3.256", false },
        { "99999999999999999999.1.1.1", false },
        { "1.2.3.-4", false },
        { " 1.2.3.4", false },
        { "1.2.3.4 ", false },
        { "1.2.3.4\r\n", false },
        { "localhost", false },
        { "example.org", false },
        { "::1", false },
        { "Enter IP Address", false },
        { "", false },
    };
    for (const auto &[address, ip] : rows)
        QTest::newRow(*address ? address : "(empty)") << QString::fromLatin1(address) << ip;
    // These need QStringLiteral because the rows above go through fromLatin1, which cannot carry
    // non-ASCII digits; only ASCII digits count.
    QTest::newRow("full-width digit") << QStringLiteral("１.2.3.4") << false;
    QTest::newRow("Arabic-Indic digit") << QStringLiteral("\u0661.2.3.4") << false;
}

void TestCallChecks::isIP()
{
    QFETCH(QString, address);
    QFETCH(bool, ip);
    QCOMPARE(IsIP(address), ip);
}

void TestCallChecks::isPrivateAddress_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("isPrivate");

    // The rows show only the prefixes "10.", "172.16." and "192.168." match, so "10" with no dot
    // fails and loopback is not private.
    const QList<std::pair<const char *, bool>> rows = {
        { "10.0.0.1", true },
        { "10.255.255.255", true },
        { "172.16.0.1", true },
        { "172.16.255.1", true },
        { "172.17.0.1", false }, // only 172.16. counts
        { "172.31.255.255", false },
        { "192.168.1.1", true },
        { "192.169.1.1", false },
        { "100.1.1.1", false },
        { "110.1.1.1", false },
        { "127.0.0.1", false },
        { "8.8.8.8", false },
        { "10", false },
        { "", false },
    };
    for (const auto &[address, isPrivate] : rows)
        QTest::newRow(*address ? address : "(empty)") << QString::fromLatin1(address) << isPrivate;
}

void TestCallChecks::isPrivateAddress()
{
    QFETCH(QString, address);
    QFETCH(bool, isPrivate);
    QCOMPARE(IsPrivateAddress(address), isPrivate);
}

void TestCallChecks::callErrorMessage_data()
{
    QTest::addColumn<QString>("called");
    QTest::addColumn<QString>("own");
    QTest::addColumn<bool>("defaultKey");
    QTest::addColumn<QString>("text");

    struct Row {
        const char *name;
        const char *called;
        const char *own;
        bool defaultKey;
        QString text;
    };
    const QList<Row> rows = {
        { "private from private", "192.168.1.20", "10.0.0.5", true, TextA },
        { "private from 172.16", "10.1.1.1", "172.16.4.4", true, TextA },
        { "private from public", "172.16.0.9", "198.51.100.7", true, TextB },
        { "private from loopback", "192.168.0.2", "127.0.0.1", true, TextB },
        { "172.17 counts as public", "172.17.0.9", "10.0.0.5", true, TextC },
        { "public from private", "198.51.100.7", "192.168.1.20", true, TextC },
        { "public from public", "203.0.113.1", "198.51.100.7", true, TextC },
        { "host name", "localhost", "127.0.0.2", true, TextC },
        { "private, Ultra-Secure", "10.0.0.6", "10.0.0.5", false, TextA + UltraNote },
        { "private from public, Ultra-Secure", "10.0.0.6", "203.0.113.1", false,
            TextB + UltraNote },
        { "public, Ultra-Secure", "203.0.113.1", "10.0.0.5", false, TextC + UltraNote },
    };
    for (const Row &row : rows) {
        QTest::newRow(row.name) << QString::fromLatin1(row.called) << QString::fromLatin1(row.own)
                                << row.defaultKey << row.text;
    }
}

void TestCallChecks::callErrorMessage()
{
    QFETCH(QString, called);
    QFETCH(QString, own);
    QFETCH(bool, defaultKey);
    QFETCH(QString, text);
    QCOMPARE(CallErrorMessage(called, own, defaultKey), text);
}

// Element 0 exists from the start, so calls take 1 and up, and released indexes come back.
void TestCallChecks::firstFreeIndex()
{
    Clock clock;
    SocketArray array(QStringLiteral("sck_Send"), clock);
    // With only element 0 loaded, the first free index is 1.
    QCOMPARE(FirstFreeIndex(array), 1);
    QVERIFY(array.Load(1));
    QVERIFY(array.Load(2));
    QVERIFY(array.Load(4));
    // Elements 1, 2 and 4 are loaded, so the gap at 3 is returned before 5.
    QCOMPARE(FirstFreeIndex(array), 3);
    QVERIFY(array.Load(3));
    QCOMPARE(FirstFreeIndex(array), 5);
    QVERIFY(array.Unload(2));
    // The lowest gap is returned, so 2 comes back once it is unloaded.
    QCOMPARE(FirstFreeIndex(array), 2);
}

void TestCallChecks::lines()
{
    // The address is placed in the middle of fixed text; the two spaces after the first period are
    // part of the expected line.
    QCOMPARE(FailedAuthenticationLine(QStringLiteral("127.0.0.2")),
        QStringLiteral("Connection attempt from 127.0.0.2 rejected due to failed authentication.  "
                       "Ensure passwords for this session match."));
    QCOMPARE(
        NoAnswerLine(QStringLiteral("127.0.0.3")), QStringLiteral("No answer from 127.0.0.3."));
}

QTEST_GUILESS_MAIN(TestCallChecks)
#include "tst_CallChecks.moc"
