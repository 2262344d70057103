#pragma once
// The program's song player: Qt Multimedia (GStreamer on Linux) behind the
// editor's player interface.
#include "uMusicPlayer.h"

#include <memory>

class QMediaPlayer;
class QAudioOutput;
class QSoundEffect;

class TQtMusicPlayer : public TMusicPlayer {
public:
    TQtMusicPlayer();
    ~TQtMusicPlayer() override;

    bool open(const QString &file, QString *error) override;
    void close() override;
    void play() override;
    void stop() override;
    bool playing() const override;
    qint64 position() const override;
    void setPosition(qint64 ms) override;
    qint64 length() const override;
    void setPlaybackRate(double rate) override;
    double playbackRate() const override;
    void setTick(const QString &wavFile) override;
    void playTick() override;

    // How long open() waits for the media layer to know the song.
    static constexpr int kOpenTimeoutMs = 15000;

private:
    std::unique_ptr<QAudioOutput> fOutput;
    std::unique_ptr<QMediaPlayer> fPlayer;
    std::unique_ptr<QSoundEffect> fTick;
};

extern "C" TMusicPlayer *TunoramaCreateMusicPlayer();
