#include "platform/SoundLayer.h"

#include <QAudioDevice>
#include <QFileInfo>
#include <QMediaDevices>
#include <QSoundEffect>
#include <QUrl>

namespace vqv {

SoundLayer::SoundLayer(bool headless, QObject *parent)
    : QObject(parent)
    , m_headless(headless)
{ }

SoundLayer::~SoundLayer() = default;

SoundLayer::Outcome SoundLayer::play(const QString &wavePath)
{
    const Outcome outcome = m_headless ? Outcome::Recorded : playReal(wavePath);
    m_record.append(Request { wavePath, outcome });
    return outcome;
}

SoundLayer::Outcome SoundLayer::playReal(const QString &wavePath)
{
    const QFileInfo file(wavePath);
    if (!file.isFile())
        return Outcome::MissingFile;
    // Asked each time: a headset may come or go while the program runs.
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull())
        return Outcome::NoAudioDevice;
    // Made on first use: a run that plays nothing never creates one.
    if (!m_effect)
        m_effect = new QSoundEffect(this);
    m_effect->stop();
    m_effect->setAudioDevice(device);
    m_effect->setSource(QUrl::fromLocalFile(file.absoluteFilePath()));
    // Plays once loading has finished; a file that is no wave file stays silent.
    m_effect->play();
    return Outcome::Played;
}

void SoundLayer::stop()
{
    if (m_effect)
        m_effect->stop();
}

} // namespace vqv
