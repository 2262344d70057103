#pragma once
// The sound engine: everything that needs FFmpeg or aubio lives in a library of its own
// (lib/libtunorama_sound.so in the program folder), loaded the first time a song is
// listened to. Those libraries pull in some hundred more; loaded at start they would
// make the window take several times as long to appear, for work most sessions never do.
#include "uAudioReader.h"
#include "uAutoRhythm.h"

// What the engine library hands out. Its functions behave as the public ones of the same
// purpose in uAudioReader.h and uAutoRhythm.h, which call them.
struct TSoundEngine {
    TDecodedAudio (*decode)(const QString &file, int sampleRate, const TAudioProgress &progress,
                            const std::atomic<bool> *cancel);
    void (*convertToOggVorbis)(const QString &source, const QString &target);
    std::vector<TOnset> (*detectOnsets)(const TDecodedAudio &audio, const TAudioProgress &progress,
                                        const std::atomic<bool> *cancel);
};

// The engine library's one entry point.
#define TUNORAMA_SOUND_ENGINE_ENTRY "TunoramaSoundEngine"
extern "C" const TSoundEngine *TunoramaSoundEngine();

// The engine: linked into this program already (tests, benchmarks), or loaded from the
// program folder on the first call. Throws EAppError naming the library when it cannot be
// loaded; the next call tries again.
const TSoundEngine &SoundEngine();

// The engine's side, in the engine library only.
TDecodedAudio EngineDecodeAudioFile(const QString &file, int sampleRate, const TAudioProgress &progress,
                                    const std::atomic<bool> *cancel);
void EngineConvertToOggVorbis(const QString &source, const QString &target);
std::vector<TOnset> EngineDetectOnsets(const TDecodedAudio &audio, const TAudioProgress &progress,
                                       const std::atomic<bool> *cancel);
