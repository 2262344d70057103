// One frame of the rhythm editor's preview (a level of 10,000 dots, 300 of them on the
// page shown) against the editor's 25 ms playback tick measured in the same run.
// Prints the ratio at the end; the frame should stay under 1/25 of the tick.
#include "uRhythmPreview.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTimer>

#include <benchmark/benchmark.h>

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

BENCHMARK(BM_Tick25ms)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(80);
BENCHMARK(BM_PreviewFrame)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(1.0);

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs)
            if (!run.error_occurred && run.run_type == Run::RT_Iteration)
                seconds[run.run_name.function_name] = run.real_accumulated_time / double(run.iterations);
    }
    std::map<std::string, double> seconds;  // real time per iteration
};

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const auto tick = reporter.seconds.find("BM_Tick25ms");
    const auto frame = reporter.seconds.find("BM_PreviewFrame");
    if (tick != reporter.seconds.end() && frame != reporter.seconds.end())
        std::printf("\npreview frame / playback tick: %.4f (goal under %.4f)\n", frame->second / tick->second,
                    1.0 / 25.0);
    return 0;
}
