#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <optional>

namespace vqv {

// Key-text lengths: a 128-bit user key and a 256-bit session token.
inline constexpr qsizetype UserKeyLength = 56;
inline constexpr qsizetype SessionTokenLength = 88;
// An address is the last characters of a user key.
inline constexpr qsizetype AddressLength = 10;

// Longest person values taken from a peer, in characters.
inline constexpr int PeerNameLength = 40;
inline constexpr int PeerPhoneLength = 25;
inline constexpr int PeerMailLength = 40;
inline constexpr int PeerLocationLength = 30;

// True for exactly `length` characters of the key-text alphabet (digits and "A" to "F").
bool isKeyText(QByteArrayView text, qsizetype length);
inline bool isUserKey(QByteArrayView text)
{
    return isKeyText(text, UserKeyLength);
}
inline bool isSessionToken(QByteArrayView text)
{
    return isKeyText(text, SessionTokenLength);
}

// The address of a user key: its last 10 characters (all of it when shorter).
QByteArray keyAddress(const QByteArray &userKey);

// A tagged value of what a peer sent: from after `tag` to `nextTag`; empty when either is missing
// or they are out of order.
QByteArray fieldValue(const QByteArray &text, QByteArrayView tag, QByteArrayView nextTag);
// The last value: from after `tag` to the end; nothing when `tag` is missing.
std::optional<QByteArray> fieldTail(const QByteArray &text, QByteArrayView tag);

// A person value from a peer, made harmless: UTF-8 read, CR, LF and NUL dropped, no "<$", "$>",
// "<<" or ">>" left anywhere (so it cannot pass for a tag or marker when stored or shown), then
// cut to `maxChars` characters without splitting a surrogate pair.
QString cleanPeerText(QByteArrayView utf8, int maxChars);

} // namespace vqv
