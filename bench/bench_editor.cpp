// One frame of the rhythm editor's preview (a level of 10,000 dots, 300 of them on the
// page shown), without and with the song's waveform behind the lanes, against the
// editor's 25 ms playback tick measured in the same run. Prints the ratios at the end;
// a frame should stay under 1/25 of the tick.
#include "BenchTimes.h"
#include "uRhythmPreview.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

namespace {

constexpr int kDots = 10000;
constexpr int kPage = 5;

std::unique_ptr<TLevelInfo> bigLevel()
{
    auto level = std::make_unique<TLevelInfo>(6);
    level->reserveDots(kDots);
    // Every 33 1/3 ms: 300 dots on each ten-second page.
    for (int i = 0; i < kDots; ++i)
        level->addDot(std::make_unique<TDotInfo>(double(i * 100 / 3) / 1000.0, (i * 7) % 5));
    return level;
}

QImage dotPicture(const char *name, QColor fallback)
{
    QImage picture(QStringLiteral(TUNORAMA_BIN_DIR "/icons/") + QLatin1String(name));
    if (picture.isNull()) {
        picture = QImage(18, 46, QImage::Format_ARGB32_Premultiplied);
        picture.fill(fallback);
    }
    return picture;
}

// A loud, busy four-minute song at the rate the editor listens at: every column of every
// page has something to draw.
std::shared_ptr<const TWaveform> busyWaveform()
{
    constexpr int kRate = 22050;
    std::vector<float> samples(size_t(240) * kRate);
    unsigned noise = 12345;
    for (size_t i = 0; i < samples.size(); ++i) {
        noise = noise * 1664525u + 1013904223u;
        const double t = double(i) / kRate;
        const double beat = std::exp(-std::fmod(t, 0.5) * 6.0);
        samples[i] = float(0.6 * beat * std::sin(2 * 3.14159265 * 220 * t) + 0.2 * (double(noise >> 8) / (1 << 24) - 0.5));
    }
    return std::make_shared<const TWaveform>(samples, kRate);
}

void BM_Tick25ms(benchmark::State &state)
{
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setInterval(25);
    QEventLoop loop;
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start();
    loop.exec();  // the first interval starts mid-way; line up with the timer first
    for (auto _ : state)
        loop.exec();
}

void BM_PreviewFrame(benchmark::State &state)
{
    const std::unique_ptr<TLevelInfo> level = bigLevel();
    const TPreviewPainter painter(dotPicture("yellow.bmp", Qt::yellow), dotPicture("pink.bmp", Qt::magenta));
    const QImage lanes = TPreviewPainter::laneBackground();
    QImage frame(rhythmpreview::kWidth, rhythmpreview::kHeight, QImage::Format_ARGB32_Premultiplied);
    const qint32 selected = 1550;  // on page 5
    const qint64 position = PageStartMs(kPage) + 4321;
    int drawn = 0;
    for (qint32 i = 0; i < level->dotCount(); ++i)
        drawn += DotOnPage(DotMilliseconds(level->dotInfo(i)->dotTime), kPage) ? 1 : 0;
    for (auto _ : state) {
        QPainter p(&frame);
        p.drawImage(0, 0, lanes);
        painter.paintDots(p, level.get(), kPage, selected);
        TPreviewPainter::paintPlaybackLine(p, position, kPage);
        p.end();
        benchmark::DoNotOptimize(frame.constBits());
    }
    state.counters["dots_on_page"] = drawn;
}

// The same frame as the editor paints it with a song open: lanes, waveform, dots, line.
void BM_PreviewFrameWithWaveform(benchmark::State &state)
{
    const std::unique_ptr<TLevelInfo> level = bigLevel();
    const TPreviewPainter painter(dotPicture("yellow.bmp", Qt::yellow), dotPicture("pink.bmp", Qt::magenta));
    const TWaveformPainter waveform(busyWaveform());
    if (waveform.isEmpty()) {
        state.SkipWithError("the waveform is empty");
        return;
    }
    const QImage lanes = TPreviewPainter::laneBackground();
    QImage frame(rhythmpreview::kWidth, rhythmpreview::kHeight, QImage::Format_ARGB32_Premultiplied);
    const qint32 selected = 1550;
    const qint64 position = PageStartMs(kPage) + 4321;
    for (auto _ : state) {
        QPainter p(&frame);
        p.drawImage(0, 0, lanes);
        waveform.paint(p, kPage);
        painter.paintDots(p, level.get(), kPage, selected);
        TPreviewPainter::paintPlaybackLine(p, position, kPage);
        p.end();
        benchmark::DoNotOptimize(frame.constBits());
    }
}

// A page turn: the waveform of a page not shown before, painted alone.
void BM_WaveformLayer(benchmark::State &state)
{
    const TWaveformPainter waveform(busyWaveform());
    QImage frame(rhythmpreview::kWidth, rhythmpreview::kHeight, QImage::Format_ARGB32_Premultiplied);
    frame.fill(Qt::black);
    int page = 1;
    for (auto _ : state) {
        QPainter p(&frame);
        waveform.paint(p, page);
        p.end();
        page = page % 24 + 1;  // every page of the song in turn
        benchmark::DoNotOptimize(frame.constBits());
    }
}

BENCHMARK(BM_Tick25ms)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(80);
BENCHMARK(BM_PreviewFrame)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_PreviewFrameWithWaveform)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_WaveformLayer)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(1.0);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    TTimesReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    if (!reporter.find("BM_Tick25ms"))
        return 0;
    const std::pair<const char *, const char *> ratios[] = {
        {"BM_PreviewFrame", "preview frame"},
        {"BM_PreviewFrameWithWaveform", "preview frame with the waveform"},
        {"BM_WaveformLayer", "waveform of a new page alone"},
    };
    std::printf("\n");
    for (const auto &[name, text] : ratios) {
        if (const auto share = reporter.ratio(name, "BM_Tick25ms"))
            std::printf("%s / playback tick: %.4f (goal under %.4f)\n", text, share->wall, 1.0 / 25.0);
    }
    return 0;
}
