#pragma once
// The main window's "Build game".
class QWidget;
class TProject;

// Puts the project's songs into a sharing pool, makes the game publisher over it and
// shows the publish wizard modally; returns the wizard's result. The songs stay the
// project's: the build changes none of them and releasing the pool releases none.
int RunBuildGame(QWidget *parent, TProject &project);
