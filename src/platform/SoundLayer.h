#pragma once

#include "platform/RequestRecord.h"

#include <QList>
#include <QObject>
#include <QString>

class QSoundEffect;

namespace vqv {

// Plays wave files asynchronously; a sound started while another plays replaces it. Where there
// is no audio output, or the file is missing, nothing plays and nothing fails. Whether the program
// is silent is for the callers to decide: this layer plays whatever it is given.
class SoundLayer : public QObject
{
    Q_OBJECT
public:
    enum class Outcome {
        Recorded, // headless: only recorded
        Played, // handed to the audio output
        NoAudioDevice, // the machine has no audio output
        MissingFile, // no file at the path
    };
    Q_ENUM(Outcome)

    struct Request {
        QString path;
        Outcome outcome = Outcome::Recorded;
    };

    explicit SoundLayer(bool headless, QObject *parent = nullptr);
    ~SoundLayer() override;

    // Starts the sound and returns at once.
    Outcome play(const QString &wavePath);
    void stop();

    const QList<Request> &record() const { return m_record.entries(); }
    void clearRecord() { m_record.clear(); }

    void shutdown() { stop(); }

private:
    Outcome playReal(const QString &wavePath);

    bool m_headless;
    QSoundEffect *m_effect = nullptr;
    RequestRecord<Request> m_record;
};

} // namespace vqv
