// Draws the program's bitmap pictures at build time: the star pictures of the
// difficulty rating, the rhythm editor's dot pictures, the default song icon and
// the About picture. Usage: tunorama-draw-icons <icons folder>
#include <QColor>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <cmath>
#include <cstdio>

namespace {

// Ten points alternate between outer and inner radius, starting straight up at -π/2 and stepping
// π/5. For the 28-pixel box, outer is 13.44 and inner about 5.64, and every point is shifted down
// by 0.84.
QPainterPath starPath(QRectF box)
{
    QPainterPath path;
    const QPointF c = box.center();
    const double outer = box.width() * 0.48, inner = outer * 0.42;
    for (int i = 0; i < 10; ++i) {
        const double r = (i % 2) ? inner : outer;
        const double a = -M_PI / 2 + i * M_PI / 5;
        const QPointF p(c.x() + r * std::cos(a), c.y() + r * std::sin(a) + box.height() * 0.03);
        // The first point starts the path; the other nine draw lines to it.
        i ? path.lineTo(p) : path.moveTo(p);
    }
    path.closeSubpath();
    return path;
}

// kind: 0 empty, 1 half, 2 full. Black is the strip's transparent colour, so the
// background is a very dark grey instead.
QImage star(int kind)
{
    // RGB32 has no alpha channel, so the picture is filled with opaque white before the star is
    // drawn.
    QImage img(30, 30, QImage::Format_RGB32);
    img.fill(QColor(0xFF, 0xFF, 0xFF));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const QPainterPath s = starPath(QRectF(1, 1, 28, 28));
    const QColor gold(0xFF, 0xB3, 0x00), outline(0xC7, 0x7C, 0x00), empty(0xE0, 0xE0, 0xE0);
    p.fillPath(s, empty);
    // For a half star the gold is clipped to the left 15 of 30 pixels. save and restore keep that
    // clip off the outline drawn next.
    if (kind > 0) {
        p.save();
        if (kind == 1)
            p.setClipRect(QRectF(0, 0, 15, 30));
        p.fillPath(s, gold);
        p.restore();
    }
    p.setPen(QPen(kind ? outline : QColor(0xA0, 0xA0, 0xA0), 1.2));
    p.drawPath(s);
    return img;
}

QImage dot(QColor fill, QColor edge)
{
    // The dot is a rounded bar inset 1 pixel on a transparent 18 by 46 picture, shaded from 130 %
    // lighter at the left edge to the plain fill at the right.
    QImage img(18, 46, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 18, 0);
    g.setColorAt(0, fill.lighter(130));
    g.setColorAt(1, fill);
    p.setBrush(g);
    p.setPen(QPen(edge, 1.5));
    p.drawRoundedRect(QRectF(1, 1, 16, 44), 5, 5);
    return img;
}

QImage musicIcon(int size)
{
    QImage img(size, size, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // Everything below is drawn in a 48-unit square, so musicIcon(96) draws the same picture at
    // twice the size.
    p.scale(size / 48.0, size / 48.0);
    QLinearGradient g(0, 0, 48, 48);
    g.setColorAt(0, QColor(0x42, 0xA5, 0xF5));
    g.setColorAt(1, QColor(0x15, 0x65, 0xC0));
    p.setBrush(g);
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(QRectF(2, 2, 44, 44), 10, 10);
    // A beamed pair of notes.
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(10, 29, 11, 8));
    p.drawEllipse(QRectF(26, 25, 11, 8));
    p.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::FlatCap));
    // The stems rise from the right side of each note head, and the thicker line joins their tops
    // as the beam.
    p.drawLine(QPointF(19.5, 33), QPointF(19.5, 13));
    p.drawLine(QPointF(35.5, 29), QPointF(35.5, 9));
    p.setPen(QPen(Qt::white, 5, Qt::SolidLine, Qt::FlatCap));
    p.drawLine(QPointF(19.5, 14), QPointF(35.5, 10));
    return img;
}

QImage aboutPicture()
{
    QImage img(128, 128, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // Centring the gradient at (48, 40) instead of the middle shifts the lighter colour toward the
    // upper left.
    QRadialGradient g(QPointF(48, 40), 110);
    g.setColorAt(0, QColor(0x7E, 0x57, 0xC2));
    g.setColorAt(1, QColor(0x1E, 0x88, 0xE5));
    p.setBrush(g);
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(QRectF(4, 4, 120, 120), 26, 26);
    // Five lanes with falling notes.
    p.setPen(QPen(QColor(255, 255, 255, 90), 2));
    // Lane lines sit at x = 24, 44, 64, 84 and 104, and the white line at y = 96 crosses all of
    // them.
    for (int i = 0; i < 5; ++i)
        p.drawLine(QPointF(24 + i * 20, 18), QPointF(24 + i * 20, 108));
    p.setPen(QPen(Qt::white, 3));
    p.drawLine(QPointF(14, 96), QPointF(114, 96));
    p.setPen(Qt::NoPen);
    // A note in lane k spans x = 16 + 20k to 32 + 20k, centred on that lane's line; each y value
    // is the note's vertical centre. The fifth note, lane 2 at y = 88, is drawn yellow.
    const int lane[] = {1, 3, 0, 4, 2};
    const int y[] = {30, 46, 62, 74, 88};
    for (int i = 0; i < 5; ++i) {
        p.setBrush(i == 4 ? QColor(0xFF, 0xD5, 0x4F) : QColor(255, 255, 255, 230));
        p.drawRoundedRect(QRectF(16 + lane[i] * 20, y[i] - 4, 16, 8), 4, 4);
    }
    return img;
}

// QImage picks the file format from the extension, so the same helper writes both .bmp and .png.
bool save(const QImage &img, const QString &path)
{
    if (img.save(path))
        return true;
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    return false;
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    // The argument count is checked after QGuiApplication has taken out any Qt options. Usage
    // errors exit with 2, failed writes with 1.
    if (argc != 2) {
        std::fprintf(stderr, "usage: tunorama-draw-icons ICONS_FOLDER\n");
        return 2;
    }
    const QString dir = QString::fromLocal8Bit(argv[1]) + QLatin1Char('/');
    QDir().mkpath(dir);
    // The && chain stops at the first failed save, so pictures after it are not written.
    bool ok = save(star(0), dir + "empty_star.bmp") && save(star(1), dir + "half_star.bmp") &&
              save(star(2), dir + "full_star.bmp") &&
              save(dot(QColor(0xFF, 0xC1, 0x07), QColor(0xB2, 0x6A, 0x00)), dir + "yellow.bmp") &&
              save(dot(QColor(0xEC, 0x40, 0x7A), QColor(0x88, 0x0E, 0x4F)), dir + "pink.bmp") &&
              save(musicIcon(48), dir + "music.png") && save(aboutPicture(), dir + "about.png");
    return ok ? 0 : 1;
}
