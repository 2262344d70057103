#include "uRhythmPreview.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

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

TWaveformPainter::TWaveformPainter(std::shared_ptr<const TWaveform> waveform) : fWaveform(std::move(waveform))
{
    if (!fWaveform || fWaveform->isEmpty())
        return;
    // The whole song in a few thousand columns gives its extremes exactly.
    constexpr int kSpan = 4096;
    const std::vector<TWavePeak> all = fWaveform->columns(0, fWaveform->duration() / kSpan, kSpan);
    float peak = 0;
    for (const TWavePeak &c : all)
        peak = std::max({peak, std::fabs(c.min), std::fabs(c.max)});
    // Below this a song is silence (or dither); blowing it up would show only noise.
    constexpr float kSilence = 1.0f / 4096;
    if (peak < kSilence)
        return;
    fGain = float(kHeight / 2 - 4) / peak;
    fColumns.resize(kWidth);
}

QColor TWaveformPainter::colour()
{
    // The accent blue, faint on the dark lanes so the dots stay the brightest thing.
    return QColor(0x64, 0xB5, 0xF6, 80);
}

void TWaveformPainter::paint(QPainter &painter, int page) const
{
    if (isEmpty())
        return;
    if (page != fPage)
        drawPage(page);
    if (!fDrawn.isEmpty())
        painter.drawImage(fDrawn.topLeft(), fPicture, fDrawn);
}

void TWaveformPainter::drawPage(int page) const
{
    fPage = page;
    if (fPicture.isNull())
        fPicture = QImage(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    fPicture.fill(Qt::transparent);
    fWaveform->columns(double(PageStartMs(page)) / 1000.0, 1.0 / kPixelsPerSecond, fColumns.data(), kWidth);
    // Written pixel by pixel: the raster engine hands every fill of a tall, thin rectangle
    // to its thread pool, which costs milliseconds for a page of them.
    const QRgb pixel = qPremultiply(colour().rgba());
    const float centre = kHeight / 2.0f;
    int top = kHeight, bottom = 0;
    for (int x = 0; x < kWidth; ++x) {
        const TWavePeak &column = fColumns[size_t(x)];
        const int from = std::max(0, int(std::lround(centre - column.max * fGain)));
        const int to = std::min(kHeight, int(std::lround(centre - column.min * fGain)));
        for (int y = from; y < to; ++y)
            reinterpret_cast<QRgb *>(fPicture.scanLine(y))[x] = pixel;
        if (to > from) {
            top = std::min(top, from);
            bottom = std::max(bottom, to);
        }
    }
    fDrawn = bottom > top ? QRect(0, top, kWidth, bottom - top) : QRect();
}
