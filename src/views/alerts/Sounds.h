#pragma once

#include "alerts/SoundNames.h"

#include <QString>

namespace vqv {

class Instance;

// The path of a wave file in the instance's sounds folder.
QString soundPath(const Instance &instance, const char *waveFile);

// Plays a wave file asynchronously; nothing at all in silent mode. Every sound of the program goes
// through here.
void PlaySoundFile(Instance &instance, const QString &path);

// The button-click sound, unless silent.
void playClick(Instance &instance);

} // namespace vqv
