/*
 * Checks the rhythm model with no editing layer. A level keeps its dots sorted by time as addDot
 * adds them, and a dot whose time equals others goes behind them. An index outside a list gives
 * null from the getters and does nothing on removal. A song's levels and a level's dots go in and
 * come out as unique_ptrs, and clone copies the whole tree so that neither side sees the other's
 * later changes. TRhythmInfoPool either owns the songs put in it or, in SharesSongs mode, only
 * lists songs owned elsewhere.
 */
#include "uRhythmPool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace {

// Builds one dot; the lane defaults to 0 where a test only cares about time.
std::unique_ptr<TDotInfo> dot(double time, qint32 position = 0)
{
    return std::make_unique<TDotInfo>(time, position);
}

// Lists the dot times in list order, so a sorted order can be checked in one comparison.
std::vector<double> times(const TLevelInfo &level)
{
    std::vector<double> result;
    for (qint32 i = 0; i < level.dotCount(); ++i)
        result.push_back(level.dotInfo(i)->dotTime);
    return result;
}

// Builds two levels, with values 4 and 8, each with dots at 0.5, 1.0 and 1.5. The lane is value /
// 4, so 1 in the first level and 2 in the second, which gives each level a distinct lane to
// compare after a clone.
std::unique_ptr<TRhythmInfo> songWithTwoLevels()
{
    auto song = std::make_unique<TRhythmInfo>();
    song->musicName = "Song";
    song->musicFile = "/music/song.mp3";
    song->musicIcon = "/music/song.png";
    for (qint32 value : {4, 8}) {
        auto level = std::make_unique<TLevelInfo>(value);
        for (double t : {0.5, 1.0, 1.5})
            level->addDot(dot(t, value / 4));
        song->addLevel(std::move(level));
    }
    return song;
}

} // namespace

// Default construction gives zero time and lane, level 0, no dots, empty names and no levels.
TEST(RhythmModel, NewObjectsAreEmpty)
{
    const TDotInfo d;
    EXPECT_EQ(d.dotTime, 0.0);
    EXPECT_EQ(d.dotPosition, 0);
    const TLevelInfo level;
    EXPECT_EQ(level.level, 0);
    EXPECT_EQ(level.dotCount(), 0);
    const TRhythmInfo song;
    EXPECT_TRUE(song.musicName.isEmpty() && song.musicFile.isEmpty() && song.musicIcon.isEmpty());
    EXPECT_EQ(song.levelCount(), 0);
}

// addDot returns the index it used. a at 2.0 goes to 0, then 1.0 goes in front of it, and b at an
// equal 2.0 goes behind a, to index 2. The pointer checks show that the same objects were kept,
// not copies.
TEST(RhythmModel, AddDotPutsEqualTimesBehind)
{
    TLevelInfo level;
    auto a = dot(2.0, 1);
    auto b = dot(2.0, 2);
    TDotInfo *pa = a.get();
    TDotInfo *pb = b.get();
    EXPECT_EQ(level.addDot(std::move(a)), 0);
    EXPECT_EQ(level.addDot(dot(1.0)), 0);
    EXPECT_EQ(level.addDot(std::move(b)), 2);
    ASSERT_EQ(level.dotCount(), 3);
    EXPECT_EQ(level.dotInfo(0)->dotTime, 1.0);
    EXPECT_EQ(level.dotInfo(1), pa);
    EXPECT_EQ(level.dotInfo(2), pb);

    EXPECT_EQ(level.addDot(dot(0.5)), 0);   // earlier than all: front
    EXPECT_EQ(level.addDot(dot(2.0)), 4);   // equal to the latest: end
    EXPECT_EQ(level.addDot(dot(1.5)), 2);   // between
    EXPECT_EQ(times(level), (std::vector<double>{0.5, 1.0, 1.5, 2.0, 2.0, 2.0}));
}

TEST(RhythmModel, AddDotInAnyOrderIsSortedAndStable)
{
    // A fixed seed keeps the run repeatable, and 41 possible times across 2000 dots force many
    // ties.
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> tenths(0, 40);  // many equal times
    TLevelInfo level;
    for (int i = 0; i < 2000; ++i)
        level.addDot(dot(tenths(rng) / 10.0, i));  // the lane records the insertion order
    ASSERT_EQ(level.dotCount(), 2000);
    for (qint32 i = 1; i < level.dotCount(); ++i) {
        const TDotInfo *prev = level.dotInfo(i - 1);
        const TDotInfo *cur = level.dotInfo(i);
        ASSERT_LE(prev->dotTime, cur->dotTime) << i;
        // Ties must keep insertion order, which the lane records as i, so dots with equal times
        // need rising lanes.
        if (prev->dotTime == cur->dotTime)
            ASSERT_LT(prev->dotPosition, cur->dotPosition) << "equal times out of insertion order at " << i;
    }
}

// Writing dotTime directly does not re-sort the list; only adding the dot again places it by time.
TEST(RhythmModel, ChangingTimeInPlaceDoesNotReorder)
{
    TLevelInfo level;
    for (double t : {1.0, 2.0, 3.0})
        level.addDot(dot(t));
    level.dotInfo(0)->dotTime = 5.0;
    EXPECT_EQ(times(level), (std::vector<double>{5.0, 2.0, 3.0}));
    // Removing and adding again puts it back in order.
    level.removeDot(0);
    level.addDot(dot(5.0));
    EXPECT_EQ(times(level), (std::vector<double>{2.0, 3.0, 5.0}));
}

TEST(RhythmModel, PositionsOutsideTheListGiveNullAndAreIgnored)
{
    TRhythmInfo song;
    auto level = std::make_unique<TLevelInfo>(2);
    level->addDot(dot(1.0));
    level->addDot(dot(2.0));
    song.addLevel(std::move(level));
    TLevelInfo *l = song.levelInfo(0);
    ASSERT_NE(l, nullptr);
    // With two dots, -1, 2 and 1000 are all outside the list. The getters give null, and removeDot
    // and removeLevel leave the counts as they were.
    for (qint32 pos : {-1, 2, 1000}) {
        EXPECT_EQ(l->dotInfo(pos), nullptr) << pos;
        l->removeDot(pos);
    }
    for (qint32 pos : {-1, 1}) {
        EXPECT_EQ(song.levelInfo(pos), nullptr) << pos;
        song.removeLevel(pos);
    }
    EXPECT_EQ(l->dotCount(), 2);
    EXPECT_EQ(song.levelCount(), 1);
}

TEST(RhythmModel, RemoveDotClosesTheGap)
{
    TLevelInfo level;
    for (double t : {1.0, 2.0, 3.0, 4.0})
        level.addDot(dot(t));
    // After index 1 is removed, the old 4.0 sits at index 2, so the second removal takes the last
    // dot.
    level.removeDot(1);
    EXPECT_EQ(times(level), (std::vector<double>{1.0, 3.0, 4.0}));
    level.removeDot(2);
    EXPECT_EQ(times(level), (std::vector<double>{1.0, 3.0}));
    // Once the level is cleared, index 0 is outside the list and gives null.
    level.clearDots();
    EXPECT_EQ(level.dotCount(), 0);
    EXPECT_EQ(level.dotInfo(0), nullptr);
}

TEST(RhythmModel, RemoveLevelKeepsTheOthers)
{
    auto song = songWithTwoLevels();
    // Level 8 moves to index 0 with all three of its dots.
    song->removeLevel(0);
    ASSERT_EQ(song->levelCount(), 1);
    EXPECT_EQ(song->levelInfo(0)->level, 8);
    EXPECT_EQ(song->levelInfo(0)->dotCount(), 3);
}

// The copy must hold its own levels and dots: equal values, different pointers, and the lane of
// dot 2 carried over.
TEST(RhythmModel, CloneIsDeep)
{
    auto song = songWithTwoLevels();
    auto copy = song->clone();
    EXPECT_EQ(copy->musicName, "Song");
    EXPECT_EQ(copy->musicFile, "/music/song.mp3");
    EXPECT_EQ(copy->musicIcon, "/music/song.png");
    ASSERT_EQ(copy->levelCount(), 2);
    for (qint32 i = 0; i < 2; ++i) {
        EXPECT_NE(copy->levelInfo(i), song->levelInfo(i));
        EXPECT_EQ(copy->levelInfo(i)->level, song->levelInfo(i)->level);
        EXPECT_EQ(times(*copy->levelInfo(i)), times(*song->levelInfo(i)));
        EXPECT_EQ(copy->levelInfo(i)->dotInfo(2)->dotPosition, song->levelInfo(i)->dotInfo(2)->dotPosition);
    }

    // Changes to the copy's dot list, dot times and file name must not reach the source.
    copy->levelInfo(0)->removeDot(0);
    copy->levelInfo(1)->dotInfo(0)->dotTime = 9.0;
    copy->musicFile = "/music/renamed.mp3";
    EXPECT_EQ(song->levelInfo(0)->dotCount(), 3);
    EXPECT_EQ(song->levelInfo(1)->dotCount(), 3);
    EXPECT_EQ(song->levelInfo(1)->dotInfo(0)->dotTime, 0.5);
    EXPECT_EQ(song->musicFile, "/music/song.mp3");

    // The copy outlives its source.
    song.reset();
    EXPECT_EQ(copy->levelInfo(1)->dotInfo(0)->dotTime, 9.0);
}

// Cloning an empty song gives no levels. A level with no dots comes back with its value and still
// no dots.
TEST(RhythmModel, EmptyLevelsAndSongsSurviveCloning)
{
    TRhythmInfo empty;
    EXPECT_EQ(empty.clone()->levelCount(), 0);
    TRhythmInfo song;
    song.addLevel(std::make_unique<TLevelInfo>(3));
    auto copy = song.clone();
    ASSERT_EQ(copy->levelCount(), 1);
    EXPECT_EQ(copy->levelInfo(0)->level, 3);
    EXPECT_EQ(copy->levelInfo(0)->dotCount(), 0);
}

TEST(RhythmModel, PoolKeepsOrderAndClearEmpties)
{
    // A default pool owns its songs; the test never deletes s1 and s2 itself.
    TRhythmInfoPool pool;
    auto *s1 = new TRhythmInfo;
    auto *s2 = new TRhythmInfo;
    pool.put(s1);
    pool.put(s2);
    // A null song is not added, so the count stays at 2.
    pool.put(nullptr);
    ASSERT_EQ(pool.count(), 2);
    EXPECT_EQ(pool.list(), TRhythmInfoList({s1, s2}));
    EXPECT_TRUE(pool.ownsSongs());
    pool.clear();
    EXPECT_EQ(pool.count(), 0);
    EXPECT_TRUE(pool.list().isEmpty());
}

// The songs belong to songList. The sharing pool only lists them, and songList's unique_ptrs still
// own them after the pool is cleared, refilled and destroyed.
TEST(RhythmModel, SharingPoolLeavesSongsToTheirOwner)
{
    std::vector<std::unique_ptr<TRhythmInfo>> songList;
    songList.push_back(songWithTwoLevels());
    songList.push_back(songWithTwoLevels());
    {
        TRhythmInfoPool shared(TRhythmInfoPool::SharesSongs);
        for (auto &song : songList)
            shared.put(song.get());
        EXPECT_EQ(shared.list().at(1), songList[1].get());
        shared.clear();
        shared.put(songList[0].get());
    }  // a sharing pool that released the songs would make the owner free them twice
    // Both songs are read after the pool is gone, to show their data is still there.
    EXPECT_EQ(songList[0]->levelInfo(1)->dotCount(), 3);
    EXPECT_EQ(songList[1]->musicName, "Song");
}

TEST(RhythmModel, InsertAndTakeKeepTheObjectsAndClampPositions)
{
    TLevelInfo level;
    level.addDot(dot(1.0, 1));
    level.addDot(dot(3.0, 3));
    // insertDot places a dot by position. -5 clamps to the front and 99 to the end, giving 0.5,
    // 1.0, 2.0, 3.0, 4.0.
    level.insertDot(1, dot(2.0, 2));
    level.insertDot(-5, dot(0.5, 0));
    level.insertDot(99, dot(4.0, 4));
    EXPECT_EQ(times(level), (std::vector<double>{0.5, 1.0, 2.0, 3.0, 4.0}));
    const TDotInfo *middle = level.dotInfo(2);
    // takeDot hands back the very object and closes the gap. With four dots left, 4 and -1 are
    // outside the list and give null.
    std::unique_ptr<TDotInfo> taken = level.takeDot(2);
    EXPECT_EQ(taken.get(), middle);
    EXPECT_EQ(times(level), (std::vector<double>{0.5, 1.0, 3.0, 4.0}));
    EXPECT_EQ(level.takeDot(4), nullptr);
    EXPECT_EQ(level.takeDot(-1), nullptr);

    std::unique_ptr<TRhythmInfo> song = songWithTwoLevels();
    TLevelInfo *second = song->levelInfo(1);
    // takeLevel returns level 8 itself. With one level left, index 1 is outside, so a second take
    // gives null; inserting at 7 then clamps to the end, index 2.
    std::unique_ptr<TLevelInfo> out = song->takeLevel(1);
    EXPECT_EQ(out.get(), second);
    EXPECT_EQ(song->takeLevel(1), nullptr);
    song->insertLevel(0, std::move(out));
    ASSERT_EQ(song->levelCount(), 2);
    EXPECT_EQ(song->levelInfo(0), second);
    song->insertLevel(7, std::make_unique<TLevelInfo>(10));
    EXPECT_EQ(song->levelInfo(2)->level, 10);
}
