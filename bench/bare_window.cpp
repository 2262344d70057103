// The reference for start-up: a bare Qt Widgets program showing an empty main
// window, ending once it has painted (as the program does for measurements).
#include "uWinFirstPaint.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QMainWindow window;
    TQuitOnFirstPaint quitter;
    window.installEventFilter(&quitter);
    window.showMaximized();
    return app.exec();
}
