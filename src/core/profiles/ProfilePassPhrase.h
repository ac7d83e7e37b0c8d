#pragma once

#include <QByteArray>
#include <QString>

namespace vqv {

// Fixed for good: every stored profile, address book and saved chat is keyed through it.
inline constexpr char ProfileSuffix[] = "Vq7#kLm2!Tr9@Xw4%Hd8~Np3&Jc6*Fb1+Gs5=Ye0?Ua7;Zo2^Ri4_Ek9";
inline constexpr int ProfileSuffixLength = 56;
inline constexpr int ProfileSuffixHeadLength = 21;
inline constexpr int ProfilePassPhraseLength = 63;

static_assert(sizeof(ProfileSuffix) - 1 == ProfileSuffixLength);

// The first 21 characters of the suffix; always whole in a pass phrase made from a password of up
// to 25 characters, so the password can be read back in front of it.
QByteArray profileSuffixHead();

// The password as typed followed by the suffix, cut to 63 characters; UTF-8.
QByteArray profilePassPhrase(const QString &password);

// The part of the pass phrase in front of the first occurrence of the suffix head; the whole
// phrase when the head is not in it.
QString passwordFromPassPhrase(const QByteArray &passPhrase);

} // namespace vqv
