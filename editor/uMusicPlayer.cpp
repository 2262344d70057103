/*
 * Builds the editor's song player. CreateMusicPlayer looks up the player library's entry function
 * through ModuleEntry and calls it. When that lookup throws an EAppError, it returns a
 * TUnavailablePlayer instead, whose open() fails with the error's message, so callers handle a
 * missing library as they handle a song that cannot be played.
 */
#include "uMusicPlayer.h"

#include "AppError.h"
#include "uModules.h"

namespace {

// Stands in when the player library is missing: every song "cannot be played", with the reason.
class TUnavailablePlayer : public TMusicPlayer {
public:
    explicit TUnavailablePlayer(QString why) : fWhy(std::move(why)) {}
    bool open(const QString &, QString *error) override
    {
        if (error)
            *error = fWhy;
        return false;
    }
    void close() override {}
    void play() override {}
    void stop() override {}
    bool playing() const override { return false; }
    qint64 position() const override { return 0; }
    void setPosition(qint64) override {}
    qint64 length() const override { return 0; }
    void setPlaybackRate(double) override {}
    double playbackRate() const override { return 1.0; }

private:
    QString fWhy;
};

} // namespace

std::unique_ptr<TMusicPlayer> CreateMusicPlayer()
{
    try {
        using EntryFunction = TMusicPlayer *(*)();
        const auto create = reinterpret_cast<EntryFunction>(
            ModuleEntry(QStringLiteral("libtunorama_player.so"), TUNORAMA_PLAYER_ENTRY, QStringLiteral("song player")));
        // The entry function hands back a new player, which the unique_ptr owns from here on.
        return std::unique_ptr<TMusicPlayer>(create());
    } catch (const EAppError &e) {
        return std::make_unique<TUnavailablePlayer>(e.message());
    }
}
