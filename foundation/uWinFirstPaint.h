#pragma once
// For start-up measurements: ends the program once the window it watches has painted.
// The program and the bare reference window of the benchmark end on this same event.
#include <QCoreApplication>
#include <QEvent>
#include <QMetaObject>

class TQuitOnFirstPaint : public QObject {
public:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
        return false;
    }
};
