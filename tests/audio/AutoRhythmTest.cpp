// Dots placed from synthesised songs whose note times and pitches are known.
#include "AppError.h"
#include "SongSynth.h"
#include "TestSupport.h"
#include "uAudioReader.h"
#include "uAutoRhythm.h"
#include "uRhythmPool.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <numeric>

using namespace testsupport;
using namespace songsynth;

namespace {

// Seed and note-gap range handed to synthesise for one test song.
struct Case {
    unsigned seed;
    double minGap, maxGap;
};

// Busy and calm songs: notes from 0.13 s apart (close to the fastest onsets kept) to well apart.
const Case kSongs[] = {{11, 0.18, 0.7}, {23, 0.13, 0.45}, {37, 0.3, 1.2}};

// A synthesised song together with the onsets detected in its decoded WAV.
struct Analysed {
    Song song;
    std::vector<TOnset> onsets;
};

// Each song is made, written, decoded and analysed once for all the tests of this file.
const Analysed &analysed(const Case &c)
{
    // Keyed by seed alone, so cases must use distinct seeds. References handed out stay valid
    // because std::map never moves its nodes on insertion. The static TempDir keeps the WAV files
    // for the whole run.
    static std::map<unsigned, Analysed> cache;
    static TempDir dir;
    auto it = cache.find(c.seed);
    if (it == cache.end()) {
        Analysed a;
        a.song = synthesise(30.0, c.seed, c.minGap, c.maxGap);
        const QString wav = dir.file(QString("song%1.wav").arg(c.seed));
        // A throw, because gtest ASSERT macros cannot be used in a function that returns a
        // reference.
        if (!writeWav(wav, a.song.samples, a.song.rate))
            throw std::runtime_error("cannot write the song");
        a.onsets = DetectOnsets(DecodeAudioFile(wav));
        it = cache.emplace(c.seed, std::move(a)).first;
    }
    return it->second;
}

// Merges runs of equal times, such as the two dots of a chord, into one time. This works only
// because dots arrive in time order.
std::vector<double> times(const std::vector<TDotInfo> &dots)
{
    std::vector<double> t;
    for (const TDotInfo &d : dots)
        if (t.empty() || d.dotTime != t.back())
            t.push_back(d.dotTime);
    return t;
}

std::vector<double> noteTimes(const Song &song)
{
    std::vector<double> t;
    for (const Note &n : song.notes)
        t.push_back(n.time);
    return t;
}

TEST(AutoRhythm, HardestLevelFindsTheNotes)
{
    for (const Case &c : kSongs) {
        SCOPED_TRACE(c.seed);
        const Analysed &a = analysed(c);
        const std::vector<TDotInfo> dots = PlaceDots(a.onsets, 10);
        // A dot time counts as a hit within 50 ms of an unmatched note.
        const double f = fMeasure(noteTimes(a.song), times(dots), 0.050);
        std::printf("song %u: %zu notes, %zu onsets, %zu dot times, F = %.3f\n", c.seed, a.song.notes.size(),
                    a.onsets.size(), times(dots).size(), f);
        EXPECT_GE(f, 0.9);
    }
}

// Difficulty 10 keeps every onset; lower levels keep fewer, each a subset of the next.
TEST(AutoRhythm, DensityGrowsWithDifficulty)
{
    for (const Case &c : kSongs) {
        SCOPED_TRACE(c.seed);
        const Analysed &a = analysed(c);
        std::vector<double> previous;
        for (int difficulty = 1; difficulty <= 10; ++difficulty) {
            // std::includes needs both lists sorted, which times() gives for time-ordered dots.
            const std::vector<double> now = times(PlaceDots(a.onsets, difficulty));
            EXPECT_GE(now.size(), previous.size()) << "difficulty " << difficulty;
            EXPECT_TRUE(std::includes(now.begin(), now.end(), previous.begin(), previous.end()))
                << "difficulty " << difficulty << " drops a dot of " << difficulty - 1;
            previous = now;
        }
        // After the loop, previous holds difficulty 10, which must place one time per onset.
        EXPECT_EQ(previous.size(), a.onsets.size());
        const size_t easiest = times(PlaceDots(a.onsets, 1)).size();
        EXPECT_GT(easiest, 0u);
        // Sparse: fewer than one dot a second, whatever the song.
        EXPECT_LT(double(easiest), a.song.duration());
        EXPECT_LT(easiest, previous.size());
        // Values outside 1..10 are taken as the nearest.
        EXPECT_EQ(times(PlaceDots(a.onsets, 0)), times(PlaceDots(a.onsets, 1)));
        EXPECT_EQ(times(PlaceDots(a.onsets, 15)), previous);
    }
}

TEST(AutoRhythm, LanesArePlayable)
{
    int chords = 0;
    for (const Case &c : kSongs) {
        const Analysed &a = analysed(c);
        for (int difficulty = 1; difficulty <= 10; ++difficulty) {
            SCOPED_TRACE(testing::Message() << "song " << c.seed << " difficulty " << difficulty);
            const std::vector<TDotInfo> dots = PlaceDots(a.onsets, difficulty);
            // Starting far in the past lets the first dot in each lane pass the same-lane gap
            // check.
            double lastInLane[5] = {-1e9, -1e9, -1e9, -1e9, -1e9};
            for (size_t i = 0; i < dots.size(); ++i) {
                const TDotInfo &d = dots[i];
                ASSERT_GE(d.dotPosition, 0);
                ASSERT_LE(d.dotPosition, 4);
                // Whole milliseconds, in time order.
                EXPECT_DOUBLE_EQ(d.dotTime, std::round(d.dotTime * 1000.0) / 1000.0);
                if (i > 0)
                    EXPECT_GE(d.dotTime, dots[i - 1].dotTime);
                // The 1e-9 slack absorbs rounding when a gap equals kMinSameLaneGap exactly.
                EXPECT_GE(d.dotTime - lastInLane[d.dotPosition], kMinSameLaneGap - 1e-9) << "at " << d.dotTime;
                lastInLane[d.dotPosition] = d.dotTime;
                // Never three at once.
                if (i >= 2)
                    EXPECT_GE(d.dotTime - dots[i - 2].dotTime, kChordWindow) << "at " << d.dotTime;
                // Counts pairs of dots closer than the chord window, that is, chords of two.
                if (i >= 1 && d.dotTime - dots[i - 1].dotTime < kChordWindow)
                    ++chords;
            }
        }
    }
    // The accents of the hard levels are played as two at once: the rule above has been met.
    EXPECT_GT(chords, 0);
}

// Rank correlation between the pitch of the note under each dot and the dot's lane.
TEST(AutoRhythm, HigherNotesGoToTheRight)
{
    for (const Case &c : kSongs) {
        SCOPED_TRACE(c.seed);
        const Analysed &a = analysed(c);
        std::vector<double> hz, lane;
        for (const TDotInfo &d : PlaceDots(a.onsets, 10)) {
            // A linear scan for the note nearest in time. Dots more than 50 ms from any note are
            // left out of the correlation.
            const auto near = std::min_element(a.song.notes.begin(), a.song.notes.end(), [&](const Note &x, const Note &y) {
                return std::fabs(x.time - d.dotTime) < std::fabs(y.time - d.dotTime);
            });
            if (std::fabs(near->time - d.dotTime) <= 0.05) {
                hz.push_back(near->hz);
                lane.push_back(d.dotPosition);
            }
        }
        ASSERT_GT(hz.size(), 20u);
        // Ranks from 0, with ties sharing their mean rank. For {5, 3, 3} the two 3s both get (0 +
        // 1) / 2 = 0.5, and 5 gets 2. Lanes 0 to 4 produce many ties.
        const auto ranks = [](const std::vector<double> &v) {
            std::vector<size_t> order(v.size());
            std::iota(order.begin(), order.end(), size_t(0));
            std::sort(order.begin(), order.end(), [&](size_t x, size_t y) { return v[x] < v[y]; });
            std::vector<double> r(v.size());
            for (size_t i = 0; i < order.size();) {
                size_t j = i;
                while (j < order.size() && v[order[j]] == v[order[i]])
                    ++j;
                for (size_t k = i; k < j; ++k)
                    r[order[k]] = (i + j - 1) / 2.0;  // ties share their mean rank
                i = j;
            }
            return r;
        };
        const std::vector<double> rh = ranks(hz), rl = ranks(lane);
        const double mh = std::accumulate(rh.begin(), rh.end(), 0.0) / rh.size();
        const double ml = std::accumulate(rl.begin(), rl.end(), 0.0) / rl.size();
        double sxy = 0, sxx = 0, syy = 0;
        for (size_t i = 0; i < rh.size(); ++i) {
            sxy += (rh[i] - mh) * (rl[i] - ml);
            sxx += (rh[i] - mh) * (rh[i] - mh);
            syy += (rl[i] - ml) * (rl[i] - ml);
        }
        // Pearson correlation of the ranks, which is Spearman's rank correlation.
        const double spearman = sxy / std::sqrt(sxx * syy);
        std::printf("song %u: pitch/lane rank correlation %.3f\n", c.seed, spearman);
        EXPECT_GT(spearman, 0.7);
    }
}

TEST(AutoRhythm, FillingALevelReplacesItsDotsOrLeavesThemOnFailure)
{
    TempDir dir;
    const Song song = synthesise(8.0, 5);
    const QString wav = dir.file("short.wav");
    ASSERT_TRUE(writeWav(wav, song.samples, song.rate));

    // The two stale dots, one at 99 s past the 8-second song, show that filling replaces the dots
    // instead of adding to them.
    TLevelInfo level(6);
    level.addDot(std::make_unique<TDotInfo>(0.5, 4));
    level.addDot(std::make_unique<TDotInfo>(99.0, 0));
    FillLevelFromSong(level, wav);
    EXPECT_EQ(level.level, 6);
    ASSERT_GT(level.dotCount(), 3);
    for (qint32 i = 0; i < level.dotCount(); ++i)
        EXPECT_LT(level.dotInfo(i)->dotTime, song.duration());
    // The same pipeline at the level's difficulty 6 gives the expected times.
    const std::vector<double> expected = times(PlaceDots(DetectOnsets(DecodeAudioFile(wav)), 6));
    std::vector<double> got;
    for (qint32 i = 0; i < level.dotCount(); ++i)
        got.push_back(level.dotInfo(i)->dotTime);
    // The same merging of chord times that times() does.
    got.erase(std::unique(got.begin(), got.end()), got.end());
    EXPECT_EQ(got, expected);

    const QString broken = dir.file("broken.mp3");
    writeFile(broken, QByteArray(4096, 'x'));
    // A failed fill must leave the dots as they were, so the count is taken before it.
    const qint32 before = level.dotCount();
    try {
        FillLevelFromSong(level, broken);
        FAIL() << "a broken song was accepted";
    } catch (const EAppError &e) {
        EXPECT_TRUE(e.message().contains(broken)) << e.message().toStdString();
    }
    EXPECT_EQ(level.dotCount(), before);
}

} // namespace
