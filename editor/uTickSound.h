#pragma once
// The rhythm editor's hit sound: a short tick synthesised on the spot, so no
// sound file has to ship with the program.
#include <QByteArray>

// A mono 16-bit WAV of a 2 kHz tick of 30 ms that dies away quickly.
QByteArray TickSoundWav();
