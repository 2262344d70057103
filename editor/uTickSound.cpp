/*
 * Builds a complete WAV file in memory: 1323 mono 16-bit samples (30 ms at 44100 Hz) of a 2 kHz
 * sine under an exponential fade, behind a 44-byte RIFF header whose size fields come from the
 * 2646-byte sample buffer.
 */
#include "uTickSound.h"

#include <QtEndian>
#include <cmath>

QByteArray TickSoundWav()
{
    constexpr int rate = 44100;
    constexpr int samples = rate * 30 / 1000;
    QByteArray data(samples * 2, '\0');
    for (int i = 0; i < samples; ++i) {
        const double t = double(i) / rate;
        // The peak is 0.6 of full scale, and exp(-180 t) leaves about 0.45% of it by the last
        // sample at t ≈ 0.03 s.
        const double v = std::sin(2 * M_PI * 2000 * t) * std::exp(-t * 180) * 0.6;
        qToLittleEndian<qint16>(qint16(std::lround(v * 32767)), data.data() + 2 * i);
    }
    QByteArray wav;
    auto u32 = [&wav](quint32 v) { char b[4]; qToLittleEndian(v, b); wav.append(b, 4); };
    auto u16 = [&wav](quint16 v) { char b[2]; qToLittleEndian(v, b); wav.append(b, 2); };
    wav.append("RIFF");
    u32(quint32(36 + data.size()));
    wav.append("WAVEfmt ");
    u32(16);
    u16(1);  // PCM
    u16(1);  // mono
    u32(rate);
    u32(rate * 2);
    u16(2);
    u16(16);
    wav.append("data");
    u32(quint32(data.size()));
    return wav + data;
}
