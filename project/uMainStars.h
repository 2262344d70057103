#pragma once
// Small helpers of the main window that other windows share: the star strip of
// a level's difficulty, the music file test and the default song icon.
#include <QImage>
#include <QString>

// The five-star strip (170 x 30) of a level in half stars: slot i spans
// x = 35 * i .. 35 * i + 30. Throws EAppError when a star picture cannot be read.
QImage levelStarsBitmap(qint32 level);

// True when the name's extension (from its last dot) is one of the supported music types.
bool isMusicFile(const QString &fileName);

// Program folder + "icons/music.png".
QString defaultMusicIcon();
