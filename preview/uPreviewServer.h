#pragma once
// "Try the game": writes the game exactly as a build does (template assets, the game
// content, the author's pictures and texts; no manifest, packing or signing) into a
// preview folder under the work folder and serves it to the browser on 127.0.0.1.
//
//   TPreviewServer preview;                       // serving ends with this object
//   QDesktopServices::openUrl(preview.startPreview(*pool, user));          // song list
//   QDesktopServices::openUrl(preview.startPreview(*pool, user, row, l));  // one level
#include <QObject>
#include <QString>
#include <QUrl>
#include <memory>

class QLockFile;
class TPreviewHttp;
class TRhythmInfoPool;
class TUser;

class TPreviewServer : public QObject {
    Q_OBJECT
public:
    explicit TPreviewServer(QObject *parent = nullptr);
    // Stops serving and removes the preview folder.
    ~TPreviewServer() override;

    // The port to listen on from the next start on; 0 (the default) takes a free one.
    void setPort(quint16 port) { fPort = port; }

    // Writes the game of `songs` (its pictures, texts, speed and ad settings from `user`),
    // replacing the previous preview, and serves it. Returns the address to open: the
    // game's start, or, with songIndex and levelIndex (positions counted from 0 in the
    // project's song list and in that song's levels), straight into that level; indices
    // outside the project open the start. Every failure raises EAppError with the text a
    // build gives for it; nothing is served afterwards.
    QUrl startPreview(TRhythmInfoPool &songs, TUser &user, int songIndex = -1, int levelIndex = -1);

    // Stops serving and removes the preview folder; a later startPreview serves again.
    void stop();

    bool isServing() const;
    quint16 port() const;
    // The game's start page while serving, otherwise empty.
    QUrl gameAddress() const;
    // The folder being served, otherwise empty.
    QString servedFolder() const { return fCurrent; }
    // The folder that holds this object's previews: work folder + "Preview/" + a name of its own.
    QString previewFolder() const { return fFolder; }

    // The game's link to one level: "song=N&level=M", both counted from 1, N the song's
    // place among the songs the game lists (those with levels). Empty when the project
    // has no such level.
    static QString LevelFragment(const TRhythmInfoPool &songs, int songIndex, int levelIndex);

signals:
    // The build's progress texts for writing the game content.
    void progress(const QString &text);

private:
    void removeFolders();

    std::unique_ptr<TPreviewHttp> fHttp;
    std::unique_ptr<QLockFile> fLock;  // tells other programs this preview folder is in use
    QString fToken;
    QString fFolder;   // with trailing separator
    QString fCurrent;  // the game being served, with trailing separator
    quint16 fPort = 0;
    int fGeneration = 0;
};
