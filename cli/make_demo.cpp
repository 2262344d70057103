// Build-time tool: writes the demo project that ships with the program.
//   tunorama-make-demo OUTPUT_FOLDER
// Synthesises three short songs as WAV, draws their icons and the game icon,
// charts two levels per song on the synthesised beat, and writes Demo.xml
// (the project) and DemoConfig.xml (in-game texts and speed).
#include "AppError.h"
#include "uProjectFile.h"
#include "uRhythmPool.h"
#include "uUserConfig.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QSaveFile>
#include <QtEndian>

#include <cmath>
#include <cstdio>
#include <vector>

namespace {

// Sample rate in Hz of every synthesised WAV. At 16-bit mono, each second of sound takes 44100
// bytes of data.
constexpr int kRate = 22050;
constexpr double kPi = 3.14159265358979323846;

// Times are kept in tenths of a second: the project file stores one decimal,
// so every note sits exactly where the file can put it.
struct Song {
    // Shown as the song's name in the project. The WAV is written under file in the output folder,
    // and chart gives the icon the same name ending in .png.
    const char *name;
    const char *file;
    int beatTenths;          // one beat
    int stepsPerBeat;        // melody steps per beat (step = beatTenths / stepsPerBeat, whole tenths)
    int bars;                // of four beats
    // Frequency of scale degree 0. The bass plays an octave below it.
    double rootHz;
    std::vector<int> melody; // scale degree per step, -1 = rest; repeats
    // Tints the background, rings and equaliser bars of the song's icon.
    QColor colour;
    int easyLevel, hardLevel; // half stars
};

// Each beatTenths divides evenly by its stepsPerBeat (4/2, 6/2, 5/1), so a step is a whole number
// of tenths: 2, 3 and 5. Every melody has sixteen entries and wraps by taking n modulo its size.
const std::vector<Song> kSongs = {
    {"Neon Drive", "neon-drive.wav", 4, 2, 14, 220.0,
     {0, 2, 4, 2, 5, 4, 2, -1, 0, 2, 4, 7, 5, 4, 2, 1}, QColor(255, 64, 160), 3, 7},
    {"Slow Glow", "slow-glow.wav", 6, 2, 10, 196.0,
     {4, -1, 2, 0, 2, -1, 4, 5, 7, -1, 5, 4, 2, -1, 0, -1}, QColor(64, 200, 255), 2, 6},
    {"Pulse Runner", "pulse-runner.wav", 5, 1, 16, 261.63,
     {0, 4, 2, 4, 5, 4, 2, 4, 7, 5, 4, 2, 0, 2, 4, -1}, QColor(140, 255, 90), 4, 8},
};

// Semitone offsets of the five scale degrees within one octave.
const int kMajorPentatonic[] = {0, 2, 4, 7, 9};

// Degrees above 4 climb into higher octaves. Degree 7 gives octave 1 and step 2, which is 4
// semitones, so the result is root × 2^(1 + 4/12); for root 220 that is about 554 Hz. Rests are
// skipped before this is called, so degree is never negative here.
double degreeHz(double root, int degree)
{
    const int octave = degree / 5, step = degree % 5;
    return root * std::pow(2.0, octave + kMajorPentatonic[step] / 12.0);
}

// The lead-in is two beats before the first note. synthesise and chart both use these helpers, so
// every dot falls on its note.
int leadInTenths(const Song &s) { return 2 * s.beatTenths; }
int stepTenths(const Song &s) { return s.beatTenths / s.stepsPerBeat; }
int stepCount(const Song &s) { return s.bars * 4 * s.stepsPerBeat; }

QByteArray synthesise(const Song &s)
{
    const double beat = s.beatTenths / 10.0;
    // Length is the lead-in, plus all steps, plus a two-beat tail. For Neon Drive: (8 + 112 × 2) /
    // 10 + 0.8 = 24.0 s, which is 529200 samples.
    const double total = (leadInTenths(s) + stepCount(s) * stepTenths(s)) / 10.0 + 2.0 * beat;
    const int samples = int(total * kRate);
    std::vector<double> mix(size_t(samples), 0.0);
    // State of the hat's noise generator. It restarts from the same value on each call, so a
    // song's hats are identical on every run.
    quint32 noise = 0x12345678u;

    // Adds a voice over [start, start + length) seconds, clipped to the buffer. The voice gets the
    // seconds since its own start, so every envelope begins at 0.
    const auto add = [&](double start, double length, auto &&voice) {
        const int from = int(start * kRate), to = qMin(samples, int((start + length) * kRate));
        for (int i = qMax(0, from); i < to; ++i)
            mix[size_t(i)] += voice((i - from) / double(kRate));
    };

    const double lead = leadInTenths(s) / 10.0, step = stepTenths(s) / 10.0;
    const int beats = s.bars * 4;
    // Because the lead-in is two beats, b = -2 puts the first kick at t = 0. The last kick, at b =
    // beats + 1, falls one beat before the buffer ends.
    for (int b = -2; b < beats + 2; ++b) {
        const double t = lead + b * beat;
        // Kick on every beat, also through the lead-in and the tail, so the pulse is felt before the first note.
        add(t, 0.25, [](double x) {
            const double f = 45.0 + 90.0 * std::exp(-x * 30.0);
            return 0.55 * std::exp(-x * 20.0) * std::sin(2 * kPi * f * x);
        });
        // Closed hat between the beats.
        add(t + beat / 2, 0.05, [&noise](double x) {
            // Linear congruential step. All hats share this state, so each hat draws different
            // noise.
            noise = noise * 1664525u + 1013904223u;
            // The top 24 bits are scaled to [0, 1) and then centred to [-0.5, 0.5).
            return 0.12 * std::exp(-x * 80.0) * ((noise >> 8) / double(1u << 24) - 0.5);
        });
        if (b >= 0 && b < beats) {
            // b / 4 is the bar index, so the bass changes every four beats. Even bars play rootHz
            // / 2 and odd bars play 1.3348 times that.
            const double bassHz = s.rootHz / 2 * ((b / 4) % 2 ? 1.3348 : 1.0);  // root, then the fourth
            add(t, beat * 0.9, [bassHz, beat](double x) {
                return 0.16 * std::exp(-x * 4.0 / beat) * std::sin(2 * kPi * bassHz * x);
            });
        }
    }
    // Walks the steps exactly as chart does, so each sounding note has a dot at the same time.
    for (int n = 0; n < stepCount(s); ++n) {
        const int degree = s.melody[size_t(n) % s.melody.size()];
        if (degree < 0)
            continue;
        const double hz = degreeHz(s.rootHz, degree);
        // Each note lasts 95% of a step so neighbours don't overlap. The attack ramp x × 400
        // reaches full level after 2.5 ms, then the note decays by e^-5 over one step.
        add(lead + n * step, step * 0.95, [hz, step](double x) {
            const double env = qMin(1.0, x * 400.0) * std::exp(-x * 5.0 / step);  // plucked: each note is heard starting
            const double phase = 2 * kPi * hz * x;
            return 0.3 * env * (std::sin(phase) + 0.3 * std::sin(2 * phase) + 0.15 * std::sin(3 * phase));
        });
    }

    QByteArray data(samples * 2, 0);
    for (int i = 0; i < samples; ++i) {
        // tanh keeps every value inside (-1, 1), so scaling by 30000 stays within the qint16
        // range.
        const double v = std::tanh(mix[size_t(i)] * 1.2);  // soft limit
        qToLittleEndian<qint16>(qint16(std::lround(v * 30000.0)), data.data() + 2 * i);
    }
    QByteArray header;
    const auto u32 = [&header](quint32 v) { char b[4]; qToLittleEndian(v, b); header.append(b, 4); };
    const auto u16 = [&header](quint16 v) { char b[2]; qToLittleEndian(v, b); header.append(b, 2); };
    header.append("RIFF");
    // The RIFF size counts everything after this field: "WAVE" (4 bytes), the 24-byte fmt chunk
    // and the 8-byte data header make 36, plus the sample data.
    u32(quint32(36 + data.size()));
    header.append("WAVEfmt ");
    // Values in order: fmt size 16, PCM format 1, one channel, kRate, byte rate kRate × 2, block
    // align 2, and 16 bits per sample.
    u32(16); u16(1); u16(1); u32(kRate); u32(kRate * 2); u16(2); u16(16);
    header.append("data");
    u32(quint32(data.size()));
    return header + data;
}

// Lanes follow the pitch: the melody's degree picks one of five lanes.
std::unique_ptr<TRhythmInfo> chart(const Song &s, const QString &folder)
{
    // Paths become absolute by prefixing folder, which main ends with '/'.
    auto song = std::make_unique<TRhythmInfo>();
    song->musicName = QString::fromUtf8(s.name);
    song->musicFile = folder + QString::fromUtf8(s.file);
    song->musicIcon = folder + QString::fromUtf8(s.file).replace(".wav", ".png");
    auto easy = std::make_unique<TLevelInfo>(s.easyLevel);
    auto hard = std::make_unique<TLevelInfo>(s.hardLevel);
    for (int n = 0; n < stepCount(s); ++n) {
        const int degree = s.melody[size_t(n) % s.melody.size()];
        if (degree < 0)
            continue;
        // The time is built in whole tenths and then divided by ten, so it always has exactly one
        // decimal.
        const int tenths = leadInTenths(s) + n * stepTenths(s);
        const double time = tenths / 10.0;
        // Degrees an octave apart share a lane: 0 and 5 go to lane 0, 2 and 7 to lane 2.
        const int lane = degree % 5;
        hard->addDot(std::make_unique<TDotInfo>(time, lane));
        // In both song shapes this keeps only even steps. With two steps per beat that is the
        // first step of each beat (every 0.4 s in Neon Drive). With one step per beat the modulo 2
        // keeps every other beat (every 1.0 s in Pulse Runner). Rests on even steps are still
        // dropped.
        if (n % s.stepsPerBeat == 0 && (n / s.stepsPerBeat) % (s.stepsPerBeat == 1 ? 2 : 1) == 0)
            easy->addDot(std::make_unique<TDotInfo>(time, lane));
    }
    // One-step songs get chords on the downbeats in the hard chart.
    if (s.stepsPerBeat == 1) {
        // n = bar × 4 is the bar's first step. Lane (degree + 2) % 5 never equals degree % 5, so
        // the chord dot never shares the melody dot's lane at the same time.
        for (int bar = 0; bar < s.bars; ++bar) {
            const int n = bar * 4;
            const int degree = s.melody[size_t(n) % s.melody.size()];
            if (degree >= 0)
                hard->addDot(std::make_unique<TDotInfo>((leadInTenths(s) + n * stepTenths(s)) / 10.0,
                                                        (degree + 2) % 5));
        }
    }
    // The easy level is added before the hard one, so it comes first in the song.
    song->addLevel(std::move(easy));
    song->addLevel(std::move(hard));
    return song;
}

// seed changes only the equaliser heights, so the same colour, size and seed always give the same
// picture.
QImage drawIcon(QColor colour, int size, int seed)
{
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // The glow is centred a little above the middle and fades from a dark tint of the colour to
    // near-black.
    QRadialGradient bg(size * 0.5, size * 0.4, size * 0.75);
    bg.setColorAt(0, colour.darker(250));
    bg.setColorAt(1, QColor(10, 8, 24));
    QPainterPath rounded;
    rounded.addRoundedRect(QRectF(0, 0, size, size), size * 0.18, size * 0.18);
    p.fillPath(rounded, bg);
    // Glowing rings: the "pulse".
    for (int r = 0; r < 3; ++r) {
        QColor ring = colour;
        ring.setAlpha(230 - r * 70);
        // Ring r = 0, 1, 2 has radius 0.16, 0.27 and 0.38 of size, while its pen thins (0.05,
        // 0.038, 0.026) and its alpha falls (230, 160, 90).
        p.setPen(QPen(ring, size * (0.05 - r * 0.012)));
        p.setBrush(Qt::NoBrush);
        const double radius = size * (0.16 + r * 0.11);
        p.drawEllipse(QPointF(size * 0.5, size * 0.42), radius, radius);
    }
    // An equaliser strip along the bottom.
    const int bars = 7;
    for (int i = 0; i < bars; ++i) {
        // Heights run from 8% to 20% of size. The seven bars span x from 0.15 to 0.82 of size and
        // share their bottom edge at 0.9.
        const double h = size * (0.08 + 0.12 * std::fabs(std::sin((i + 1) * (seed + 1.7))));
        const double w = size * 0.07, x = size * 0.15 + i * size * 0.1;
        QColor bar = colour.lighter(110 + 10 * (i % 3));
        p.setPen(Qt::NoPen);
        p.setBrush(bar);
        p.drawRoundedRect(QRectF(x, size * 0.9 - h, w, h), w * 0.3, w * 0.3);
    }
    // Painting is ended before the image is returned.
    p.end();
    return image;
}

bool saveFile(const QString &path, const QByteArray &bytes)
{
    // QSaveFile writes to a temporary file and replaces path only on commit. A failed open or a
    // short write skips the commit, so an older file at path stays as it was.
    QSaveFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() && f.commit();
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // The arguments include the program's own name, so exactly one folder must follow it.
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: tunorama-make-demo OUTPUT_FOLDER\n");
        return 2;
    }
    // The trailing '/' lets file names be appended directly, here and in chart.
    const QString folder = QDir(args[1]).absolutePath() + QLatin1Char('/');
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "cannot create %s\n", qPrintable(folder));
        return 1;
    }
    try {
        TUser user;
        user.ApplicationName = QStringLiteral("Pulsora Demo");
        user.PackagePrefix = QStringLiteral("com.vexlo.musicgame");
        user.packageName = QStringLiteral("pulsorademo");
        user.VersionCode = 1;
        user.VersionName = QStringLiteral("1.0");
        user.applicationIcon = folder + QStringLiteral("demo-icon.png");
        // The game icon is 192 px with seed 7; song icons are 128 px with seeds 0, 1 and 2.
        if (!drawIcon(QColor(255, 170, 40), 192, 7).save(user.applicationIcon, "PNG"))
            throw EAppError(QStringLiteral("cannot write ") + user.applicationIcon);

        TProject project(user);
        int seed = 0;
        for (const Song &s : kSongs) {
            // Each song's WAV, chart and icon are made in turn. A failure at any point throws and
            // stops before Demo.xml is written.
            if (!saveFile(folder + QString::fromUtf8(s.file), synthesise(s)))
                throw EAppError(QStringLiteral("cannot write ") + s.file);
            auto song = chart(s, folder);
            if (!drawIcon(s.colour, 128, seed++).save(song->musicIcon, "PNG"))
                throw EAppError(QStringLiteral("cannot write ") + song->musicIcon);
            project.addSong(std::move(song));
        }
        // Written only after every WAV and icon has been saved.
        if (!project.writeProject(folder + QStringLiteral("Demo.xml")))
            throw EAppError(QStringLiteral("cannot build the demo project"));

        // The in-game look of the demo; pictures stay the template's own.
        TUser look(folder + QStringLiteral("DemoConfig"));
        look.speed = 220;
        look.lng_Exit = QStringLiteral("Exit");
        look.lng_WantExit = QStringLiteral("Leave the demo?");
        look.lng_OK = QStringLiteral("OK");
        look.lng_Cancel = QStringLiteral("Cancel");
        look.lng_Song = QStringLiteral("Song");
        look.lng_Time = QStringLiteral("Time");
        look.lng_Difficult = QStringLiteral("Difficulty");
        look.lng_Record = QStringLiteral("Best");
        look.lng_Combo = QStringLiteral("Combo");
        look.lng_Accuracy = QStringLiteral("Accuracy");
        look.lng_Fraction = QStringLiteral("Score");
        look.SaveConfigs();
    } catch (const EAppError &e) {
        // Every EAppError thrown above ends here with exit code 1. Exit code 2 is reserved for a
        // wrong command line.
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
        return 1;
    }
    return 0;
}
