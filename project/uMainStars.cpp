/*
 * Draws a level's difficulty as a strip of star pictures and tests file names for music
 * extensions. The three star pictures are read from the program's icons folder on each call, and a
 * missing one throws.
 */
#include "uMainStars.h"

#include "AppError.h"
#include "AppUtils.h"

#include <QPainter>

namespace {

QImage loadStar(const char *name)
{
    const QString path = ProgramFolder() + QStringLiteral("icons/") + QLatin1String(name);
    QImage star(path);
    if (star.isNull())
        throw EAppError(QStringLiteral("Cannot open file \"%1\".").arg(path));
    return star;
}

} // namespace

QImage levelStarsBitmap(qint32 level)
{
    const QImage empty = loadStar("empty_star.bmp");
    const QImage half = loadStar("half_star.bmp");
    const QImage full = loadStar("full_star.bmp");

    QImage strip(170, 30, QImage::Format_RGB32);
    strip.fill(Qt::black);
    QPainter p(&strip);
    auto slot = [](int i) { return QRect(35 * i, 0, 30, 30); };
    // C++ division truncates towards zero, as the rating rules expect for negative values.
    for (int i = 0; i < level / 2 && i < 5; ++i)
        p.drawImage(slot(i), full);
    // Level 7 gives full stars in slots 0–2, a half star in slot 3 (7 % 2 is 1) and, from (7 + 1)
    // / 2 = 4, an empty star in slot 4. Level 10 or more fills all five slots with full stars.
    if (level % 2 == 1 && level / 2 < 5)
        p.drawImage(slot(level / 2), half);
    for (int i = qMax(0, (level + 1) / 2); i <= 4; ++i)
        p.drawImage(slot(i), empty);
    return strip;
}

bool isMusicFile(const QString &fileName)
{
    const int dot = fileName.lastIndexOf(QLatin1Char('.'));
    // Only the name counts: a dot inside a folder name is no extension.
    const int slash = qMax(fileName.lastIndexOf(QLatin1Char('/')), fileName.lastIndexOf(QLatin1Char('\\')));
    // "dir.x/song" has its last dot before the last slash, so it counts as having no extension.
    if (dot < 0 || dot < slash)
        return false;
    const QString ext = fileName.mid(dot).toLower();
    return QStringLiteral(".mp3|.wav|.wma").contains(ext);
}

QString defaultMusicIcon() { return ProgramFolder() + QStringLiteral("icons/music.png"); }
