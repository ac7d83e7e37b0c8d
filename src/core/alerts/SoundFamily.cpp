/*
 * Builds each alert sound from a short list of notes, looked up by the sound's wave file name.
 * Every note is added into one growing sample buffer, the tail is faded out, and the samples are
 * wrapped in a RIFF wave header. A name with no notes gives an empty result.
 */
#include "alerts/SoundFamily.h"

#include "alerts/SoundNames.h"

#include <QtEndian>
#include <cmath>
#include <cstring>
#include <vector>

namespace vqv {

namespace {

constexpr int SampleRate = 22050;

// One struck note: a fundamental with two softer partials, a short attack and an exponential decay.
struct Note {
    double startSeconds;
    double frequency;
    double seconds;
    double loudness;
};

void strike(std::vector<double> &samples, const Note &note)
{
    // A note at 0.12 s lasting 0.45 s starts at sample 2646 and runs 9922 samples, so the buffer
    // grows to at least 12568 samples. Notes that overlap are summed.
    const int start = int(note.startSeconds * SampleRate);
    const int length = int(note.seconds * SampleRate);
    if (int(samples.size()) < start + length)
        samples.resize(size_t(start + length), 0.0);
    // A linear attack over about 132 samples (6 ms). The exponential decay then reaches e^-6 by
    // the end of the note, whatever its length.
    const double attack = 0.006 * SampleRate;
    for (int i = 0; i < length; ++i) {
        const double t = double(i) / SampleRate;
        const double envelope = std::min(1.0, i / attack) * std::exp(-t * 6.0 / note.seconds);
        const double w = 2.0 * M_PI * note.frequency * t;
        // The second and third partials die away faster than the fundamental, at rates of 12 and
        // 20 per second.
        const double tone = std::sin(w) + 0.35 * std::sin(2.0 * w) * std::exp(-t * 12.0)
            + 0.12 * std::sin(3.0 * w) * std::exp(-t * 20.0);
        // 1.47 is 1 + 0.35 + 0.12, the largest possible sum of the partials, so a single note at
        // loudness 1 stays within -1 to 1.
        samples[size_t(start + i)] += note.loudness * envelope * tone / 1.47;
    }
}

QByteArray encodeWave(const std::vector<double> &samples)
{
    QByteArray pcm(qsizetype(samples.size() * 2), '\0');
    for (size_t i = 0; i < samples.size(); ++i) {
        // Overlapping notes can add up past 1, so samples are clipped. They are then scaled to
        // 30000, which stays below the 16-bit limit of 32767.
        const double clipped = std::clamp(samples[i], -1.0, 1.0);
        qToLittleEndian<qint16>(qint16(std::lround(clipped * 30000.0)), pcm.data() + i * 2);
    }
    QByteArray wave;
    auto put32 = [&wave](quint32 v) {
        char b[4];
        qToLittleEndian(v, b);
        wave.append(b, 4);
    };
    auto put16 = [&wave](quint16 v) {
        char b[2];
        qToLittleEndian(v, b);
        wave.append(b, 2);
    };
    wave.append("RIFF");
    // The RIFF size counts everything after this field: the 36 header bytes that follow plus the
    // PCM data.
    put32(quint32(36 + pcm.size()));
    wave.append("WAVEfmt ");
    put32(16);
    put16(1); // PCM
    put16(1); // mono
    put32(SampleRate);
    // Byte rate: 22050 samples per second at 2 bytes each, which is 44100.
    put32(SampleRate * 2);
    put16(2);
    put16(16);
    wave.append("data");
    put32(quint32(pcm.size()));
    wave.append(pcm);
    return wave;
}

// Notes of a C major pentatonic scale around the fifth octave.
constexpr double G3 = 196.00, C4 = 261.63, A4 = 440.00, C5 = 523.25, D5 = 587.33, E5 = 659.25,
                 G5 = 783.99, A5 = 880.00, C6 = 1046.50, E6 = 1318.51;

std::vector<Note> notesFor(const char *waveFile)
{
    using namespace SoundFile;
    // Names are compared by their text, so any pointer to equal characters matches, not just the
    // constants themselves.
    auto is = [waveFile](const char *name) { return std::strcmp(waveFile, name) == 0; };
    if (is(Join))
        return { { 0.0, C5, 0.35, 0.7 }, { 0.12, G5, 0.45, 0.7 } };
    if (is(Leave))
        return { { 0.0, G5, 0.35, 0.6 }, { 0.14, C5, 0.5, 0.6 } };
    if (is(FileSent))
        return { { 0.0, C5, 0.25, 0.6 }, { 0.08, E5, 0.25, 0.6 }, { 0.16, G5, 0.4, 0.65 } };
    if (is(FileHere))
        return { { 0.0, E5, 0.3, 0.6 }, { 0.12, G5, 0.3, 0.6 }, { 0.24, C6, 0.55, 0.65 } };
    if (is(ChatHere))
        return { { 0.0, A5, 0.25, 0.55 }, { 0.1, A5, 0.3, 0.45 } };
    if (is(BuddyOnline))
        return { { 0.0, D5, 0.3, 0.6 }, { 0.1, A5, 0.45, 0.65 } };
    if (is(BuddyLeave))
        return { { 0.0, A5, 0.3, 0.5 }, { 0.12, D5, 0.45, 0.5 } };
    if (is(ButtonClick))
        return { { 0.0, E6, 0.05, 0.4 } };
    if (is(Popup))
        return { { 0.0, C6, 0.5, 0.55 }, { 0.0, G5, 0.5, 0.25 } };
    if (is(Locked))
        return { { 0.0, C4, 0.35, 0.7 }, { 0.15, G3, 0.6, 0.7 } };
    if (is(Busy))
        return { { 0.0, A4, 0.14, 0.6 }, { 0.2, A4, 0.14, 0.6 }, { 0.4, A4, 0.14, 0.6 } };
    return {};
}

} // namespace

QByteArray synthesizeSound(const char *waveFile)
{
    const std::vector<Note> notes = notesFor(waveFile);
    if (notes.empty())
        return {};
    std::vector<double> samples;
    for (const Note &note : notes)
        strike(samples, note);
    // A short fade keeps the end free of clicks.
    const size_t fade = std::min<size_t>(samples.size(), SampleRate / 100);
    for (size_t i = 0; i < fade; ++i)
        samples[samples.size() - 1 - i] *= double(i) / double(fade);
    return encodeWave(samples);
}

// Each name listed here has notes in notesFor, so none of them synthesizes to an empty result.
QList<const char *> soundFileNames()
{
    using namespace SoundFile;
    return { Join, Leave, FileSent, FileHere, ChatHere, BuddyOnline, BuddyLeave, ButtonClick, Popup,
        Locked, Busy };
}

} // namespace vqv
