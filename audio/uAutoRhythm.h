#pragma once
// Dots placed from a song's own onsets: aubio finds where sounds start, the level's
// difficulty chooses how many of them become dots, and a lane rule makes them playable.
#include "uAudioReader.h"
#include "uRhythmPool.h"

#include <QString>

#include <atomic>
#include <vector>

// Where a sound starts in a song.
struct TOnset {
    double time = 0;     // seconds from the start of the song
    float strength = 0;  // power its attack adds, beside the strongest attack within 4 s (0..1)
    float pitch = 0;     // log2 of the centre frequency of what it adds to the sound
};

// The playability rules of placed dots.
constexpr double kMinSameLaneGap = 0.2;  // seconds between two dots of one lane
constexpr double kChordWindow = 0.03;    // dots this close count as played at once
constexpr int kMaxAtOnce = 2;

// The onsets of a decoded song, in time order.
std::vector<TOnset> DetectOnsets(const TDecodedAudio &audio, const TAudioProgress &progress = {},
                                 const std::atomic<bool> *cancel = nullptr);

// Dots for a level of the given difficulty (half stars, 1 = sparse .. 10 = every onset;
// values outside are taken as the nearest), in time order, times in whole milliseconds.
// Higher-pitched onsets go to the right; no lane repeats within kMinSameLaneGap; at most
// kMaxAtOnce dots within kChordWindow. A lower difficulty keeps a subset of the dots of a
// higher one.
std::vector<TDotInfo> PlaceDots(const std::vector<TOnset> &onsets, int difficulty);

// Replaces the level's dots with those placed for its own difficulty.
void FillLevelFromOnsets(TLevelInfo &level, const std::vector<TOnset> &onsets);

// Decodes the song, finds its onsets and fills the level as above. Throws EAppError naming
// the file when the song cannot be decoded; the level is then unchanged.
void FillLevelFromSong(TLevelInfo &level, const QString &songFile);
