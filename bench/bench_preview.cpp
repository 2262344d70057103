// The build's content-writing step alone (numbered songs and icons, musics.xml,
// language.xml, pictures) for one project: the reference that bench/preview_time.mjs
// sets the whole "Try the game" against, from the command to the song list in Chromium.
//
//   TUNORAMA_BENCH_PROJECT=P.xml TUNORAMA_BENCH_CONFIG=C.xml bench_preview
// Without them the demo project beside the program is measured.
#include "AppError.h"
#include "AppUtils.h"
#include "uLanguage.h"
#include "uMusicPublish.h"
#include "uProjectFile.h"
#include "uRhythmPool.h"
#include "uUserConfig.h"

#include <benchmark/benchmark.h>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace {

QString setting(const char *name, const QString &fallback)
{
    const QString value = qEnvironmentVariable(name);
    return value.isEmpty() ? fallback : QFileInfo(value).absoluteFilePath();
}

void BM_ContentStep(benchmark::State &state)
{
    SetProgramFolder(QStringLiteral(TUNORAMA_BIN_DIR "/"));
    LoadMessageTable(ProgramFolder() + QStringLiteral("Language/English.lng"));
    const QString project = setting("TUNORAMA_BENCH_PROJECT", ProgramFolder() + "Demo/Demo.xml");
    const QString config = setting("TUNORAMA_BENCH_CONFIG", ProgramFolder() + "Demo/DemoConfig.xml");
    // The user configuration is named without its extension.
    TUser user(config.left(config.size() - 4));
    user.LoadConfigs();
    TProject songs(user);
    songs.readProject(project);
    const auto pool = songs.sharedPool();
    const bool withAd = user.applicationType == 1;
    TPulsoraPublish publisher(pool.get(), user);
    publisher.InitAppSource(withAd ? 1 : 0);

    QTemporaryDir work(QDir::tempPath() + "/tunorama-bench-XXXXXX");
    int n = 0;
    for (auto _ : state) {
        // The template copy puts the picture folders there before this step runs.
        const QString folder = work.path() + QStringLiteral("/build%1/").arg(++n);
        QDir().mkpath(folder + "res/drawable");
        QDir().mkpath(folder + "res/drawable-mdpi");
        QElapsedTimer timer;
        timer.start();
        try {
            publisher.copyResources(folder, withAd ? user.admobPublishId : QString());
        } catch (const EAppError &e) {
            state.SkipWithError(qPrintable(e.message()));
            break;
        }
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        QDir(folder).removeRecursively();
    }
    state.counters["songs"] = double(pool->count());
}

BENCHMARK(BM_ContentStep)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(15);

} // namespace

BENCHMARK_MAIN();
