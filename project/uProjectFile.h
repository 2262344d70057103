#pragma once
// The open project: the song list, the project path and the unsaved-changes
// flag, plus the publish settings it shares with the user configuration.
// The main window shows the songs and calls writeProject / readProject.
#include "uRhythmPool.h"

#include <QString>
#include <memory>
#include <vector>

class TUser;

class TProject {
public:
    explicit TProject(TUser &user) : fUser(user) {}
    TProject(const TProject &) = delete;
    TProject &operator=(const TProject &) = delete;

    TUser &user() const { return fUser; }

    // The song list, in game order; the project owns the songs.
    qint32 songCount() const { return qint32(fSongs.size()); }
    TRhythmInfo *song(qint32 index) const;  // null outside the list
    void addSong(std::unique_ptr<TRhythmInfo> song);
    void removeSong(qint32 index);          // positions outside the list are ignored
    void exchangeSongs(qint32 a, qint32 b); // likewise
    void clearSongs();
    // A pool that shares the songs (for a build); it must not outlive them.
    std::unique_ptr<TRhythmInfoPool> sharedPool() const;

    const QString &projectPath() const { return fProjectPath; }
    void setProjectPath(const QString &path) { fProjectPath = path; }
    bool isModified() const { return fModified; }
    void setModified(bool modified) { fModified = modified; }

    // "Tunorama-" followed by the application name.
    QString caption() const;
    // File name of the project path with its extension, or "New game" for an unsaved project.
    QString projectFileName() const;

    // Writes the settings and songs to path. False (and the file untouched) when the
    // document could not be built; a failed write throws EAppError and leaves an
    // existing file as it was. On success the project path is path and the flag clear.
    bool writeProject(const QString &path);
    // Replaces settings and songs with the file's. Throws EAppError naming the file and
    // the problem; then nothing has changed. On success the project path is path and
    // the flag clear.
    void readProject(const QString &path);

    // How a read parses the file. Song by song keeps only one song's document in memory
    // at a time and is taken whenever the file is laid out plainly enough to cut it
    // safely; otherwise, or when asked, the whole document is parsed. Both give the
    // same result.
    enum ReadStrategy { ReadBySong, ReadWholeDocument };
    void readProject(const QString &path, ReadStrategy strategy);
    // Whether the last successful read went song by song.
    bool lastReadWasBySong() const { return fReadBySong; }

private:
    TUser &fUser;
    std::vector<std::unique_ptr<TRhythmInfo>> fSongs;
    QString fProjectPath;
    bool fModified = false;
    bool fReadBySong = false;
};
