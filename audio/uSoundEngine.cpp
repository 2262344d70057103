#include "uSoundEngine.h"

#include "AppError.h"
#include "AppUtils.h"

#include <QDir>
#include <QFile>

#include <dlfcn.h>

#include <mutex>

namespace {

using EntryFunction = const TSoundEngine *(*)();

const TSoundEngine *loadEngine()
{
    // Tests and benchmarks link the engine; the programs load it when first needed.
    if (auto entry = reinterpret_cast<EntryFunction>(dlsym(RTLD_DEFAULT, TUNORAMA_SOUND_ENGINE_ENTRY)))
        return entry();
    const QString file = ProgramFolder() + QStringLiteral("lib/libtunorama_sound.so");
    // Never unloaded: its functions may be running on other threads until the program ends.
    void *library = dlopen(QFile::encodeName(file).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        QString why = QString::fromLocal8Bit(dlerror());
        if (why.startsWith(file + QStringLiteral(": ")))
            why.remove(0, file.size() + 2);
        throw EAppError(QStringLiteral("The sound engine %1 cannot be loaded: %2. Reinstall the program.")
                            .arg(QDir::toNativeSeparators(file), why));
    }
    auto entry = reinterpret_cast<EntryFunction>(dlsym(library, TUNORAMA_SOUND_ENGINE_ENTRY));
    if (!entry)
        throw EAppError(QStringLiteral("The sound engine %1 is damaged: it has no entry point. Reinstall the program.")
                            .arg(QDir::toNativeSeparators(file)));
    return entry();
}

} // namespace

const TSoundEngine &SoundEngine()
{
    static std::mutex lock;
    static const TSoundEngine *engine = nullptr;
    std::lock_guard guard(lock);
    if (!engine)
        engine = loadEngine();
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
    return file.endsWith(QStringLiteral(".wma"), Qt::CaseInsensitive);
}
