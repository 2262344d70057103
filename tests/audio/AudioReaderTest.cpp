// Decoding songs of every format the author may bring, the waveform, and the analyser thread.
#include "AppError.h"
#include "SongSynth.h"
#include "TestSupport.h"
#include "uAudioReader.h"
#include "uSongAnalysis.h"
#include "uWaveform.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <cmath>

using namespace testsupport;
using namespace songsynth;

namespace {

constexpr int kRate = 44100;

// Silence, then a loud burst of a tone, then silence again.
std::vector<float> burst(double silence, double loud, double after, int rate = kRate)
{
    std::vector<float> s(size_t((silence + loud + after) * rate), 0.0f);
    const size_t from = size_t(silence * rate), to = size_t((silence + loud) * rate);
    for (size_t i = from; i < to; ++i)
        s[i] = float(0.8 * std::sin(2 * kPi * 440.0 * double(i - from) / rate));
    return s;
}

// Where the decoded sound first gets loud, in seconds.
double firstLoud(const TDecodedAudio &audio)
{
    for (size_t i = 0; i < audio.samples.size(); ++i)
        if (std::fabs(audio.samples[i]) > 0.3f)
            return double(i) / audio.sampleRate;
    return -1;
}

struct Format {
    const char *extension;
    QStringList ffmpegArgs;  // empty: the WAV as written
    int frame;               // samples in one frame of the codec, at 44.1 kHz
};

// FFmpeg's WMA encoder does not mark its one-frame delay, so its files (and what any
// FFmpeg-based player makes of them) run one frame early and short.
const Format kFormats[] = {
    {"wav", {}, 1},
    {"mp3", {"-c:a", "libmp3lame", "-b:a", "128k"}, 1152},
    {"wma", {"-c:a", "wmav2", "-b:a", "128k"}, 2048},
    {"ogg", {"-c:a", "libvorbis", "-q:a", "4"}, 2048},
};

// Songs that end off a codec frame boundary, mono and stereo, decoded to two rates.
TEST(AudioReader, DecodesEveryFormatToTheSongsLengthAndTiming)
{
    TempDir dir;
    const double seconds = 3.0 + 1234.0 / kRate;
    const std::vector<float> mono = burst(1.25, 0.5, seconds - 1.75);
    std::vector<float> stereo(mono.size() * 2);
    for (size_t i = 0; i < mono.size(); ++i) {
        stereo[2 * i] = mono[i];
        stereo[2 * i + 1] = mono[i] * 0.5f;
    }
    ASSERT_TRUE(writeWav(dir.file("mono.wav"), mono, kRate, 1));
    ASSERT_TRUE(writeWav(dir.file("stereo.wav"), stereo, kRate, 2));
    for (const char *layout : {"mono", "stereo"}) {
        for (const Format &format : kFormats) {
            const QString wav = dir.file(QString("%1.wav").arg(layout));
            QString file = wav;
            if (!format.ffmpegArgs.isEmpty()) {
                file = dir.file(QString("%1.%2").arg(layout, format.extension));
                ASSERT_TRUE(ffmpegConvert(wav, file, format.ffmpegArgs)) << format.extension;
            }
            for (int rate : {kAnalysisRate, 48000}) {
                SCOPED_TRACE(testing::Message() << layout << " " << format.extension << " at " << rate);
                const TDecodedAudio audio = DecodeAudioFile(file, rate);
                EXPECT_EQ(audio.sampleRate, rate);
                const double frame = double(format.frame) / kRate;
                EXPECT_NEAR(audio.duration(), seconds, std::max(frame, 1.0 / rate));
                // The burst sits where it was written, give or take the resampler's ramp.
                EXPECT_NEAR(firstLoud(audio), 1.25, frame + 0.001);
            }
        }
    }
}

TEST(AudioReader, AFileThatCannotBeDecodedIsNamedInTheMessage)
{
    TempDir dir;
    QByteArray noise(8192, 0);
    for (int i = 0; i < noise.size(); ++i)
        noise[i] = char((i * 7919) >> 3);
    const struct {
        const char *name;
        QByteArray bytes;
    } broken[] = {
        {"noise.mp3", noise},
        {"text.wav", "this is not a sound"},
        {"empty.wma", ""},
        {"cut.ogg", "OggS"},
        {"Ünïcode name.mp3", noise},
    };
    for (const auto &b : broken) {
        const QString path = dir.file(QString::fromUtf8(b.name));
        writeFile(path, b.bytes);
        try {
            DecodeAudioFile(path);
            ADD_FAILURE() << b.name << " was decoded";
        } catch (const EAppError &e) {
            EXPECT_TRUE(e.message().contains(path)) << e.message().toStdString();
        }
        EXPECT_EQ(readFile(path), b.bytes) << "the file is left as it was";
    }
    try {
        DecodeAudioFile(dir.file("missing.mp3"));
        ADD_FAILURE() << "a missing file was decoded";
    } catch (const EAppError &e) {
        EXPECT_TRUE(e.message().contains(dir.file("missing.mp3"))) << e.message().toStdString();
    }
}

// The editor draws 70 pixel columns a second, ten seconds a page.
TEST(Waveform, TheBurstIsDrawnWhereItIs)
{
    TempDir dir;
    // The burst starts and ends inside columns: at the waveform's millisecond a boundary
    // would be a coin toss between two neighbours.
    const double silence = 12.507, loud = 2.0;
    ASSERT_TRUE(writeWav(dir.file("burst.wav"), burst(silence, loud, 20.0 - silence - loud), kRate));
    const TDecodedAudio audio = DecodeAudioFile(dir.file("burst.wav"));
    const TWaveform waveform(audio.samples, audio.sampleRate);
    EXPECT_NEAR(waveform.duration(), 20.0, 1e-3);

    constexpr double kColumn = 1.0 / 70.0;
    // The second page, 10 s to 20 s: the burst spans columns 175 to 315.
    const std::vector<TWavePeak> page = waveform.columns(10.0, kColumn, 700);
    const int first = int((silence - 10.0) / kColumn);
    const int last = int((silence + loud - 10.0) / kColumn);
    ASSERT_EQ(first, 175);
    ASSERT_EQ(last, 315);
    for (int c = 0; c < 700; ++c) {
        SCOPED_TRACE(c);
        if (c < first || c > last) {
            EXPECT_LT(page[size_t(c)].max, 0.01f);
            EXPECT_GT(page[size_t(c)].min, -0.01f);
        } else if (c > first && c < last - 1) {
            EXPECT_GT(page[size_t(c)].max, 0.7f);
            EXPECT_LT(page[size_t(c)].min, -0.7f);
        }
    }
    // The columns where it starts and ends show it.
    EXPECT_GT(page[size_t(first)].max, 0.7f);
    EXPECT_GT(page[size_t(last)].max, 0.7f);

    // Before the song and past its end nothing is drawn; the first page is silent.
    for (const TWavePeak &p : waveform.columns(-1.0, kColumn, 70))
        EXPECT_EQ(p.max, 0.0f);
    for (const TWavePeak &p : waveform.columns(20.0, kColumn, 700))
        EXPECT_EQ(p.max, 0.0f);
    for (const TWavePeak &p : waveform.columns(0.0, kColumn, 700))
        EXPECT_LT(p.max, 0.01f);
    // Zoomed in below a block per column, columns still show the sound under them.
    for (const TWavePeak &p : waveform.columns(silence + 0.5, 0.0001, 50))
        EXPECT_GT(p.max - p.min, 0.01f);
    EXPECT_TRUE(TWaveform().columns(0.0, kColumn, 3).size() == 3);
}

// A QCoreApplication for tests that wait for queued signals.
class EventLoopTest : public ::testing::Test {
protected:
    int argc = 1;
    char name[8] = "test";
    char *argv[1] = {name};
    QCoreApplication app{argc, argv};
};

using SongAnalyser = EventLoopTest;

TEST_F(SongAnalyser, AnalysesOffTheCallingThreadWithProgress)
{
    TempDir dir;
    const Song song = synthesise(60.0, 3);
    ASSERT_TRUE(writeWav(dir.file("song.wav"), song.samples, song.rate));
    ASSERT_TRUE(ffmpegConvert(dir.file("song.wav"), dir.file("song.mp3"), {"-c:a", "libmp3lame"}));

    TSongAnalyser analyser;
    std::vector<int> progress;
    std::shared_ptr<const TSongAnalysis> got;
    QString failure;
    QEventLoop loop;
    QObject::connect(&analyser, &TSongAnalyser::progress, [&](int p) { progress.push_back(p); });
    QObject::connect(&analyser, &TSongAnalyser::finished, [&](std::shared_ptr<const TSongAnalysis> a) {
        got = a;
        loop.quit();
    });
    QObject::connect(&analyser, &TSongAnalyser::failed, [&](const QString &m) {
        failure = m;
        loop.quit();
    });
    // The loop keeps turning while the song is analysed: a window would stay responsive.
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(5);
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    QElapsedTimer clock;
    clock.start();
    analyser.start(dir.file("song.mp3"));
    EXPECT_TRUE(analyser.isRunning());
    loop.exec();
    ASSERT_TRUE(got) << failure.toStdString();
    EXPECT_FALSE(analyser.isRunning());
    EXPECT_EQ(analyser.result(), got);
    EXPECT_EQ(got->file, dir.file("song.mp3"));
    EXPECT_NEAR(got->duration, 60.0, 0.01);
    EXPECT_NEAR(got->waveform.duration(), 60.0, 0.01);
    EXPECT_GT(got->onsets.size(), song.notes.size() / 2);
    ASSERT_FALSE(progress.empty());
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_EQ(progress.back(), 100);
    EXPECT_GT(progress.size(), 5u);
    EXPECT_GT(ticks, 0);

    // A broken song: failed() with its name, the previous result kept.
    writeFile(dir.file("broken.wma"), "not a wma");
    analyser.start(dir.file("broken.wma"));
    got.reset();
    loop.exec();
    EXPECT_FALSE(got);
    EXPECT_TRUE(failure.contains(dir.file("broken.wma"))) << failure.toStdString();
    EXPECT_FALSE(analyser.isRunning());
}

TEST_F(SongAnalyser, ACancelledOrReplacedRunStaysSilent)
{
    TempDir dir;
    const Song longSong = synthesise(60.0, 4, 0.2, 0.8, 22050);
    ASSERT_TRUE(writeWav(dir.file("long.wav"), longSong.samples, longSong.rate));
    const Song shortSong = synthesise(5.0, 5);
    ASSERT_TRUE(writeWav(dir.file("short.wav"), shortSong.samples, shortSong.rate));

    int finished = 0, failed = 0;
    QString finishedFile;
    {
        TSongAnalyser analyser;
        QObject::connect(&analyser, &TSongAnalyser::finished, [&](std::shared_ptr<const TSongAnalysis> a) {
            ++finished;
            finishedFile = a->file;
        });
        QObject::connect(&analyser, &TSongAnalyser::failed, [&](const QString &) { ++failed; });

        analyser.start(dir.file("long.wav"));
        analyser.cancel();
        EXPECT_FALSE(analyser.isRunning());
        QCoreApplication::processEvents();

        // Replacing a run: only the second one reports.
        analyser.start(dir.file("long.wav"));
        analyser.start(dir.file("short.wav"));
        QEventLoop loop;
        QObject::connect(&analyser, &TSongAnalyser::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        loop.exec();
        QCoreApplication::processEvents();
        EXPECT_EQ(finished, 1);
        EXPECT_EQ(finishedFile, dir.file("short.wav"));

        // Destroyed while running: returns promptly, nothing arrives afterwards.
        analyser.start(dir.file("long.wav"));
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(failed, 0);
}

} // namespace
