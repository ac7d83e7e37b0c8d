/*
 * Checks the synthesized alert sounds and how they are played. Each name from soundFileNames()
 * must give a short, audible, unclipped 16-bit mono PCM WAV that no other name gives, and an
 * unknown name gives an empty array. The second test plays sounds through the instance's sound
 * layer and reads back what it recorded: a click and a file sound before silent mode is set, and
 * nothing once it is set.
 */
#include "alerts/SoundFamily.h"
#include "alerts/Sounds.h"
#include "platform/Platform.h"
#include "platform/SoundLayer.h"
#include "support/TestSupport.h"

#include <QSet>
#include <QTest>
#include <QtEndian>

using namespace vqv;

class TestSounds : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void everySoundIsAShortDistinctWave()
    {
        QSet<QByteArray> seen;
        for (const char *name : soundFileNames()) {
            const QByteArray wave = synthesizeSound(name);
            // The fixed 44-byte WAV header is read at fixed offsets: "RIFF" at 0, "WAVE" at 8 with
            // the "fmt " chunk right after it, then format at 20, channels at 22, rate at 24, bits
            // per sample at 34 and data size at 40.
            QVERIFY2(wave.startsWith("RIFF") && wave.mid(8, 8) == "WAVEfmt ", name);
            QCOMPARE(qFromLittleEndian<quint16>(wave.constData() + 20), quint16(1)); // PCM
            QCOMPARE(qFromLittleEndian<quint16>(wave.constData() + 22), quint16(1)); // mono
            const quint32 rate = qFromLittleEndian<quint32>(wave.constData() + 24);
            QCOMPARE(qFromLittleEndian<quint16>(wave.constData() + 34), quint16(16));
            const quint32 dataSize = qFromLittleEndian<quint32>(wave.constData() + 40);
            QCOMPARE(qsizetype(dataSize) + 44, wave.size());
            // 16-bit mono uses two bytes per sample, so 8820 data bytes at 22050 Hz last 0.2 s.
            const double seconds = double(dataSize) / 2.0 / rate;
            QVERIFY2(seconds > 0.02 && seconds < 1.5, name);
            int peak = 0;
            for (qsizetype i = 44; i + 1 < wave.size(); i += 2)
                peak = std::max(
                    peak, std::abs(int(qFromLittleEndian<qint16>(wave.constData() + i))));
            QVERIFY2(peak > 3000 && peak < 32767, name); // audible, never clipped
            QVERIFY2(!seen.contains(wave), name);
            seen.insert(wave);
        }
        // Duplicate waves already fail inside the loop, so this pins the number of names at 11.
        QCOMPARE(seen.size(), 11);
        QVERIFY(synthesizeSound("PXM_unknown.wav").isEmpty());
    }

    void silentModePlaysNothing()
    {
        QTemporaryDir dir;
        auto instance = test::makeInstance("127.0.0.2", dir);
        // Pointing the sounds folder at the temporary directory makes the recorded paths
        // predictable.
        instance->state().paths.soundsFolder = dir.path();
        playClick(*instance);
        PlaySoundFile(*instance, soundPath(*instance, SoundFile::Busy));
        // This holds a reference to the record, so the count at the end also sees any sound played
        // after this point.
        const auto &played = instance->platform().sound().record();
        QCOMPARE(played.size(), 2);
        QCOMPARE(played[0].path, dir.path() + "/PXM_Buttonclick.wav");
        QCOMPARE(played[1].path, dir.path() + "/PXM_Busy.wav");

        instance->state().silentMode = true;
        playClick(*instance);
        PlaySoundFile(*instance, soundPath(*instance, SoundFile::Popup));
        QCOMPARE(played.size(), 2);
    }
};

QTEST_MAIN(TestSounds)
#include "tst_Sounds.moc"
