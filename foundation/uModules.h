#pragma once
// Parts of the program that live in libraries of their own (lib/ in the program folder)
// and are loaded the first time they are needed, so that starting the program does not
// load what they bring (FFmpeg and aubio for the sound engine, Qt Multimedia for the player).
#include <QString>

// The entry point named entry of lib/<library>: from this program itself when it was linked
// with the library (tests, benchmarks), else from the library, loaded now and never unloaded.
// Throws EAppError naming the library when it cannot be loaded or lacks the entry.
void *ModuleEntry(const QString &library, const char *entry, const QString &what);
