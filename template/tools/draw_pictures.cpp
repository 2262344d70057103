// Draws the template's default pictures (neon on night blue) into a res/ folder:
//   draw_pictures RES_FOLDER
// The output is committed; run it again only to change the look
// (target pulsora_redraw).
#include <QColor>
#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cstdio>

namespace {

// The palette every picture draws from; kNight is also the fill of opaque canvases.
const QColor kNight(10, 6, 24);
const QColor kDeep(30, 12, 62);
const QColor kCyan(34, 229, 255);
const QColor kMagenta(255, 43, 214);
const QColor kViolet(139, 92, 255);

// Takes the colour by value, so the named palette constants stay unchanged.
QColor alpha(QColor c, int a)
{
    c.setAlpha(a);
    return c;
}

// Neon: wide faint strokes under a bright thin one.
void glowStroke(QPainter &p, const QPainterPath &path, const QBrush &brush, qreal width)
{
    // Six halo passes, widest first. With width 2.5 the first pass is 2.5 + 6*2.25 = 16 wide at
    // opacity 0.07 and the last is 4.75 wide at 0.17, so the overlapping passes brighten towards
    // the line.
    for (int i = 6; i >= 1; --i) {
        QPen pen(brush, width + i * width * 0.9);
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        p.setOpacity(0.07 + 0.02 * (6 - i));
        p.strokePath(path, pen);
    }
    // Opacity goes back to full for the core and the highlight, which also replaces any opacity
    // the caller had set.
    p.setOpacity(1.0);
    QPen core(brush, width);
    core.setCapStyle(Qt::RoundCap);
    core.setJoinStyle(Qt::RoundJoin);
    p.strokePath(path, core);
    // A white line about a third as wide as the core gives the tube its hot centre.
    QPen hot(alpha(Qt::white, 200), width * 0.35);
    hot.setCapStyle(Qt::RoundCap);
    hot.setJoinStyle(Qt::RoundJoin);
    p.strokePath(path, hot);
}

// A heartbeat-like pulse across [x0, x1] around baseline y.
QPainterPath pulseLine(qreal x0, qreal x1, qreal y, qreal amp)
{
    // The line is flat for the first 30% and the last 28% of the width. The spike peaks at 52%,
    // amp above the baseline (y grows downward), and dips 0.8 amp below it at 60%. In the icon, x0
    // 14 and x1 178 put the peak at x 99.28.
    const qreal w = x1 - x0;
    QPainterPath path(QPointF(x0, y));
    path.lineTo(x0 + w * 0.30, y);
    path.lineTo(x0 + w * 0.38, y - amp * 0.35);
    path.lineTo(x0 + w * 0.44, y + amp * 0.25);
    path.lineTo(x0 + w * 0.52, y - amp);
    path.lineTo(x0 + w * 0.60, y + amp * 0.8);
    path.lineTo(x0 + w * 0.66, y - amp * 0.2);
    path.lineTo(x0 + w * 0.72, y);
    path.lineTo(x1, y);
    return path;
}

QLinearGradient neonGradient(qreal x0, qreal x1)
{
    // The gradient is horizontal only; points left of x0 or right of x1 take the end colours.
    QLinearGradient g(x0, 0, x1, 0);
    g.setColorAt(0.0, kCyan);
    g.setColorAt(0.5, kViolet);
    g.setColorAt(1.0, kMagenta);
    return g;
}

QImage canvas(int w, int h, bool transparent)
{
    // Transparent pictures use premultiplied ARGB. Opaque ones are RGB32 filled with kNight, as
    // the pictures saved as JPEG need a solid background because JPEG keeps no alpha channel.
    QImage img(w, h, transparent ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    img.fill(transparent ? Qt::transparent : kNight);
    return img;
}

QImage icon()
{
    const int s = 192;
    QImage img = canvas(s, s, true);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QRadialGradient bg(s / 2.0, s / 2.0, s * 0.7);
    bg.setColorAt(0.0, kDeep);
    bg.setColorAt(1.0, kNight);
    QPainterPath tile;
    // The tile is inset 6 pixels so the 3-pixel border stroked at the end fits inside the
    // 192-pixel image.
    tile.addRoundedRect(QRectF(6, 6, s - 12, s - 12), 42, 42);
    p.fillPath(tile, bg);
    // Clipping to the tile keeps the ring halos and the pulse inside the rounded corners.
    p.setClipPath(tile);
    for (int r = 0; r < 3; ++r) {
        QPainterPath ring;
        // Radii are 30, 54 and 78 around the centre, coloured cyan, magenta, cyan.
        const qreal rad = 30 + r * 24;
        ring.addEllipse(QPointF(s / 2.0, s / 2.0), rad, rad);
        p.setOpacity(1.0 - r * 0.3);
        glowStroke(p, ring, r % 2 ? kMagenta : kCyan, 2.5);
    }
    p.setOpacity(1.0);
    glowStroke(p, pulseLine(14, s - 14, s / 2.0, 44), neonGradient(14, s - 14), 5);
    // Clipping is switched off before the border so that the half of its pen lying outside the
    // tile is drawn too.
    p.setClipping(false);
    QPen edge(alpha(kViolet, 160), 3);
    p.setPen(edge);
    p.drawPath(tile);
    return img;
}

QPainterPath title(const QString &text, int pixelSize, qreal centreX, qreal baseline)
{
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setBold(true);
    f.setPixelSize(pixelSize);
    f.setLetterSpacing(QFont::AbsoluteSpacing, pixelSize * 0.08);
    QPainterPath path;
    // addText puts the baseline at y 0. The bounding box is then used to centre the text
    // horizontally on centreX, while y is shifted by baseline alone.
    path.addText(0, 0, f, text);
    const QRectF r = path.boundingRect();
    path.translate(centreX - r.center().x(), baseline);
    return path;
}

QImage welcomeLogo()
{
    const int w = 480, h = 200;
    QImage img = canvas(w, h, true);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const QPainterPath word = title(QStringLiteral("PULSORA"), 78, w / 2.0, 112);
    glowStroke(p, word, neonGradient(40, w - 40), 2.5);
    // Filling the letters with translucent night after the glow dims the halo inside them, so the
    // word reads as a neon outline.
    p.fillPath(word, alpha(kNight, 150));
    glowStroke(p, pulseLine(30, w - 30, 156, 26), neonGradient(30, w - 30), 3.5);
    return img;
}

QImage adBar()
{
    const int w = 640, h = 100;
    // The canvas is opaque because this picture is saved as JPEG.
    QImage img = canvas(w, h, false);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient bg(0, 0, w, 0);
    bg.setColorAt(0.0, kDeep);
    bg.setColorAt(1.0, kNight);
    p.fillRect(img.rect(), bg);
    for (int r = 0; r < 2; ++r) {
        QPainterPath ring;
        ring.addEllipse(QPointF(56, h / 2.0), 18.0 + r * 14, 18.0 + r * 14);
        glowStroke(p, ring, r ? kMagenta : kCyan, 2);
    }
    // The text is centred 40 pixels right of the middle, leaving room for the rings at x 56 with
    // radii 18 and 32.
    const QPainterPath text = title(QStringLiteral("FEEL THE PULSE"), 34, w / 2.0 + 40, 62);
    glowStroke(p, text, neonGradient(150, w - 60), 1.5);
    p.fillPath(text, Qt::white);
    QPainterPath line;
    // y is h - 2 so the core line lies fully inside the 100-pixel height.
    line.moveTo(0, h - 2);
    line.lineTo(w, h - 2);
    glowStroke(p, line, neonGradient(0, w), 1.5);
    return img;
}

QImage noteSprite()
{
    const int w = 128, h = 56;
    QImage img = canvas(w, h, true);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath pill;
    pill.addRoundedRect(QRectF(14, 12, w - 28, h - 24), 16, 16);
    // The glow is drawn first and the fill after it, so the fill covers the inner halo and the rim
    // glows only outward.
    glowStroke(p, pill, neonGradient(14, w - 14), 3);
    QLinearGradient fill(0, 12, 0, h - 12);
    fill.setColorAt(0.0, alpha(kMagenta, 230));
    fill.setColorAt(1.0, alpha(kViolet, 230));
    p.fillPath(pill, fill);
    QPainterPath shine;
    shine.addRoundedRect(QRectF(26, 17, w - 52, 7), 3.5, 3.5);
    p.fillPath(shine, alpha(Qt::white, 150));
    return img;
}

// One drawing serves both key states: pressed swaps the dark body for the neon gradient and the
// coloured outlines for white.
QImage laneKey(bool pressed)
{
    const int w = 128, h = 192;
    QImage img = canvas(w, h, false);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath key;
    key.addRoundedRect(QRectF(10, 10, w - 20, h - 20), 18, 18);
    QLinearGradient body(0, 10, 0, h - 10);
    if (pressed) {
        body.setColorAt(0.0, kCyan.lighter(120));
        body.setColorAt(0.55, kViolet);
        body.setColorAt(1.0, kMagenta);
    } else {
        body.setColorAt(0.0, QColor(36, 24, 74));
        body.setColorAt(1.0, QColor(16, 10, 38));
    }
    p.fillPath(key, body);
    glowStroke(p, key, pressed ? QBrush(Qt::white) : QBrush(kCyan), pressed ? 3 : 2);
    QPainterPath ring;
    ring.addEllipse(QPointF(w / 2.0, h - 52), 20, 20);
    glowStroke(p, ring, pressed ? QBrush(Qt::white) : QBrush(alpha(kMagenta, 200)), 2.5);
    return img;
}

bool save(const QImage &img, const QString &path, const char *format)
{
    // Formats starting with 'J' (JPEG) are saved at quality 92; -1 leaves the others at Qt's
    // default.
    if (img.save(path, format, format[0] == 'J' ? 92 : -1))
        return true;
    std::fprintf(stderr, "draw_pictures: cannot write %s\n", qPrintable(path));
    return false;
}

} // namespace

int main(int argc, char **argv)
{
    // A QGuiApplication must exist before QFont and text paths are used.
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: draw_pictures RES_FOLDER\n");
        return 2;
    }
    const QDir res(QString::fromLocal8Bit(argv[1]));
    // Both target folders are created up front; mkpath also succeeds when they already exist.
    if (!res.mkpath(QStringLiteral("drawable")) || !res.mkpath(QStringLiteral("drawable-mdpi"))) {
        std::fprintf(stderr, "draw_pictures: cannot create folders in %s\n", argv[1]);
        return 1;
    }
    bool ok = save(icon(), res.filePath(QStringLiteral("drawable/icon.png")), "PNG");
    // save runs before && ok, so each later picture is still written after an earlier failure, and
    // the exit code is 1 if any save failed.
    ok = save(welcomeLogo(), res.filePath(QStringLiteral("drawable-mdpi/welcomelogo.png")), "PNG") && ok;
    ok = save(adBar(), res.filePath(QStringLiteral("drawable-mdpi/ad_preload.jpg")), "JPEG") && ok;
    ok = save(noteSprite(), res.filePath(QStringLiteral("drawable-mdpi/key.png")), "PNG") && ok;
    ok = save(laneKey(false), res.filePath(QStringLiteral("drawable-mdpi/piano.jpg")), "JPEG") && ok;
    ok = save(laneKey(true), res.filePath(QStringLiteral("drawable-mdpi/piano_down.jpg")), "JPEG") && ok;
    return ok ? 0 : 1;
}
