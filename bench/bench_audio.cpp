// Listening to a 4-minute song (a 22 kHz MP3 made from a synthesised song with known notes):
// our decoding plus onset detection beside the song's playing time, and beside aubio's own
// aubioonset program on the same file in the same run. Prints both ratios and how well the
// hardest level's dots find the notes.
#include "BenchTimes.h"
#include "../tests/audio/SongSynth.h"
#include "uAudioReader.h"
#include "uAutoRhythm.h"
#include "uSongAnalysis.h"

#include <benchmark/benchmark.h>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <cstdio>
#include <map>

namespace {

constexpr double kSeconds = 240.0;
constexpr int kRate = 22050;

struct Fixture {
    QTemporaryDir dir{QDir::tempPath() + "/tunorama-bench-XXXXXX"};
    songsynth::Song song;
    QString mp3;
};

Fixture *fixture = nullptr;

// CPU seconds of the aubioonset runs, per run: the machine is shared, so wall times vary.
double aubioCpuSeconds = 0;

double childrenCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void fail(const char *text)
{
    std::fprintf(stderr, "%s\n", text);
    std::exit(1);
}

void BM_DecodeAndOnsets(benchmark::State &state)
{
    size_t onsets = 0;
    for (auto _ : state) {
        const TDecodedAudio audio = DecodeAudioFile(fixture->mp3);
        onsets = DetectOnsets(audio).size();
        benchmark::DoNotOptimize(onsets);
    }
    state.counters["onsets"] = double(onsets);
}

// What the editor does once per song: the above plus the waveform.
void BM_AnalyseSong(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(AnalyseSong(fixture->mp3));
}

void BM_DecodeOnly(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(DecodeAudioFile(fixture->mp3).samples.size());
}

// One painted frame of the editor: a 10 s page of 700 columns.
void BM_WaveformPage(benchmark::State &state)
{
    static const std::shared_ptr<const TSongAnalysis> analysis = AnalyseSong(fixture->mp3);
    std::vector<TWavePeak> columns(700);
    double from = 0;
    for (auto _ : state) {
        analysis->waveform.columns(from, 1.0 / 70.0, columns.data(), int(columns.size()));
        benchmark::DoNotOptimize(columns.data());
        from = from + 10.0 < kSeconds ? from + 10.0 : 0.0;
    }
}

void BM_AubioOnsetProgram(benchmark::State &state)
{
    int lines = 0;
    const double cpuBefore = childrenCpuSeconds();
    for (auto _ : state) {
        QProcess p;
        p.start("aubioonset", {"-i", fixture->mp3});
        if (!p.waitForFinished(120000) || p.exitCode() != 0)
            state.SkipWithError("aubioonset failed");
        lines = p.readAllStandardOutput().count('\n');
    }
    state.counters["onsets"] = lines;
    aubioCpuSeconds = (childrenCpuSeconds() - cpuBefore) / double(state.iterations());
}

BENCHMARK(BM_DecodeAndOnsets)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5)->Repetitions(3)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_AubioOnsetProgram)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5)->Repetitions(3)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_AnalyseSong)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_DecodeOnly)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_WaveformPage)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    if (QStandardPaths::findExecutable("ffmpeg").isEmpty() || QStandardPaths::findExecutable("aubioonset").isEmpty())
        fail("ffmpeg and aubioonset are needed: run scripts/install-deps");
    Fixture f;
    fixture = &f;
    f.song = songsynth::synthesise(kSeconds, 2024, 0.15, 0.8, kRate);
    const QString wav = f.dir.filePath("song.wav");
    f.mp3 = f.dir.filePath("song.mp3");
    if (!songsynth::writeWav(wav, f.song.samples, kRate)
        || !songsynth::ffmpegConvert(wav, f.mp3, {"-c:a", "libmp3lame", "-b:a", "96k"}))
        fail("cannot make the song");

    benchmark::Initialize(&argc, argv);
    TTimesReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const auto ours = reporter.find("BM_DecodeAndOnsets");
    const auto aubio = reporter.find("BM_AubioOnsetProgram");
    std::printf("\nsong: %.0f s, %d Hz MP3, %zu notes\n", kSeconds, kRate, f.song.notes.size());
    if (ours) {
        const double cpu = ours->processor;
        std::printf("%-44s 1/%.0f (%.4f; cpu 1/%.0f; goal 1/200 or less)\n", "decode + onsets / playing time",
                    kSeconds / ours->wall, ours->wall / kSeconds, kSeconds / cpu);
        if (aubio)
            std::printf("%-44s %.2f (cpu %.2f; goal 1.5 or less)\n", "decode + onsets / aubioonset",
                        ours->wall / aubio->wall, aubioCpuSeconds > 0 ? cpu / aubioCpuSeconds : 0.0);
    }
    // How well the hardest level's dots find the notes of this song.
    std::vector<double> truth, found;
    for (const songsynth::Note &n : f.song.notes)
        truth.push_back(n.time);
    for (const TDotInfo &d : PlaceDots(DetectOnsets(DecodeAudioFile(f.mp3)), 10))
        if (found.empty() || found.back() != d.dotTime)
            found.push_back(d.dotTime);
    std::printf("%-44s %.3f\n", "F-measure of difficulty 10 (+-50 ms)", songsynth::fMeasure(truth, found, 0.05));
    return 0;
}
