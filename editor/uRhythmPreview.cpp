#include "uRhythmPreview.h"

#include <QPainter>
#include <algorithm>

using namespace rhythmpreview;

int PageCount(qint64 lengthMs) { return int(std::max<qint64>(lengthMs, 0) / kPageMs) + 1; }

int PageOfPosition(qint64 ms) { return int(std::max<qint64>(ms, 0) / kPageMs) + 1; }

qint64 PageStartMs(int page) { return qint64(page - 1) * kPageMs; }

bool DotOnPage(qint64 dotMs, int page)
{
    const qint64 start = PageStartMs(page);
    return start <= dotMs && dotMs < start + kPageMs;
}

TDotRect DotRect(qint64 dotMs, qint32 lane, int page)
{
    const int x = int((dotMs - PageStartMs(page)) * kPixelsPerSecond / 1000);
    // Lane 0 starts two pixels down, clear of the top edge.
    const int top = lane == 0 ? 2 : lane * kLaneHeight;
    return {x, top, x + kDotWidth, top + kDotHeight};
}

int PlaybackLineX(qint64 positionMs, int page)
{
    if (positionMs < 0 || !DotOnPage(positionMs, page))
        return -1;
    const int x = int((positionMs - PageStartMs(page)) * kPixelsPerSecond / 1000);
    // At the very start the line stays visible beside the edge.
    return x == 0 ? 1 : x;
}

qint32 LaneAtY(int y) { return std::clamp(y / kLaneHeight, 0, kLaneCount - 1); }

qint32 DotIndexAt(const TLevelInfo *level, int page, QPoint p)
{
    if (!level)
        return -1;
    for (qint32 i = 0; i < level->dotCount(); ++i) {
        const TDotInfo *dot = level->dotInfo(i);
        const qint64 ms = DotMilliseconds(dot->dotTime);
        if (DotOnPage(ms, page) && DotRect(ms, dot->dotPosition, page).contains(p))
            return i;
    }
    return -1;
}

TPreviewPainter::TPreviewPainter(QImage dot, QImage selectedDot)
    : fDot(dot.scaled(kDotWidth, kDotHeight).convertToFormat(QImage::Format_ARGB32_Premultiplied)),
      fSelectedDot(selectedDot.scaled(kDotWidth, kDotHeight).convertToFormat(QImage::Format_ARGB32_Premultiplied))
{
}

QImage TPreviewPainter::laneBackground()
{
    QImage img(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&img);
    const QColor bands[2] = {QColor(0x26, 0x32, 0x38), QColor(0x2E, 0x3C, 0x43)};
    for (int lane = 0; lane < kLaneCount; ++lane)
        p.fillRect(QRect(0, lane * kLaneHeight, kWidth, kLaneHeight), bands[lane % 2]);
    p.setPen(QColor(0x37, 0x47, 0x4F).lighter(125));
    for (int second = 1; second <= 10; ++second)
        p.drawLine(second * kPixelsPerSecond, 0, second * kPixelsPerSecond, kHeight);
    p.setPen(QColor(0xB0, 0xBE, 0xC5));
    for (int lane = 1; lane < kLaneCount; ++lane)
        p.drawLine(0, lane * kLaneHeight - 1, kWidth, lane * kLaneHeight - 1);
    return img;
}

void TPreviewPainter::paintDots(QPainter &painter, const TLevelInfo *level, int page, qint32 selectedIndex) const
{
    if (!level)
        return;
    // The list is in time order except while a typed time waits to be committed,
    // so every dot is looked at; that costs far less than drawing the page's dots.
    for (qint32 i = 0; i < level->dotCount(); ++i) {
        const TDotInfo *dot = level->dotInfo(i);
        const qint64 ms = DotMilliseconds(dot->dotTime);
        if (!DotOnPage(ms, page))
            continue;
        const TDotRect r = DotRect(ms, dot->dotPosition, page);
        painter.drawImage(QPoint(r.left, r.top), i == selectedIndex ? fSelectedDot : fDot);
    }
}

void TPreviewPainter::paintPlaybackLine(QPainter &painter, qint64 positionMs, int page)
{
    const int x = PlaybackLineX(positionMs, page);
    if (x < 0)
        return;
    painter.setPen(QPen(QColor(255, 255, 0), 1));
    painter.drawLine(x, 0, x, kHeight);
}
