// AES-GCM and PBKDF2 on OpenSSL libcrypto. Every format here is fixed for good: peers and stored
// files depend on each byte of it.
#include "services/Cipher.h"

#include "services/GcmPass.h"

#include <QFile>
#include <QPromise>
#include <QSaveFile>
#include <QThreadPool>
#include <algorithm>
#include <list>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <vector>

namespace vqv {

namespace {

constexpr int NonceSize = GcmNonceSize;
constexpr int TagSize = GcmTagSize;
constexpr int ChecksumSize = 12; // leading bytes of the SHA-256 appended to key text
constexpr qint64 ChunkSize = 1 << 20;
// Only a handful of pass phrases live in one instance; the bound keeps mistyped ones from piling
// up.
constexpr size_t KeyCacheLimit = 16;

bool validKey(const CipherKey &key)
{
    return (key.bits == 128 || key.bits == 256) && key.bytes.size() * 8 == key.bits;
}

// The salt names the key size, so the 128-bit key of a pass phrase is not the start of its
// 256-bit key. These exact bytes are part of the stored format.
QByteArray saltFor(int bits)
{
    return bits == 256 ? QByteArrayLiteral("VantrelQV-key-256")
                       : QByteArrayLiteral("VantrelQV-key-128");
}

// One AES-GCM pass over a message: nonce first, then any number of chunks, then the tag.
// Whole percents, each at most once; 100 only once the result is complete.
class ProgressSteps
{
public:
    ProgressSteps(Cipher *cipher, qint64 total)
        : m_cipher(cipher)
        , m_total(total)
    {
        Q_EMIT m_cipher->Progress(0);
    }

    void at(qint64 done)
    {
        const int percent = m_total > 0 ? int(std::min<qint64>(99, done * 100 / m_total)) : 0;
        if (percent > m_last) {
            m_last = percent;
            Q_EMIT m_cipher->Progress(percent);
        }
    }

    void finish() { Q_EMIT m_cipher->Progress(100); }

private:
    Cipher *m_cipher;
    qint64 m_total;
    int m_last = 0;
};

bool runChunks(GcmPass &pass, const char *in, char *out, qint64 size, ProgressSteps *progress)
{
    for (qint64 done = 0; done < size;) {
        const int n = int(std::min(ChunkSize, size - done));
        if (!pass.update(in + done, n, out + done))
            return false;
        done += n;
        if (progress)
            progress->at(done);
    }
    return true;
}

int base64Value(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

// Strict standard base64 with padding, canonical only (unused bits zero), so each cipher text has
// exactly one printable form. Anything else decodes to nothing.
bool decodePrintable(const QByteArray &text, QByteArray *out)
{
    out->clear();
    if (text.size() % 4 != 0)
        return false;
    const qsizetype pad = text.endsWith("==") ? 2 : text.endsWith('=') ? 1 : 0;
    const qsizetype body = text.size() - pad;
    for (qsizetype i = 0; i < body; ++i) {
        if (base64Value(text.at(i)) < 0)
            return false;
    }
    if (pad > 0) {
        const int last = base64Value(text.at(body - 1));
        if ((pad == 1 && (last & 0x03)) || (pad == 2 && (last & 0x0f)))
            return false;
    }
    auto decoded = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return false;
    *out = std::move(decoded.decoded);
    return true;
}

// PBKDF2 on bytes alone: safe on any thread. Empty when the library fails.
QByteArray deriveBytes(const QByteArray &passPhrase, int bits, int rounds)
{
    QByteArray key(bits / 8, Qt::Uninitialized);
    const QByteArray salt = saltFor(bits);
    if (PKCS5_PBKDF2_HMAC(passPhrase.constData(), int(passPhrase.size()),
            reinterpret_cast<const unsigned char *>(salt.constData()), int(salt.size()), rounds,
            EVP_sha256(), int(key.size()), reinterpret_cast<unsigned char *>(key.data()))
        != 1)
        return {};
    return key;
}

QByteArray checksum(const QByteArray &bytes)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(bytes.constData(), size_t(bytes.size()), digest, &length, EVP_sha256(), nullptr)
        != 1)
        return {};
    return QByteArray(reinterpret_cast<const char *>(digest), ChecksumSize);
}

QByteArray encodeKeyText(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return {};
    const QByteArray sum = checksum(bytes);
    if (sum.isEmpty())
        return {};
    return bytes.toHex().toUpper() + sum.toHex().toUpper();
}

// Upper-case hex of at least one byte followed by its checksum; anything else gives nothing.
QByteArray decodeKeyText(const QByteArray &text)
{
    if (text.size() % 2 != 0 || text.size() <= 2 * ChecksumSize)
        return {};
    for (char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')))
            return {};
    }
    QByteArray bytes = QByteArray::fromHex(text.left(text.size() - 2 * ChecksumSize));
    const QByteArray sum = QByteArray::fromHex(text.right(2 * ChecksumSize));
    const QByteArray expected = checksum(bytes);
    if (expected.size() != ChecksumSize
        || CRYPTO_memcmp(sum.constData(), expected.constData(), ChecksumSize) != 0)
        return {};
    return bytes;
}

} // namespace

// Derived keys by (pass phrase, bits), most recently used first. Plain byte vectors, not
// QByteArray, so that the bytes wiped here are not shared with a caller's copy. Touched only on
// the thread that owns the cipher objects; workers see nothing of it.
struct Cipher::KeyCache {
    struct Entry {
        std::vector<char> passPhrase;
        int bits;
        std::vector<char> key;
    };
    // A derivation on a worker: `work` gives the key's bytes, `done` the key once it is cached.
    struct Running {
        QByteArray passPhrase;
        int bits;
        QFuture<QByteArray> work;
        QFuture<CipherKey> done;
    };
    std::list<Entry> entries;
    std::list<Running> running;
    int rounds = Cipher::DefaultKeyRounds;
    // Bumped when the rounds change: a derivation started before gives no key to the cache.
    int generation = 0;
    int derivations = 0;
    // The instance's own workers, not the process's shared pool: Qt's image work on the window's
    // thread waits for that pool, and would wait for a derivation there. Its end waits for a
    // derivation still running.
    QThreadPool workers;

    ~KeyCache()
    {
        for (Entry &entry : entries)
            wipe(entry);
    }

    static void wipe(Entry &entry)
    {
        OPENSSL_cleanse(entry.passPhrase.data(), entry.passPhrase.size());
        OPENSSL_cleanse(entry.key.data(), entry.key.size());
    }

    static bool samePhrase(const char *a, size_t size, const QByteArray &passPhrase)
    {
        return qsizetype(size) == passPhrase.size()
            && CRYPTO_memcmp(a, passPhrase.constData(), size) == 0;
    }

    // Keys the workers finished since the last look go into the cache, on the owning thread: a
    // worker never touches the cache, and no call-back outlives it.
    void harvest()
    {
        std::vector<Running> done;
        for (auto it = running.begin(); it != running.end();) {
            if (it->work.isFinished()) {
                done.push_back(std::move(*it));
                it = running.erase(it);
            } else {
                ++it;
            }
        }
        for (Running &r : done)
            insert(r.passPhrase, r.bits, r.work.resultCount() > 0 ? r.work.result() : QByteArray());
    }

    QByteArray find(const QByteArray &passPhrase, int bits)
    {
        harvest();
        return lookup(passPhrase, bits);
    }

    QByteArray lookup(const QByteArray &passPhrase, int bits)
    {
        for (auto it = entries.begin(); it != entries.end(); ++it) {
            if (it->bits == bits
                && samePhrase(it->passPhrase.data(), it->passPhrase.size(), passPhrase)) {
                entries.splice(entries.begin(), entries, it);
                return QByteArray(it->key.data(), qsizetype(it->key.size()));
            }
        }
        return {};
    }

    std::list<Running>::iterator findRunning(const QByteArray &passPhrase, int bits)
    {
        return std::find_if(running.begin(), running.end(), [&](const Running &r) {
            return r.bits == bits
                && samePhrase(r.passPhrase.constData(), size_t(r.passPhrase.size()), passPhrase);
        });
    }

    void clear()
    {
        for (Entry &entry : entries)
            wipe(entry);
        entries.clear();
        running.clear();
        ++generation;
    }

    void insert(const QByteArray &passPhrase, int bits, const QByteArray &key)
    {
        if (key.isEmpty() || !lookup(passPhrase, bits).isEmpty())
            return;
        entries.push_front({ std::vector<char>(passPhrase.cbegin(), passPhrase.cend()), bits,
            std::vector<char>(key.cbegin(), key.cend()) });
        if (entries.size() > KeyCacheLimit) {
            wipe(entries.back());
            entries.pop_back();
        }
    }

    // A worker's key arrives (or a caller took it early): cached, and the derivation is over.
    void settle(const QByteArray &passPhrase, int bits, int startedIn, const QByteArray &key)
    {
        if (startedIn != generation)
            return;
        const auto it = findRunning(passPhrase, bits);
        if (it != running.end())
            running.erase(it);
        insert(passPhrase, bits, key);
    }
};

void CryptoBuffer::FillBuffer(const QByteArray &text, CipherForm form)
{
    switch (form) {
    case CipherForm::Raw:
        m_data = text;
        break;
    case CipherForm::Printable:
        decodePrintable(text, &m_data);
        break;
    case CipherForm::KeyText:
        m_data = decodeKeyText(text);
        break;
    }
}

QByteArray CryptoBuffer::ReadBuffer(CipherForm form) const
{
    switch (form) {
    case CipherForm::Raw:
        return m_data;
    case CipherForm::Printable:
        return m_data.toBase64();
    case CipherForm::KeyText:
        return encodeKeyText(m_data);
    }
    return {};
}

bool CryptoBuffer::LoadFile(const QString &path)
{
    m_data.clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return false;
    m_data = std::move(data);
    return true;
}

bool CryptoBuffer::SaveFile(const QString &path) const
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // Profiles, address books and saved chats are the user's own.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return file.write(m_data) == m_data.size() && file.commit();
}

Cipher::Cipher(QObject *parent, Cipher *shareKeysWith)
    : QObject(parent)
    , m_keys(shareKeysWith ? shareKeysWith->m_keys : std::make_shared<KeyCache>())
{ }

Cipher::~Cipher() = default;

void Cipher::setKeyRounds(int rounds)
{
    if (rounds < 1 || rounds == m_keys->rounds)
        return;
    m_keys->clear();
    m_keys->rounds = rounds;
}

int Cipher::keyRounds() const
{
    return m_keys->rounds;
}

CipherKey Cipher::MakeKey(const QByteArray &passPhrase, int bits)
{
    if (bits != 128 && bits != 256)
        return {};
    QByteArray key = m_keys->find(passPhrase, bits);
    if (!key.isEmpty())
        return { key, bits };
    const auto running = m_keys->findRunning(passPhrase, bits);
    if (running != m_keys->running.end()) {
        // The worker needs nothing of this thread: waiting for it is shorter than deriving again.
        key = running->work.result();
        m_keys->settle(passPhrase, bits, m_keys->generation, key);
    } else {
        ++m_keys->derivations;
        key = deriveBytes(passPhrase, bits, m_keys->rounds);
        m_keys->insert(passPhrase, bits, key);
    }
    if (key.isEmpty())
        return {};
    return { key, bits };
}

QFuture<CipherKey> Cipher::deriveKey(const QByteArray &passPhrase, int bits)
{
    if (bits != 128 && bits != 256)
        return QtFuture::makeReadyFuture(CipherKey {});
    const QByteArray cached = m_keys->find(passPhrase, bits);
    if (!cached.isEmpty())
        return QtFuture::makeReadyFuture(CipherKey { cached, bits });
    const auto running = m_keys->findRunning(passPhrase, bits);
    if (running != m_keys->running.end())
        return running->done;

    ++m_keys->derivations;
    auto promise = std::make_shared<QPromise<QByteArray>>();
    QFuture<QByteArray> work = promise->future();
    promise->start();
    const int rounds = m_keys->rounds;
    // Bytes in, bytes out: the worker sees neither this object nor its cache.
    m_keys->workers.start([promise, passPhrase, bits, rounds] {
        promise->addResult(deriveBytes(passPhrase, bits, rounds));
        promise->finish();
        // The pool's thread may end at any time later: its OpenSSL state goes now, not with it.
        OPENSSL_thread_stop();
    });
    // Runs where the work finishes and only shapes the bytes; the cache takes the key when the
    // owning thread next looks (harvest), so an instance may end while a worker still runs.
    QFuture<CipherKey> done = work.then([bits](const QByteArray &key) {
        return key.isEmpty() ? CipherKey {} : CipherKey { key, bits };
    });
    m_keys->running.push_back({ passPhrase, bits, work, done });
    return done;
}

int Cipher::keyDerivations() const
{
    return m_keys->derivations;
}

QThreadPool &Cipher::keyWorkers() const
{
    return m_keys->workers;
}

CipherKey Cipher::MakeRandomKey(int bits)
{
    if (bits != 128 && bits != 256)
        return {};
    QByteArray key(bits / 8, Qt::Uninitialized);
    if (RAND_bytes(reinterpret_cast<unsigned char *>(key.data()), int(key.size())) != 1)
        return {};
    return { key, bits };
}

QByteArray Cipher::KeyText(const CipherKey &key)
{
    return validKey(key) ? encodeKeyText(key.bytes) : QByteArray();
}

CipherKey Cipher::KeyFromText(const QByteArray &text)
{
    const QByteArray bytes = decodeKeyText(text);
    if (bytes.size() != 16 && bytes.size() != 32)
        return {};
    return { bytes, int(bytes.size()) * 8 };
}

CipherResult Cipher::Encrypt(const CryptoBuffer &plain, const CipherKey &key)
{
    CipherResult result;
    if (!validKey(key))
        return result;
    const QByteArray &in = plain.data();
    QByteArray out(NonceSize + in.size() + TagSize, Qt::Uninitialized);
    auto *nonce = reinterpret_cast<unsigned char *>(out.data());
    if (RAND_bytes(nonce, NonceSize) != 1)
        return result;
    GcmPass pass(key, nonce, true);
    ProgressSteps progress(this, in.size());
    if (!pass.ok() || !runChunks(pass, in.constData(), out.data() + NonceSize, in.size(), &progress)
        || !pass.finishEncrypt(nonce + NonceSize + in.size()))
        return result;
    result.buffer.setData(std::move(out));
    result.ok = true;
    progress.finish();
    return result;
}

CipherResult Cipher::Decrypt(const CryptoBuffer &cipherText, const CipherKey &key)
{
    CipherResult result;
    const QByteArray &in = cipherText.data();
    if (!validKey(key) || in.size() < NonceSize + TagSize)
        return result;
    const qsizetype size = in.size() - NonceSize - TagSize;
    const auto *nonce = reinterpret_cast<const unsigned char *>(in.constData());
    QByteArray out(size, Qt::Uninitialized);
    GcmPass pass(key, nonce, false);
    if (!pass.ok() || !runChunks(pass, in.constData() + NonceSize, out.data(), size, nullptr)
        || !pass.finishDecrypt(nonce + NonceSize + size)) {
        // Plain text that failed its tag check is never handed out.
        OPENSSL_cleanse(out.data(), size_t(out.size()));
        return result;
    }
    result.buffer.setData(std::move(out));
    result.ok = true;
    return result;
}

bool Cipher::EncryptFile(const QString &source, const QString &target, const CipherKey &key)
{
    if (!validKey(key))
        return false;
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    unsigned char nonce[NonceSize];
    if (RAND_bytes(nonce, NonceSize) != 1)
        return false;
    GcmPass pass(key, nonce, true);
    if (!pass.ok() || out.write(reinterpret_cast<const char *>(nonce), NonceSize) != NonceSize)
        return false;

    // One chunk in, one chunk out: the file itself is never held whole.
    QByteArray plain(ChunkSize, Qt::Uninitialized);
    QByteArray sealed(ChunkSize, Qt::Uninitialized);
    ProgressSteps progress(this, in.size());
    qint64 done = 0;
    for (;;) {
        const qint64 n = in.read(plain.data(), ChunkSize);
        if (n < 0)
            return false;
        if (n == 0)
            break;
        if (!pass.update(plain.constData(), int(n), sealed.data())
            || out.write(sealed.constData(), n) != n)
            return false;
        done += n;
        progress.at(done);
    }
    unsigned char tag[TagSize];
    if (!pass.finishEncrypt(tag)
        || out.write(reinterpret_cast<const char *>(tag), TagSize) != TagSize || !out.commit())
        return false;
    progress.finish();
    return true;
}

bool Cipher::DecryptFile(const QString &source, const QString &target, const CipherKey &key)
{
    if (!validKey(key))
        return false;
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    const qint64 total = in.size();
    if (total < NonceSize + TagSize)
        return false;
    unsigned char nonce[NonceSize];
    unsigned char tag[TagSize];
    if (in.read(reinterpret_cast<char *>(nonce), NonceSize) != NonceSize
        || !in.seek(total - TagSize) || in.read(reinterpret_cast<char *>(tag), TagSize) != TagSize
        || !in.seek(NonceSize))
        return false;
    GcmPass pass(key, nonce, false);
    // Unverified plain text goes only to the temporary file, which is dropped unless the tag holds.
    QSaveFile out(target);
    if (!pass.ok() || !out.open(QIODevice::WriteOnly))
        return false;

    QByteArray sealed(ChunkSize, Qt::Uninitialized);
    QByteArray plain(ChunkSize, Qt::Uninitialized);
    for (qint64 left = total - NonceSize - TagSize; left > 0;) {
        const qint64 want = std::min(ChunkSize, left);
        if (in.read(sealed.data(), want) != want
            || !pass.update(sealed.constData(), int(want), plain.data())
            || out.write(plain.constData(), want) != want)
            return false;
        left -= want;
    }
    return pass.finishDecrypt(tag) && out.commit();
}

QByteArray Cipher::encryptText(const QByteArray &passPhrase, const QByteArray &plain, int bits)
{
    CryptoBuffer buffer;
    buffer.FillBuffer(plain, CipherForm::Raw);
    const CipherResult result = Encrypt(buffer, MakeKey(passPhrase, bits));
    return result.ok ? result.buffer.ReadBuffer(CipherForm::Printable) : QByteArray();
}

CipherResult Cipher::decryptText(
    const QByteArray &passPhrase, const QByteArray &printable, int bits)
{
    CryptoBuffer buffer;
    buffer.FillBuffer(printable, CipherForm::Printable);
    return Decrypt(buffer, MakeKey(passPhrase, bits));
}

} // namespace vqv
