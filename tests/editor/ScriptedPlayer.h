#pragma once
// A song player whose clock the test moves: play() starts it, advance() lets song
// time pass at the chosen rate, and nothing happens on its own.
#include "uMusicPlayer.h"

#include <QStringList>
#include <algorithm>

class TScriptedPlayer : public TMusicPlayer {
public:
    qint64 songLength = 60000;
    QString openError;        // open() fails with this when it is not empty
    QStringList calls;        // "open <file>", "play", "stop", "close"

    bool open(const QString &file, QString *error) override
    {
        calls << QStringLiteral("open ") + file;
        if (!openError.isEmpty()) {
            *error = openError;
            return false;
        }
        fOpen = true;
        return true;
    }
    void close() override
    {
        calls << QStringLiteral("close");
        fOpen = false;
        fPlaying = false;
    }
    void play() override
    {
        calls << QStringLiteral("play");
        fPlaying = fOpen;
    }
    void stop() override
    {
        calls << QStringLiteral("stop");
        fPlaying = false;
    }
    bool playing() const override { return fPlaying; }
    qint64 position() const override { return fPosition; }
    void setPosition(qint64 ms) override { fPosition = std::clamp<qint64>(ms, 0, songLength); }
    qint64 length() const override { return fOpen ? songLength : 0; }
    void setPlaybackRate(double rate) override { fRate = rate; }
    double playbackRate() const override { return fRate; }

    // Lets wallMs of real time pass; the song moves on at the playback rate while it plays.
    void advance(qint64 wallMs)
    {
        if (fPlaying)
            fPosition = std::min(songLength, fPosition + qint64(wallMs * fRate));
    }

private:
    bool fOpen = false;
    bool fPlaying = false;
    qint64 fPosition = 0;
    double fRate = 1;
};
