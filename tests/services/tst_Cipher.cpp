/*
 * Exercises the Cipher service and its CryptoBuffer against pinned answers and through round
 * trips: pass-phrase key derivation and its cache, random keys and their checked hex text,
 * authenticated encryption of buffers, text and files, and the rejection of damaged input. One
 * shared Cipher derives both key sizes once in initTestCase, and later tests reuse those keys.
 * Tests about caching, round counts and worker derivations build their own objects, often a pair
 * in which the second shares the first's cache. Results come back as CipherResult, whose ok flag,
 * not an empty buffer, tells failure apart from empty plain text. Progress is watched with a
 * QSignalSpy on the Progress signal.
 */
#include "services/Cipher.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using vqv::Cipher;
using vqv::CipherForm;
using vqv::CipherKey;
using vqv::CipherResult;
using vqv::CryptoBuffer;

// Registers CipherKey with the meta-type system, which QTest needs before decryptFailures_data can
// use it as a column type.
Q_DECLARE_METATYPE(vqv::CipherKey)

namespace {

// Pinned with Python's hashlib.pbkdf2_hmac and the cryptography package's AESGCM, so the stored
// and wire formats cannot drift.
const QByteArray Phrase = "correct horse battery staple";
// Upper-case hex of the 32 bytes that 256-bit derivation from Phrase must yield;
// oneDerivationPerKey turns it back into bytes with fromHex.
const QByteArray Key256Hex = "E4F945FC5F08F032B4BE6E32B99E75340633823A7F73B7A1EB03E2226209955D";
// The 16-byte counterpart for 128-bit keys: 32 hex characters against 64.
const QByteArray Key128Hex = "D5C8B09B529C2F78D5B9B040583C13AC";

// Fills size bytes from a generator seeded with seed, so a seed gives the same bytes on every run;
// bounded(256) yields values 0 to 255, so every byte value can occur.
QByteArray randomBytes(qsizetype size, quint32 seed)
{
    QRandomGenerator generator(seed);
    QByteArray bytes(size, Qt::Uninitialized);
    for (char &c : bytes)
        c = char(generator.bounded(256));
    return bytes;
}

// A failed open or short write is recorded against the running test, though QVERIFY returns only
// from this helper.
void writeFile(const QString &path, const QByteArray &data)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(data), data.size());
}

// A file that cannot be opened reads as the marker text, which matches no expected contents, so a
// missing output fails a comparison instead of passing as empty.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Converts raw bytes to the printable form by filling a CryptoBuffer as Raw and reading it as
// Printable; the failure rows use it to re-encode altered raw bytes.
QByteArray toPrintable(const QByteArray &raw)
{
    CryptoBuffer buffer;
    buffer.FillBuffer(raw, CipherForm::Raw);
    return buffer.ReadBuffer(CipherForm::Printable);
}

// Whole percents, strictly rising, starting at 0 and ending at 100.
void verifyProgress(const QSignalSpy &spy)
{
    // Two emissions at least, so 0 and 100 arrive as separate signals even for empty input; the
    // strict rise also rules out a repeated percent.
    QVERIFY(spy.size() >= 2);
    QCOMPARE(spy.first().at(0).toInt(), 0);
    QCOMPARE(spy.last().at(0).toInt(), 100);
    for (qsizetype i = 1; i < spy.size(); ++i)
        QVERIFY2(spy.at(i).at(0).toInt() > spy.at(i - 1).at(0).toInt(), "progress not rising");
}

} // namespace

class TestCipher : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void makeKeyKnownAnswer_data();
    void makeKeyKnownAnswer();
    void unsupportedSizes();
    void knownCipherText_data();
    void knownCipherText();
    void textRoundTrip_data();
    void textRoundTrip();
    void textHelpers();
    void decryptFailures_data();
    void decryptFailures();
    void keyText_data();
    void keyText();
    void keyTextRejected_data();
    void keyTextRejected();
    void bufferFiles();
    void fileRoundTrip_data();
    void fileRoundTrip();
    void failedDecryptKeepsTarget_data();
    void failedDecryptKeepsTarget();
    void failedEncryptWritesNothing();
    void keyRoundsAreSharedAndClearTheCache();
    void oneDerivationPerKey_data();
    void oneDerivationPerKey();
    void ownerEndsWhileDeriving();

private:
    // One derivation per size for the whole run; later MakeKey calls come from the cache.
    Cipher m_cipher;
    // Both are set once in initTestCase and read by later tests, so those tests pay for no
    // derivation of their own.
    CipherKey m_key256;
    CipherKey m_key128;
};

// Runs before every other slot; these two calls fill m_cipher's cache, and checking bits here
// catches a null key before later tests depend on it.
void TestCipher::initTestCase()
{
    m_key256 = m_cipher.MakeKey(Phrase, 256);
    m_key128 = m_cipher.MakeKey(Phrase, 128);
    QCOMPARE(m_key256.bits, 256);
    QCOMPARE(m_key128.bits, 128);
}

void TestCipher::makeKeyKnownAnswer_data()
{
    QTest::addColumn<int>("bits");
    QTest::addColumn<QByteArray>("keyHex");
    QTest::addColumn<QByteArray>("keyText");
    // The key text column is the key's hex plus 24 more upper-case hex characters: 64 + 24 = 88
    // characters for 256 bits, and 32 + 24 = 56 for 128, the lengths keyText expects.
    QTest::newRow("256") << 256 << Key256Hex << Key256Hex + "BC18034A87E227C25BB29232";
    QTest::newRow("128") << 128 << Key128Hex << Key128Hex + "98FD5BF862F4E30301BEDBBC";
}

void TestCipher::makeKeyKnownAnswer()
{
    QFETCH(int, bits);
    QFETCH(QByteArray, keyHex);
    QFETCH(QByteArray, keyText);
    // A separate object with a cache of its own derives the key again: same phrase, same key.
    Cipher fresh;
    // The second constructor argument makes sharing use fresh's cache, so its MakeKey below is
    // answered with the key fresh has just derived.
    Cipher sharing(nullptr, &fresh);
    const CipherKey key = fresh.MakeKey(Phrase, bits);
    QCOMPARE(key.bits, bits);
    QCOMPARE(key.bytes.toHex().toUpper(), keyHex);
    QCOMPARE(sharing.MakeKey(Phrase, bits).bytes, key.bytes);
    // m_cipher's cache, filled in initTestCase, must agree with the newly derived key, which ties
    // every cached key in the run to the pinned values.
    QCOMPARE(m_cipher.MakeKey(Phrase, bits).bytes, key.bytes);
    QCOMPARE(Cipher::KeyText(key), keyText);
}

void TestCipher::unsupportedSizes()
{
    // Only 256 and 128 bits are accepted: 192-bit derivation and 64-bit random keys both come back
    // null.
    QVERIFY(m_cipher.MakeKey(Phrase, 192).isNull());
    QVERIFY(m_cipher.MakeRandomKey(64).isNull());
    CryptoBuffer plain;
    plain.FillBuffer("text", CipherForm::Raw);
    // A key whose size does not match its bits is refused, not truncated.
    const CipherResult result = m_cipher.Encrypt(plain, CipherKey { m_key256.bytes, 128 });
    QVERIFY(!result.ok);
    QVERIFY(result.buffer.data().isEmpty());
    // KeyText of a default-constructed key is empty, with no checksum appended.
    QVERIFY(Cipher::KeyText(CipherKey {}).isEmpty());
}

void TestCipher::knownCipherText_data()
{
    QTest::addColumn<int>("bits");
    QTest::addColumn<QByteArray>("printable");
    // Each printable value is base64 of 42 raw bytes (12 of nonce, 14 of cipher text for the
    // 14-byte plain text and 16 of tag), which gives 56 characters with no padding.
    QTest::newRow("256") << 256
                         << QByteArray("AAECAwQFBgcICQoL9Mj3KZWyBPkTMpGbhBKT5MSNrCW+nJic5RL9bY9H");
    QTest::newRow("128") << 128
                         << QByteArray("AAECAwQFBgcICQoLK5Q9lY51JU4lkn/58iXonaly1hjRSrX79Y7KDKsi");
}

void TestCipher::knownCipherText()
{
    QFETCH(int, bits);
    QFETCH(QByteArray, printable);
    // decryptText derives the key from the phrase, here answered from m_cipher's cache, and
    // decodes the printable form before decrypting.
    const CipherResult result = m_cipher.decryptText(Phrase, printable, bits);
    QVERIFY(result.ok);
    QCOMPARE(result.buffer.ReadBuffer(CipherForm::Raw), QByteArray("Hello, peer!\r\n"));
}

void TestCipher::textRoundTrip_data()
{
    QTest::addColumn<int>("bits");
    QTest::addColumn<QByteArray>("plain");
    // The explicit length 34 keeps the embedded zero byte and everything after it, which a plain C
    // string would cut; the bytes mix CR, LF, 0x00, 0x01, 0xff and frame-marker text.
    const QByteArray binary("line one\r\nline two\n\0\x01\xff<<$$CHT$$>>\r", 34);
    const QByteArray utf8 = QStringLiteral("Grüße, 你好, Привет 🙂").toUtf8();
    // 3 MiB plus 5 bytes from seed 7, the same bytes on each run.
    const QByteArray large = randomBytes(3 * 1024 * 1024 + 5, 7);
    for (int bits : { 256, 128 }) {
        const QByteArray size = QByteArray::number(bits);
        // QByteArray("") rather than a default array, so the row feeds an empty but non-null
        // input.
        QTest::newRow("empty " + size) << bits << QByteArray("");
        QTest::newRow("binary " + size) << bits << binary;
        QTest::newRow("utf-8 " + size) << bits << utf8;
        QTest::newRow("large " + size) << bits << large;
    }
}

void TestCipher::textRoundTrip()
{
    QFETCH(int, bits);
    QFETCH(QByteArray, plain);
    // Reuses the keys from initTestCase, so no row pays for a derivation.
    const CipherKey key = bits == 256 ? m_key256 : m_key128;
    CryptoBuffer in;
    in.FillBuffer(plain, CipherForm::Raw);
    // The spy exists before Encrypt, so it records every Progress emission of this one call.
    QSignalSpy progress(&m_cipher, &Cipher::Progress);
    const CipherResult sealed = m_cipher.Encrypt(in, key);
    QVERIFY(sealed.ok);
    verifyProgress(progress);
    // Sealed size is the plain size plus 12 nonce bytes plus 16 tag bytes; an empty text gives 28
    // raw bytes, whose printable form is 40 characters ending in "==".
    QCOMPARE(sealed.buffer.data().size(), plain.size() + 12 + 16);

    const QByteArray printable = sealed.buffer.ReadBuffer(CipherForm::Printable);
    static const QRegularExpression base64("^[A-Za-z0-9+/]*={0,2}$");
    QVERIFY(base64.match(QString::fromLatin1(printable)).hasMatch());
    // Padded base64 always comes in groups of four characters; the regular expression alone would
    // also pass unpadded text.
    QCOMPARE(printable.size() % 4, 0);

    // A fresh nonce each time: the same plain text never gives the same cipher text.
    QVERIFY(m_cipher.Encrypt(in, key).buffer.data() != sealed.buffer.data());

    // Decrypts from the printable form rather than from the raw buffer, so decoding is part of the
    // round trip.
    CryptoBuffer back;
    back.FillBuffer(printable, CipherForm::Printable);
    const CipherResult opened = m_cipher.Decrypt(back, key);
    QVERIFY(opened.ok); // for the empty text too: empty and failed are told apart by ok
    QCOMPARE(opened.buffer.ReadBuffer(CipherForm::Raw), plain);
}

void TestCipher::textHelpers()
{
    // CR LF and marker-like text must come back byte for byte.
    const QByteArray plain = "hello\r\n<$NAME$>there";
    // encryptText and decryptText without a size use the same default, so these two calls pair up.
    const QByteArray printable = m_cipher.encryptText(Phrase, plain);
    QVERIFY(!printable.isEmpty());
    const CipherResult opened = m_cipher.decryptText(Phrase, printable);
    QVERIFY(opened.ok);
    QCOMPARE(opened.buffer.data(), plain);

    // The same helpers with 128 bits on both sides.
    const QByteArray printable128 = m_cipher.encryptText(Phrase, plain, 128);
    QCOMPARE(m_cipher.decryptText(Phrase, printable128, 128).buffer.data(), plain);
    // Under the other key size or another pass phrase nothing comes out.
    QVERIFY(!m_cipher.decryptText(Phrase, printable128, 256).ok);
    // A phrase one letter longer derives another key; the failed result carries no partial plain
    // text.
    const CipherResult wrong = m_cipher.decryptText("correct horse battery stapler", printable);
    QVERIFY(!wrong.ok);
    QVERIFY(wrong.buffer.data().isEmpty());
}

void TestCipher::decryptFailures_data()
{
    QTest::addColumn<QByteArray>("printable");
    QTest::addColumn<CipherKey>("key");

    // 16 bytes of plain text: 44 raw bytes, so the printable form ends in one "=".
    CryptoBuffer plain;
    plain.FillBuffer("attack at dawn!!", CipherForm::Raw);
    // Uses m_key256 and a fresh nonce, so raw differs from run to run; each damaged row below is
    // built from it, and the rest are written by hand.
    const QByteArray raw = m_cipher.Encrypt(plain, m_key256).buffer.data();
    QCOMPARE(raw.size(), 44);
    const QByteArray good = toPrintable(raw);
    QVERIFY(good.endsWith('=') && !good.endsWith("=="));
    // Flips the lowest bit of one raw byte and re-encodes it, so base64 checks cannot see the
    // damage and only authentication can catch it. With the nonce first and the tag last, byte 0
    // hits the nonce, byte 14 the cipher text after the 12-byte nonce, and the last byte the tag.
    auto flipped = [&](qsizetype at) {
        QByteArray copy = raw;
        copy[at] = char(copy[at] ^ 0x01);
        return toPrintable(copy);
    };
    // A canonical encoder leaves the low two bits of the character before a single "=" at zero,
    // because 44 bytes end in a 16-bit group spread over 18 bits. Adding 1 sets only one of those
    // unused bits and still gives a base64 character, so the decoded bytes stay the same and only
    // a strict decoder refuses the text.
    QByteArray nonCanonical = good;
    nonCanonical[nonCanonical.size() - 2] = char(nonCanonical.at(nonCanonical.size() - 2) + 1);

    QTest::newRow("wrong key") << good << m_cipher.MakeRandomKey(256);
    QTest::newRow("other key size") << good << m_key128;
    QTest::newRow("null key") << good << CipherKey {};
    // Length errors: 43 bytes, then 27 bytes, one short of the 28 that the nonce and tag alone
    // take.
    QTest::newRow("truncated by one") << toPrintable(raw.chopped(1)) << m_key256;
    QTest::newRow("shorter than nonce and tag") << toPrintable(raw.left(27)) << m_key256;
    QTest::newRow("tampered nonce") << flipped(0) << m_key256;
    QTest::newRow("tampered text") << flipped(14) << m_key256;
    QTest::newRow("tampered tag") << flipped(raw.size() - 1) << m_key256;
    // A trailing byte after a valid message must not be ignored.
    QTest::newRow("extra byte") << toPrintable(raw + 'x') << m_key256;
    // Not base64 at all: angle brackets and dollar signs lie outside the alphabet.
    QTest::newRow("markers") << QByteArray("<<$$CHT$$>>hello") << m_key256;
    QTest::newRow("padding dropped") << good.chopped(1) << m_key256;
    QTest::newRow("unused bits set") << nonCanonical << m_key256;
    // These rows test the decoder's strictness: line breaks, the URL-safe alphabet (with "-_-_"
    // appended so the text changes even when good holds no "+" or "/") and empty input are all
    // refused.
    QTest::newRow("line break") << good + "\r\n" << m_key256;
    QTest::newRow("url alphabet") << QByteArray(good).replace('+', '-').replace('/', '_') + "-_-_"
                                  << m_key256;
    QTest::newRow("empty") << QByteArray() << m_key256;
}

void TestCipher::decryptFailures()
{
    QFETCH(QByteArray, printable);
    QFETCH(CipherKey, key);
    // Filling may already fail on malformed text; either way Decrypt must report failure with an
    // empty buffer, so decoding and authentication rejects look the same to the caller.
    CryptoBuffer buffer;
    buffer.FillBuffer(printable, CipherForm::Printable);
    const CipherResult result = m_cipher.Decrypt(buffer, key);
    QVERIFY(!result.ok);
    QVERIFY(result.buffer.data().isEmpty());
}

void TestCipher::keyText_data()
{
    QTest::addColumn<int>("bits");
    QTest::addColumn<int>("length");
    QTest::newRow("256") << 256 << 88;
    QTest::newRow("128") << 128 << 56;
}

void TestCipher::keyText()
{
    QFETCH(int, bits);
    QFETCH(int, length);
    const CipherKey key = m_cipher.MakeRandomKey(bits);
    QCOMPARE(key.bits, bits);
    QCOMPARE(key.bytes.size(), bits / 8);
    // Two random keys of the same size must differ.
    QVERIFY(m_cipher.MakeRandomKey(bits).bytes != key.bytes);

    const QByteArray text = Cipher::KeyText(key);
    QCOMPARE(text.size(), length);
    static const QRegularExpression hex("^[0-9A-F]+$");
    QVERIFY(hex.match(QString::fromLatin1(text)).hasMatch());

    // KeyFromText recovers bits from the text as well as the bytes, so the length of the text
    // alone decides the key size.
    const CipherKey back = Cipher::KeyFromText(text);
    QCOMPARE(back.bits, bits);
    QCOMPARE(back.bytes, key.bytes);

    CryptoBuffer buffer;
    // The buffer's KeyText form holds only the key bytes, without the checksum characters, and
    // ReadBuffer writes the full text back out.
    buffer.FillBuffer(text, CipherForm::KeyText);
    QCOMPARE(buffer.data(), key.bytes);
    QCOMPARE(buffer.ReadBuffer(CipherForm::KeyText), text);
}

void TestCipher::keyTextRejected_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("bufferSize"); // what FillBuffer(KeyText) keeps
    const QByteArray good = Cipher::KeyText(m_key256);
    // Each bad row changes one character of a valid 88-character text: the last one, inside the
    // checksum, or the first one, inside the key.
    QByteArray badSum = good;
    badSum[87] = badSum.at(87) == '0' ? '1' : '0';
    QByteArray badKey = good;
    badKey[0] = badKey.at(0) == '0' ? '1' : '0';
    CryptoBuffer twentyBytes;
    twentyBytes.setData(randomBytes(20, 3));

    QTest::newRow("checksum changed") << badSum << 0;
    QTest::newRow("key changed") << badKey << 0;
    QTest::newRow("lower case") << good.toLower() << 0;
    QTest::newRow("trailing space") << good + ' ' << 0;
    // 64 characters: a whole 256-bit key in hex with no checksum.
    QTest::newRow("key without checksum") << good.left(64) << 0;
    QTest::newRow("one character short") << good.chopped(1) << 0;
    QTest::newRow("not hex") << QByteArray(88, 'G') << 0;
    QTest::newRow("empty") << QByteArray() << 0;
    // Well-formed key text of 20 bytes: the buffer takes it, but it is no key.
    QTest::newRow("no key size") << twentyBytes.ReadBuffer(CipherForm::KeyText) << 20;
}

void TestCipher::keyTextRejected()
{
    QFETCH(QByteArray, text);
    QFETCH(int, bufferSize);
    // KeyFromText must refuse every row, while the buffer keeps exactly bufferSize bytes: zero for
    // rejected text, and 20 for well-formed text of a length that is no key size.
    QVERIFY(Cipher::KeyFromText(text).isNull());
    CryptoBuffer buffer;
    // Filling with other bytes first shows that a refused KeyText fill empties the buffer instead
    // of leaving the earlier contents.
    buffer.FillBuffer("previous contents", CipherForm::Raw);
    buffer.FillBuffer(text, CipherForm::KeyText);
    QCOMPARE(buffer.data().size(), bufferSize);
}

void TestCipher::bufferFiles()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("stored.enc");
    // The old file is longer than the new data, so equal contents afterwards prove that SaveFile
    // truncates instead of writing over the start.
    writeFile(path, "old contents that are longer than the new ones");

    const QByteArray data("binary\0\r\n\xff data", 16);
    CryptoBuffer out;
    out.FillBuffer(data, CipherForm::Raw);
    QVERIFY(out.SaveFile(path));
    QCOMPARE(readFile(path), data);
    // Group and other read and write bits must all be clear on the saved file; owner bits are not
    // checked.
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup
        | QFileDevice::ReadOther | QFileDevice::WriteOther;
    QCOMPARE(QFile::permissions(path) & others, QFileDevice::Permissions());

    CryptoBuffer in;
    QVERIFY(in.LoadFile(path));
    QCOMPARE(in.data(), data);
    // A failed load also clears the data loaded before it.
    QVERIFY(!in.LoadFile(dir.filePath("missing")));
    QVERIFY(in.data().isEmpty());
    QVERIFY(!out.SaveFile(dir.filePath("no-such-folder/stored.enc")));

    // Printable text that does not decode empties the buffer instead of keeping the old bytes.
    in.FillBuffer(data, CipherForm::Raw);
    in.FillBuffer("not base64!", CipherForm::Printable);
    QVERIFY(in.data().isEmpty());
}

void TestCipher::fileRoundTrip_data()
{
    QTest::addColumn<qsizetype>("size");
    QTest::newRow("empty") << qsizetype(0);
    QTest::newRow("small") << qsizetype(1000);
    QTest::newRow("one chunk") << qsizetype(1024 * 1024);
    QTest::newRow("few MiB") << qsizetype(3 * 1024 * 1024 + 17);
}

void TestCipher::fileRoundTrip()
{
    QFETCH(qsizetype, size);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Seeding with the size gives each row different bytes; the empty row is empty whatever the
    // seed.
    const QByteArray plain = randomBytes(size, quint32(size));
    const QString source = dir.filePath("plain.bin");
    const QString sealed = dir.filePath("sealed.bin");
    const QString opened = dir.filePath("opened.bin");
    writeFile(source, plain);

    QSignalSpy progress(&m_cipher, &Cipher::Progress);
    QVERIFY(m_cipher.EncryptFile(source, sealed, m_key256));
    verifyProgress(progress);
    // Files carry the same 28 bytes of overhead as buffers: 1000 bytes seal to 1028.
    QCOMPARE(QFileInfo(sealed).size(), size + 12 + 16);

    QVERIFY(m_cipher.DecryptFile(sealed, opened, m_key256));
    QCOMPARE(readFile(opened), plain);

    // Files and buffers share one format, both ways.
    CryptoBuffer buffer;
    QVERIFY(buffer.LoadFile(sealed));
    QCOMPARE(m_cipher.Decrypt(buffer, m_key256).buffer.data(), plain);
    // Encrypting the buffer with the 128-bit key and saving it over the sealed file checks the
    // other direction, from buffer to file.
    buffer.setData(plain);
    QVERIFY(m_cipher.Encrypt(buffer, m_key128).buffer.SaveFile(sealed));
    QVERIFY(m_cipher.DecryptFile(sealed, opened, m_key128));
    QCOMPARE(readFile(opened), plain);
}

void TestCipher::failedDecryptKeepsTarget_data()
{
    QTest::addColumn<QString>("damage");
    QTest::addColumn<bool>("rightKey");
    QTest::newRow("tampered middle") << "tamper" << true;
    QTest::newRow("truncated") << "truncate" << true;
    QTest::newRow("too short") << "short" << true;
    QTest::newRow("missing source") << "remove" << true;
    QTest::newRow("wrong key") << "" << false;
}

void TestCipher::failedDecryptKeepsTarget()
{
    QFETCH(QString, damage);
    QFETCH(bool, rightKey);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString source = dir.filePath("plain.bin");
    const QString sealed = dir.filePath("sealed.bin");
    const QString target = dir.filePath("target.bin");
    // Several chunks, so unverified plain text has been written before the tag check fails.
    writeFile(source, randomBytes(2 * 1024 * 1024 + 5, 11));
    // Sealing with the right key first gives a valid file for each damage mode to alter.
    QVERIFY(m_cipher.EncryptFile(source, sealed, m_key256));
    writeFile(target, "the old target");

    QByteArray bytes = readFile(sealed);
    // Damage modes: flip the top bit of the middle byte, about 1 MiB into the file; drop the last
    // byte; cut the file to 27 bytes, below nonce plus tag; delete it; or leave it intact and use
    // a wrong key.
    if (damage == "tamper")
        bytes[bytes.size() / 2] = char(bytes.at(bytes.size() / 2) ^ 0x80);
    else if (damage == "truncate")
        bytes.chop(1);
    else if (damage == "short")
        bytes = bytes.left(27);
    if (damage == "remove")
        QVERIFY(QFile::remove(sealed));
    else
        writeFile(sealed, bytes);

    // The listing is taken after the damage and includes hidden files, so a temporary file left by
    // a failed decrypt would show up as a difference.
    const QStringList before = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
    const CipherKey key = rightKey ? m_key256 : m_cipher.MakeRandomKey(256);
    QVERIFY(!m_cipher.DecryptFile(sealed, target, key));
    QCOMPARE(readFile(target), QByteArray("the old target"));
    // A failed decrypt toward a path that does not exist must not create that file either.
    QVERIFY(!m_cipher.DecryptFile(sealed, dir.filePath("new.bin"), key));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), before);
}

void TestCipher::failedEncryptWritesNothing()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString source = dir.filePath("plain.bin");
    const QString target = dir.filePath("target.bin");
    writeFile(source, "plain");
    writeFile(target, "the old target");
    QSignalSpy progress(&m_cipher, &Cipher::Progress);
    // Neither a missing source nor a null key may touch the target; the directory must still hold
    // only the source and the target.
    QVERIFY(!m_cipher.EncryptFile(dir.filePath("missing.bin"), target, m_key256));
    QVERIFY(!m_cipher.EncryptFile(source, target, CipherKey {}));
    QCOMPARE(readFile(target), QByteArray("the old target"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
    // Any progress emitted before a failure must stop short of 100, so listeners never see a
    // finished job.
    for (const QList<QVariant> &step : progress)
        QVERIFY(step.at(0).toInt() != 100);
}

// The program derives with 600,000 rounds; tests may ask their copies for fewer.
void TestCipher::keyRoundsAreSharedAndClearTheCache()
{
    QCOMPARE(Cipher::DefaultKeyRounds, 600000);
    // m_cipher is never changed, so it still runs at the default.
    QCOMPARE(m_cipher.keyRounds(), Cipher::DefaultKeyRounds);
    Cipher quick;
    Cipher sharing(nullptr, &quick);
    // Rounds set on one object are seen by the object sharing its cache, in both directions, as
    // the later setKeyRounds on sharing shows.
    quick.setKeyRounds(1000);
    QCOMPARE(sharing.keyRounds(), 1000);
    const CipherKey fast = quick.MakeKey(Phrase, 256);
    QCOMPARE(fast.bits, 256);
    // 1000 rounds give other key bytes than the pinned 600,000-round key.
    QVERIFY(fast.bytes != m_key256.bytes);
    QCOMPARE(sharing.MakeKey(Phrase, 256).bytes, fast.bytes);
    // Back to the program's count: no key of the other count is reused.
    sharing.setKeyRounds(Cipher::DefaultKeyRounds);
    QCOMPARE(quick.keyRounds(), Cipher::DefaultKeyRounds);
    // This ask must derive at the default count and match m_key256; a cached 1000-round key
    // returned here would fail the comparison.
    QCOMPARE(quick.MakeKey(Phrase, 256).bytes, m_key256.bytes);
}

void TestCipher::oneDerivationPerKey_data()
{
    QTest::addColumn<bool>("secondAsksWorker");
    QTest::addColumn<int>("bits");
    QTest::newRow("two awaited asks, 256") << true << 256;
    QTest::newRow("two awaited asks, 128") << true << 128;
    QTest::newRow("an awaited ask, then a blocking one") << false << 256;
}

// Two asks for the same key while its derivation runs: one derivation, the pinned key for both,
// and the cache answers every later ask, awaited or not, of every object sharing it.
void TestCipher::oneDerivationPerKey()
{
    QFETCH(bool, secondAsksWorker);
    QFETCH(int, bits);
    Cipher first;
    Cipher second(nullptr, &first);
    // The pinned bytes must come out whichever object or path produced the key.
    const QByteArray expected = QByteArray::fromHex(bits == 256 ? Key256Hex : Key128Hex);

    // deriveKey returns a future at once while a worker derives; the counter is already 1 when it
    // returns.
    QFuture<CipherKey> running = first.deriveKey(Phrase, bits);
    QCOMPARE(first.keyDerivations(), 1);
    CipherKey other;
    if (secondAsksWorker) {
        // second shares first's cache, so this ask joins the running derivation instead of
        // starting another.
        QFuture<CipherKey> again = second.deriveKey(Phrase, bits);
        // A full 600,000-round derivation can take seconds, hence the long timeout; QTRY keeps the
        // event loop turning while it waits.
        QTRY_VERIFY_WITH_TIMEOUT(again.isFinished(), 60000);
        other = again.result();
    } else {
        // A blocking MakeKey asked while the worker runs must wait for that same derivation.
        other = second.MakeKey(Phrase, bits);
    }
    QTRY_VERIFY_WITH_TIMEOUT(running.isFinished(), 60000);
    QCOMPARE(running.result().bytes, expected);
    QCOMPARE(running.result().bits, bits);
    QCOMPARE(other.bytes, expected);
    // Asked of second, the count still reads 1, so neither path started a second derivation in the
    // shared cache.
    QCOMPARE(second.keyDerivations(), 1);

    const QFuture<CipherKey> cached = second.deriveKey(Phrase, bits);
    // Served from the cache, the future is already finished when it is returned.
    QVERIFY(cached.isFinished());
    QCOMPARE(cached.result().bytes, expected);
    QCOMPARE(first.MakeKey(Phrase, bits).bytes, expected);
    QCOMPARE(first.keyDerivations(), 1);
    // An unsupported size yields a null key through the future as well.
    QVERIFY(first.deriveKey(Phrase, 192).result().isNull());
}

// Builds main without a GUI application object; the slot defined below still runs, since the test
// runner takes its slots from the class declaration.
QTEST_GUILESS_MAIN(TestCipher)
// The cipher objects and their cache may go while a worker still derives (a copy that ends
// during a login or a handshake): their end waits for the worker, whose future still holds the
// key for whoever kept it.
void TestCipher::ownerEndsWhileDeriving()
{
    QFuture<CipherKey> kept;
    {
        Cipher owner;
        kept = owner.deriveKey(Phrase, 256);
        // Right after the ask the slow derivation is still running, so the scope ends while the
        // worker is busy.
        QVERIFY(!kept.isFinished());
    }
    // There is no wait loop here: after one pass of events the future must already be finished and
    // hold the pinned 256-bit key.
    QCoreApplication::processEvents();
    QVERIFY(kept.isFinished());
    QCOMPARE(kept.result().bytes, QByteArray::fromHex(Key256Hex));
}

#include "tst_Cipher.moc"
