/*
 * Finds note onsets in decoded mono audio with aubio and rates each by how much new spectral power
 * its attack brings compared with the strongest attack within four seconds. A first pass feeds the
 * samples hop by hop to aubio's default onset detector and collects onset times. AttackReader then
 * compares windowed spectra just before and just after each onset for the added power and its
 * centre pitch. A last pass keeps only onsets that add at least a tenth of the local maximum;
 * progress runs to 90 during the first pass and jumps to 100 at the end.
 */
#include "uSoundEngine.h"

#include <aubio/aubio.h>

#include <algorithm>
#include <cmath>
#include <memory>

// Samples are copied into aubio buffers as float, which needs smpl_t to be float.
static_assert(sizeof(smpl_t) == sizeof(float), "aubio is expected to work in single precision");

namespace {

// Detector window and hop in samples; onsets are found once per hop.
constexpr uint_t kOnsetWindow = 512;
constexpr uint_t kOnsetHop = 256;
constexpr double kMinOnsetGap = 0.06;  // seconds; closer attacks are one sound

// An attack is read from what it adds to the spectrum: the sustained
// sound around it (a pad, a held chord) is the same before and after and drops out.
constexpr uint_t kPitchWindow = 1024;
// Only power between these frequencies counts toward an attack.
constexpr double kPitchLowHz = 50.0;
constexpr double kPitchHighHz = 6000.0;
constexpr double kStrengthNeighbourhood = 4.0;  // seconds either side
// Attacks adding less than a tenth of the strongest nearby are dropped.
constexpr double kMinStrength = 0.1;

struct AubioOnsetFree {
    void operator()(aubio_onset_t *o) const { del_aubio_onset(o); }
};
struct FvecFree {
    void operator()(fvec_t *v) const { del_fvec(v); }
};
struct CvecFree {
    void operator()(cvec_t *v) const { del_cvec(v); }
};
struct FftFree {
    void operator()(aubio_fft_t *f) const { del_aubio_fft(f); }
};

// What an attack adds to the sound: how much power, and at what height.
struct Attack {
    double added = 0;  // power that is new after the attack
    float pitch = 0;   // log2 of the power-weighted centre frequency of what is new
};

class AttackReader {
public:
    // Builds a Hann window and turns the band into FFT bins. Example: at 22050 Hz the first bin is
    // ceil(2.32) = 3 and the last floor(278.6) = 278.
    explicit AttackReader(int sampleRate)
        : fRate(sampleRate), fFft(new_aubio_fft(kPitchWindow)), fFrame(new_fvec(kPitchWindow)),
          fBefore(new_cvec(kPitchWindow)), fAfter(new_cvec(kPitchWindow)), fWindow(kPitchWindow)
    {
        for (uint_t i = 0; i < kPitchWindow; ++i)
            fWindow[i] = float(0.5 - 0.5 * std::cos(2.0 * M_PI * i / (kPitchWindow - 1)));
        fFirstBin = std::max<uint_t>(1, uint_t(std::ceil(kPitchLowHz * kPitchWindow / sampleRate)));
        fLastBin = std::min<uint_t>(kPitchWindow / 2, uint_t(kPitchHighHz * kPitchWindow / sampleRate));
    }

    // The before window ends half a hop ahead of the onset and the after window starts half a hop
    // past it, so the onset sample is in neither.
    Attack at(const std::vector<float> &samples, qint64 onsetSample)
    {
        // Just before the attack, and the attack itself.
        spectrum(samples, onsetSample - qint64(kPitchWindow) - qint64(kOnsetHop) / 2, fBefore.get());
        spectrum(samples, onsetSample + qint64(kOnsetHop) / 2, fAfter.get());
        double weighted = 0, added = 0, allWeighted = 0, all = 0;
        for (uint_t k = fFirstBin; k <= fLastBin; ++k) {
            const double a = double(fAfter->norm[k]) * fAfter->norm[k];
            const double b = double(fBefore->norm[k]) * fBefore->norm[k];
            // log2 of the bin's centre frequency.
            const double octave = std::log2(double(k) * fRate / kPitchWindow);
            // Only bins that grew count toward added power and its pitch; a bin that got quieter
            // adds nothing.
            if (a > b) {
                weighted += (a - b) * octave;
                added += a - b;
            }
            allWeighted += a * octave;
            all += a;
        }
        Attack attack;
        attack.added = added;
        // With no growth, pitch falls back to the centre of the whole after-spectrum, and to 0
        // when that is silent.
        attack.pitch = float(added > 0 ? weighted / added : all > 0 ? allWeighted / all : 0.0);
        return attack;
    }

private:
    // Samples outside the buffer read as zero, so windows near either end are zero-padded.
    void spectrum(const std::vector<float> &samples, qint64 first, cvec_t *out)
    {
        for (uint_t i = 0; i < kPitchWindow; ++i) {
            const qint64 at = first + qint64(i);
            const float v = at >= 0 && at < qint64(samples.size()) ? samples[size_t(at)] : 0.0f;
            fFrame->data[i] = v * fWindow[i];
        }
        aubio_fft_do(fFft.get(), fFrame.get(), out);
    }

    int fRate;
    std::unique_ptr<aubio_fft_t, FftFree> fFft;
    std::unique_ptr<fvec_t, FvecFree> fFrame;
    std::unique_ptr<cvec_t, CvecFree> fBefore, fAfter;
    std::vector<float> fWindow;
    uint_t fFirstBin = 1, fLastBin = 1;
};

} // namespace

// Returns nothing for empty or rate-less input, or when aubio cannot allocate its objects.
std::vector<TOnset> EngineDetectOnsets(const TDecodedAudio &audio, const TAudioProgress &progress,
                                       const std::atomic<bool> *cancel)
{
    std::vector<TOnset> onsets;
    if (audio.sampleRate <= 0 || audio.samples.empty())
        return onsets;
    std::unique_ptr<aubio_onset_t, AubioOnsetFree> detector(
        new_aubio_onset("default", kOnsetWindow, kOnsetHop, uint_t(audio.sampleRate)));
    std::unique_ptr<fvec_t, FvecFree> hop(new_fvec(kOnsetHop)), found(new_fvec(1));
    if (!detector || !hop || !found)
        return onsets;
    aubio_onset_set_minioi_s(detector.get(), smpl_t(kMinOnsetGap));

    const size_t count = audio.samples.size();
    int lastPercent = -1;
    // The last hop is zero-filled past the end of the samples.
    for (size_t at = 0; at < count; at += kOnsetHop) {
        if (cancel && cancel->load(std::memory_order_relaxed))
            throw EAudioCancelled();
        const size_t n = std::min<size_t>(kOnsetHop, count - at);
        std::copy_n(audio.samples.data() + at, n, hop->data);
        std::fill(hop->data + n, hop->data + kOnsetHop, 0.0f);
        aubio_onset_do(detector.get(), hop.get(), found.get());
        if (found->data[0] > 0) {
            TOnset onset;
            // Onset position from aubio, turned into seconds; onsets beyond the audio's duration
            // are dropped.
            onset.time = double(aubio_onset_get_last(detector.get())) / audio.sampleRate;
            if (onset.time <= audio.duration())
                onsets.push_back(onset);
        }
        if (progress) {
            const int percent = int(90.0 * double(at) / double(count));
            if (percent != lastPercent)
                progress(lastPercent = percent);
        }
    }

    // An onset's strength is the power its attack adds beside the strongest attack near it.
    // Far below that it is a change in a held sound (a chord fading in), not a new note.
    AttackReader reader(audio.sampleRate);
    std::vector<Attack> attacks;
    attacks.reserve(onsets.size());
    for (const TOnset &onset : onsets)
        attacks.push_back(reader.at(audio.samples, qint64(std::llround(onset.time * audio.sampleRate))));
    std::vector<TOnset> kept;
    kept.reserve(onsets.size());
    // from and to bound the onsets within four seconds of onset i; both only move forward as
    // onsets come in time order.
    size_t from = 0, to = 0;
    for (size_t i = 0; i < onsets.size(); ++i) {
        while (onsets[from].time < onsets[i].time - kStrengthNeighbourhood)
            ++from;
        while (to < onsets.size() && onsets[to].time <= onsets[i].time + kStrengthNeighbourhood)
            ++to;
        double strongest = 0;
        for (size_t j = from; j < to; ++j)
            strongest = std::max(strongest, attacks[j].added);
        // Example: added 0.3 beside a strongest 2.0 gives 0.15, kept; 0.1 gives 0.05, dropped. The
        // onset itself is in its window, so strength is at most 1.
        const double strength = strongest > 0 ? attacks[i].added / strongest : 0.0;
        if (strength < kMinStrength)
            continue;
        TOnset onset = onsets[i];
        onset.strength = float(strength);
        onset.pitch = attacks[i].pitch;
        kept.push_back(onset);
    }
    onsets.swap(kept);
    if (progress)
        progress(100);
    return onsets;
}
