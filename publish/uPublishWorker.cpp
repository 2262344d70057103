/*
 * Runs the build on a worker thread while a nested event loop keeps the calling thread's events
 * flowing. Progress texts come back through queued calls to a receiver that lives on the calling
 * thread. The worker's exception is carried across and raised again once the thread has ended.
 */
#include "uPublishWorker.h"

#include "uPublish.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QObject>
#include <QThread>

#include <exception>
#include <memory>

QString PublishWhileEventsFlow(TPublish &publisher, qint32 appType, const QString &publishId)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread())
        return publisher.PublishApplication(appType, publishId);

    const TGetStrProc callback = publisher.onPublishMessage();
    // Lives on this thread: texts posted to it run here, in the order they were sent.
    QObject receiver;
    if (callback) {
        publisher.setOnPublishMessage([&receiver, callback](const QString &text) {
            QMetaObject::invokeMethod(&receiver, [callback, text] { callback(text); }, Qt::QueuedConnection);
        });
    }

    QString result;
    std::exception_ptr error;
    std::unique_ptr<QThread> worker(QThread::create([&] {
        try {
            result = publisher.PublishApplication(appType, publishId);
        } catch (...) {
            error = std::current_exception();
        }
    }));
    QEventLoop loop;
    // Queued, so the quit reaches this loop even when the thread ends before exec starts.
    QObject::connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    worker->start();
    loop.exec();
    worker->wait();

    // Texts still queued are shown before the caller goes on.
    QCoreApplication::sendPostedEvents(&receiver);
    // Put back before rethrowing, so a failed build also leaves the original callback in place.
    publisher.setOnPublishMessage(callback);
    if (error)
        std::rethrow_exception(error);
    return result;
}
