#pragma once

// Real frames of every kind, made with the cipher as copies make them.
#include "profiles/PassKeys.h"
#include "session/Handshake.h"
#include "session/ParticipantTable.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace vqv {
class Cipher;
} // namespace vqv

namespace vqv::test {

inline const QByteArray DefaultPassKey(BuiltInDefaultPassKey);

HandshakeSelf sampleSelf(Cipher &cipher, const QString &name, const QString &ip);
ParticipantRecord sampleParticipant(
    Cipher &cipher, int socketIndex, const QString &name, const QString &ip, bool relayed = false);
QByteArray sampleChatLine(Cipher &cipher, const QByteArray &passKey, const QString &text);
// A chat line whose cipher text ends in "K", the first letter of "KelboBounce".
QByteArray chatLineEndingInK(Cipher &cipher, const QByteArray &passKey);

struct SampleFrames {
    QByteArray handshake;
    QByteArray answer;
    QByteArray chat;
    QByteArray chatEndingInK;
    QByteArray foreignChat; // under another pass key: it never decrypts here
    QList<QByteArray> lists; // a list of four: two frames
    QByteArray leave;
    QByteArray hello;
    QByteArray header;
    QByteArray probe;
};

SampleFrames sampleFrames(Cipher &cipher, const QByteArray &passKey);

} // namespace vqv::test
