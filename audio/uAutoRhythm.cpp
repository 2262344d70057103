#include "uAutoRhythm.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <numeric>
#include <set>

namespace {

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
