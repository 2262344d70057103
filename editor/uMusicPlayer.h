#pragma once
// The song player the rhythm editor works with. The program plays through Qt
// Multimedia (uQtMusicPlayer, a library loaded when the editor first opens); tests hand
// in a player whose clock they move.
// Positions and lengths are whole milliseconds of song time, whatever the rate.
#include <QString>
#include <QtGlobal>

#include <memory>

class TMusicPlayer {
public:
    virtual ~TMusicPlayer() = default;

    // Opens the file and waits until its length is known. False when the media layer
    // cannot open or play it; error then holds the media layer's own words.
    virtual bool open(const QString &file, QString *error) = 0;
    virtual void close() = 0;

    virtual void play() = 0;           // from the current position
    virtual void stop() = 0;           // halts where it is; the position stays settable
    virtual bool playing() const = 0;  // false again once the song has run to its end

    virtual qint64 position() const = 0;
    virtual void setPosition(qint64 ms) = 0;
    virtual qint64 length() const = 0;

    // 1 is the song's own speed; 0.5 plays it at half speed.
    virtual void setPlaybackRate(double rate) = 0;
    virtual double playbackRate() const = 0;

    // A short sound (a WAV file) played over the song on playTick(); players that make no
    // sound leave both alone.
    virtual void setTick(const QString &) {}
    virtual void playTick() {}
};

// The program's player, from the player library (lib/libtunorama_player.so). When that
// cannot be loaded, a player whose open() fails with the reason, so the editor reports it
// as it reports a song it cannot play.
std::unique_ptr<TMusicPlayer> CreateMusicPlayer();

// The player library's one entry point.
#define TUNORAMA_PLAYER_ENTRY "TunoramaCreateMusicPlayer"
