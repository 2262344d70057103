// Undo and redo of the rhythm editor's changes, on the model alone.
#include "uRhythmCommands.h"

#include <QUndoStack>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using Dots = std::vector<TDotValue>;

// Copies a level's dots into (time, lane) values in list order, so whole lists can be compared
// with == rather than by pointer.
Dots dotsOf(const TLevelInfo *level)
{
    Dots out;
    for (qint32 i = 0; i < level->dotCount(); ++i)
        out.push_back({level->dotInfo(i)->dotTime, level->dotInfo(i)->dotPosition});
    return out;
}

// Records what the edit announced, in order, so a view's row bookkeeping can be checked.
struct Recorder : TRhythmEditListener {
    // Holds one entry per notification, in the order the edit sent them;
    // ViewsHearOfEachRowBeforeAndAfter compares it whole.
    std::vector<std::string> seen;
    void dotsAboutToChange(const TDotChange &c) override { seen.push_back("before " + describe(c)); }
    void dotsChanged(const TDotChange &c) override { seen.push_back("after " + describe(c)); }
    void levelsChanged(const TLevelChange &c) override
    {
        seen.push_back("level " + std::to_string(c.kind) + " " + std::to_string(c.index));
    }
    static std::string describe(const TDotChange &c)
    {
        // This array is indexed directly by c.kind, so its order has to match the order of
        // TDotChange's kinds. A move also names its target row, as in "move 0>3".
        const char *kinds[] = {"insert", "remove", "update", "move", "reset"};
        return std::string(kinds[c.kind]) + " " + std::to_string(c.index) + (c.kind == TDotChange::Move ? ">" + std::to_string(c.to) : "");
    }
};

class RhythmCommands : public ::testing::Test {
protected:
    // Level 0 has value 4 and holds the start dots, added one by one. Level 1 has value 7 and no
    // dots, so the level tests have a second row to work with.
    void SetUp() override
    {
        auto level = std::make_unique<TLevelInfo>(4);
        for (const TDotValue &d : start)
            level->addDot(std::make_unique<TDotInfo>(d.time, d.lane));
        song.addLevel(std::move(level));
        song.addLevel(std::make_unique<TLevelInfo>(7));
    }
    const TLevelInfo *level0() const { return song.levelInfo(0); }

    // Two dots at 2.0 s in different lanes: undo must keep which comes first.
    const Dots start{{1.0, 0}, {2.0, 1}, {2.0, 2}, {3.5, 3}};
    TRhythmInfo song;
    Recorder recorder;
    // Takes the addresses of song and recorder, which are declared above it and so are built
    // before it.
    TRhythmEdit edit{&song, &recorder};
    // Declared last, so it is destroyed first, deleting its commands before edit, song and
    // recorder go.
    QUndoStack stack;
};

} // namespace

TEST_F(RhythmCommands, EveryDotChangeUndoesToTheExactListAndRedoesAgain)
{
    struct Case {
        const char *name;
        std::function<QUndoCommand *()> make;
        Dots after;
    };
    // Each case names the list expected after one push. The last three show that a time change
    // takes the dot out and puts it back behind any dots of equal time, even when the time is
    // unchanged: lane 1's dot at 2.0 ends up behind lane 2's.
    const std::vector<Case> cases = {
        {"add at an equal time goes behind", [&] { return new TAddDotCommand(edit, 0, {2.0, 4}); },
         {{1.0, 0}, {2.0, 1}, {2.0, 2}, {2.0, 4}, {3.5, 3}}},
        {"delete the first of two equal times", [&] { return new TDeleteDotCommand(edit, 0, 1); },
         {{1.0, 0}, {2.0, 2}, {3.5, 3}}},
        {"clear", [&] { return new TClearDotsCommand(edit, 0); }, {}},
        {"replace, as placed from a song", [&] { return new TReplaceDotsCommand(edit, 0, {{0.5, 4}, {0.75, 0}}, "Place"); },
         {{0.5, 4}, {0.75, 0}}},
        {"lane", [&] { return new TDotLaneCommand(edit, 0, 2, 2, 0); },
         {{1.0, 0}, {2.0, 1}, {2.0, 0}, {3.5, 3}}},
        {"time moves the dot to its place", [&] { return new TDotTimeCommand(edit, 0, 0, 1.0, 2.5); },
         {{2.0, 1}, {2.0, 2}, {2.5, 0}, {3.5, 3}}},
        {"a time equal to others goes behind them", [&] { return new TDotTimeCommand(edit, 0, 1, 2.0, 2.0); },
         {{1.0, 0}, {2.0, 2}, {2.0, 1}, {3.5, 3}}},
        {"time to the front", [&] { return new TDotTimeCommand(edit, 0, 3, 3.5, 0.25); },
         {{0.25, 3}, {1.0, 0}, {2.0, 1}, {2.0, 2}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // push runs the command's redo at once, so the change is visible right after.
        stack.push(c.make());
        EXPECT_EQ(dotsOf(level0()), c.after);
        stack.undo();
        EXPECT_EQ(dotsOf(level0()), start);
        stack.redo();
        EXPECT_EQ(dotsOf(level0()), c.after);
        // Undo again before clear, because clear deletes the commands without undoing them, and
        // the next case must begin from start.
        stack.undo();
        stack.clear();
    }
}

// setDotTime has already written 9.0 before the push. After the push the dot stands at the end,
// and undo restores 1.0 at index 0 from the old value given to the command.
TEST_F(RhythmCommands, ATypedTimeAlreadyInPlaceIsUndoneToItsOldValue)
{
    // The editor changes the time while the author types, then pushes the command.
    edit.setDotTime(0, 0, 9.0);
    stack.push(new TDotTimeCommand(edit, 0, 0, 1.0, 9.0));
    EXPECT_EQ(dotsOf(level0()), (Dots{{2.0, 1}, {2.0, 2}, {3.5, 3}, {9.0, 0}}));
    stack.undo();
    EXPECT_EQ(dotsOf(level0()), start);
}

TEST_F(RhythmCommands, ViewsHearOfEachRowBeforeAndAfter)
{
    // The new dot at 0.5 lands at row 0. Moving it to 3.0 takes it out and puts it in after 1.0,
    // 2.0 and 2.0, at row 3. Deleting row 3 removes that same dot, and undo puts it back at row 3.
    stack.push(new TAddDotCommand(edit, 0, {0.5, 1}));
    stack.push(new TDotTimeCommand(edit, 0, 0, 0.5, 3.0));
    stack.push(new TDeleteDotCommand(edit, 0, 3));
    stack.undo();
    const std::vector<std::string> expected = {
        "before insert 0", "after insert 0",
        "before move 0>3", "after move 0>3",
        "before remove 3", "after remove 3",
        "before insert 3", "after insert 3",
    };
    EXPECT_EQ(recorder.seen, expected);
}

// Adding level 9 appends it at index 2, level 1 then changes from 7 to 3, and deleting level 0
// leaves 3 and 9. Undo brings level 4 back at index 0 with the start dots, then 7, then removes
// the added level; three redos give 3 and 9 again.
TEST_F(RhythmCommands, LevelsComeBackWithTheirDotsWhereTheyWere)
{
    stack.push(new TAddLevelCommand(edit, 9));
    ASSERT_EQ(song.levelCount(), 3);
    EXPECT_EQ(song.levelInfo(2)->level, 9);
    stack.push(new TLevelValueCommand(edit, 1, 7, 3));
    EXPECT_EQ(song.levelInfo(1)->level, 3);
    stack.push(new TDeleteLevelCommand(edit, 0));
    ASSERT_EQ(song.levelCount(), 2);
    EXPECT_EQ(song.levelInfo(0)->level, 3);

    stack.undo();
    ASSERT_EQ(song.levelCount(), 3);
    EXPECT_EQ(song.levelInfo(0)->level, 4);
    EXPECT_EQ(dotsOf(song.levelInfo(0)), start);
    stack.undo();
    EXPECT_EQ(song.levelInfo(1)->level, 7);
    stack.undo();
    EXPECT_EQ(song.levelCount(), 2);

    stack.redo();
    stack.redo();
    stack.redo();
    ASSERT_EQ(song.levelCount(), 2);
    EXPECT_EQ(song.levelInfo(0)->level, 3);
    EXPECT_EQ(song.levelInfo(1)->level, 9);
}
