/*
 * Builds sound file paths inside the instance's sounds folder and plays them through the platform
 * sound layer, playing nothing in silent mode or for an empty path.
 */
#include "alerts/Sounds.h"

#include "platform/Platform.h"
#include "platform/SoundLayer.h"
#include "services/EngineState.h"
#include "shell/Instance.h"

namespace vqv {

QString soundPath(const Instance &instance, const char *waveFile)
{
    return instance.state().paths.soundsFolder + QLatin1Char('/') + QLatin1String(waveFile);
}

void PlaySoundFile(Instance &instance, const QString &path)
{
    if (instance.state().silentMode || path.isEmpty())
        return;
    instance.platform().sound().play(path);
}

void playClick(Instance &instance)
{
    PlaySoundFile(instance, soundPath(instance, SoundFile::ButtonClick));
}

} // namespace vqv
