#pragma once
// Songs made at run time for the audio tests and the benchmark: plucked notes at known,
// irregular times over a sustained chord pad, written as WAV and turned into other
// formats with the ffmpeg program.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace songsynth {

constexpr double kPi = 3.14159265358979323846;

struct Note {
    double time;  // seconds
    double hz;
};

struct Song {
    int rate = 44100;
    std::vector<float> samples;  // mono
    std::vector<Note> notes;     // in time order
    double duration() const { return double(samples.size()) / rate; }
};

// 16-bit PCM WAV of samples laid out as channels interleaved.
inline QByteArray wavBytes(const std::vector<float> &samples, int rate, int channels = 1)
{
    QByteArray data(qsizetype(samples.size()) * 2, 0);
    for (size_t i = 0; i < samples.size(); ++i) {
        const float v = std::clamp(samples[i], -1.0f, 1.0f);
        qToLittleEndian<qint16>(qint16(std::lround(v * 32767.0f)), data.data() + 2 * i);
    }
    QByteArray header;
    const auto u32 = [&header](quint32 v) { char b[4]; qToLittleEndian(v, b); header.append(b, 4); };
    const auto u16 = [&header](quint16 v) { char b[2]; qToLittleEndian(v, b); header.append(b, 2); };
    header.append("RIFF");
    u32(quint32(36 + data.size()));
    header.append("WAVEfmt ");
    u32(16); u16(1); u16(quint16(channels)); u32(quint32(rate)); u32(quint32(rate * channels * 2));
    u16(quint16(channels * 2)); u16(16);
    header.append("data");
    u32(quint32(data.size()));
    return header + data;
}

inline bool writeWav(const QString &path, const std::vector<float> &samples, int rate, int channels = 1)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    const QByteArray bytes = wavBytes(samples, rate, channels);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Runs the ffmpeg program: ffmpeg -y -v error -i in ARGS... out. False when it fails.
inline bool ffmpegConvert(const QString &in, const QString &out, const QStringList &args)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("ffmpeg"), QStringList{"-nostdin", "-y", "-v", "error", "-i", in} + args + QStringList{out});
    return p.waitForFinished(300000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Plucked notes (sharp attack, exponential decay, a few harmonics) on a two-octave
// pentatonic scale, at gaps drawn between minGap and maxGap, over a pad of soft chords
// that fade into each other without attacks.
inline Song synthesise(double seconds, unsigned seed, double minGap = 0.18, double maxGap = 0.7, int rate = 44100)
{
    Song song;
    song.rate = rate;
    const size_t count = size_t(seconds * rate);
    song.samples.assign(count, 0.0f);
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> gap(minGap, maxGap), loud(0.25, 0.45), unit(0.0, 1.0);

    // Pad: a chord every 4 s, each fading in and out over 1.5 s, overlapping the next.
    const double chords[][3] = {{130.81, 164.81, 196.0}, {110.0, 130.81, 164.81},
                                {87.31, 110.0, 130.81}, {98.0, 123.47, 146.83}};
    for (size_t i = 0; i < count; ++i) {
        const double t = double(i) / rate;
        double v = 0;
        for (int c = int(t / 4.0) - 1; c <= int(t / 4.0); ++c) {
            if (c < 0)
                continue;
            const double local = t - c * 4.0;  // this chord sounds from 0 to 5.5 s of its own time
            if (local > 5.5)
                continue;
            const double env = std::min({1.0, local / 1.5, (5.5 - local) / 1.5});
            const double *hz = chords[c % 4];
            for (int k = 0; k < 3; ++k)
                v += 0.05 * env * std::sin(2 * kPi * hz[k] * t + k);
        }
        song.samples[i] = float(v);
    }

    const int pentatonic[] = {0, 2, 4, 7, 9};
    for (double t = 0.8 + gap(random); t < seconds - 1.0; t += gap(random)) {
        const int degree = int(unit(random) * 10) % 10;
        const double hz = 220.0 * std::pow(2.0, degree / 5 + pentatonic[degree % 5] / 12.0);
        const double amplitude = loud(random);
        song.notes.push_back({t, hz});
        const size_t from = size_t(std::llround(t * rate));
        const size_t to = std::min(count, from + size_t(0.6 * rate));
        for (size_t i = from; i < to; ++i) {
            const double x = double(i - from) / rate;
            const double env = std::min(1.0, x / 0.002) * std::exp(-x * 7.0);
            const double phase = 2 * kPi * hz * x;
            song.samples[i] += float(amplitude * env * (std::sin(phase) + 0.4 * std::sin(2 * phase) + 0.2 * std::sin(3 * phase)));
        }
    }
    return song;
}

// Share of found times matched one to one with true times within tolerance: F-measure.
inline double fMeasure(const std::vector<double> &truth, const std::vector<double> &found, double tolerance)
{
    if (truth.empty() || found.empty())
        return 0.0;
    std::vector<bool> used(found.size(), false);
    size_t hits = 0;
    size_t from = 0;
    for (double t : truth) {
        while (from < found.size() && found[from] < t - tolerance)
            ++from;
        // The nearest unused found time within tolerance.
        size_t best = found.size();
        for (size_t j = from; j < found.size() && found[j] <= t + tolerance; ++j)
            if (!used[j] && (best == found.size() || std::fabs(found[j] - t) < std::fabs(found[best] - t)))
                best = j;
        if (best < found.size()) {
            used[best] = true;
            ++hits;
        }
    }
    const double precision = double(hits) / found.size(), recall = double(hits) / truth.size();
    return hits ? 2 * precision * recall / (precision + recall) : 0.0;
}

} // namespace songsynth
