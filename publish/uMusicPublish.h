#pragma once
// The publisher of the game template "Pulsora": writes the game content
// (numbered songs and icons, musics.xml, language.xml, pictures). Songs are copied as
// they are, except WMA, which the phone cannot play: it goes in as Ogg Vorbis.
#include "uPublish.h"

class TUser;

class TPulsoraPublish : public TPublish {
public:
    // The game's settings (texts, pictures, speed, ad link) come from user.
    TPulsoraPublish(TRhythmInfoPool *userData, TUser &user, TGetStrProc procMessage = {});

    TUser *user() const override { return &fUser; }
    void InitAppSource(qint32 appType) override;
    void copyResources(const QString &appTempPath, const QString &publishId) override;

    // The steps of copyResources.
    static void CopyMusicFile(const QString &source, const QString &target);
    void WriteMusicsXml(const TRhythmInfoPool &songs, const QString &publishId,
                        const QString &file) const;
    void WriteLanguageXml(const QString &file) const;
    void CopyPictures(const QString &buildFolder) const;

    // Seconds to whole milliseconds, halves to the even neighbour.
    static qint64 SecondsToMilliseconds(double seconds);

private:
    TUser &fUser;
};
