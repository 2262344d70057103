#pragma once
// Runs a build without freezing the windows.
#include <QString>
#include <QtGlobal>

class TPublish;

// PublishApplication on a worker thread while the calling thread's event loop keeps
// turning: windows repaint and timers fire, so the caller must keep the author from
// starting anything that touches the publisher, its songs or its settings meanwhile.
// Progress texts reach the publisher's callback on the calling thread, in order, before
// this returns. The build's own failure is raised here, unchanged. Without an
// application event loop on the calling thread the build simply runs here.
QString PublishWhileEventsFlow(TPublish &publisher, qint32 appType, const QString &publishId);
