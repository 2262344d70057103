#include "uRhythmPool.h"

#include <algorithm>

std::unique_ptr<TDotInfo> TDotInfo::clone() const
{
    return std::make_unique<TDotInfo>(dotTime, dotPosition);
}

TDotInfo *TLevelInfo::dotInfo(qint32 pos) const
{
    if (pos < 0 || pos >= dotCount())
        return nullptr;
    return FdotList[size_t(pos)].get();
}

qint32 TLevelInfo::addDot(std::unique_ptr<TDotInfo> dot)
{
    if (!dot)
        return -1;
    // Upper bound: the first dot strictly later than the new one, so equal times keep
    // their insertion order. Dots in file order usually land at the end.
    auto at = FdotList.end();
    if (!FdotList.empty() && !(dot->dotTime < FdotList.back()->dotTime)) {
        at = FdotList.end();
    } else {
        at = std::upper_bound(FdotList.begin(), FdotList.end(), dot->dotTime,
                              [](double time, const std::unique_ptr<TDotInfo> &d) { return time < d->dotTime; });
    }
    const auto index = at - FdotList.begin();
    FdotList.insert(at, std::move(dot));
    return qint32(index);
}

void TLevelInfo::removeDot(qint32 pos)
{
    if (pos < 0 || pos >= dotCount())
        return;
    FdotList.erase(FdotList.begin() + pos);
}

void TLevelInfo::clearDots()
{
    FdotList.clear();
}

std::unique_ptr<TLevelInfo> TLevelInfo::clone() const
{
    auto copy = std::make_unique<TLevelInfo>(level);
    copy->FdotList.reserve(FdotList.size());
    for (const auto &dot : FdotList)
        copy->FdotList.push_back(dot->clone());
    return copy;
}

void TRhythmInfo::addLevel(std::unique_ptr<TLevelInfo> level)
{
    if (level)
        FlevelList.push_back(std::move(level));
}

TLevelInfo *TRhythmInfo::levelInfo(qint32 pos) const
{
    if (pos < 0 || pos >= levelCount())
        return nullptr;
    return FlevelList[size_t(pos)].get();
}

void TRhythmInfo::removeLevel(qint32 pos)
{
    if (pos < 0 || pos >= levelCount())
        return;
    FlevelList.erase(FlevelList.begin() + pos);
}

std::unique_ptr<TRhythmInfo> TRhythmInfo::clone() const
{
    auto copy = std::make_unique<TRhythmInfo>();
    copy->musicName = musicName;
    copy->musicFile = musicFile;
    copy->musicIcon = musicIcon;
    copy->FlevelList.reserve(FlevelList.size());
    for (const auto &level : FlevelList)
        copy->FlevelList.push_back(level->clone());
    return copy;
}

TRhythmInfoPool::~TRhythmInfoPool()
{
    clear();
}

void TRhythmInfoPool::put(TRhythmInfo *rhythmInfo)
{
    if (rhythmInfo)
        FrhythmList.append(rhythmInfo);
}

void TRhythmInfoPool::clear()
{
    if (fOwnership == OwnsSongs)
        qDeleteAll(FrhythmList);
    FrhythmList.clear();
}
