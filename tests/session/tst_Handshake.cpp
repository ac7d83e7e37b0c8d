/*
 * Tests the handshake exchange. The caller builds a frame, the called side checks it with
 * `CheckHandshake`, answers with `EncryptReturnHandshake`, and the caller checks the answer with
 * `ReadReturnHandshake` against its own user key and session token. Two sample selves, caller and
 * called, are built once and shared by every test. Refusal rows build frames from chosen plain
 * values through `frameOf`, so one field at a time can be changed and the resulting
 * `HandshakeOutcome` compared. `cleanPeerText` is tested on its own and again through both checks
 * on peer-supplied person text.
 */
#include "profiles/TaggedFields.h"
#include "services/Cipher.h"
#include "session/Frames.h"
#include "session/Handshake.h"
#include "session/PeerValues.h"
#include "support/SampleFrames.h"

#include <QTest>

using namespace vqv;
using vqv::test::DefaultPassKey;

// Registering the enum lets `HandshakeOutcome` serve as a QTest data column type.
Q_DECLARE_METATYPE(vqv::HandshakeOutcome)

namespace {

// A handshake frame built from plain values of our choosing, each encrypted as copies do.
QByteArray frameOf(
    Cipher &cipher, const QByteArray &passKey, QByteArrayView start, const HandshakePlain &plain)
{
    // Each of the four plain values is encrypted separately with the given pass key under the
    // given start marker, so rows can build frames the builders never would.
    return handshakeFrame(start, cipher.encryptText(passKey, plain.first),
        cipher.encryptText(passKey, plain.userKey), cipher.encryptText(passKey, plain.ip),
        cipher.encryptText(passKey, plain.person));
}

// Builds the handshake person record with the tags in the order `wireLayout` expects; an empty
// `callee` stands for a typed address with no known callee.
QByteArray personA(const QByteArray &name, const QByteArray &phone, const QByteArray &mail,
    const QByteArray &callee, const QByteArray &location)
{
    return composeTaggedFields({ { "<$NAME$>", name }, { "<$PHON$>", phone }, { "<$MAIL$>", mail },
        { "<$WITC$>", callee }, { "<$LOCA$>", location } });
}

// Builds the answer person record; `<$KEYR$>` carries the echoed session token, and phone, mail
// and location are fixed filler values.
QByteArray personB(const QByteArray &name, const QByteArray &callee, const QByteArray &token)
{
    return composeTaggedFields({ { "<$NAME$>", name }, { "<$PHON$>", "1" }, { "<$MAIL$>", "m" },
        { "<$WITC$>", callee }, { "<$KEYR$>", token }, { "<$LOCA$>", "here" } });
}

// The reader's decoded view must match the sender's own values; `reportedIp` comes from the
// sender's `localIp`.
void verifyPeer(const PeerHandshake &peer, const HandshakeSelf &self)
{
    QCOMPARE(peer.sessionToken, self.sessionToken);
    QCOMPARE(peer.userKey, self.userKey);
    QCOMPARE(peer.reportedIp, self.localIp);
    QCOMPARE(peer.displayName, self.displayName);
    QCOMPARE(peer.phone, self.phone);
    QCOMPARE(peer.eMail, self.eMail);
    QCOMPARE(peer.location, self.location);
}

bool hasForbiddenText(const QString &text)
{
    // Flags tag and marker pairs, line breaks and NUL; a single '<', '$' or '>' on its own passes.
    for (const char *bad : { "<$", "$>", "<<", ">>", "\r", "\n" }) {
        if (text.contains(QLatin1String(bad)))
            return true;
    }
    return text.contains(QChar(0));
}

} // namespace

class TestHandshake : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void sessionToken();
    void wireLayout();
    void joins_data();
    void joins();
    void refusedHandshake_data();
    void refusedHandshake();
    void refusedAnswer_data();
    void refusedAnswer();
    void cleaning_data();
    void cleaning();
    void hostilePersonData();

private:
    Cipher m_cipher;
    HandshakeSelf m_caller;
    HandshakeSelf m_called;
};

void TestHandshake::initTestCase()
{
    // The caller's name holds a non-ASCII letter, so `wireLayout` can check its UTF-8 bytes.
    m_caller
        = vqv::test::sampleSelf(m_cipher, QStringLiteral("Ann Ö"), QStringLiteral("127.0.0.2"));
    m_called = vqv::test::sampleSelf(m_cipher, QStringLiteral("Bob"), QStringLiteral("127.0.0.3"));
}

void TestHandshake::sessionToken()
{
    const QByteArray a = MakeSessionToken(m_cipher);
    // A token is 88 characters long, passes `isSessionToken`, is usable as a Cipher key, and two
    // calls give different tokens.
    QCOMPARE(a.size(), 88);
    QVERIFY(isSessionToken(a));
    QVERIFY(!Cipher::KeyFromText(a).isNull());
    QVERIFY(MakeSessionToken(m_cipher) != a);
}

// The frames hold exactly the values in their order, each field encrypted on its own.
void TestHandshake::wireLayout()
{
    const QByteArray callee = m_called.userKey;
    const QByteArray frame = BuildHandshake(m_cipher, DefaultPassKey, m_caller, callee);
    QVERIFY(frame.startsWith("<<$$EHS$$>>"));
    const HandshakePlain plain
        = decryptHandshakeFields(m_cipher, DefaultPassKey, frame, Wire::Handshake);
    // The handshake's first value is the token with the proof word appended.
    QCOMPARE(plain.first, m_caller.sessionToken + "Quorivane-QV");
    QCOMPARE(plain.userKey, m_caller.userKey);
    QCOMPARE(plain.ip, QByteArray("127.0.0.2"));
    // "\xc3\x96" and "\xc3\xb6" are the UTF-8 bytes of "Ö" and "ö" in the sample values.
    QCOMPARE(plain.person,
        "<$NAME$>Ann \xc3\x96<$PHON$>+1 555 0100<$MAIL$>ann \xc3\xb6@example.org<$WITC$>" + callee
            + "<$LOCA$>Malm\xc3\xb6");
    QVERIFY(frame.indexOf("<<##QVN##>>") < frame.indexOf("<<$$RIP$$>>"));
    QVERIFY(frame.indexOf("<<$$RIP$$>>") < frame.indexOf("<<$$OTH$$>>"));
    // Cipher text holds no marker character: every one of them belongs to the four markers.
    QCOMPARE(frame.count('#'), 4);
    QCOMPARE(frame.count('$'), 12);
    QCOMPARE(frame.count('<'), 8);

    const QByteArray answer = EncryptReturnHandshake(
        m_cipher, DefaultPassKey, m_called, m_caller.userKey, m_caller.sessionToken);
    QVERIFY(answer.startsWith("<<$$EHR$$>>"));
    const HandshakePlain back
        = decryptHandshakeFields(m_cipher, DefaultPassKey, answer, Wire::HandshakeAnswer);
    // Unlike the handshake, the answer's first value is the bare token with no proof word.
    QCOMPARE(back.first, m_called.sessionToken);
    QCOMPARE(back.userKey, m_called.userKey);
    QCOMPARE(back.ip, QByteArray("127.0.0.3"));
    // The answer echoes the caller's user key under `<$WITC$>` and the caller's token under
    // `<$KEYR$>`.
    QCOMPARE(back.person,
        "<$NAME$>Bob<$PHON$>+1 555 0100<$MAIL$>bob@example.org<$WITC$>" + m_caller.userKey
            + "<$KEYR$>" + m_caller.sessionToken + "<$LOCA$>Malm\xc3\xb6");
}

void TestHandshake::joins_data()
{
    QTest::addColumn<QByteArray>("passKey");
    QTest::addColumn<bool>("calleeKnown");
    QTest::addColumn<bool>("echoInLowerCase");

    QTest::newRow("Secure, typed address") << DefaultPassKey << false << false;
    QTest::newRow("Secure, from the address book") << DefaultPassKey << true << false;
    QTest::newRow("Ultra-Secure, equal passwords")
        << QByteArray("same password and the ultra suffix") << false << false;
    QTest::newRow("user key echoed in lower case") << DefaultPassKey << false << true;
}

void TestHandshake::joins()
{
    QFETCH(QByteArray, passKey);
    QFETCH(bool, calleeKnown);
    QFETCH(bool, echoInLowerCase);

    // An empty callee key, as from a typed address, is still accepted.
    const QByteArray frame = BuildHandshake(
        m_cipher, passKey, m_caller, calleeKnown ? m_called.userKey : QByteArray());
    const HandshakeCheck check = CheckHandshake(m_cipher, passKey, frame, m_called.userKey);
    QCOMPARE(check.outcome, HandshakeOutcome::Accepted);
    verifyPeer(check.peer, m_caller);

    // A lower-case echo of the user key is still accepted, while a lower-case echoed token is
    // refused in `refusedAnswer_data`.
    const QByteArray echoedKey
        = echoInLowerCase ? check.peer.userKey.toLower() : check.peer.userKey;
    const QByteArray answer
        = EncryptReturnHandshake(m_cipher, passKey, m_called, echoedKey, check.peer.sessionToken);
    const HandshakeCheck back
        = ReadReturnHandshake(m_cipher, passKey, answer, m_caller.userKey, m_caller.sessionToken);
    QCOMPARE(back.outcome, HandshakeOutcome::Accepted);
    verifyPeer(back.peer, m_called);
}

void TestHandshake::refusedHandshake_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<HandshakeOutcome>("outcome");

    // A valid handshake with an empty callee; each row below changes one value of a copy.
    const HandshakePlain good { m_caller.sessionToken + "Quorivane-QV", m_caller.userKey,
        "127.0.0.2", personA("Ann", "1", "a@b", "", "Here") };
    const auto with = [&](auto change) {
        HandshakePlain plain = good;
        change(plain);
        return frameOf(m_cipher, DefaultPassKey, Wire::Handshake, plain);
    };
    using O = HandshakeOutcome;

    QTest::newRow("the frame as built") << with([](HandshakePlain &) {}) << O::Accepted;
    QTest::newRow("another pass key") << BuildHandshake(m_cipher, "another pass key", m_caller,
        QByteArray()) << O::FailedAuthentication;
    QTest::newRow("proof word with a trailing space")
        << with([](HandshakePlain &p) { p.first += ' '; }) << O::FailedAuthentication;
    // Truncating to 88 keeps the token but drops the proof word, which counts as failed
    // authentication, not as invalid values.
    QTest::newRow("first value of 88 characters")
        << with([](HandshakePlain &p) { p.first.truncate(88); }) << O::FailedAuthentication;
    QTest::newRow("first value shorter than the token")
        << with([](HandshakePlain &p) { p.first = "Quorivane-QV"; }) << O::FailedAuthentication;
    // Renaming one field marker makes the frame unreadable, which is reported the same way as a
    // wrong pass key.
    QTest::newRow("a field marker missing")
        << with([](HandshakePlain &) {}).replace("<<$$RIP$$>>", "<<$$XXX$$>>")
        << O::FailedAuthentication;
    QTest::newRow("markers without payload")
        << QByteArray("<<$$EHS$$>><<##QVN##>><<$$RIP$$>><<$$OTH$$>>") << O::FailedAuthentication;
    // A callee key naming anyone but the checking side gives WrongCallee; the next row shows the
    // comparison respects letter case.
    QTest::newRow("callee key names someone else") << with([&](HandshakePlain &p) {
        p.person = personA("Ann", "1", "a@b", m_caller.userKey, "Here");
    }) << O::WrongCallee;
    QTest::newRow("callee key in another letter case") << with([&](HandshakePlain &p) {
        p.person = personA("Ann", "1", "a@b", m_called.userKey.toLower(), "Here");
    }) << O::WrongCallee;
    // The proof word is intact, so lower-casing the token is judged as an invalid value rather
    // than an authentication failure.
    QTest::newRow("token in lower case")
        << with([](HandshakePlain &p) { p.first = p.first.first(88).toLower() + "Quorivane-QV"; })
        << O::InvalidValues;
    // The first 8 token characters become tag text, which makes the token invalid.
    QTest::newRow("token with a tag")
        << with([](HandshakePlain &p) { p.first.replace(0, 8, "<$NAME$>"); }) << O::InvalidValues;
    // One character short, one character long, one character outside the alphabet, or empty: each
    // fails the user key check.
    QTest::newRow("user key too short")
        << with([](HandshakePlain &p) { p.userKey.chop(1); }) << O::InvalidValues;
    QTest::newRow("user key too long")
        << with([](HandshakePlain &p) { p.userKey += 'A'; }) << O::InvalidValues;
    QTest::newRow("user key outside the alphabet")
        << with([](HandshakePlain &p) { p.userKey[3] = 'G'; }) << O::InvalidValues;
    QTest::newRow("empty user key")
        << with([](HandshakePlain &p) { p.userKey.clear(); }) << O::InvalidValues;
    // Only a dotted four-part address passes: three parts, a host name or trailing line breaks are
    // each invalid.
    QTest::newRow("IP address of three parts")
        << with([](HandshakePlain &p) { p.ip = "1.2.3"; }) << O::InvalidValues;
    QTest::newRow("host name for an IP address")
        << with([](HandshakePlain &p) { p.ip = "localhost"; }) << O::InvalidValues;
    QTest::newRow("IP address with a line break")
        << with([](HandshakePlain &p) { p.ip = "1.2.3.4\r\n"; }) << O::InvalidValues;
}

void TestHandshake::refusedHandshake()
{
    QFETCH(QByteArray, frame);
    QFETCH(HandshakeOutcome, outcome);
    // The check runs on the called side, against the called user's key.
    const HandshakeCheck check = CheckHandshake(m_cipher, DefaultPassKey, frame, m_called.userKey);
    QCOMPARE(check.outcome, outcome);
    // `accepted()` must be true for the Accepted outcome only.
    QCOMPARE(check.accepted(), outcome == HandshakeOutcome::Accepted);
}

void TestHandshake::refusedAnswer_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<HandshakeOutcome>("outcome");

    // A valid answer, echoing the caller's user key and token; each row below changes one value of
    // a copy.
    const HandshakePlain good { m_called.sessionToken, m_called.userKey, "127.0.0.3",
        personB("Bob", m_caller.userKey, m_caller.sessionToken) };
    const auto with = [&](auto change) {
        HandshakePlain plain = good;
        change(plain);
        return frameOf(m_cipher, DefaultPassKey, Wire::HandshakeAnswer, plain);
    };
    using O = HandshakeOutcome;

    QTest::newRow("the answer as built") << with([](HandshakePlain &) {}) << O::Accepted;
    QTest::newRow("another pass key") << EncryptReturnHandshake(
        m_cipher, "another", m_called, m_caller.userKey, m_caller.sessionToken)
                                      << O::FailedAuthentication;
    // In an answer, a wrong echoed user key is an authentication failure, not WrongCallee as it is
    // in a handshake.
    QTest::newRow("echoes another user key") << with([&](HandshakePlain &p) {
        p.person = personB("Bob", m_called.userKey, m_caller.sessionToken);
    }) << O::FailedAuthentication;
    QTest::newRow("echoes another session token") << with([&](HandshakePlain &p) {
        p.person = personB("Bob", m_caller.userKey, m_called.sessionToken);
    }) << O::FailedAuthentication;
    QTest::newRow("echoes the token in lower case") << with([&](HandshakePlain &p) {
        p.person = personB("Bob", m_caller.userKey, m_caller.sessionToken.toLower());
    }) << O::FailedAuthentication;
    // A handshake carries a different start marker, so it is refused where an answer is expected.
    QTest::newRow("a handshake instead of an answer") << BuildHandshake(m_cipher, DefaultPassKey,
        m_called, m_caller.userKey) << O::FailedAuthentication;
    // The proof word belongs only in the handshake, so on an answer token it makes the value
    // invalid.
    QTest::newRow("token with the proof word")
        << with([](HandshakePlain &p) { p.first += "Quorivane-QV"; }) << O::InvalidValues;
    QTest::newRow("user key outside the alphabet")
        << with([](HandshakePlain &p) { p.userKey[0] = 'z'; }) << O::InvalidValues;
    QTest::newRow("IP address out of range")
        << with([](HandshakePlain &p) { p.ip = "256.1.1.1"; }) << O::InvalidValues;
}

void TestHandshake::refusedAnswer()
{
    QFETCH(QByteArray, frame);
    QFETCH(HandshakeOutcome, outcome);
    const HandshakeCheck check = ReadReturnHandshake(
        m_cipher, DefaultPassKey, frame, m_caller.userKey, m_caller.sessionToken);
    QCOMPARE(check.outcome, outcome);
}

void TestHandshake::cleaning_data()
{
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<int>("maxChars");
    QTest::addColumn<QString>("clean");

    QTest::newRow("plain") << QByteArray("Ann Lee") << 40 << QStringLiteral("Ann Lee");
    QTest::newRow("UTF-8 kept") << QByteArray("Zo\xc3\xab \xc3\x85") << 40
                                << QStringLiteral("Zoë Å");
    // Tag pairs are removed and the letters between them stay.
    QTest::newRow("tag text") << QByteArray("a<$NAME$>b") << 40 << QStringLiteral("aNAMEb");
    QTest::newRow("marker text") << QByteArray("x<<$$EHS$$>>y") << 40 << QStringLiteral("x$$EHSy");
    QTest::newRow("nested") << QByteArray("<<$<$$>$>>") << 40 << QString();
    // Removing "\r" and "\n" joins "<$" and "$>", which are then removed too, so removal repeats
    // until no forbidden text remains; "nested" above ends empty the same way.
    QTest::newRow("joined by removal") << QByteArray("<\r$x$\n>") << 40 << QStringLiteral("x");
    QTest::newRow("line breaks and NUL")
        << QByteArray("a\r\nb\0c", 6) << 40 << QStringLiteral("abc");
    QTest::newRow("single signs stay")
        << QByteArray("a<b $5 c>d #") << 40 << QStringLiteral("a<b $5 c>d #");
    // The length limit counts characters, not bytes: 41 two-byte "é" are cut to 40.
    QTest::newRow("name cut to 40") << QByteArray(100, 'n') << 40 << QString(40, u'n');
    QTest::newRow("phone cut to 25") << QByteArray(26, '1') << 25 << QString(25, u'1');
    QTest::newRow("cut counts characters")
        << QByteArray("\xc3\xa9").repeated(41) << 40 << QString(40, u'é');
    // Each emoji takes two UTF-16 units, so "a" plus 12 emoji is 1 + 24 = 25 units, exactly the
    // limit.
    QTest::newRow("cut keeps surrogate pairs whole")
        << QByteArray("a") + QByteArray("\xf0\x9f\x98\x80").repeated(20) << 25
        << QStringLiteral("a") + QStringLiteral("\U0001F600").repeated(12);
    // The 100 bytes of "<$" are removed before the cut, so "tail" survives a limit of 30.
    QTest::newRow("cleaned before the cut")
        << QByteArray("<$").repeated(50) + "tail" << 30 << QStringLiteral("tail");
}

void TestHandshake::cleaning()
{
    QFETCH(QByteArray, raw);
    QFETCH(int, maxChars);
    QFETCH(QString, clean);
    const QString out = cleanPeerText(raw, maxChars);
    QCOMPARE(out, clean);
    QVERIFY(!hasForbiddenText(out));
}

// Values from a peer arrive cleaned and cut, through the whole handshake and answer.
void TestHandshake::hostilePersonData()
{
    // Tag text, a marker, CRLF, NUL and 200 'x' go into every person field.
    const QByteArray hostile = QByteArray("<$KEYR$>\r\n<<$$ULD$$>>") + '\0' + QByteArray(200, 'x');
    const HandshakePlain plain { m_caller.sessionToken + "Quorivane-QV", m_caller.userKey,
        "127.0.0.2", personA("A<$B" + hostile, hostile, hostile, "", hostile) };
    const HandshakeCheck check = CheckHandshake(m_cipher, DefaultPassKey,
        frameOf(m_cipher, DefaultPassKey, Wire::Handshake, plain), m_called.userKey);
    QCOMPARE(check.outcome, HandshakeOutcome::Accepted);
    // "A<$B" cleans to "AB", the tag text to "KEYR" and the marker to "$$ULD"; with the line break
    // and NUL gone, 11 characters plus 29 'x' fill the 40-character name limit.
    QCOMPARE(check.peer.displayName, QStringLiteral("ABKEYR$$ULD") + QString(29, u'x'));
    // Each field is cut to its own limit: phone 25, mail 40, location 30.
    QCOMPARE(check.peer.phone.size(), 25);
    QCOMPARE(check.peer.eMail.size(), 40);
    QCOMPARE(check.peer.location.size(), 30);
    for (const QString &value :
        { check.peer.displayName, check.peer.phone, check.peer.eMail, check.peer.location })
        QVERIFY2(!hasForbiddenText(value), qPrintable(value));

    // A name holding the next tag cuts the name there, as any tagged record does.
    const HandshakePlain cut { m_called.sessionToken, m_called.userKey, "127.0.0.3",
        personB("Bob<$PHON$>evil", m_caller.userKey, m_caller.sessionToken) };
    // The name in this answer holds the `<$PHON$>` tag, so the record parser ends the name there
    // and only "Bob" remains.
    const HandshakeCheck back = ReadReturnHandshake(m_cipher, DefaultPassKey,
        frameOf(m_cipher, DefaultPassKey, Wire::HandshakeAnswer, cut), m_caller.userKey,
        m_caller.sessionToken);
    QCOMPARE(back.outcome, HandshakeOutcome::Accepted);
    QCOMPARE(back.peer.displayName, QStringLiteral("Bob"));
}

QTEST_GUILESS_MAIN(TestHandshake)
#include "tst_Handshake.moc"
