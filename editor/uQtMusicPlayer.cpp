/*
 * Puts a QMediaPlayer, routed to its own QAudioOutput, behind the editor's player interface, with
 * an optional QSoundEffect for the tick. open() first closes, then sets the source and runs a
 * local event loop until the player reports an error, rejects the media, or has it loaded with a
 * known duration, or until kOpenTimeoutMs passes. The other members forward to QMediaPlayer, and
 * stop() pauses rather than stops. TunoramaCreateMusicPlayer is the exported C entry that hands a
 * new player to its caller.
 */
#include "uQtMusicPlayer.h"

#include <QAudioOutput>
#include <QEventLoop>
#include <QFileInfo>
#include <QMediaPlayer>
#include <QSoundEffect>
#include <QTimer>
#include <QUrl>

TQtMusicPlayer::TQtMusicPlayer()
    : fOutput(std::make_unique<QAudioOutput>()), fPlayer(std::make_unique<QMediaPlayer>())
{
    fPlayer->setAudioOutput(fOutput.get());
}

TQtMusicPlayer::~TQtMusicPlayer()
{
    fPlayer->stop();
}

bool TQtMusicPlayer::open(const QString &file, QString *error)
{
    close();
    // Writes the reason, with the file name, into error when one is given, then closes again so a
    // failed open leaves no source set.
    auto fail = [&](const QString &why) {
        if (error)
            *error = QStringLiteral("The music file \"%1\" cannot be played: %2").arg(file, why);
        close();
        return false;
    };
    if (!QFileInfo(file).isFile())
        return fail(QStringLiteral("the file does not exist."));

    // The media layer loads in the background; wait until it knows the song or gives up.
    QEventLoop loop;
    QTimer timeout;
    timeout.setSingleShot(true);
    // True once waiting can end: any error, media the layer rejects, or media loaded or buffered
    // with a positive duration. A loaded status whose duration is still 0 keeps waiting, which is
    // why durationChanged is watched too.
    auto settled = [this] {
        const QMediaPlayer::MediaStatus s = fPlayer->mediaStatus();
        return fPlayer->error() != QMediaPlayer::NoError || s == QMediaPlayer::InvalidMedia ||
               ((s == QMediaPlayer::LoadedMedia || s == QMediaPlayer::BufferedMedia) && fPlayer->duration() > 0);
    };
    auto check = [&] {
        if (settled())
            loop.quit();
    };
    QObject::connect(fPlayer.get(), &QMediaPlayer::mediaStatusChanged, &loop, check);
    QObject::connect(fPlayer.get(), &QMediaPlayer::durationChanged, &loop, check);
    QObject::connect(fPlayer.get(), &QMediaPlayer::errorOccurred, &loop, check);
    QObject::connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
    fPlayer->setSource(QUrl::fromLocalFile(QFileInfo(file).absoluteFilePath()));
    // Checked before exec because the player may already be settled after setSource, and then no
    // signal would come to quit the loop; the timer runs only when a wait is needed.
    if (!settled()) {
        timeout.start(kOpenTimeoutMs);
        loop.exec();
    }
    if (fPlayer->error() != QMediaPlayer::NoError)
        return fail(fPlayer->errorString());
    if (fPlayer->mediaStatus() == QMediaPlayer::InvalidMedia)
        return fail(QStringLiteral("the media layer does not know this kind of file."));
    if (fPlayer->duration() <= 0)
        return fail(QStringLiteral("the media layer could not tell how long the song is."));
    return true;
}

void TQtMusicPlayer::close()
{
    fPlayer->stop();
    fPlayer->setSource(QUrl());
}

void TQtMusicPlayer::play() { fPlayer->play(); }

// Pausing keeps the song loaded, so the position can still be set and played from.
void TQtMusicPlayer::stop() { fPlayer->pause(); }

bool TQtMusicPlayer::playing() const { return fPlayer->playbackState() == QMediaPlayer::PlayingState; }

qint64 TQtMusicPlayer::position() const { return fPlayer->position(); }

void TQtMusicPlayer::setPosition(qint64 ms) { fPlayer->setPosition(ms); }

qint64 TQtMusicPlayer::length() const { return fPlayer->duration(); }

void TQtMusicPlayer::setPlaybackRate(double rate) { fPlayer->setPlaybackRate(rate); }

double TQtMusicPlayer::playbackRate() const { return fPlayer->playbackRate(); }

void TQtMusicPlayer::setTick(const QString &wavFile)
{
    if (!fTick)
        fTick = std::make_unique<QSoundEffect>();
    fTick->setSource(QUrl::fromLocalFile(wavFile));
    fTick->setVolume(0.8f);
}

void TQtMusicPlayer::playTick()
{
    if (fTick)
        fTick->play();
}

TMusicPlayer *TunoramaCreateMusicPlayer()
{
    return new TQtMusicPlayer;
}
