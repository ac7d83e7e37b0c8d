#pragma once

#include <QByteArray>
#include <QList>

namespace vqv {

// The program's sounds, made in code as one family: soft mallet notes on a pentatonic scale,
// short, with gentle attacks and decays. Each is a 16-bit mono PCM wave file at 22,050 Hz.
QByteArray synthesizeSound(const char *waveFile);

// Every wave file name of the sounds folder.
QList<const char *> soundFileNames();

} // namespace vqv
