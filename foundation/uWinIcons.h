#pragma once
// The program's icons: SVG files in the program folder's icons/, drawn at the
// size and pixel density asked for, so they stay crisp on high-density screens.
#include <QIcon>
#include <QPixmap>
#include <QString>

// icons/<name>.svg, or icons/<name> when the name carries its extension. The file is read only when the icon is first drawn, so icons
// that sit in closed menus cost nothing at start-up.
QIcon ProgramIcon(const QString &name);

// One of the program's own PNG pictures in icons/ (or any PNG file of ours), read with the PNG
// reader alone: an image read by name makes Qt load every image-format plugin to ask each one.
QPixmap ProgramPng(const QString &file);
