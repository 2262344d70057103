#pragma once
// Every change the rhythm editor makes to a song, and the undo commands built on
// them. TRhythmEdit changes the song and tells its listener before and after, so a
// view can keep row i on dot i; the commands keep values (times, lanes, indexes),
// never pointers into the song, so they stay right after dots are removed and put
// back.
#include "uRhythmPool.h"

#include <QUndoCommand>
#include <memory>
#include <vector>

struct TDotValue {
    double time = 0;
    qint32 lane = 0;
    bool operator==(const TDotValue &) const = default;
};

struct TDotChange {
    enum Kind { Insert, Remove, Update, Move, Reset };
    Kind kind;
    TLevelInfo *level;
    qint32 index = -1;  // Insert, Remove, Update, Move: the dot's index before the change
    qint32 to = -1;     // Move: its index afterwards
};

struct TLevelChange {
    enum Kind { Insert, Remove, Update };
    Kind kind;
    qint32 index;
};

class TRhythmEditListener {
public:
    virtual ~TRhythmEditListener() = default;
    virtual void dotsAboutToChange(const TDotChange &) {}
    virtual void dotsChanged(const TDotChange &) {}
    virtual void levelsAboutToChange(const TLevelChange &) {}
    virtual void levelsChanged(const TLevelChange &) {}
};

class TRhythmEdit {
public:
    explicit TRhythmEdit(TRhythmInfo *song = nullptr, TRhythmEditListener *listener = nullptr)
        : fSong(song), fListener(listener) {}

    TRhythmInfo *song() const { return fSong; }
    void setSong(TRhythmInfo *song) { fSong = song; }
    void setListener(TRhythmEditListener *listener) { fListener = listener; }
    TLevelInfo *level(qint32 index) const { return fSong ? fSong->levelInfo(index) : nullptr; }

    // Dots of level levelIndex. Indexes must be valid.
    qint32 addDot(qint32 levelIndex, TDotValue value);              // in time order; returns its index
    void insertDot(qint32 levelIndex, qint32 index, TDotValue value); // exactly at index
    TDotValue removeDot(qint32 levelIndex, qint32 index);
    void setDotLane(qint32 levelIndex, qint32 index, qint32 lane);
    void setDotTime(qint32 levelIndex, qint32 index, double time);  // in place, no re-sort
    // Gives the dot a new time and moves it to index to, or to its place in time order
    // when to is -1; returns where it went.
    qint32 moveDot(qint32 levelIndex, qint32 index, double time, qint32 to = -1);
    std::vector<TDotValue> clearDots(qint32 levelIndex);
    void restoreDots(qint32 levelIndex, const std::vector<TDotValue> &values);

    // Levels of the song.
    void insertLevel(qint32 index, std::unique_ptr<TLevelInfo> level);
    std::unique_ptr<TLevelInfo> takeLevel(qint32 index);
    void setLevelValue(qint32 index, qint32 value);

private:
    void dotsAboutToChange(const TDotChange &c) { if (fListener) fListener->dotsAboutToChange(c); }
    void dotsChanged(const TDotChange &c) { if (fListener) fListener->dotsChanged(c); }
    void levelsAboutToChange(const TLevelChange &c) { if (fListener) fListener->levelsAboutToChange(c); }
    void levelsChanged(const TLevelChange &c) { if (fListener) fListener->levelsChanged(c); }

    TRhythmInfo *fSong;
    TRhythmEditListener *fListener;
};

// The commands. Each one's first redo() makes the change; pushing it onto a
// QUndoStack runs that redo.
class TAddDotCommand : public QUndoCommand {
public:
    TAddDotCommand(TRhythmEdit &edit, qint32 levelIndex, TDotValue value);
    void redo() override;
    void undo() override;
    qint32 index() const { return fIndex; }
private:
    TRhythmEdit &fEdit;
    qint32 fLevel;
    TDotValue fValue;
    qint32 fIndex = -1;
};

class TDeleteDotCommand : public QUndoCommand {
public:
    TDeleteDotCommand(TRhythmEdit &edit, qint32 levelIndex, qint32 index);
    void redo() override;
    void undo() override;
private:
    TRhythmEdit &fEdit;
    qint32 fLevel, fIndex;
    TDotValue fValue;
};

class TClearDotsCommand : public QUndoCommand {
public:
    TClearDotsCommand(TRhythmEdit &edit, qint32 levelIndex);
    void redo() override;
    void undo() override;
private:
    TRhythmEdit &fEdit;
    qint32 fLevel;
    std::vector<TDotValue> fValues;
};

// Puts a whole new set of dots in the level's place, as one step; undo brings back the
// old ones exactly (times, lanes and order).
class TReplaceDotsCommand : public QUndoCommand {
public:
    TReplaceDotsCommand(TRhythmEdit &edit, qint32 levelIndex, std::vector<TDotValue> values, const QString &text);
    void redo() override;
    void undo() override;
private:
    TRhythmEdit &fEdit;
    qint32 fLevel;
    std::vector<TDotValue> fNew, fOld;
};

// A lane chosen in the lane box or dragged in the preview. A drag changes the lane
// while the mouse moves and pushes one command when the button comes up; its redo
// then finds the lane already set.
class TDotLaneCommand : public QUndoCommand {
public:
    TDotLaneCommand(TRhythmEdit &edit, qint32 levelIndex, qint32 index, qint32 from, qint32 to);
    void redo() override;
    void undo() override;
private:
    TRhythmEdit &fEdit;
    qint32 fLevel, fIndex, fFrom, fTo;
};

// A typed time, committed: the dot takes its place in time order; undo puts it back
// at its old index with its old time.
class TDotTimeCommand : public QUndoCommand {
public:
    TDotTimeCommand(TRhythmEdit &edit, qint32 levelIndex, qint32 index, double from, double to);
    void redo() override;
    void undo() override;
    qint32 newIndex() const { return fNewIndex; }
private:
    TRhythmEdit &fEdit;
    qint32 fLevel, fIndex;
    double fFrom, fTo;
    qint32 fNewIndex = -1;
};

class TAddLevelCommand : public QUndoCommand {
public:
    TAddLevelCommand(TRhythmEdit &edit, qint32 value);
    void redo() override;
    void undo() override;
private:
    TRhythmEdit &fEdit;
    qint32 fValue;
    qint32 fIndex = -1;
};

class TLevelValueCommand : public QUndoCommand {
public:
    TLevelValueCommand(TRhythmEdit &edit, qint32 levelIndex, qint32 from, qint32 to);
    void redo() override;
    void undo() override;
private:
    TRhythmEdit &fEdit;
    qint32 fLevel, fFrom, fTo;
};

// Keeps the removed level (with its dots) while it is out of the song.
class TDeleteLevelCommand : public QUndoCommand {
public:
    TDeleteLevelCommand(TRhythmEdit &edit, qint32 levelIndex);
    void redo() override;
    void undo() override;
private:
    TRhythmEdit &fEdit;
    qint32 fLevel;
    std::unique_ptr<TLevelInfo> fRemoved;
};
