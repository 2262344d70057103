// The rhythm editor driven as the author drives it, on a scripted player.
#include "AppUtils.h"
#include "EditorFixture.h"
#include "uLanguage.h"
#include "uMainStars.h"

#include <QCheckBox>
#include <QClipboard>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalSpy>

using namespace editortest;

namespace {

// Loads a dot picture from the program's icons folder and scales it to 18 by 46 pixels, the same
// box the hit tests below reach with their "+ 18" and "+ 46" corners. The premultiplied format is
// the one QPainter draws from directly.
QImage dotPicture(const char *file)
{
    return QImage(ProgramFolder() + "icons/" + file)
        .scaled(18, 46)
        .convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// The page as the geometry says it must look: lanes, each dot picture with its top
// left corner at the given point, and the playback line at lineX (none when -1).
QImage expectedPage(const std::vector<std::pair<QPoint, bool>> &dots, int lineX)
{
    // Starts from the preview's empty lanes. Dots are drawn in the order given, so where two
    // overlap, the later one covers the earlier.
    QImage page = TPreviewPainter::laneBackground();
    QPainter p(&page);
    for (const auto &[at, selected] : dots)
        p.drawImage(at, dotPicture(selected ? "pink.bmp" : "yellow.bmp"));
    // The line runs the full height of the page, the 238 pixels that the preview's size check
    // asserts.
    if (lineX >= 0) {
        p.setPen(QColor(255, 255, 0));
        p.drawLine(lineX, 0, lineX, 238);
    }
    p.end();
    // Drops the alpha channel before the page is compared with the preview's picture.
    return page.convertToFormat(QImage::Format_RGB32);
}

// Columns of the picture that are the playback line's yellow from top to bottom.
QList<int> lineColumns(const QImage &picture)
{
    // A column counts only if every sampled pixel in it is pure yellow. A dot drawn across the
    // column rules it out.
    QList<int> out;
    for (int x = 0; x < picture.width(); ++x) {
        bool line = true;
        // Only every seventh row is sampled. With a height of 238 that is rows 0, 7, …, 231, which
        // is 34 samples per column.
        for (int y = 0; y < picture.height() && line; y += 7)
            line = picture.pixel(x, y) == qRgb(255, 255, 0);
        if (line)
            out << x;
    }
    return out;
}

// Builds the event by hand so that a press, a move or a release can be sent on its own with the
// buttons still held, which the drag tests need. A move carries no button of its own. A press or
// release carries the left button, and `buttons` gives what is held after it.
void sendMouse(QWidget *w, QEvent::Type type, QPoint at, Qt::MouseButtons buttons)
{
    QMouseEvent e(type, at, w->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                  Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// The defaulted == compares the level value and all of its dots. This lets whole snapshots be
// compared with EXPECT_EQ.
struct LevelShot {
    qint32 value;
    std::vector<Dot> dots;
    bool operator==(const LevelShot &) const = default;
};

// Copies each level's value and dots in level order. A later snapshot can then be compared with an
// earlier one after the song has been edited.
std::vector<LevelShot> snapshot(const TRhythmInfo &song)
{
    std::vector<LevelShot> out;
    for (qint32 i = 0; i < song.levelCount(); ++i)
        out.push_back({song.levelInfo(i)->level, dotsOf(song.levelInfo(i))});
    return out;
}

} // namespace

class RhythmEditor : public EditorTest {};

// --- Pages and the preview's geometry --------------------------------------

TEST_F(RhythmEditor, PagesFollowTheSongLength)
{
    // Pages are 10 s wide, and an exact multiple of 10 s still gets one more page. 9999 ms gives 1
    // page, 10000 gives 2 and 60000 gives 7: the length divided by 10000, cut down, plus one.
    struct Case { qint64 length; const char *first; bool next; };
    for (const Case &c : {Case{9999, "1 / 1", false}, Case{10000, "1 / 2", true}, Case{60000, "1 / 7", true}}) {
        open(c.length);
        EXPECT_EQ(pageText(), c.first) << c.length;
        EXPECT_EQ(enabled("actNext"), c.next) << c.length;
        // Previous is disabled on page 1 whatever the length.
        EXPECT_FALSE(enabled("actPrevious"));
    }
    // The 60000 ms song opened by the last case stays open for the paging checks.
    trigger("actNext");
    EXPECT_EQ(pageText(), "2 / 7");
    EXPECT_TRUE(enabled("actPrevious"));
    trigger("actPrevious");
    EXPECT_EQ(pageText(), "1 / 7");
}

TEST_F(RhythmEditor, DotsAndLinesLandOnTheirPixels)
{
    // Four dots chosen to straddle the page boundary: 9.95 s is the last on page 1 and 10.0 s the
    // first on page 2.
    auto level = std::make_unique<TLevelInfo>(2);
    for (const Dot &d : {Dot{1.0, 1}, Dot{9.95, 0}, Dot{10.0, 4}, Dot{12.345, 2}})
        level->addDot(std::make_unique<TDotInfo>(d.time, d.lane));
    song.insertLevel(0, std::move(level));
    open();
    // The expected pages are painted at the lane background's size, so the pixel comparisons only
    // mean something at this size.
    ASSERT_EQ(preview()->size(), QSize(705, 238));

    // Page 1: lane 1 from y = 48, lane 0 from y = 2, 9.95 s at x = 696; the line at 0 ms at x = 1.
    EXPECT_EQ(previewPicture(), expectedPage({{{70, 48}, false}, {{696, 2}, false}}, 1));
    // Page 2: 10.0 s at x = 0 in lane 4 (y = 192 to 238), 12.345 s at x = 164 in lane 2.
    trigger("actNext");
    // x is the time within the page at 70 pixels per second, cut to whole pixels. 9.95 s gives
    // 696.5 and is drawn at 696. 12.345 s is 2.345 s into page 2, giving 164.15, drawn at 164.
    EXPECT_EQ(previewPicture(), expectedPage({{{0, 192}, false}, {{164, 96}, false}}, -1));
    // The selected dot in the second picture, the line at its time.
    clickRow(3);
    EXPECT_EQ(pageText(), "2 / 7");
    EXPECT_EQ(previewPicture(), expectedPage({{{0, 192}, false}, {{164, 96}, true}}, 164));
}

TEST_F(RhythmEditor, TheLowerRightCornerHitsAndTheEarlierOfTwoOverlappingDotsWins)
{
    // At 1.1 s the extra dot starts at x = 77, so its 18 pixel wide picture overlaps the 1.0 s dot
    // at x = 70 to 88.
    song.levelInfo(0)->addDot(std::make_unique<TDotInfo>(1.1, 1));  // x = 77, over the dot at 1.0 s (x = 70)
    open();
    struct Case { QPoint at; int row; };
    // A dot is hit from its upper left corner up to and including x + 18, y + 46, and missed at x
    // + 19. A click on empty space clears the selection, shown as row -1.
    const Case cases[] = {
        {{70 + 18, 48 + 46}, 0},  // lower right corner of the dot at 1.0 s
        {{77 + 18, 48 + 46}, 1},  // only the later dot reaches this far
        {{80, 60}, 0},            // both: the lower index wins
        {{70 + 19, 48 + 46}, 1},
        {{77 + 19, 60}, -1},
        {{175, 96}, 2},           // 2.5 s in lane 2, its upper left corner
        {{300, 100}, -1},
    };
    for (const Case &c : cases) {
        // A full click, unlike sendMouse. Each case starts from whatever the previous click
        // selected.
        QTest::mouseClick(preview(), Qt::LeftButton, {}, c.at);
        EXPECT_EQ(selectedRow(), c.row) << c.at.x() << "," << c.at.y();
    }
    // The hand over a dot, the arrow elsewhere.
    sendMouse(preview(), QEvent::MouseMove, {75, 70}, Qt::NoButton);
    EXPECT_EQ(preview()->cursor().shape(), Qt::PointingHandCursor);
    sendMouse(preview(), QEvent::MouseMove, {400, 70}, Qt::NoButton);
    EXPECT_EQ(preview()->cursor().shape(), Qt::ArrowCursor);
}

TEST_F(RhythmEditor, PlaybackLineAndTimeLabelFollowThePlayer)
{
    // 70000 ms gives eight pages. Stopped at 0 ms, the line sits at column 1.
    open(70000);
    EXPECT_EQ(lineColumns(previewPicture()), QList<int>{1});
    struct Case { qint64 ms; const char *label; const char *page; QList<int> line; };
    // The label shows tenths of a second cut down, not rounded: 9999 ms shows "9.9". Below 0.1 s
    // it is empty. At the start of a page the line is at x = 1. Elsewhere it is the time within
    // the page at 70 px per second, cut down: 61200 ms is 1.2 s into page 7, giving 84.
    const Case cases[] = {
        {50, "", "1 / 8", {3}},
        {100, "0.1", "1 / 8", {7}},
        {9999, "9.9", "1 / 8", {699}},
        {10000, "10.0", "2 / 8", {1}},
        {61200, "61.2", "7 / 8", {84}},
    };
    for (const Case &c : cases) {
        playTo(c.ms);
        EXPECT_EQ(timeText(), c.label) << c.ms;
        EXPECT_EQ(pageText(), c.page) << c.ms;
        EXPECT_EQ(lineColumns(previewPicture()), c.line) << c.ms;
    }
}

// --- Playing and adding dots ------------------------------------------------

TEST_F(RhythmEditor, AddDotTakesThePlayersMillisecondInARandomLane)
{
    open();
    // Adding needs a playing song.
    EXPECT_FALSE(enabled("actAddDot"));
    EXPECT_FALSE(frm->changed());
    playTo(12345);
    trigger("actAddDot");
    // The new dot is inserted in time order, between 2.5 s and 25.5 s, so it becomes index 2.
    ASSERT_EQ(song.levelInfo(0)->dotCount(), 4);
    const TDotInfo *added = song.levelInfo(0)->dotInfo(2);
    EXPECT_EQ(added->dotTime, 12.345);
    EXPECT_GE(added->dotPosition, 0);
    EXPECT_LE(added->dotPosition, 4);
    // Rows show the time and "Line n", where n is the lane plus one.
    EXPECT_EQ(rows()[2], QStringLiteral("12.345|Line %1").arg(added->dotPosition + 1));
    EXPECT_EQ(pageText(), "2 / 7");
    // Adding neither selects the new row nor stops playback, and it marks the song changed.
    EXPECT_EQ(selectedRow(), -1);
    EXPECT_TRUE(player->playing());
    EXPECT_TRUE(frm->changed());

    // 99 ms becomes 0.099 s and sorts to the front. The page follows the player back to page 1.
    player->setPosition(99);
    trigger("actAddDot");
    EXPECT_EQ(song.levelInfo(0)->dotInfo(0)->dotTime, 0.099);
    EXPECT_TRUE(rows()[0].startsWith("0.099|"));
    EXPECT_EQ(pageText(), "1 / 7");

    // Many presses give many lanes: the lane is drawn at random.
    std::set<qint32> lanes;
    // Each press is at its own millisecond from 40000 to 40059, so every press adds a dot. All
    // five lanes, 0 to 4, are then expected among the dots.
    for (int i = 0; i < 60; ++i) {
        player->setPosition(40000 + i);
        trigger("actAddDot");
    }
    for (const Dot &d : dotsOf(song.levelInfo(0)))
        lanes.insert(d.lane);
    EXPECT_EQ(lanes.size(), 5u);
}

TEST_F(RhythmEditor, LaneKeysAddDotsWhilePlaying)
{
    open();
    // The dots are removed from the song directly before the level is clicked. The key checks then
    // start from an empty level.
    song.levelInfo(0)->clearDots();
    clickLevel(0);
    // Stopped, the keys add nothing.
    QTest::keyClick(frm.get(), Qt::Key_1);
    QTest::keyClick(frm.get(), Qt::Key_D);
    EXPECT_EQ(song.levelInfo(0)->dotCount(), 0);

    playTo(1000);
    // Two key sets map to the five lanes: the digits 1 to 5 and the letters D, F, J, K and L.
    const std::pair<Qt::Key, qint32> keys[] = {
        {Qt::Key_1, 0}, {Qt::Key_2, 1}, {Qt::Key_3, 2}, {Qt::Key_4, 3}, {Qt::Key_5, 4},
        {Qt::Key_D, 0}, {Qt::Key_F, 1}, {Qt::Key_J, 2}, {Qt::Key_K, 3}, {Qt::Key_L, 4},
    };
    // The presses are 111 ms apart, so the dots land at 1.000, 1.111, … 1.999 s in the order the
    // keys were pressed.
    qint64 at = 1000;
    for (const auto &[key, lane] : keys) {
        player->setPosition(at);
        // The keys go to the dot list widget while the player runs.
        QTest::keyClick(dotList(), key);
        at += 111;
    }
    std::vector<Dot> expected;
    at = 1000;
    for (const auto &[key, lane] : keys) {
        expected.push_back({double(at) / 1000.0, lane});
        at += 111;
    }
    EXPECT_EQ(dotsOf(song.levelInfo(0)), expected);
    EXPECT_TRUE(player->playing());
}

TEST_F(RhythmEditor, PlaybackRateSlowsTheSongButDotsKeepSongTime)
{
    open();
    auto *rate = child<QComboBox>(frm.get(), "cbbRate");
    EXPECT_EQ(rate->currentText(), "1x");
    rate->setFocus();
    // Two Up presses move the combo from "1x" to "0.5x". The player's rate follows the combo.
    QTest::keyClick(rate, Qt::Key_Up);
    QTest::keyClick(rate, Qt::Key_Up);
    EXPECT_EQ(rate->currentText(), "0.5x");
    EXPECT_EQ(player->playbackRate(), 0.5);
    trigger("actPlayMusic");
    // At rate 0.5, 4000 ms of wall time move the song on by 2000 ms.
    player->advance(4000);  // four seconds of the author's time are two of the song's
    trigger("actAddDot");
    // The dot keeps song time: 2.0 s, placed at index 1, between 1.0 s and 2.5 s.
    EXPECT_EQ(song.levelInfo(0)->dotInfo(1)->dotTime, 2.0);
}

TEST_F(RhythmEditor, TheTrackBarSeeks)
{
    open();
    auto *bar = child<QSlider>(frm.get(), "tbMusic");
    // The bar's range is the song length, here 60000 ms.
    EXPECT_EQ(bar->maximum(), 60000);
    // A click at three quarters of the width lands near 45000 ms. The 1500 ms tolerance allows for
    // the slider's margins. 45 s is on page 5 of 7, and the label starts with "4".
    QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->width() * 3 / 4, bar->height() / 2));
    EXPECT_NEAR(double(player->position()), 45000.0, 1500.0);
    EXPECT_EQ(bar->value(), player->position());
    EXPECT_EQ(pageText(), "5 / 7");
    EXPECT_TRUE(timeText().startsWith("4")) << timeText().toStdString();
    // Play goes on from there.
    trigger("actPlayMusic");
    // Playing resumes from the sought position, not from 0.
    EXPECT_NEAR(double(player->position()), 45000.0, 1500.0);
}

TEST_F(RhythmEditor, HitSoundSoundsForTheDotsThePlaybackLinePasses)
{
    open();
    // The spy counts hitSoundPlayed signals.
    QSignalSpy hits(frm.get(), &TfrmRhythm::hitSoundPlayed);
    auto *hitSound = child<QCheckBox>(frm.get(), "chkHitSound");
    playTo(900);
    // Passing the 1.0 s dot with the box unchecked emits nothing.
    playTo(1100);  // past the dot at 1.0 s, switched off
    EXPECT_EQ(hits.count(), 0);
    QTest::mouseClick(hitSound, Qt::LeftButton);
    ASSERT_TRUE(hitSound->isChecked());
    // 2400 ms is still before the 2.5 s dot, so nothing is emitted yet.
    playTo(2400);
    EXPECT_EQ(hits.count(), 0);
    playTo(2600);  // past the dot at 2.5 s
    EXPECT_EQ(hits.count(), 1);
    // Moving from 2600 to 3000 ms passes no dot, so the count stays at one.
    playTo(3000);
    EXPECT_EQ(hits.count(), 1);
}

TEST_F(RhythmEditor, TheEndOfTheSongStopsAndGoesBackToTheStart)
{
    // 30000 ms gives four pages.
    open(30000);
    playTo(25000);
    EXPECT_EQ(pageText(), "3 / 4");
    player->setPosition(30000);
    // The end of the song is only noticed some time after the position reaches it, so the test
    // waits for the player to stop.
    ASSERT_TRUE(waitFor([&] { return !player->playing(); }));
    // At the end the editor goes back to page 1 and position 0, clears the label, and enables only
    // Play.
    EXPECT_EQ(pageText(), "1 / 4");
    EXPECT_EQ(timeText(), "");
    EXPECT_EQ(player->position(), 0);
    EXPECT_TRUE(enabled("actPlayMusic"));
    EXPECT_FALSE(enabled("actStopMusic"));
    EXPECT_FALSE(enabled("actAddDot"));
}

TEST_F(RhythmEditor, StopOnPageThreeKeepsThePageWithoutTheLine)
{
    open();
    // A row is selected before playing, so that Stop's clearing of the selection can be checked.
    clickRow(1);
    playTo(25000);
    EXPECT_EQ(pageText(), "3 / 7");
    EXPECT_FALSE(lineColumns(previewPicture()).isEmpty());
    // Unlike reaching the end, Stop keeps the current page but rewinds the player, hides the line
    // and clears the selection.
    trigger("actStopMusic");
    EXPECT_FALSE(player->playing());
    EXPECT_EQ(player->position(), 0);
    EXPECT_EQ(pageText(), "3 / 7");
    EXPECT_TRUE(lineColumns(previewPicture()).isEmpty());
    EXPECT_EQ(timeText(), "");
    EXPECT_EQ(selectedRow(), -1);
    EXPECT_TRUE(enabled("actPlayMusic"));
}

// --- Selecting ----------------------------------------------------------------

TEST_F(RhythmEditor, SelectingARowStopsPlaybackAndGoesToTheDot)
{
    open();
    EXPECT_EQ(rows(), (QStringList{"1.0|Line 2", "2.5|Line 3", "25.5|Line 4"}));
    // The time box stays disabled while nothing is selected, whether stopped or playing.
    EXPECT_FALSE(timeBox()->isEnabled());
    playTo(5000);
    EXPECT_FALSE(timeBox()->isEnabled());
    // Clicking a row stops playback, seeks to the dot's time and shows its page, time and lane.
    clickRow(2);
    EXPECT_FALSE(player->playing());
    EXPECT_TRUE(enabled("actPlayMusic"));
    EXPECT_EQ(player->position(), 25500);
    EXPECT_EQ(pageText(), "3 / 7");
    EXPECT_EQ(timeText(), "25.5");
    EXPECT_EQ(timeBox()->text(), "25.5");
    EXPECT_EQ(laneBox()->currentText(), "Line 4");
    EXPECT_TRUE(timeBox()->isEnabled());
    EXPECT_TRUE(laneBox()->isEnabled());
    // Play goes on from the dot.
    trigger("actPlayMusic");
    // Play resumes from the selected dot's time.
    EXPECT_EQ(player->position(), 25500);
}

TEST_F(RhythmEditor, SelectingALevelWhilePlayingStopsAndShowsItsDotsOnPageOne)
{
    open();
    playTo(25000);
    // Level 1 holds a single dot, at 3.0 s. Switching levels stops playback at 0 and is not an
    // edit.
    clickLevel(1);
    EXPECT_FALSE(player->playing());
    EXPECT_EQ(player->position(), 0);
    EXPECT_EQ(rows(), QStringList{"3.0|Line 1"});
    EXPECT_EQ(pageText(), "1 / 7");
    EXPECT_EQ(frm->currentLevelIndex(), 1);
    EXPECT_FALSE(frm->changed());
}

// --- The time box and the lane box -------------------------------------------

TEST_F(RhythmEditor, TypedTimesChangeTheDotOnlyWhenTheyAreTimes)
{
    open();
    clickRow(1);  // 2.5 s
    QLineEdit *box = timeBox();
    // Read through lambdas so that each check sees the dot's current time and the box's current
    // "invalid" flag.
    auto dotTime = [&] { return song.levelInfo(0)->dotInfo(1)->dotTime; };
    auto invalid = [&] { return box->property("invalid").toBool(); };

    struct Case { const char *typed; const char *shows; double time; bool invalid; };
    // Each keystroke is applied at once. "7." still counts as 7.0 while its decimals are to come.
    // Letters are filtered out. Text that is no number sets the invalid flag and leaves the dot at
    // its last good time.
    const Case cases[] = {
        {"7", "7", 7.0, false},
        {".", "7.", 7.0, false},     // the decimals are still to come
        {"2", "7.2", 7.2, false},
        {"x", "7.2", 7.2, false},    // letters never reach the box
        {",5", "7.2,5", 7.2, true},  // no number: the dot keeps its time
    };
    // Selecting all first lets the first keystroke replace "2.5".
    box->selectAll();
    for (const Case &c : cases) {
        QTest::keyClicks(box, c.typed);
        EXPECT_EQ(box->text(), c.shows) << c.typed;
        EXPECT_EQ(dotTime(), c.time) << c.typed;
        EXPECT_EQ(invalid(), c.invalid) << c.typed;
    }
    // Whole texts, as when the author pastes a time.
    const struct { const char *text; double time; bool invalid; } whole[] = {
        {"", 7.2, false},       // an empty box changes nothing
        {"-3", 7.2, true},      // negative
        {"1.2.3", 7.2, true},
        {"61", 7.2, true},      // after the end of the song
        {"12", 12.0, false},
        {"12.3456", 12.346, false},  // whole milliseconds
    };
    for (const auto &c : whole) {
        // The box is emptied first. An empty box leaves the dot unchanged and is not flagged.
        box->selectAll();
        QTest::keyClick(box, Qt::Key_Backspace);
        // A paste puts the whole text in at once, unlike typing it.
        if (*c.text) {
            QApplication::clipboard()->setText(c.text);
            box->paste();
        }
        EXPECT_EQ(dotTime(), c.time) << c.text;
        EXPECT_EQ(invalid(), c.invalid) << c.text;
    }
    // No leading zero; with the text selected a zero may replace it.
    box->setCursorPosition(0);
    QTest::keyClick(box, Qt::Key_0);
    EXPECT_EQ(box->text(), "12.3456");
    box->selectAll();
    QTest::keyClicks(box, "0.5");
    EXPECT_EQ(dotTime(), 0.5);
    EXPECT_TRUE(frm->changed());
}

TEST_F(RhythmEditor, ACommittedTimeTakesItsPlaceAndItsRowStaysSelected)
{
    open();
    clickRow(0);  // 1.0 s
    timeBox()->selectAll();
    // Typing changes the dot at once but leaves the row where it was.
    QTest::keyClicks(timeBox(), "3");
    // Nothing is re-sorted while typing.
    EXPECT_EQ(rows(), (QStringList{"3.0|Line 2", "2.5|Line 3", "25.5|Line 4"}));
    // Return re-sorts the rows. The edited dot, now 3.0 s, moves to row 1 and stays selected.
    QTest::keyClick(timeBox(), Qt::Key_Return);
    EXPECT_EQ(rows(), (QStringList{"2.5|Line 3", "3.0|Line 2", "25.5|Line 4"}));
    EXPECT_EQ(selectedRow(), 1);
    EXPECT_EQ(timeBox()->text(), "3.0");
    EXPECT_EQ(laneBox()->currentText(), "Line 2");

    // Typing a bad time and pressing Enter keeps the text to correct and the dot as it was.
    timeBox()->selectAll();
    // An invalid time on Return stays in the box, flagged, for correction. The dot keeps 3.0 s.
    QTest::keyClicks(timeBox(), "-1");
    QTest::keyClick(timeBox(), Qt::Key_Return);
    EXPECT_EQ(timeBox()->text(), "-1");
    EXPECT_TRUE(timeBox()->property("invalid").toBool());
    EXPECT_EQ(rows()[1], "3.0|Line 2");

    // Leaving the row for another commits it too; the row clicked is the one selected.
    timeBox()->selectAll();
    QTest::keyClicks(timeBox(), "30");
    // Clicking row 2 (25.5 s) first commits 30 and re-sorts the rows. The clicked dot is then
    // found again at its new row, 1.
    clickRow(2);  // 25.5 s
    EXPECT_EQ(rows(), (QStringList{"2.5|Line 3", "25.5|Line 4", "30.0|Line 2"}));
    EXPECT_EQ(selectedRow(), 1);
    EXPECT_EQ(timeBox()->text(), "25.5");
    EXPECT_FALSE(timeBox()->property("invalid").toBool());

    // One undo step each.
    trigger("actUndo");
    EXPECT_EQ(rows(), (QStringList{"2.5|Line 3", "3.0|Line 2", "25.5|Line 4"}));
    trigger("actUndo");
    EXPECT_EQ(rows(), (QStringList{"1.0|Line 2", "2.5|Line 3", "25.5|Line 4"}));
}

TEST_F(RhythmEditor, TheLaneBoxMovesTheDotToItsLane)
{
    open();
    clickRow(2);
    laneBox()->setFocus();
    QTest::keyClick(laneBox(), Qt::Key_Down);
    EXPECT_EQ(song.levelInfo(0)->dotInfo(2)->dotPosition, 4);
    EXPECT_EQ(rows()[2], "25.5|Line 5");
    EXPECT_EQ(pageText(), "3 / 7");
    EXPECT_TRUE(frm->changed());
}

// --- Dragging, deleting -----------------------------------------------------

TEST_F(RhythmEditor, DraggingAboveAndBelowThePreviewStopsAtTheOuterLanes)
{
    open();
    QWidget *view = preview();
    // The press falls inside the 2.5 s dot, whose picture spans x 175 to 193 and y 96 to 142, so
    // it selects row 1.
    sendMouse(view, QEvent::MouseButtonPress, {180, 100}, Qt::LeftButton);  // 2.5 s, lane 2
    ASSERT_EQ(selectedRow(), 1);
    sendMouse(view, QEvent::MouseMove, {180, 160}, Qt::LeftButton);
    EXPECT_EQ(rows()[1], "2.5|Line 4");
    sendMouse(view, QEvent::MouseMove, {180, -40}, Qt::LeftButton);
    EXPECT_EQ(rows()[1], "2.5|Line 1");
    EXPECT_EQ(laneBox()->currentText(), "Line 1");
    sendMouse(view, QEvent::MouseMove, {180, 400}, Qt::LeftButton);
    EXPECT_EQ(rows()[1], "2.5|Line 5");
    sendMouse(view, QEvent::MouseButtonRelease, {180, 400}, Qt::NoButton);
    EXPECT_EQ(song.levelInfo(0)->dotInfo(1)->dotTime, 2.5);
    EXPECT_TRUE(frm->changed());
    // Moving afterwards drags nothing, and the whole drag is one undo step.
    sendMouse(view, QEvent::MouseMove, {180, 10}, Qt::NoButton);
    EXPECT_EQ(rows()[1], "2.5|Line 5");
    trigger("actUndo");
    EXPECT_EQ(rows()[1], "2.5|Line 3");
}

TEST_F(RhythmEditor, DeletingSelectsTheNextRowOrTheOneBefore)
{
    open();
    clickRow(2);
    // Answers are queued in advance for the questions the editor asks. Answering No keeps all
    // three rows.
    dialogs.answers = {QMessageBox::No};
    trigger("actDeleteDot");
    EXPECT_EQ(rows().size(), 3);
    EXPECT_EQ(dialogs.questions(), QStringList{MessageText(121)});

    dialogs.answers = {QMessageBox::Yes};
    trigger("actDeleteDot");  // the last row: the one before it is selected
    EXPECT_EQ(rows(), (QStringList{"1.0|Line 2", "2.5|Line 3"}));
    // Deleting the last row selects the row before it.
    EXPECT_EQ(selectedRow(), 1);
    EXPECT_EQ(timeBox()->text(), "2.5");

    clickRow(0);
    dialogs.answers = {QMessageBox::Yes};
    trigger("actDeleteDot");  // the first: the next one moves up into its place
    EXPECT_EQ(rows(), QStringList{"2.5|Line 3"});
    // Deleting the first row leaves the next dot at row 0, selected.
    EXPECT_EQ(selectedRow(), 0);

    dialogs.answers = {QMessageBox::Yes};
    trigger("actDeleteDot");  // the only row: none is left to select
    EXPECT_TRUE(rows().isEmpty());
    EXPECT_EQ(selectedRow(), -1);
    // With no dots left, both Delete and Clear are disabled.
    EXPECT_FALSE(enabled("actDeleteDot"));
    EXPECT_FALSE(enabled("actClearDot"));
    EXPECT_EQ(song.levelInfo(0)->dotCount(), 0);
}

TEST_F(RhythmEditor, ClearingAsksFirstAndEmptiesTheLevel)
{
    open();
    // Two answers are queued, one for each trigger. The same question is asked both times.
    dialogs.answers = {QMessageBox::No, QMessageBox::Yes};
    trigger("actClearDot");
    EXPECT_EQ(rows().size(), 3);
    // Answering No leaves the song unchanged.
    EXPECT_FALSE(frm->changed());
    trigger("actClearDot");
    EXPECT_TRUE(rows().isEmpty());
    EXPECT_EQ(dialogs.questions(), (QStringList{MessageText(122), MessageText(122)}));
    EXPECT_EQ(pageText(), "1 / 7");
    // The whole clear is one undo step.
    trigger("actUndo");
    EXPECT_EQ(rows().size(), 3);
}

// --- Levels ---------------------------------------------------------------------

TEST_F(RhythmEditor, AddingALevelKeepsTheSelectedOneAndItsDots)
{
    open();
    const QListWidget *list = levels();
    ASSERT_EQ(list->count(), 2);
    // Each level item keeps its level value under the role Qt::UserRole + 1.
    EXPECT_EQ(list->item(0)->data(Qt::UserRole + 1).toInt(), 4);
    clickLevel(1);
    // Per the dialog tests, x 16 and above is a star's right half, which gives twice the star's
    // number. So star 3 at x 20 gives 6.
    answerLevelDialog(3, 20, true);  // three stars: 6
    trigger("actAddLevel");
    ASSERT_EQ(song.levelCount(), 3);
    EXPECT_EQ(song.levelInfo(2)->level, 6);
    ASSERT_EQ(list->count(), 3);
    EXPECT_EQ(list->item(2)->data(Qt::UserRole + 1).toInt(), 6);
    // The thumbnail shows the level's star strip.
    const QImage strip = levelStarsBitmap(6).convertToFormat(QImage::Format_RGB32);
    const QImage shown = list->item(2)->icon().pixmap(170, 30).toImage();
    // Compares one pixel of the thumbnail inside the third star with the same pixel of the level's
    // star strip.
    EXPECT_EQ(shown.pixel(35 * 2 + 8, 15), strip.pixel(35 * 2 + 8, 15));  // inside the third star
    // Adding a level keeps the selected level and its dot list.
    EXPECT_EQ(list->currentRow(), 1);
    EXPECT_EQ(rows(), QStringList{"3.0|Line 1"});
    EXPECT_TRUE(frm->changed());
}

TEST_F(RhythmEditor, ChangingALevelOfSevenAndCancelling)
{
    song.levelInfo(1)->level = 7;
    open();
    clickLevel(1);
    qint32 shown = -1;
    // The form passes the current level, 7, to the dialog. Cancelling leaves the level unchanged
    // and the song unmarked.
    answerLevelDialog(2, 20, false, &shown);
    trigger("actChangeLevel");
    EXPECT_EQ(shown, 7);
    EXPECT_EQ(song.levelInfo(1)->level, 7);
    EXPECT_FALSE(frm->changed());

    // The left half of star 4 gives 2 × 4 − 1 = 7. The right half of star 5 gives 10.
    answerLevelDialog(4, 5, true);  // left half of the fourth star: 7 again
    trigger("actChangeLevel");
    EXPECT_EQ(song.levelInfo(1)->level, 7);
    answerLevelDialog(5, 25, true);
    trigger("actChangeLevel");
    EXPECT_EQ(song.levelInfo(1)->level, 10);
    EXPECT_EQ(levels()->item(1)->data(Qt::UserRole + 1).toInt(), 10);
    EXPECT_EQ(levels()->currentRow(), 1);
    EXPECT_TRUE(frm->changed());
}

TEST_F(RhythmEditor, DeletingALevelAsksAndSelectsANeighbour)
{
    open();
    // Answering No keeps both levels.
    dialogs.answers = {QMessageBox::No};
    trigger("actDeleteLevel");
    EXPECT_EQ(song.levelCount(), 2);
    EXPECT_EQ(dialogs.questions(), QStringList{MessageText(120)});

    dialogs.answers = {QMessageBox::Yes};
    // The first level (4) is deleted. The remaining one (8) becomes row 0 and shows its dot at 3.0
    // s.
    trigger("actDeleteLevel");
    ASSERT_EQ(song.levelCount(), 1);
    EXPECT_EQ(song.levelInfo(0)->level, 8);
    EXPECT_EQ(levels()->count(), 1);
    EXPECT_EQ(levels()->currentRow(), 0);
    EXPECT_EQ(rows(), QStringList{"3.0|Line 1"});

    dialogs.answers = {QMessageBox::Yes};
    // With no level left, playing and deleting are disabled.
    trigger("actDeleteLevel");
    EXPECT_EQ(song.levelCount(), 0);
    EXPECT_TRUE(rows().isEmpty());
    EXPECT_FALSE(enabled("actPlayMusic"));
    EXPECT_FALSE(enabled("actDeleteLevel"));

    // Each deletion is one undo step, so two undos bring back both levels and the first level's
    // three dots.
    trigger("actUndo");
    trigger("actUndo");
    EXPECT_EQ(song.levelCount(), 2);
    EXPECT_EQ(song.levelInfo(0)->dotCount(), 3);
}

// --- Undo and redo over everything ------------------------------------------------

TEST_F(RhythmEditor, UndoAndRedoWalkBackAndForthOverEveryKindOfChange)
{
    open();
    // The states hold the song after each of six edits of different kinds: add by key, drag,
    // delete dot, add level, change level and delete level.
    const auto original = snapshot(song);
    std::vector<std::vector<LevelShot>> states{original};
    auto record = [&] { states.push_back(snapshot(song)); };

    playTo(5000);
    QTest::keyClick(dotList(), Qt::Key_2);  // add in lane 1
    record();
    trigger("actStopMusic");
    sendMouse(preview(), QEvent::MouseButtonPress, {180, 100}, Qt::LeftButton);  // drag 2.5 s to lane 5
    sendMouse(preview(), QEvent::MouseMove, {180, 220}, Qt::LeftButton);
    sendMouse(preview(), QEvent::MouseButtonRelease, {180, 220}, Qt::NoButton);
    record();
    clickRow(0);
    dialogs.answers = {QMessageBox::Yes};
    trigger("actDeleteDot");
    record();
    answerLevelDialog(1, 3, true);
    trigger("actAddLevel");
    record();
    clickLevel(1);
    answerLevelDialog(3, 3, true);
    trigger("actChangeLevel");
    record();
    clickLevel(0);
    dialogs.answers = {QMessageBox::Yes};
    trigger("actDeleteLevel");
    record();
    ASSERT_EQ(states.size(), 7u);
    for (size_t i = 1; i < states.size(); ++i)
        ASSERT_NE(states[i], states[i - 1]) << "step " << i << " changed nothing";
    activate();
    activate();

    for (size_t i = states.size() - 1; i > 0; --i) {
        // Ctrl+Z steps back one state at a time until the original song is restored and Undo is
        // disabled.
        QTest::keyClick(frm.get(), Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(snapshot(song), states[i - 1]) << "undo to " << i - 1;
    }
    EXPECT_EQ(snapshot(song), original);
    EXPECT_FALSE(enabled("actUndo"));
    EXPECT_TRUE(frm->changed());  // stays set once set
    for (size_t i = 1; i < states.size(); ++i) {
        // Redo alternates between Ctrl+Shift+Z and Ctrl+Y, so both shortcuts are checked. Each
        // press must reach the next recorded state.
        if (i % 2)
            QTest::keyClick(frm.get(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        else
            QTest::keyClick(frm.get(), Qt::Key_Y, Qt::ControlModifier);
        EXPECT_EQ(snapshot(song), states[i]) << "redo to " << i;
    }
    EXPECT_FALSE(enabled("actRedo"));
    // The lists follow the song.
    EXPECT_EQ(levels()->count(), song.levelCount());
}

// --- Opening and closing ------------------------------------------------------------

TEST_F(RhythmEditor, ExecuteShowsTheSongAndClosingStopsThePlayer)
{
    // Builds its own form around a fresh scripted player. The form takes ownership of the player,
    // and the test keeps a raw pointer to read its calls.
    auto scripted = std::make_unique<TScriptedPlayer>();
    player = scripted.get();
    frm = std::make_unique<TfrmRhythm>(nullptr, std::move(scripted));
    frm->setRhythmInfo(&song);
    QStringList shown;
    // The zero-delay timer runs inside execute()'s event loop. The rows are read there, while the
    // form is showing.
    QTimer::singleShot(0, frm.get(), [&] {
        shown = rows();
        trigger("actPlayMusic");
        frm->close();
    });
    EXPECT_EQ(frm->execute(), QDialog::Rejected);
    EXPECT_EQ(shown, (QStringList{"1.0|Line 2", "2.5|Line 3", "25.5|Line 4"}));
    // Closing stops the playing song before closing it. Here execute() returns Rejected and the
    // song is unmarked.
    EXPECT_EQ(player->calls, (QStringList{"open /songs/test.wav", "play", "stop", "close"}));
    EXPECT_FALSE(frm->changed());
}

TEST_F(RhythmEditor, ASongThatCannotBeOpenedIsReportedAndLeftAsItWas)
{
    const auto before = snapshot(song);
    auto scripted = std::make_unique<TScriptedPlayer>();
    // When openError is set, the scripted player's open() fails and reports this text.
    scripted->openError = "The music file \"/songs/test.wav\" cannot be played: Could not open resource.";
    player = scripted.get();
    frm = std::make_unique<TfrmRhythm>(nullptr, std::move(scripted));
    frm->setRhythmInfo(&song);
    // When the song cannot be opened, execute() returns Rejected without leaving the form visible.
    // The player's error is the only message shown, and the song is left as it was.
    EXPECT_EQ(frm->execute(), QDialog::Rejected);
    EXPECT_FALSE(frm->isVisible());
    EXPECT_EQ(dialogs.messages(), QStringList{player->openError});
    EXPECT_EQ(snapshot(song), before);
    EXPECT_FALSE(frm->changed());
}
