/*
 * Forwards the audio calls to the sound engine: SoundEngine() resolves the engine's entry function
 * once through ModuleEntry, caches the table it returns behind a mutex, and each wrapper passes
 * its arguments unchanged to the matching function pointer. NeedsConversionForPhone alone works
 * without the engine.
 */
#include "uSoundEngine.h"

#include "uModules.h"

#include <mutex>

const TSoundEngine &SoundEngine()
{
    // The mutex serialises first calls from different threads, such as the analyser's worker and
    // the window, so the entry point is resolved once.
    static std::mutex lock;
    static const TSoundEngine *engine = nullptr;
    std::lock_guard guard(lock);
    if (!engine) {
        using EntryFunction = const TSoundEngine *(*)();
        // If ModuleEntry throws, engine stays null and the next call tries the load again.
        engine = reinterpret_cast<EntryFunction>(ModuleEntry(QStringLiteral("libtunorama_sound.so"),
                                                             TUNORAMA_SOUND_ENGINE_ENTRY,
                                                             QStringLiteral("sound engine")))();
    }
    return *engine;
}

TDecodedAudio DecodeAudioFile(const QString &file, int sampleRate, const TAudioProgress &progress,
                              const std::atomic<bool> *cancel)
{
    return SoundEngine().decode(file, sampleRate, progress, cancel);
}

void ConvertToOggVorbis(const QString &source, const QString &target)
{
    SoundEngine().convertToOggVorbis(source, target);
}

std::vector<TOnset> DetectOnsets(const TDecodedAudio &audio, const TAudioProgress &progress,
                                 const std::atomic<bool> *cancel)
{
    return SoundEngine().detectOnsets(audio, progress, cancel);
}

bool NeedsConversionForPhone(const QString &file)
{
    // Only the extension is checked, whatever its case: "a.WMA" needs conversion, "a.wma.mp3" does
    // not.
    return file.endsWith(QStringLiteral(".wma"), Qt::CaseInsensitive);
}
