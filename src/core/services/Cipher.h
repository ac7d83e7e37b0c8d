#pragma once

#include <QByteArray>
#include <QFuture>
#include <QHash>
#include <QObject>
#include <QString>
#include <memory>

class QThreadPool;

namespace vqv {

// Raw: one byte per character. Printable: base64 of cipher text. KeyText: upper-case hex of the
// key bytes followed by the first 12 bytes of their SHA-256, also in hex.
enum class CipherForm { Raw, Printable, KeyText };

struct CipherKey {
    QByteArray bytes; // 32 bytes for 256 bits, 16 for 128
    int bits = 0;
    bool isNull() const { return bytes.isEmpty(); }
};

// The data buffer of one operation.
class CryptoBuffer
{
public:
    // Printable and key-text input that does not decode leaves the buffer empty.
    void FillBuffer(const QByteArray &text, CipherForm form);
    QByteArray ReadBuffer(CipherForm form) const;
    bool LoadFile(const QString &path);
    // Written whole to a new file that replaces the old one.
    bool SaveFile(const QString &path) const;

    const QByteArray &data() const { return m_data; }
    void setData(QByteArray data) { m_data = std::move(data); }

private:
    QByteArray m_data;
};

struct CipherResult {
    CryptoBuffer buffer;
    bool ok = false; // false: the buffer is empty; an empty plain text with ok == true differs
};

// AES-GCM on OpenSSL: nonce (12 bytes) + cipher text + tag (16 bytes). 256-bit keys use AES-256,
// 128-bit keys AES-128. Keys come from PBKDF2-HMAC-SHA256 (600,000 rounds) and are cached per
// instance for (pass phrase, bits), shared by the instance's cipher objects. A key is derived at
// most once at a time: whoever asks while it is being derived waits for that derivation.
class Cipher : public QObject
{
    Q_OBJECT
public:
    static constexpr int DefaultKeyRounds = 600000;

    // shareKeysWith: another cipher object of the same instance whose key cache this one uses.
    explicit Cipher(QObject *parent = nullptr, Cipher *shareKeysWith = nullptr);
    ~Cipher() override;

    // Rounds of key derivation for this object and those sharing its keys; cached keys go. Only
    // tests and benchmarks change it: the program always derives with DefaultKeyRounds.
    void setKeyRounds(int rounds);
    int keyRounds() const;

    // From the cache, or derived here; when a worker derives the same key already, its result.
    CipherKey MakeKey(const QByteArray &passPhrase, int bits);
    // The same key without holding up this thread: a finished future when the cache has it, the
    // running derivation's future when one runs, else a new derivation on a worker thread, which
    // takes the pass phrase's bytes and gives back the key's. The result reaches the cache through
    // this thread's event loop. A null key when bits is neither 128 nor 256.
    QFuture<CipherKey> deriveKey(const QByteArray &passPhrase, int bits);
    // Derivations run so far by this object and those sharing its keys.
    int keyDerivations() const;
    // The threads on which this object and those sharing its keys derive them.
    QThreadPool &keyWorkers() const;
    CipherKey MakeRandomKey(int bits);
    static QByteArray KeyText(const CipherKey &key);
    // Reads key text back; a null key when the text is not valid key text of 128 or 256 bits.
    static CipherKey KeyFromText(const QByteArray &text);

    // Encrypt emits Progress (0..100) as well; Decrypt hands out nothing unless the tag holds.
    CipherResult Encrypt(const CryptoBuffer &plain, const CipherKey &key);
    CipherResult Decrypt(const CryptoBuffer &cipherText, const CipherKey &key);

    // Files up to 64 MiB and beyond, in chunks, in the same format as Encrypt; Progress (0..100)
    // while encrypting, 100 once the target is in place. The target is replaced only when the whole
    // operation succeeded.
    bool EncryptFile(const QString &source, const QString &target, const CipherKey &key);
    bool DecryptFile(const QString &source, const QString &target, const CipherKey &key);

    // The common text paths: raw in, printable out; printable in, raw out.
    QByteArray encryptText(const QByteArray &passPhrase, const QByteArray &plain, int bits = 256);
    CipherResult decryptText(
        const QByteArray &passPhrase, const QByteArray &printable, int bits = 256);

Q_SIGNALS:
    void Progress(int percent);

private:
    struct KeyCache;
    std::shared_ptr<KeyCache> m_keys;
};

} // namespace vqv
