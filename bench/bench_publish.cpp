// A whole build of a 20-song project (about 60 MB of audio) beside the same
// content packed, signed and aligned by hand with zip, jarsigner and zipalign.
// Prints each step's time and the ratio of our build to the hand-run tools.
// Also the longest stall of the event loop during a build (a 10 ms timer's longest
// gap between ticks) beside that build's whole time: once as the publish wizard runs
// it, once with the whole build on the event loop's own thread.
#include "AppError.h"
#include "AppUtils.h"
#include "uFindJre.h"
#include "uKeyTool.h"
#include "uLanguage.h"
#include "uMusicPublish.h"
#include "uPublishWorker.h"
#include "uRhythmPool.h"
#include "uUserConfig.h"

#include <benchmark/benchmark.h>
#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>
#include <QtEndian>

#include <cstdio>
#include <map>
#include <memory>
#include <vector>

namespace {

constexpr int kSongs = 20;
constexpr qsizetype kSongBytes = 3 * 1024 * 1024;  // 20 x 3 MB = 60 MB
const char kPassword[] = "bench-pass";

struct Fixture {
    QTemporaryDir dir{QDir::tempPath() + "/tunorama-bench-XXXXXX"};
    TRhythmInfoPool owned{TRhythmInfoPool::OwnsSongs};
    TRhythmInfoPool shared{TRhythmInfoPool::SharesSongs};
    TUser user;
    QString store, alias, content;  // content: a build folder just before packing
    QString path(const QString &name) const { return dir.path() + "/" + name; }
};

Fixture *fixture = nullptr;

// Sum of times per step over all iterations, and the iteration count.
std::map<std::string, double> stepSeconds;
std::map<std::string, int> runs;

void fail(const QString &text)
{
    std::fprintf(stderr, "%s\n", qPrintable(text));
    std::exit(1);
}

void runTool(const QString &program, const QStringList &args, const QString &folder)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.setWorkingDirectory(folder);
    p.start(program, args);
    if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        fail(program + " failed: " + QString::fromUtf8(p.readAll()));
}

// Keeps the build folder as it stands when the content is written.
class TSnapshotPublish : public TPulsoraPublish {
public:
    using TPulsoraPublish::TPulsoraPublish;
    QString snapshot;
    void copyResources(const QString &appTempPath, const QString &publishId) override
    {
        TPulsoraPublish::copyResources(appTempPath, publishId);
        if (!snapshot.isEmpty() && !CopyFolder(appTempPath, snapshot))
            fail("cannot keep the content folder");
    }
};

// The same package settings for every build the bench makes.
void setBuildSettings(TPublishInfo &info, const Fixture &f, const QString &destination)
{
    info.setAppName("Bench Game");
    info.setPackagePrefix("com.vexlo.bench");
    info.setPackageName("game");
    info.setDestPath(destination);
    info.setStoreFile(f.store);
    info.setStorePassword(kPassword);
    info.setKeyName(f.alias);
    info.setKeyPassword(kPassword);
}

void prepare()
{
    fixture = new Fixture;
    Fixture &f = *fixture;
    SetProgramFolder(QStringLiteral(TUNORAMA_BIN_DIR) + "/");
    LoadMessageTable(ProgramFolder() + "Language/English.lng");
    QString java;
    InitJavaCommand(java);
    qputenv("TMPDIR", f.path("temp").toLocal8Bit());
    QDir().mkpath(f.path("temp"));

    QRandomGenerator random(42);
    for (int n = 1; n <= kSongs; ++n) {
        // Noise, like compressed audio: nothing for deflate to gain.
        QByteArray audio(kSongBytes, Qt::Uninitialized);
        random.fillRange(reinterpret_cast<quint32 *>(audio.data()), audio.size() / 4);
        QFile out(f.path(QString("song%1.mp3").arg(n)));
        if (!out.open(QIODevice::WriteOnly) || out.write(audio) != audio.size())
            fail("cannot write the songs");
        out.close();
        QImage icon(128, 128, QImage::Format_RGB32);
        icon.fill(QColor::fromHsv(n * 17 % 360, 200, 220));
        icon.save(f.path(QString("icon%1.png").arg(n)));

        auto *song = new TRhythmInfo;
        song->musicName = QString("Song %1").arg(n);
        song->musicFile = f.path(QString("song%1.mp3").arg(n));
        song->musicIcon = f.path(QString("icon%1.png").arg(n));
        for (int value : {3, 7}) {
            auto level = std::make_unique<TLevelInfo>(value);
            for (int d = 0; d < 400 * value / 3; ++d)
                level->addDot(std::make_unique<TDotInfo>(0.3 * d, d % 5));
            song->addLevel(std::move(level));
        }
        f.owned.put(song);
        f.shared.put(song);
    }

    qputenv("HOME", f.path("home").toLocal8Bit());
    TKeyTool keys;
    keys.setKeyPath(f.path("bench.keystore"));
    keys.setKeyPassword(kPassword);
    keys.setCreatorName("Bench");
    try {
        keys.CreateKey();
    } catch (const EAppError &e) {
        fail(e.message());
    }
    f.store = keys.KeyPath();
    f.alias = keys.KeyName();

    // One build that also keeps its content folder for the hand-run tools.
    f.content = f.path("content");
    TSnapshotPublish publisher(&f.shared, f.user);
    publisher.snapshot = f.content;
    setBuildSettings(publisher.publishInfo(), f, f.path("out/warmup.apk"));
    try {
        publisher.PublishApplication(0, QString());
    } catch (const EAppError &e) {
        fail(e.message());
    }
}

void BM_OurBuild(benchmark::State &state)
{
    Fixture &f = *fixture;
    for (auto _ : state) {
        QElapsedTimer clock;
        std::vector<std::pair<std::string, qint64>> marks;
        // Progress texts mark the step boundaries.
        TPulsoraPublish publisher(&f.shared, f.user, [&](const QString &text) {
            if (text == MessageText(106))
                marks.push_back({"template + manifest", clock.nsecsElapsed()});
            else if (text == MessageText(108))
                marks.push_back({"game content", clock.nsecsElapsed()});
            else if (text == MessageText(111))
                marks.push_back({"zip (libzip)", clock.nsecsElapsed()});
        });
        setBuildSettings(publisher.publishInfo(), f, f.path("out/ours.apk"));
        clock.start();
        try {
            publisher.PublishApplication(0, QString());
        } catch (const EAppError &e) {
            state.SkipWithError(qPrintable(e.message()));
            return;
        }
        marks.push_back({"sign + align (JarSigner.jar, zipalign)", clock.nsecsElapsed()});
        qint64 previous = 0;
        for (const auto &[name, at] : marks) {
            stepSeconds["ours: " + name] += (at - previous) / 1e9;
            previous = at;
        }
        stepSeconds["ours: total"] += previous / 1e9;
        ++runs["ours"];
    }
}

void BM_HandTools(benchmark::State &state)
{
    Fixture &f = *fixture;
    const QString apk = f.path("hand/unsigned.apk");
    const QString out = f.path("hand/hand.apk");
    QDir().mkpath(f.path("hand"));
    for (auto _ : state) {
        QFile::remove(apk);
        QElapsedTimer clock;
        clock.start();
        // The same layout: assets stored, everything else deflated.
        const QStringList top = QDir(f.content).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        QStringList rest = top;
        rest.removeAll("assets");
        runTool("zip", QStringList{"-q", "-r", apk} + rest, f.content);
        runTool("zip", {"-q", "-r", "-0", apk, "assets"}, f.content);
        const qint64 zipped = clock.nsecsElapsed();
        runTool("jarsigner", {"-keystore", f.store, "-storepass", kPassword, "-keypass", kPassword,
                              "-digestalg", "SHA-256", "-sigalg", "SHA256withRSA", apk, f.alias},
                f.path("hand"));
        const qint64 signedAt = clock.nsecsElapsed();
        runTool("zipalign", {"-f", "4", apk, out}, f.path("hand"));
        const qint64 done = clock.nsecsElapsed();
        stepSeconds["hand: zip"] += zipped / 1e9;
        stepSeconds["hand: jarsigner"] += (signedAt - zipped) / 1e9;
        stepSeconds["hand: zipalign"] += (done - signedAt) / 1e9;
        stepSeconds["hand: total"] += done / 1e9;
        ++runs["hand"];
    }
}

// Longest gap between the ticks of a 10 ms timer while one build runs, and the build's time.
struct Stall {
    double longestMs = 0;
    double buildMs = 0;
};
std::map<std::string, std::vector<Stall>> stalls;

// A 10 ms timer on the calling thread's event loop: the longest gap between its ticks is
// the longest time the loop could not run.
class StallMeter {
public:
    StallMeter()
    {
        fTicker.setTimerType(Qt::PreciseTimer);
        fTicker.setInterval(10);
        QObject::connect(&fTicker, &QTimer::timeout, [this] {
            const qint64 now = fClock.nsecsElapsed();
            fLongest = qMax(fLongest, now - fLast);
            fLast = now;
        });
        fClock.start();
        fTicker.start();
    }
    Stall finish()
    {
        const qint64 end = fClock.nsecsElapsed();
        fTicker.stop();
        return {qMax(fLongest, end - fLast) / 1e6, end / 1e6};
    }

private:
    QElapsedTimer fClock;
    qint64 fLast = 0, fLongest = 0;
    QTimer fTicker;
};

// The same timer on an event loop with nothing else to do for as long as a build:
// what the machine alone costs (other processes, the scheduler).
Stall measureIdleStall(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    StallMeter meter;
    loop.exec();
    return meter.finish();
}

Stall measureStall(TPublish &publisher, bool wizardWay)
{
    StallMeter meter;
    if (wizardWay)
        PublishWhileEventsFlow(publisher, 0, QString());
    else
        publisher.PublishApplication(0, QString());
    return meter.finish();
}

void runStall(benchmark::State &state, bool wizardWay, const char *name)
{
    Fixture &f = *fixture;
    for (auto _ : state) {
        TPulsoraPublish publisher(&f.shared, f.user);
        setBuildSettings(publisher.publishInfo(), f, f.path("out/stall.apk"));
        Stall s;
        try {
            s = measureStall(publisher, wizardWay);
        } catch (const EAppError &e) {
            state.SkipWithError(qPrintable(e.message()));
            return;
        }
        stalls[name].push_back(s);
        state.counters["longest_stall_ms"] = s.longestMs;
        state.counters["build_ms"] = s.buildMs;
        state.counters["stall_per_build"] = s.longestMs / s.buildMs;
    }
}

void BM_StallIdle(benchmark::State &state)
{
    for (auto _ : state) {
        const Stall s = measureIdleStall(2500);
        stalls["idle event loop (reference)"].push_back(s);
        state.counters["longest_stall_ms"] = s.longestMs;
    }
}

void BM_StallWizardWay(benchmark::State &state) { runStall(state, true, "build on a worker thread (wizard)"); }
void BM_StallOnEventThread(benchmark::State &state) { runStall(state, false, "build on the event loop's thread"); }

BENCHMARK(BM_OurBuild)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_HandTools)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_StallIdle)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_StallWizardWay)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_StallOnEventThread)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    // The stall measurement needs an event loop on this thread.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    prepare();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    std::printf("\nMean time per step (seconds):\n");
    for (const auto &[name, seconds] : stepSeconds) {
        const int n = runs[name.substr(0, name.find(':'))];
        std::printf("  %-48s %8.3f\n", name.c_str(), n ? seconds / n : 0.0);
    }
    if (runs["ours"] && runs["hand"]) {
        const double ours = stepSeconds["ours: total"] / runs["ours"];
        const double hand = stepSeconds["hand: total"] / runs["hand"];
        std::printf("Our build / hand-run tools: %.2fx (goal: 1.2x or less)\n", ours / hand);
    }
    if (!stalls.empty()) {
        std::printf("\nEvent loop during a build (10 ms timer; goal: longest stall at most 1/8 of the build "
                    "and at most 250 ms):\n");
        for (const auto &[name, runs] : stalls) {
            for (const Stall &s : runs)
                std::printf("  %-40s longest stall %8.1f ms   of %8.1f ms   ratio %.3f\n", name.c_str(),
                            s.longestMs, s.buildMs, s.longestMs / s.buildMs);
        }
    }
    delete fixture;
    return 0;
}
