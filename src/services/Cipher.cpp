// PLACEHOLDER: replaced by the cipher service work.
#include "services/Cipher.h"
namespace vqv {
// KeyCache has no members, so a Cipher caches no keys.
struct Cipher::KeyCache {};
// FillBuffer keeps nothing, so ReadBuffer gives an empty array in every form, and loading or
// saving a file reports false.
void CryptoBuffer::FillBuffer(const QByteArray &, CipherForm) {}
QByteArray CryptoBuffer::ReadBuffer(CipherForm) const { return {}; }
bool CryptoBuffer::LoadFile(const QString &) { return false; }
bool CryptoBuffer::SaveFile(const QString &) const { return false; }
// The second constructor argument is ignored; only the QObject parent is used.
Cipher::Cipher(QObject *parent, Cipher *) : QObject(parent) {}
Cipher::~Cipher() = default;
// Key making and conversion between keys and text return default-constructed values, whatever the
// input.
CipherKey Cipher::MakeKey(const QByteArray &, int) { return {}; }
CipherKey Cipher::MakeRandomKey(int) { return {}; }
QByteArray Cipher::KeyText(const CipherKey &) { return {}; }
CipherKey Cipher::KeyFromText(const QByteArray &) { return {}; }
// Encrypt and Decrypt return a default CipherResult, whatever the buffer and key.
CipherResult Cipher::Encrypt(const CryptoBuffer &, const CipherKey &) { return {}; }
CipherResult Cipher::Decrypt(const CryptoBuffer &, const CipherKey &) { return {}; }
// Both file calls report false and open no file.
bool Cipher::EncryptFile(const QString &, const QString &, const CipherKey &) { return false; }
bool Cipher::DecryptFile(const QString &, const QString &, const CipherKey &) { return false; }
QByteArray Cipher::encryptText(const QByteArray &, const QByteArray &, int) { return {}; }
CipherResult Cipher::decryptText(const QByteArray &, const QByteArray &, int) { return {}; }
}
