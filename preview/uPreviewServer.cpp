#include "uPreviewServer.h"

#include "AppError.h"
#include "AppUtils.h"
#include "uAppResource.h"
#include "uLanguage.h"
#include "uMusicPublish.h"
#include "uPreviewHttp.h"
#include "uRhythmPool.h"
#include "uUserConfig.h"

#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QRandomGenerator>

namespace {

QString randomHex(int words)
{
    QByteArray bytes(words * int(sizeof(quint32)), Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(bytes.data()), words);
    return QString::fromLatin1(bytes.toHex());
}

// Removes the preview folders of programs that ended without doing so (killed, crashed):
// those whose lock no running program holds.
void removeAbandonedPreviews(const QString &parent)
{
    for (const QFileInfo &info : QDir(parent).entryInfoList({QStringLiteral("*.lock")}, QDir::Files)) {
        QLockFile lock(info.filePath());
        lock.setStaleLockTime(0);  // only a lock whose program is gone is taken over
        if (!lock.tryLock(0))
            continue;
        DeleteFolder(parent + info.completeBaseName());
    }
}

} // namespace

TPreviewServer::TPreviewServer(QObject *parent)
    : QObject(parent),
      // 128 bits from the system's generator: another user of this machine cannot guess it.
      fToken(randomHex(4)),
      // Not the token: anyone can list the temporary folder.
      fFolder(TPublish::WorkFolder() + QStringLiteral("Preview/") + randomHex(2) + QLatin1Char('/'))
{
}

TPreviewServer::~TPreviewServer()
{
    stop();
}

bool TPreviewServer::isServing() const
{
    return fHttp && !fCurrent.isEmpty();
}

quint16 TPreviewServer::port() const
{
    return fHttp ? fHttp->port() : 0;
}

QUrl TPreviewServer::gameAddress() const
{
    if (!isServing())
        return QUrl();
    return QUrl(QStringLiteral("http://127.0.0.1:%1/%2/assets/game/index.html").arg(port()).arg(fToken));
}

void TPreviewServer::stop()
{
    fHttp.reset();
    removeFolders();
}

void TPreviewServer::removeFolders()
{
    fCurrent.clear();
    if (QFileInfo::exists(fFolder))
        DeleteFolder(fFolder);
    fLock.reset();  // unlocking removes the lock file
}

QUrl TPreviewServer::startPreview(TRhythmInfoPool &songs, TUser &user, int songIndex, int levelIndex)
{
    try {
        if (!fHttp) {
            auto http = std::make_unique<TPreviewHttp>();
            http->setToken(fToken);
            QString error;
            if (!http->listenLocal(fPort, error))
                throw EAppError(QStringLiteral("The game cannot be served on 127.0.0.1, port %1: %2")
                                    .arg(fPort).arg(error));
            fHttp = std::move(http);
        }

        if (!fLock) {
            const QString parent = QDir::cleanPath(fFolder + QStringLiteral("..")) + QLatin1Char('/');
            QDir().mkpath(parent);
            removeAbandonedPreviews(parent);
            fLock = std::make_unique<QLockFile>(fFolder.chopped(1) + QStringLiteral(".lock"));
            fLock->lock();
        }
        // Each preview in a new folder, so a failed one never mixes with the one before.
        const QString game = fFolder + QString::number(++fGeneration) + QLatin1Char('/');
        QDir().mkpath(game);
        // The game in the temporary folder is the author's; other users keep out.
        QFile::setPermissions(fFolder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

        const bool withAd = user.applicationType == 1;
        TPulsoraPublish publisher(&songs, user, [this](const QString &text) { emit progress(text); });
        publisher.InitAppSource(withAd ? 1 : 0);
        if (!publisher.appResource() || !publisher.appResource()->CopyGameFolders(game))
            throw EAppError(MessageText(104));
        publisher.WriteGameContent(game, withAd ? user.admobPublishId : QString());

        const QString previous = fCurrent;
        fCurrent = game;
        fHttp->setRoot(game);
        if (!previous.isEmpty())
            DeleteFolder(previous);
    } catch (...) {
        // A broken game is not served, and neither is the one before it: it no longer
        // shows what the author has.
        stop();
        throw;
    }
    QUrl address = gameAddress();
    const QString fragment = LevelFragment(songs, songIndex, levelIndex);
    if (!fragment.isEmpty())
        address.setFragment(fragment);
    return address;
}

QString TPreviewServer::LevelFragment(const TRhythmInfoPool &songs, int songIndex, int levelIndex)
{
    const TRhythmInfoList &list = songs.list();
    if (songIndex < 0 || songIndex >= list.size())
        return QString();
    if (levelIndex < 0 || levelIndex >= list.at(songIndex)->levelCount())
        return QString();
    // Songs without levels are not in the game's list.
    int listed = 0;
    for (int i = 0; i < songIndex; ++i)
        if (list.at(i)->levelCount() > 0)
            ++listed;
    return QStringLiteral("song=%1&level=%2").arg(listed + 1).arg(levelIndex + 1);
}
