/*
 * Implements the song, level and dot containers and the millisecond formatting of dot times.
 * Levels keep their dots in time order through addDot, while insertDot and takeDot move dots by
 * position for callers that keep the order themselves. Each clone copies the whole tree below it.
 * A pool deletes its songs only when it was made as an owning pool.
 */
#include "uRhythmPool.h"

#include "AppUtils.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace {
// Beyond this a double no longer holds every whole millisecond.
constexpr double kMaxMilliseconds = 9.0e15;
}

qint64 DotMilliseconds(double seconds)
{
    // Non-finite products such as NaN or infinity give 0, and values beyond the limit are clamped,
    // so the cast to qint64 stays in range.
    const double ms = seconds * 1000.0;
    if (!std::isfinite(ms))
        return 0;
    const double clamped = std::clamp(ms, -kMaxMilliseconds, kMaxMilliseconds);
    const double low = std::floor(clamped);
    const double rest = clamped - low;
    double rounded = low;
    // Ties go to the even neighbour: 2.5 ms gives 2 and 3.5 ms gives 4. For negative values fmod
    // is -1, so oddness is still detected.
    if (rest > 0.5 || (rest == 0.5 && std::fmod(low, 2.0) != 0.0))
        rounded = low + 1.0;
    return qint64(rounded);
}

int DotTimeText(double seconds, char *out)
{
    // Here the value cannot be written as whole milliseconds, so the generic float text is used
    // instead.
    if (!std::isfinite(seconds) || std::fabs(seconds * 1000.0) >= kMaxMilliseconds)
        return FloatToText(seconds, 2, 1, out);
    const qint64 ms = DotMilliseconds(seconds);
    char *p = out;
    // Clamping keeps ms within ±9e15, so negating it cannot overflow. A tiny negative time that
    // rounds to 0 gets no minus sign.
    const quint64 magnitude = quint64(ms < 0 ? -ms : ms);
    if (ms < 0)
        *p++ = '-';
    // The whole seconds are at most 9e12, which fits easily within the 20 characters allowed.
    p = std::to_chars(p, p + 20, magnitude / 1000).ptr;
    *p++ = '.';
    unsigned fraction = unsigned(magnitude % 1000);
    *p++ = char('0' + fraction / 100);
    fraction %= 100;
    if (fraction != 0) {
        *p++ = char('0' + fraction / 10);
        if (fraction % 10 != 0)
            *p++ = char('0' + fraction % 10);
    }
    return int(p - out);
}

QString DotTimeText(double seconds)
{
    // 64 bytes is more than the 48 the buffer overload asks for.
    char buf[64];
    return QString::fromLatin1(buf, DotTimeText(seconds, buf));
}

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
    // The new dot goes at the end when it is not earlier than the last dot. With dots at 1.0, 2.0
    // and 2.0, adding 2.0 returns 3, while adding 1.5 takes the search and returns 1.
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

void TLevelInfo::insertDot(qint32 pos, std::unique_ptr<TDotInfo> dot)
{
    if (!dot)
        return;
    // -5 becomes 0 and anything past the end appends.
    pos = std::clamp(pos, 0, dotCount());
    FdotList.insert(FdotList.begin() + pos, std::move(dot));
}

std::unique_ptr<TDotInfo> TLevelInfo::takeDot(qint32 pos)
{
    if (pos < 0 || pos >= dotCount())
        return nullptr;
    // The pointer is moved out first, so erasing the emptied slot does not destroy the dot.
    std::unique_ptr<TDotInfo> dot = std::move(FdotList[size_t(pos)]);
    FdotList.erase(FdotList.begin() + pos);
    return dot;
}

void TLevelInfo::clearDots()
{
    FdotList.clear();
}

std::unique_ptr<TLevelInfo> TLevelInfo::clone() const
{
    // The copy gets the same level value and its own copies of the dots, in the same order.
    auto copy = std::make_unique<TLevelInfo>(level);
    copy->FdotList.reserve(FdotList.size());
    for (const auto &dot : FdotList)
        copy->FdotList.push_back(dot->clone());
    return copy;
}

void TRhythmInfo::addLevel(std::unique_ptr<TLevelInfo> level)
{
    // Levels are appended in the order given and are never sorted; a null level is ignored.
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

void TRhythmInfo::insertLevel(qint32 pos, std::unique_ptr<TLevelInfo> level)
{
    if (!level)
        return;
    pos = std::clamp(pos, 0, levelCount());
    FlevelList.insert(FlevelList.begin() + pos, std::move(level));
}

std::unique_ptr<TLevelInfo> TRhythmInfo::takeLevel(qint32 pos)
{
    if (pos < 0 || pos >= levelCount())
        return nullptr;
    std::unique_ptr<TLevelInfo> level = std::move(FlevelList[size_t(pos)]);
    FlevelList.erase(FlevelList.begin() + pos);
    return level;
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
    // A sharing pool leaves its songs to their owner.
    clear();
}

void TRhythmInfoPool::put(TRhythmInfo *rhythmInfo)
{
    // Duplicates are not checked.
    if (rhythmInfo)
        FrhythmList.append(rhythmInfo);
}

void TRhythmInfoPool::clear()
{
    if (fOwnership == OwnsSongs)
        qDeleteAll(FrhythmList);
    FrhythmList.clear();
}
