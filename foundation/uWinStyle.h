#pragma once
// The program's look: Fusion, with our own icons where Fusion would show its bitmaps.
#include <QStyle>

// A new style object for QApplication::setStyle, which takes it over.
QStyle *CreateProgramStyle();
