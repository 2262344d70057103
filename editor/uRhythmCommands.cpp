/*
 * Carries out the rhythm editor's changes to a song and the undo commands built on them. Each
 * TRhythmEdit mutator builds a TDotChange or TLevelChange, tells the listener, changes the level
 * or song, then tells the listener again, so the listener sees the state on both sides. The
 * commands keep only level indexes, dot indexes and values. Redo records what undo needs (where a
 * dot landed, the removed values, the taken level), and undo calls the opposite TRhythmEdit
 * method, so each undo relies on the song being as its redo left it.
 */
#include "uRhythmCommands.h"

#include <QCoreApplication>

namespace {

// Where addDot would put a dot of this time among the level's other dots: before the
// first later one, after those of equal time. Index skip is left out of the count.
qint32 timeOrderPlace(const TLevelInfo *level, double time, qint32 skip)
{
    // Counts the dots that come before the new one, leaving out index skip. Example: with times 1,
    // 2, 2, 5 and time 2, the result is 3, after both 2s. With skip 1, it gives 2, which is the
    // dot's index once it has been taken out of the list.
    qint32 place = 0;
    for (qint32 i = 0; i < level->dotCount(); ++i) {
        if (i == skip)
            continue;
        if (time < level->dotInfo(i)->dotTime)
            return place;
        ++place;
    }
    return place;
}

// Looks up the undo texts in the TfrmRhythm translation context.
QString tr(const char *text) { return QCoreApplication::translate("TfrmRhythm", text); }

} // namespace

qint32 TRhythmEdit::addDot(qint32 levelIndex, TDotValue value)
{
    TLevelInfo *l = level(levelIndex);
    // A skip of -1 matches no index, so every dot is counted.
    const qint32 index = timeOrderPlace(l, value.time, -1);
    insertDot(levelIndex, index, value);
    return index;
}

void TRhythmEdit::insertDot(qint32 levelIndex, qint32 index, TDotValue value)
{
    TLevelInfo *l = level(levelIndex);
    const TDotChange change{TDotChange::Insert, l, index};
    dotsAboutToChange(change);
    l->insertDot(index, std::make_unique<TDotInfo>(value.time, value.lane));
    dotsChanged(change);
}

TDotValue TRhythmEdit::removeDot(qint32 levelIndex, qint32 index)
{
    TLevelInfo *l = level(levelIndex);
    const TDotChange change{TDotChange::Remove, l, index};
    dotsAboutToChange(change);
    // The dot is taken out between the two notices; its values are read from the unique_ptr, which
    // still owns it until the return.
    const std::unique_ptr<TDotInfo> dot = l->takeDot(index);
    dotsChanged(change);
    return {dot->dotTime, dot->dotPosition};
}

void TRhythmEdit::setDotLane(qint32 levelIndex, qint32 index, qint32 lane)
{
    TLevelInfo *l = level(levelIndex);
    const TDotChange change{TDotChange::Update, l, index};
    dotsAboutToChange(change);
    l->dotInfo(index)->dotPosition = lane;
    dotsChanged(change);
}

void TRhythmEdit::setDotTime(qint32 levelIndex, qint32 index, double time)
{
    TLevelInfo *l = level(levelIndex);
    const TDotChange change{TDotChange::Update, l, index};
    dotsAboutToChange(change);
    l->dotInfo(index)->dotTime = time;
    dotsChanged(change);
}

qint32 TRhythmEdit::moveDot(qint32 levelIndex, qint32 index, double time, qint32 to)
{
    TLevelInfo *l = level(levelIndex);
    // A negative to asks for the dot's time-order place, counted without the dot itself, since it
    // is taken out before being inserted at to.
    if (to < 0)
        to = timeOrderPlace(l, time, index);
    // When the dot would stay where it is, only its time changes, and the listener gets an Update
    // rather than a Move.
    if (to == index) {
        setDotTime(levelIndex, index, time);
        return index;
    }
    const TDotChange change{TDotChange::Move, l, index, to};
    dotsAboutToChange(change);
    std::unique_ptr<TDotInfo> dot = l->takeDot(index);
    dot->dotTime = time;
    l->insertDot(to, std::move(dot));
    dotsChanged(change);
    return to;
}

std::vector<TDotValue> TRhythmEdit::clearDots(qint32 levelIndex)
{
    TLevelInfo *l = level(levelIndex);
    // The values are copied before the Reset notice, so the caller can give them to restoreDots
    // and get back the same dots in the same order.
    std::vector<TDotValue> values;
    values.reserve(size_t(l->dotCount()));
    for (qint32 i = 0; i < l->dotCount(); ++i)
        values.push_back({l->dotInfo(i)->dotTime, l->dotInfo(i)->dotPosition});
    const TDotChange change{TDotChange::Reset, l};
    dotsAboutToChange(change);
    l->clearDots();
    dotsChanged(change);
    return values;
}

void TRhythmEdit::restoreDots(qint32 levelIndex, const std::vector<TDotValue> &values)
{
    TLevelInfo *l = level(levelIndex);
    const TDotChange change{TDotChange::Reset, l};
    dotsAboutToChange(change);
    l->clearDots();
    l->reserveDots(qint32(values.size()));
    for (const TDotValue &v : values)
        l->insertDot(l->dotCount(), std::make_unique<TDotInfo>(v.time, v.lane));
    dotsChanged(change);
}

void TRhythmEdit::insertLevel(qint32 index, std::unique_ptr<TLevelInfo> level)
{
    const TLevelChange change{TLevelChange::Insert, index};
    levelsAboutToChange(change);
    fSong->insertLevel(index, std::move(level));
    levelsChanged(change);
}

std::unique_ptr<TLevelInfo> TRhythmEdit::takeLevel(qint32 index)
{
    const TLevelChange change{TLevelChange::Remove, index};
    levelsAboutToChange(change);
    std::unique_ptr<TLevelInfo> taken = fSong->takeLevel(index);
    levelsChanged(change);
    return taken;
}

void TRhythmEdit::setLevelValue(qint32 index, qint32 value)
{
    const TLevelChange change{TLevelChange::Update, index};
    levelsAboutToChange(change);
    fSong->levelInfo(index)->level = value;
    levelsChanged(change);
}

TAddDotCommand::TAddDotCommand(TRhythmEdit &edit, qint32 levelIndex, TDotValue value)
    : QUndoCommand(tr("Add a dot")), fEdit(edit), fLevel(levelIndex), fValue(value)
{
}

// The index is taken again on each redo, since time order decides where the dot goes.
void TAddDotCommand::redo() { fIndex = fEdit.addDot(fLevel, fValue); }
void TAddDotCommand::undo() { fEdit.removeDot(fLevel, fIndex); }

TDeleteDotCommand::TDeleteDotCommand(TRhythmEdit &edit, qint32 levelIndex, qint32 index)
    : QUndoCommand(tr("Delete a dot")), fEdit(edit), fLevel(levelIndex), fIndex(index)
{
}

// Each redo keeps the removed values, so undo puts the same dot back at the same index.
void TDeleteDotCommand::redo() { fValue = fEdit.removeDot(fLevel, fIndex); }
void TDeleteDotCommand::undo() { fEdit.insertDot(fLevel, fIndex, fValue); }

TClearDotsCommand::TClearDotsCommand(TRhythmEdit &edit, qint32 levelIndex)
    : QUndoCommand(tr("Clear all dots")), fEdit(edit), fLevel(levelIndex)
{
}

void TClearDotsCommand::redo() { fValues = fEdit.clearDots(fLevel); }
void TClearDotsCommand::undo() { fEdit.restoreDots(fLevel, fValues); }

TReplaceDotsCommand::TReplaceDotsCommand(TRhythmEdit &edit, qint32 levelIndex, std::vector<TDotValue> values,
                                         const QString &text)
    : QUndoCommand(text), fEdit(edit), fLevel(levelIndex), fNew(std::move(values))
{
}

void TReplaceDotsCommand::redo()
{
    // fOld is taken again on each redo, so undo restores the level exactly as it was just before
    // that redo.
    const TLevelInfo *level = fEdit.level(fLevel);
    fOld.clear();
    fOld.reserve(size_t(level->dotCount()));
    for (qint32 i = 0; i < level->dotCount(); ++i)
        fOld.push_back({level->dotInfo(i)->dotTime, level->dotInfo(i)->dotPosition});
    fEdit.restoreDots(fLevel, fNew);
}

void TReplaceDotsCommand::undo() { fEdit.restoreDots(fLevel, fOld); }

TDotLaneCommand::TDotLaneCommand(TRhythmEdit &edit, qint32 levelIndex, qint32 index, qint32 from, qint32 to)
    : QUndoCommand(tr("Change a dot's lane")), fEdit(edit), fLevel(levelIndex), fIndex(index), fFrom(from), fTo(to)
{
}

void TDotLaneCommand::redo()
{
    // After a drag the lane is already fTo, so redo then changes nothing and sends no notice.
    if (fEdit.level(fLevel)->dotInfo(fIndex)->dotPosition != fTo)
        fEdit.setDotLane(fLevel, fIndex, fTo);
}

void TDotLaneCommand::undo() { fEdit.setDotLane(fLevel, fIndex, fFrom); }

TDotTimeCommand::TDotTimeCommand(TRhythmEdit &edit, qint32 levelIndex, qint32 index, double from, double to)
    : QUndoCommand(tr("Change a dot's time")), fEdit(edit), fLevel(levelIndex), fIndex(index), fFrom(from), fTo(to)
{
}

void TDotTimeCommand::redo() { fNewIndex = fEdit.moveDot(fLevel, fIndex, fTo); }
// Undo moves the dot from where redo left it to fIndex by that exact index, not by time order, so
// among equal times it returns to its own old place.
void TDotTimeCommand::undo() { fEdit.moveDot(fLevel, fNewIndex, fFrom, fIndex); }

TAddLevelCommand::TAddLevelCommand(TRhythmEdit &edit, qint32 value)
    : QUndoCommand(tr("Add a level")), fEdit(edit), fValue(value)
{
}

void TAddLevelCommand::redo()
{
    // The new level goes at the end, at the level count taken at the time of this redo.
    fIndex = fEdit.song()->levelCount();
    fEdit.insertLevel(fIndex, std::make_unique<TLevelInfo>(fValue));
}

void TAddLevelCommand::undo() { fEdit.takeLevel(fIndex); }

TLevelValueCommand::TLevelValueCommand(TRhythmEdit &edit, qint32 levelIndex, qint32 from, qint32 to)
    : QUndoCommand(tr("Change a level")), fEdit(edit), fLevel(levelIndex), fFrom(from), fTo(to)
{
}

void TLevelValueCommand::redo() { fEdit.setLevelValue(fLevel, fTo); }
void TLevelValueCommand::undo() { fEdit.setLevelValue(fLevel, fFrom); }

TDeleteLevelCommand::TDeleteLevelCommand(TRhythmEdit &edit, qint32 levelIndex)
    : QUndoCommand(tr("Delete a level")), fEdit(edit), fLevel(levelIndex)
{
}

void TDeleteLevelCommand::redo() { fRemoved = fEdit.takeLevel(fLevel); }
// Ownership goes back to the song, leaving fRemoved empty until the next redo fills it.
void TDeleteLevelCommand::undo() { fEdit.insertLevel(fLevel, std::move(fRemoved)); }
