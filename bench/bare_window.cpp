// The reference for start-up: a bare Qt Widgets program showing an empty main
// window, ending once it has painted (as the program does for measurements).
#include <QApplication>
#include <QMainWindow>

namespace {
class QuitOnFirstPaint : public QObject {
public:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
        return false;
    }
};
} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QMainWindow window;
    QuitOnFirstPaint quitter;
    window.installEventFilter(&quitter);
    window.showMaximized();
    return app.exec();
}
