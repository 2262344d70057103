#pragma once
// Where the rhythm editor's preview puts things, and how it paints a page.
// A page is ten seconds: 70 pixels a second across, five lanes of 48 pixels down.
// Everything is computed from whole milliseconds, so a dot lands on the same pixel
// however its time was made.
#include "uRhythmPool.h"
#include "uWaveform.h"

#include <QImage>
#include <QPoint>
#include <QRect>

#include <memory>
#include <vector>

class QPainter;

namespace rhythmpreview {
constexpr int kPageMs = 10000;
constexpr int kPixelsPerSecond = 70;
constexpr int kLaneHeight = 48;
constexpr int kLaneCount = 5;
constexpr int kDotWidth = 18;
constexpr int kDotHeight = 46;
constexpr int kWidth = 705;
constexpr int kHeight = 238;
} // namespace rhythmpreview

// Pages of a song: length div 10 s, plus one.
int PageCount(qint64 lengthMs);
// The page (from 1) that shows a position.
int PageOfPosition(qint64 ms);
qint64 PageStartMs(int page);

// A dot's rectangle on its page. right and bottom are the far edges (left + 18,
// top + 46); a point on them still hits the dot.
struct TDotRect {
    int left, top, right, bottom;
    bool contains(QPoint p) const { return left <= p.x() && p.x() <= right && top <= p.y() && p.y() <= bottom; }
    QRect drawRect() const { return QRect(left, top, right - left, bottom - top); }
    bool operator==(const TDotRect &) const = default;
};

bool DotOnPage(qint64 dotMs, int page);
TDotRect DotRect(qint64 dotMs, qint32 lane, int page);
// x of the playback line on the page, or -1 when the position is not on it.
int PlaybackLineX(qint64 positionMs, int page);
// The lane under y, held to the five lanes (a drag may leave the preview).
qint32 LaneAtY(int y);
// The first dot of the page whose rectangle holds p, or -1.
qint32 DotIndexAt(const TLevelInfo *level, int page, QPoint p);

// Paints a page in layers: the lane background (drawn once and kept), then the dots,
// then the playback line. A layer painted between background and dots (a waveform)
// goes through the same painter.
class TPreviewPainter {
public:
    TPreviewPainter() = default;
    TPreviewPainter(QImage dot, QImage selectedDot);

    bool ready() const { return !fDot.isNull() && !fSelectedDot.isNull(); }
    // Five dark lanes with light lines between them and a faint mark every second.
    static QImage laneBackground();

    void paintDots(QPainter &painter, const TLevelInfo *level, int page, qint32 selectedIndex) const;
    static void paintPlaybackLine(QPainter &painter, qint64 positionMs, int page);

private:
    QImage fDot, fSelectedDot;
};

// The song's waveform behind the lanes: the lowest and highest sample of each pixel
// column of the page, scaled so that the song's loudest moment nearly fills the
// preview. Silence draws nothing.
class TWaveformPainter {
public:
    TWaveformPainter() = default;
    // Finds the song's peak once; a null or empty waveform paints nothing.
    explicit TWaveformPainter(std::shared_ptr<const TWaveform> waveform);

    bool isEmpty() const { return !fWaveform || fGain <= 0; }
    static QColor colour();
    // Paints over the whole preview height in page coordinates.
    void paint(QPainter &painter, int page) const;

private:
    void drawPage(int page) const;

    std::shared_ptr<const TWaveform> fWaveform;
    float fGain = 0;  // pixels per unit of sample value
    // The page last painted, kept as a picture: a page is shown for ten seconds of
    // playback, 400 frames, and blending one picture costs far less than many small fills.
    mutable int fPage = 0;
    mutable QImage fPicture;
    mutable QRect fDrawn;  // the part of the picture that holds anything
    mutable std::vector<TWavePeak> fColumns;
};
