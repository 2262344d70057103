// The program's own player: a real WAV through Qt Multimedia, and files it cannot play.
#include "EditorFixture.h"
#include "TestSupport.h"
#include "uQtMusicPlayer.h"

#include <QtEndian>
#include <cmath>

using namespace editortest;

namespace {

// A mono 16-bit 22.05 kHz WAV of a 440 Hz tone.
QByteArray toneWav(int milliseconds)
{
    // For 3000 ms this gives 66150 samples of two bytes each, so 132300 bytes of data.
    const int rate = 22050, samples = rate * milliseconds / 1000;
    QByteArray data(samples * 2, '\0');
    for (int i = 0; i < samples; ++i)
        qToLittleEndian<qint16>(qint16(8000 * std::sin(2 * M_PI * 440 * i / rate)), data.data() + 2 * i);
    return testsupport::wavContainer(data, rate);
}

} // namespace

TEST(MediaPlayer, PlaysARealWaveFile)
{
    testsupport::TempDir tmp;
    testsupport::writeFile(tmp.file("tone.wav"), toneWav(3000));
    TQtMusicPlayer player;
    QString error;
    ASSERT_TRUE(player.open(tmp.file("tone.wav"), &error)) << error.toStdString();
    // The length may be off by up to 50 ms around the 3000 ms tone.
    EXPECT_NEAR(double(player.length()), 3000.0, 50.0);
    EXPECT_FALSE(player.playing());

    player.play();
    // Real audio output can take time to start, so the waits allow up to 10 seconds.
    ASSERT_TRUE(waitFor([&] { return player.position() >= 300; }, 10000)) << player.position();
    EXPECT_TRUE(player.playing());
    const qint64 first = player.position();
    // A second, later position shows the clock keeps advancing rather than jumping once.
    ASSERT_TRUE(waitFor([&] { return player.position() >= first + 200; }, 10000));

    // Stopped, it keeps its place and can be set to another.
    player.stop();
    EXPECT_TRUE(waitFor([&] { return !player.playing(); }));
    player.setPosition(1000);
    EXPECT_TRUE(waitFor([&] { return player.position() == 1000; }));
    player.close();
}

TEST(MediaPlayer, FilesItCannotPlayAreRefusedWithTheReason)
{
    testsupport::TempDir tmp;
    testsupport::writeFile(tmp.file("noise.mp3"), QByteArray(4000, 'x'));
    const QString missing = tmp.file("gone.wav");
    // Both a file of bytes that are no sound and a file that does not exist must be refused.
    for (const QString &file : {tmp.file("noise.mp3"), missing}) {
        TQtMusicPlayer player;
        QString error;
        EXPECT_FALSE(player.open(file, &error)) << file.toStdString();
        EXPECT_TRUE(error.startsWith(QStringLiteral("The music file \"%1\" cannot be played: ").arg(file)))
            << error.toStdString();
        // The message must be longer than the prefix, so a reason follows it.
        EXPECT_GT(error.size(), QStringLiteral("The music file \"%1\" cannot be played: ").arg(file).size());
    }
}

TEST(MediaPlayer, TheEditorReportsASongItCannotOpenAndClosesWithTheSongUnchanged)
{
    testsupport::TempDir tmp;
    testsupport::writeFile(tmp.file("broken.wav"), "RIFF this is no sound");
    testsupport::ScriptedDialogs dialogs;
    TRhythmInfo song;
    song.musicFile = tmp.file("broken.wav");
    song.addLevel(std::make_unique<TLevelInfo>(3));
    song.levelInfo(0)->addDot(std::make_unique<TDotInfo>(1.5, 2));

    TfrmRhythm editor;  // the program's own player
    editor.setRhythmInfo(&song);
    // execute() gives up on the unplayable file before the window shows; it returns Rejected,
    // reports one message naming the file, and leaves the song's level and dot as they were.
    EXPECT_EQ(editor.execute(), QDialog::Rejected);
    EXPECT_FALSE(editor.isVisible());
    ASSERT_EQ(dialogs.messages().size(), 1);
    EXPECT_TRUE(dialogs.messages()[0].contains(tmp.file("broken.wav"))) << dialogs.messages()[0].toStdString();
    EXPECT_FALSE(editor.changed());
    ASSERT_EQ(song.levelCount(), 1);
    EXPECT_EQ(song.levelInfo(0)->level, 3);
    EXPECT_EQ(dotsOf(song.levelInfo(0)), (std::vector<Dot>{{1.5, 2}}));
}
