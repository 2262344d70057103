// The editor listening to its song: the waveform behind the lanes and "Place dots from
// the song", on songs written by the tests and decoded for real. Playback stays scripted.
#include "../audio/SongSynth.h"
#include "AppUtils.h"
#include "EditorFixture.h"
#include "TestSupport.h"
#include "uAutoRhythm.h"
#include "uLanguage.h"

#include <QDir>
#include <QProgressBar>
#include <QSignalSpy>
#include <QUndoStack>

#include <algorithm>
#include <cmath>

using namespace editortest;

namespace {

constexpr int kRate = 22050;

std::vector<float> silence(double seconds) { return std::vector<float>(size_t(seconds * kRate), 0.0f); }

void addTone(std::vector<float> &samples, double from, double to, float amplitude)
{
    for (size_t i = size_t(from * kRate); i < size_t(to * kRate) && i < samples.size(); ++i)
        samples[i] = amplitude * float(std::sin(2 * songsynth::kPi * 440.0 * double(i) / kRate));
}

std::vector<double> timesOf(const std::vector<Dot> &dots)
{
    std::vector<double> out;
    for (const Dot &d : dots)
        out.push_back(d.time);
    return out;
}

// How many pixels of column x differ between two pictures of the preview.
int changedInColumn(const QImage &a, const QImage &b, int x)
{
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        n += a.pixel(x, y) != b.pixel(x, y) ? 1 : 0;
    return n;
}

// Pictures of the window for a person to look at, beside the build's other output.
QString screenshotFolder()
{
    const QString folder = QDir(QStringLiteral(TUNORAMA_BIN_DIR "/../screenshots")).absolutePath();
    QDir().mkpath(folder);
    return folder;
}

} // namespace

class SongSound : public EditorTest {
protected:
    QWidget *listeningRow() { return child<QWidget>(frm.get(), "pnlListening"); }
    bool listening() { return listeningRow()->isVisible(); }

    // Opens the editor on file and waits until the song has been heard (or could not be).
    void listenTo(const QString &file, qint64 lengthMs)
    {
        song.musicFile = file;
        open(lengthMs);
        ASSERT_TRUE(waitFor([&] { return !listening(); }, 30000)) << "still listening to " << file.toStdString();
    }
    // The preview of the current page with and without its waveform.
    std::pair<QImage, QImage> withAndWithout()
    {
        const QImage with = previewPicture();
        frm->preview()->setUnderlay({});
        return {with, previewPicture()};
    }

    testsupport::TempDir dir;
};

TEST_F(SongSound, TheWaveformIsDrawnWhereTheBurstIsAndUnderTheDots)
{
    // Silence, a loud burst from 13 s to 15 s (page 2, x 210 to 350), silence.
    std::vector<float> samples = silence(20.0);
    addTone(samples, 13.0, 15.0, 0.8f);
    const QString file = dir.file("burst.wav");
    ASSERT_TRUE(songsynth::writeWav(file, samples, kRate));
    song.levelInfo(0)->addDot(std::make_unique<TDotInfo>(14.0, 2));  // on the burst: x 280, y 96
    listenTo(file, 20000);

    const QImage page1 = previewPicture();
    trigger("actNext");
    const auto [page2, page2Bare] = withAndWithout();
    trigger("actPrevious");
    const QImage page1Bare = previewPicture();

    // Nothing on the silent page.
    EXPECT_EQ(page1, page1Bare);
    // On page 2 the burst's columns carry a tall waveform, the silent ones nothing
    // (a few columns at each edge of the burst may go either way).
    QList<int> lowInBurst, drawnInSilence;
    for (int x = 0; x < page2.width(); ++x) {
        const int changed = changedInColumn(page2, page2Bare, x);
        if (x >= 212 && x <= 347 && changed < 150)
            lowInBurst << x;
        if ((x <= 207 || x >= 353) && changed > 0)
            drawnInSilence << x;
    }
    EXPECT_EQ(lowInBurst, QList<int>{});
    EXPECT_EQ(drawnInSilence, QList<int>{});
    // The dot is painted over the waveform, whole.
    const QRect dot = DotRect(14000, 2, 2).drawRect();
    EXPECT_EQ(page2.copy(dot), page2Bare.copy(dot));
    // A faint veil: no pixel of the lanes changes much in brightness.
    int strongest = 0;
    for (int y = 0; y < page2.height(); ++y)
        for (int x = 212; x <= 347; ++x)
            strongest = std::max(strongest, std::abs(qGray(page2.pixel(x, y)) - qGray(page2Bare.pixel(x, y))));
    EXPECT_GT(strongest, 10);
    EXPECT_LE(strongest, 50);
}

TEST_F(SongSound, ListeningShowsItsProgressAndPlaceDotsWaitsForIt)
{
    // A minute of a busy song: long enough for several progress steps.
    const songsynth::Song music = songsynth::synthesise(60.0, 3, 0.18, 0.7, kRate);
    const QString file = dir.file("long.wav");
    ASSERT_TRUE(songsynth::writeWav(file, music.samples, music.rate));
    song.musicFile = file;
    auto scripted = std::make_unique<TScriptedPlayer>();
    player = scripted.get();
    frm = std::make_unique<TfrmRhythm>(nullptr, std::move(scripted));
    frm->setRhythmInfo(&song);
    auto *bar = child<QProgressBar>(frm.get(), "pbListening");
    QSignalSpy steps(bar, &QProgressBar::valueChanged);
    QString error;
    ASSERT_TRUE(frm->openSong(&error)) << error.toStdString();
    frm->show();

    // Until the song has been heard the command is off, and the window says why.
    EXPECT_TRUE(listening());
    EXPECT_FALSE(enabled("actPlaceDots"));
    EXPECT_TRUE(action(frm.get(), "actPlaceDots")->toolTip().contains("listened to"));
    // The window goes on working meanwhile.
    trigger("actNext");
    EXPECT_EQ(pageText(), "2 / 7");
    EXPECT_TRUE(frm->grab().save(screenshotFolder() + "/editor-listening.png"));

    ASSERT_TRUE(waitFor([&] { return !listening(); }, 30000));
    EXPECT_TRUE(enabled("actPlaceDots"));
    EXPECT_EQ(action(frm.get(), "actPlaceDots")->toolTip(), "Place dots from the song");
    QList<int> values;
    for (const QList<QVariant> &s : steps)
        values << s.at(0).toInt();
    ASSERT_FALSE(values.isEmpty());
    EXPECT_TRUE(std::is_sorted(values.begin(), values.end())) << values.size();
    EXPECT_GE(values.size(), 5);
    EXPECT_EQ(values.last(), 100);
}

TEST_F(SongSound, ClosingWhileListeningStopsAndOpeningAgainListensAgain)
{
    const songsynth::Song music = songsynth::synthesise(60.0, 4, 0.18, 0.7, kRate);
    const QString file = dir.file("long.wav");
    ASSERT_TRUE(songsynth::writeWav(file, music.samples, music.rate));
    song.musicFile = file;
    auto openAndShow = [&] {
        auto scripted = std::make_unique<TScriptedPlayer>();
        player = scripted.get();
        auto window = std::make_unique<TfrmRhythm>(nullptr, std::move(scripted));
        window->setRhythmInfo(&song);
        QString error;
        EXPECT_TRUE(window->openSong(&error)) << error.toStdString();
        window->show();
        return window;
    };
    frm = openAndShow();
    ASSERT_TRUE(listening());
    frm->close();
    EXPECT_FALSE(listening());
    // The next open of the same window hears the song to the end.
    QString error;
    ASSERT_TRUE(frm->openSong(&error)) << error.toStdString();
    frm->show();
    EXPECT_TRUE(listening());
    ASSERT_TRUE(waitFor([&] { return !listening(); }, 30000));
    EXPECT_TRUE(enabled("actPlaceDots"));
    trigger("actNext");
    const auto [with, without] = withAndWithout();
    EXPECT_NE(with, without);
    // A window destroyed while listening stops its worker and waits for it.
    frm = openAndShow();
    ASSERT_TRUE(listening());
    frm.reset();
}

TEST_F(SongSound, PlaceDotsFillsAnEmptyLevelFromTheSongsNotesInOneStep)
{
    const songsynth::Song music = songsynth::synthesise(20.0, 11);
    const QString file = dir.file("notes.wav");
    ASSERT_TRUE(songsynth::writeWav(file, music.samples, music.rate));
    song.addLevel(std::make_unique<TLevelInfo>(10));
    listenTo(file, 20000);
    clickLevel(2);
    ASSERT_TRUE(rows().isEmpty());

    trigger("actPlaceDots");
    EXPECT_TRUE(dialogs.asked.isEmpty());  // nothing to replace, nothing to ask
    const std::vector<Dot> placed = dotsOf(song.levelInfo(2));
    std::vector<double> notes;
    for (const songsynth::Note &n : music.notes)
        notes.push_back(n.time);
    EXPECT_GE(songsynth::fMeasure(notes, timesOf(placed), 0.050), 0.9);
    for (const Dot &d : placed) {
        EXPECT_EQ(double(DotMilliseconds(d.time)) / 1000.0, d.time) << "not a whole millisecond: " << d.time;
        EXPECT_GE(d.lane, 0);
        EXPECT_LT(d.lane, 5);
    }
    EXPECT_EQ(rows().size(), qsizetype(placed.size()));
    EXPECT_TRUE(frm->changed());
    // The same dots the command-line tool places for a level of this difficulty.
    TLevelInfo headless(10);
    FillLevelFromSong(headless, file);
    EXPECT_EQ(placed, dotsOf(&headless));

    // One step back to nothing, one step forward to the same dots.
    EXPECT_EQ(frm->undoStack()->count(), 1);
    trigger("actUndo");
    EXPECT_TRUE(dotsOf(song.levelInfo(2)).empty());
    EXPECT_TRUE(rows().isEmpty());
    trigger("actRedo");
    EXPECT_EQ(dotsOf(song.levelInfo(2)), placed);

    // The picture for the eyes: the editor with the waveform and the placed dots.
    clickRow(9);
    EXPECT_TRUE(frm->grab().save(screenshotFolder() + "/editor-waveform.png"));
}

TEST_F(SongSound, PlaceDotsAsksBeforeReplacingAndNoKeepsTheDots)
{
    const songsynth::Song music = songsynth::synthesise(20.0, 23, 0.13, 0.45);
    const QString file = dir.file("notes.wav");
    ASSERT_TRUE(songsynth::writeWav(file, music.samples, music.rate));
    listenTo(file, 20000);
    clickLevel(1);  // 8 half stars, one dot at 3.0 s in lane 1
    const std::vector<Dot> before = dotsOf(song.levelInfo(1));
    const std::vector<Dot> other = dotsOf(song.levelInfo(0));

    dialogs.answers = {QMessageBox::No};
    trigger("actPlaceDots");
    EXPECT_EQ(dialogs.questions(), QStringList{MessageText(131)});
    EXPECT_EQ(dotsOf(song.levelInfo(1)), before);
    EXPECT_FALSE(frm->changed());
    EXPECT_FALSE(enabled("actUndo"));

    dialogs.answers = {QMessageBox::Yes};
    trigger("actPlaceDots");
    TLevelInfo headless(8);
    FillLevelFromSong(headless, file);
    const std::vector<Dot> placed = dotsOf(&headless);
    ASSERT_GT(placed.size(), 10u);
    EXPECT_EQ(dotsOf(song.levelInfo(1)), placed);
    EXPECT_EQ(rows().size(), qsizetype(placed.size()));
    EXPECT_EQ(dotsOf(song.levelInfo(0)), other);

    // The whole replacement is one step, and undo gives back the old dots exactly.
    EXPECT_EQ(frm->undoStack()->count(), 1);
    trigger("actUndo");
    EXPECT_EQ(dotsOf(song.levelInfo(1)), before);
    EXPECT_EQ(rows(), QStringList{"3.0|Line 1"});
    EXPECT_FALSE(enabled("actUndo"));
    trigger("actRedo");
    EXPECT_EQ(dotsOf(song.levelInfo(1)), placed);
}

TEST_F(SongSound, ASongWithNothingToPlaceIsReportedAndNothingChanges)
{
    const QString broken = dir.file("broken.mp3");
    testsupport::writeFile(broken, QByteArray("ID3 this is not a song at all").repeated(40));
    const QString quiet = dir.file("quiet.wav");
    ASSERT_TRUE(songsynth::writeWav(quiet, silence(8.0), kRate));

    struct Case { QString file; bool decodes; };
    for (const Case &c : {Case{broken, false}, Case{quiet, true}}) {
        SCOPED_TRACE(c.file.toStdString());
        dialogs.asked.clear();
        const std::vector<Dot> before = dotsOf(song.levelInfo(0));
        listenTo(c.file, 8000);
        EXPECT_TRUE(enabled("actPlaceDots"));  // so the author learns why nothing can be placed

        trigger("actPlaceDots");
        ASSERT_EQ(dialogs.messages().size(), 1);
        const QString message = dialogs.messages().first();
        EXPECT_TRUE(message.contains(c.file)) << message.toStdString();
        if (c.decodes)
            EXPECT_EQ(message, FormatMessage(132, {c.file}));
        else
            EXPECT_TRUE(message.contains("cannot be decoded")) << message.toStdString();
        EXPECT_TRUE(dialogs.questions().isEmpty());
        EXPECT_EQ(dotsOf(song.levelInfo(0)), before);
        EXPECT_FALSE(frm->changed());
        EXPECT_FALSE(enabled("actUndo"));
        // No waveform, and the song still plays through the player.
        const auto [with, without] = withAndWithout();
        EXPECT_EQ(with, without);
        trigger("actPlayMusic");
        EXPECT_TRUE(player->playing());
    }
}
