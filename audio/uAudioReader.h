#pragma once
// Songs as sound: every music file the program listens to (MP3, WAV, WMA, OGG and
// whatever else FFmpeg reads) is decoded here, and WMA songs are re-encoded here
// for the phone, which cannot play them.
#include <QString>

#include <atomic>
#include <exception>
#include <functional>
#include <vector>

// One channel of float samples (about -1..1) at a known rate.
struct TDecodedAudio {
    int sampleRate = 0;
    std::vector<float> samples;

    double duration() const { return sampleRate > 0 ? double(samples.size()) / sampleRate : 0.0; }
};

// Receives 0..100 as work goes on; called on the working thread, only when the value changes.
using TAudioProgress = std::function<void(int percent)>;

// Raised when a cancel flag stopped the work. Not a failure: there is nothing to show.
class EAudioCancelled : public std::exception {
public:
    const char *what() const noexcept override { return "cancelled"; }
};

// The rate the program listens at: plenty for onsets and waveforms, and half the work of 44.1 kHz.
constexpr int kAnalysisRate = 22050;

// Decodes the first sound stream of file, mixed down to mono and resampled to sampleRate.
// The result has the song's own length: codec padding beyond the length the file states is
// dropped. Throws EAppError naming the file when it cannot be read or holds no decodable
// sound; EAudioCancelled as soon as *cancel becomes true.
TDecodedAudio DecodeAudioFile(const QString &file, int sampleRate = kAnalysisRate,
                              const TAudioProgress &progress = {},
                              const std::atomic<bool> *cancel = nullptr);

// Writes source as Ogg Vorbis to target (through a temporary file renamed into place),
// keeping its rate, its channels (more than two are mixed to stereo) and its length.
// Throws EAppError naming the source when it cannot be decoded, or the target when it
// cannot be written; an existing target is then left as it was.
void ConvertToOggVorbis(const QString &source, const QString &target);

// Whether the game on the phone cannot play the file as it is (WMA), so a build converts it.
bool NeedsConversionForPhone(const QString &file);
