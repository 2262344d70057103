#pragma once
// Songs, their difficulty levels and each level's notes ("dots").
// Every container owns what it holds; adding never copies.
#include <QList>
#include <QString>
#include <memory>
#include <vector>

class TDotInfo {
public:
    TDotInfo() = default;
    TDotInfo(double time, qint32 position) : dotTime(time), dotPosition(position) {}

    double dotTime = 0;      // seconds from the start of the song
    qint32 dotPosition = 0;  // lane 0..4, not range-checked

    std::unique_ptr<TDotInfo> clone() const;
};

using TDotInfoList = std::vector<std::unique_ptr<TDotInfo>>;

// A dot's time in whole milliseconds, the unit the player reports and the game reads:
// rounded to the nearest, halves to even.
qint64 DotMilliseconds(double seconds);
// A dot's time as the project file and the editor write it: seconds from its whole
// milliseconds with one to three decimals ("2.0", "12.3", "12.345"). Times too large
// for whole milliseconds, infinity and NaN take FloatToText(seconds, 2, 1).
QString DotTimeText(double seconds);
// The same into out (at least 48 characters, no terminator); returns the length.
int DotTimeText(double seconds, char *out);

class TLevelInfo {
public:
    TLevelInfo() = default;
    explicit TLevelInfo(qint32 levelValue) : level(levelValue) {}
    TLevelInfo(const TLevelInfo &) = delete;
    TLevelInfo &operator=(const TLevelInfo &) = delete;

    qint32 level = 0;  // half stars, 1..10 once chosen

    qint32 dotCount() const { return qint32(FdotList.size()); }
    // The dot at pos in time order, still owned by the level; null outside the list.
    TDotInfo *dotInfo(qint32 pos) const;
    // Inserts behind every dot of equal or smaller time; returns where it went.
    qint32 addDot(std::unique_ptr<TDotInfo> dot);
    void removeDot(qint32 pos);  // positions outside the list are ignored
    // Puts a dot at pos (clamped to the list) whatever its time: the caller keeps the
    // time order, as undo does when it puts a dot back where it was.
    void insertDot(qint32 pos, std::unique_ptr<TDotInfo> dot);
    // Removes the dot at pos and hands it over; null outside the list.
    std::unique_ptr<TDotInfo> takeDot(qint32 pos);
    void clearDots();
    void reserveDots(qint32 count) { FdotList.reserve(size_t(count)); }
    std::unique_ptr<TLevelInfo> clone() const;

private:
    TDotInfoList FdotList;
};

using TLevelInfoList = std::vector<std::unique_ptr<TLevelInfo>>;

class TRhythmInfo {
public:
    TRhythmInfo() = default;
    TRhythmInfo(const TRhythmInfo &) = delete;
    TRhythmInfo &operator=(const TRhythmInfo &) = delete;

    QString musicName;  // shown to the player
    QString musicFile;  // full path of the music file
    QString musicIcon;  // full path of the song's icon picture

    qint32 levelCount() const { return qint32(FlevelList.size()); }
    void addLevel(std::unique_ptr<TLevelInfo> level);
    TLevelInfo *levelInfo(qint32 pos) const;  // null outside the list
    void removeLevel(qint32 pos);             // positions outside the list are ignored
    void insertLevel(qint32 pos, std::unique_ptr<TLevelInfo> level);  // pos clamped to the list
    std::unique_ptr<TLevelInfo> takeLevel(qint32 pos);                 // null outside the list
    std::unique_ptr<TRhythmInfo> clone() const;

private:
    TLevelInfoList FlevelList;
};

using TRhythmInfoList = QList<TRhythmInfo *>;

// A list of songs. An owning pool releases its songs; a sharing pool (the one a
// build gets over the open project's songs) only refers to them.
class TRhythmInfoPool {
public:
    enum Ownership { OwnsSongs, SharesSongs };
    explicit TRhythmInfoPool(Ownership ownership = OwnsSongs) : fOwnership(ownership) {}
    ~TRhythmInfoPool();
    TRhythmInfoPool(const TRhythmInfoPool &) = delete;
    TRhythmInfoPool &operator=(const TRhythmInfoPool &) = delete;

    void put(TRhythmInfo *rhythmInfo);  // appended, not copied; an owning pool takes it over
    const TRhythmInfoList &list() const { return FrhythmList; }
    qint32 count() const { return qint32(FrhythmList.size()); }
    void clear();  // releases the songs of an owning pool; always empties the list
    bool ownsSongs() const { return fOwnership == OwnsSongs; }

private:
    Ownership fOwnership;
    TRhythmInfoList FrhythmList;
};
