/*
 * Checks how star strips are drawn for level values, which file names count as music, and how the
 * main window stacks level strips into its levels picture. Every strip is compared pixel by pixel
 * with the full, half and empty star pictures from the icons folder under ProgramFolder().
 * Pointing that folder at an empty directory must make drawing throw EAppError. The window test
 * builds nine levels and compares each 35-pixel band of the picture with that level's own strip.
 */
#include "AppError.h"
#include "AppUtils.h"
#include "GuiTestSupport.h"
#include "TestSupport.h"
#include "uMain.h"
#include "uMainStars.h"
#include "uUserConfig.h"

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QTableWidget>
#include <gtest/gtest.h>

using namespace testsupport;

namespace {

// Both the picture and the strip are converted to RGB32, so equal-looking pixels also compare
// equal as values.
QImage star(const char *name)
{
    return QImage(ProgramFolder() + "icons/" + name).convertToFormat(QImage::Format_RGB32);
}

// Slot i of the strip against a star picture, pixel by pixel.
bool slotIs(const QImage &strip, int slot, const QImage &picture)
{
    // Slots are 30 pixels square and start 35 apart, so slot 2 covers x 70 to 99.
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 30; ++x)
            if (strip.pixel(35 * slot + x, y) != picture.pixel(x, y))
                return false;
    return true;
}

TEST(LevelStars, StripsShowHalfStarsAsTheRulesSay)
{
    const QImage full = star("full_star.bmp"), half = star("half_star.bmp"), empty = star("empty_star.bmp");
    ASSERT_FALSE(full.isNull());
    ASSERT_NE(full, half);
    ASSERT_NE(half, empty);
    struct Case { int level; const char *stars; };  // F full, H half, E empty
    // Each full star stands for two level points: 7 gives three full, one half and one empty.
    // Values of 0 or less show all empty, and 12 shows all full.
    const Case cases[] = {{10, "FFFFF"}, {7, "FFFHE"}, {2, "FEEEE"}, {1, "HEEEE"},
                          {0, "EEEEE"}, {-3, "EEEEE"}, {12, "FFFFF"}, {9, "FFFFH"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.level);
        const QImage strip = levelStarsBitmap(c.level).convertToFormat(QImage::Format_RGB32);
        // 170 is five 30-pixel slots plus four 5-pixel gaps.
        ASSERT_EQ(strip.size(), QSize(170, 30));
        for (int i = 0; i < 5; ++i) {
            const QImage &want = c.stars[i] == 'F' ? full : c.stars[i] == 'H' ? half : empty;
            EXPECT_TRUE(slotIs(strip, i, want)) << "slot " << i;
        }
        // The gaps between the slots stay black (the level picture's transparent colour).
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(strip.pixel(35 * i + 32, 15), qRgb(0, 0, 0));
    }
}

TEST(LevelStars, MissingStarPictureIsReported)
{
    TempDir dir;
    const QString saved = ProgramFolder();
    // An empty temporary folder holds no star pictures. The saved folder is restored even if the
    // expectation fails, because EXPECT does not leave the test.
    SetProgramFolder(dir.path() + "/");
    EXPECT_THROW(levelStarsBitmap(3), EAppError);
    SetProgramFolder(saved);
}

TEST(MusicFiles, OnlyTheNameDecides)
{
    // Only the extension of the last path part decides, in any case: "/my.mp3/song" is rejected.
    for (const char *yes : {"song.MP3", "a.b.wav", "x.wma", "x.mp", "/music/y.mp3"})
        EXPECT_TRUE(isMusicFile(yes)) << yes;
    for (const char *no : {"song.ogg", "song.flac", "song", "/my.mp3/song", ""})
        EXPECT_FALSE(isMusicFile(no)) << no;
}

TEST(LevelPicture, NineLevelsShowEightStripsAndTwentyPixelsOfTheNinth)
{
    TempDir dir;
    ScriptedDialogs dialogs;
    TUser user;
    TfrmMain window(user);
    window.show();
    window.addMusicFile(dir.file("a.mp3"));
    const int values[] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    for (int v : values)
        window.project().song(0)->addLevel(std::make_unique<TLevelInfo>(v));
    window.songList()->selectRow(0);
    const QImage picture = window.levelsPicture();
    ASSERT_EQ(picture.size(), QSize(200, 300));
    for (int i = 0; i < 9; ++i) {
        SCOPED_TRACE(i);
        const QImage strip = levelStarsBitmap(values[i]).convertToFormat(QImage::Format_RGB32);
        // Band i starts at 35·i. The ninth band starts at 280, so only 300 − 280 = 20 rows fit.
        const int rows = qMin(30, 300 - 35 * i);
        EXPECT_EQ(rows, i < 8 ? 30 : 20);
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < 170; ++x)
                ASSERT_EQ(picture.pixel(x, 35 * i + y), strip.pixel(x, y)) << x << "," << y;
    }
    // What the panel shows: black became see-through, the stars did not.
    const QImage shown = window.findChild<QLabel *>("imgLevels")->pixmap().toImage();
    // x 172 lies right of the 170-pixel strip, on black turned transparent. (15, 15) is inside the
    // first star.
    EXPECT_EQ(qAlpha(shown.pixel(172, 10)), 0);
    EXPECT_EQ(qAlpha(shown.pixel(15, 15)), 255);
    window.project().setModified(false);
}

} // namespace
