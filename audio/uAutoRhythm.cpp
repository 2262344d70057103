#include "uAutoRhythm.h"

#include <aubio/aubio.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <numeric>
#include <set>

static_assert(sizeof(smpl_t) == sizeof(float), "aubio is expected to work in single precision");

namespace {

constexpr uint_t kOnsetWindow = 512;
constexpr uint_t kOnsetHop = 256;
constexpr double kMinOnsetGap = 0.06;  // seconds; closer attacks are one sound

// An attack is read from what it adds to the spectrum: the sustained
// sound around it (a pad, a held chord) is the same before and after and drops out.
constexpr uint_t kPitchWindow = 1024;
constexpr double kPitchLowHz = 50.0;
constexpr double kPitchHighHz = 6000.0;
constexpr double kStrengthNeighbourhood = 4.0;  // seconds either side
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
    explicit AttackReader(int sampleRate)
        : fRate(sampleRate), fFft(new_aubio_fft(kPitchWindow)), fFrame(new_fvec(kPitchWindow)),
          fBefore(new_cvec(kPitchWindow)), fAfter(new_cvec(kPitchWindow)), fWindow(kPitchWindow)
    {
        for (uint_t i = 0; i < kPitchWindow; ++i)
            fWindow[i] = float(0.5 - 0.5 * std::cos(2.0 * M_PI * i / (kPitchWindow - 1)));
        fFirstBin = std::max<uint_t>(1, uint_t(std::ceil(kPitchLowHz * kPitchWindow / sampleRate)));
        fLastBin = std::min<uint_t>(kPitchWindow / 2, uint_t(kPitchHighHz * kPitchWindow / sampleRate));
    }

    Attack at(const std::vector<float> &samples, qint64 onsetSample)
    {
        // Just before the attack, and the attack itself.
        spectrum(samples, onsetSample - qint64(kPitchWindow) - qint64(kOnsetHop) / 2, fBefore.get());
        spectrum(samples, onsetSample + qint64(kOnsetHop) / 2, fAfter.get());
        double weighted = 0, added = 0, allWeighted = 0, all = 0;
        for (uint_t k = fFirstBin; k <= fLastBin; ++k) {
            const double a = double(fAfter->norm[k]) * fAfter->norm[k];
            const double b = double(fBefore->norm[k]) * fBefore->norm[k];
            const double octave = std::log2(double(k) * fRate / kPitchWindow);
            if (a > b) {
                weighted += (a - b) * octave;
                added += a - b;
            }
            allWeighted += a * octave;
            all += a;
        }
        Attack attack;
        attack.added = added;
        attack.pitch = float(added > 0 ? weighted / added : all > 0 ? allWeighted / all : 0.0);
        return attack;
    }

private:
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

// The shortest time between dots of a level below 10, whose dots are every onset.
double minimumGap(int difficulty)
{
    return 1.2 * std::pow(0.7, difficulty - 1);  // 1.2 s at 1 down to 0.07 s at 9
}

// The strongest onsets of chosen that lie at least gap apart, in time order.
std::vector<size_t> thin(const std::vector<TOnset> &onsets, const std::vector<size_t> &chosen, double gap)
{
    std::vector<size_t> byStrength = chosen;
    std::stable_sort(byStrength.begin(), byStrength.end(),
                     [&](size_t a, size_t b) { return onsets[a].strength > onsets[b].strength; });
    std::set<double> kept;
    std::vector<size_t> result;
    for (size_t i : byStrength) {
        const double t = onsets[i].time;
        const auto next = kept.lower_bound(t);
        if (next != kept.end() && *next - t < gap)
            continue;
        if (next != kept.begin() && t - *std::prev(next) < gap)
            continue;
        kept.insert(t);
        result.push_back(i);
    }
    std::sort(result.begin(), result.end(), [&](size_t a, size_t b) { return onsets[a].time < onsets[b].time; });
    return result;
}

double wholeMilliseconds(double seconds)
{
    return std::round(seconds * 1000.0) / 1000.0;
}

} // namespace

std::vector<TOnset> DetectOnsets(const TDecodedAudio &audio, const TAudioProgress &progress,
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
    for (size_t at = 0; at < count; at += kOnsetHop) {
        if (cancel && cancel->load(std::memory_order_relaxed))
            throw EAudioCancelled();
        const size_t n = std::min<size_t>(kOnsetHop, count - at);
        std::copy_n(audio.samples.data() + at, n, hop->data);
        std::fill(hop->data + n, hop->data + kOnsetHop, 0.0f);
        aubio_onset_do(detector.get(), hop.get(), found.get());
        if (found->data[0] > 0) {
            TOnset onset;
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
    size_t from = 0, to = 0;
    for (size_t i = 0; i < onsets.size(); ++i) {
        while (onsets[from].time < onsets[i].time - kStrengthNeighbourhood)
            ++from;
        while (to < onsets.size() && onsets[to].time <= onsets[i].time + kStrengthNeighbourhood)
            ++to;
        double strongest = 0;
        for (size_t j = from; j < to; ++j)
            strongest = std::max(strongest, attacks[j].added);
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

std::vector<TDotInfo> PlaceDots(const std::vector<TOnset> &onsets, int difficulty)
{
    difficulty = std::clamp(difficulty, 1, 10);
    std::vector<size_t> chosen(onsets.size());
    std::iota(chosen.begin(), chosen.end(), size_t(0));
    std::sort(chosen.begin(), chosen.end(), [&](size_t a, size_t b) { return onsets[a].time < onsets[b].time; });
    // Each level keeps a subset of the next harder one, so density never falls as difficulty rises.
    for (int level = 9; level >= difficulty; --level)
        chosen = thin(onsets, chosen, minimumGap(level));

    // Lanes by pitch rank: the lowest fifth of the level's onsets on the left, the highest on the right.
    const size_t n = chosen.size();
    std::vector<size_t> byPitch(n);
    std::iota(byPitch.begin(), byPitch.end(), size_t(0));
    std::stable_sort(byPitch.begin(), byPitch.end(),
                     [&](size_t a, size_t b) { return onsets[chosen[a]].pitch < onsets[chosen[b]].pitch; });
    std::vector<int> preferred(n);
    for (size_t rank = 0; rank < n; ++rank)
        preferred[byPitch[rank]] = int(std::min<size_t>(4, rank * 5 / std::max<size_t>(1, n)));

    // Accents become two-note chords in the hardest levels, where the music leaves room for them.
    float chordStrength = std::numeric_limits<float>::infinity();
    if (difficulty >= 8 && n >= 8) {
        std::vector<float> strengths;
        for (size_t i : chosen)
            strengths.push_back(onsets[i].strength);
        std::nth_element(strengths.begin(), strengths.begin() + qsizetype(n * 92 / 100), strengths.end());
        chordStrength = strengths[n * 92 / 100];
    }
    constexpr double kChordRoom = 0.25;

    std::array<double, 5> lastInLane;
    lastInLane.fill(-std::numeric_limits<double>::infinity());
    const auto laneFree = [&](int lane, double t) { return t - lastInLane[size_t(lane)] >= kMinSameLaneGap - 1e-9; };
    // The free lane nearest to want, looking first in the direction the melody moves.
    const auto pickLane = [&](int want, double t, bool rightFirst, int avoid) {
        for (int distance = 0; distance <= 4; ++distance) {
            for (int side : {rightFirst ? 1 : -1, rightFirst ? -1 : 1}) {
                const int lane = want + side * distance;
                if (lane >= 0 && lane <= 4 && lane != avoid && laneFree(lane, t))
                    return lane;
                if (distance == 0)
                    break;
            }
        }
        return -1;
    };

    std::vector<TDotInfo> dots;
    dots.reserve(n + n / 10);
    float previousPitch = 0;
    for (size_t k = 0; k < n; ++k) {
        const TOnset &onset = onsets[chosen[k]];
        const double t = wholeMilliseconds(onset.time);
        // Dots already played at this moment (only chords make them).
        int atOnce = 0;
        for (auto it = dots.rbegin(); it != dots.rend() && t - it->dotTime < kChordWindow; ++it)
            ++atOnce;
        if (atOnce >= kMaxAtOnce)
            continue;
        const bool rising = k > 0 && onset.pitch >= previousPitch;
        previousPitch = onset.pitch;
        const int lane = pickLane(preferred[k], t, rising, -1);
        if (lane < 0)
            continue;  // five lanes busy: no playable place
        dots.emplace_back(t, lane);
        lastInLane[size_t(lane)] = t;
        ++atOnce;

        const bool roomBefore = k == 0 || onset.time - onsets[chosen[k - 1]].time >= kChordRoom;
        const bool roomAfter = k + 1 == n || onsets[chosen[k + 1]].time - onset.time >= kChordRoom;
        if (onset.strength >= chordStrength && roomBefore && roomAfter && atOnce < kMaxAtOnce) {
            // The second note two lanes away, towards the middle of the field.
            const int partner = pickLane(lane <= 2 ? lane + 2 : lane - 2, t, lane <= 2, lane);
            if (partner >= 0) {
                dots.emplace_back(t, partner);
                lastInLane[size_t(partner)] = t;
            }
        }
    }
    return dots;
}

void FillLevelFromOnsets(TLevelInfo &level, const std::vector<TOnset> &onsets)
{
    const std::vector<TDotInfo> dots = PlaceDots(onsets, level.level);
    level.clearDots();
    level.reserveDots(qint32(dots.size()));
    for (const TDotInfo &dot : dots)
        level.addDot(std::make_unique<TDotInfo>(dot));
}

void FillLevelFromSong(TLevelInfo &level, const QString &songFile)
{
    const std::vector<TOnset> onsets = DetectOnsets(DecodeAudioFile(songFile));
    FillLevelFromOnsets(level, onsets);
}
