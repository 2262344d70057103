/*
 * Writes the content of the Pulsora game into a build folder that already holds the template.
 * copyResources first runs the base step, which creates assets/. It then copies each project song
 * and its icon under numbered names and writes musics.xml from renamed clones, so the list names
 * only files inside the package. After that it writes language.xml from the user's texts and puts
 * the user's pictures over the template's ones. Both XML writers build their document through
 * TXmlHelper and either keep it whole or discard it and raise a numbered EAppError.
 */
#include "uMusicPublish.h"

#include "AppError.h"
#include "AppUtils.h"
#include "uAudioReader.h"
#include "uLanguage.h"
#include "uMusicResource.h"
#include "uRhythmPool.h"
#include "uUserConfig.h"
#include "uXmlHelper.h"

#include <QFile>
#include <cerrno>
#include <cmath>
#include <memory>

// Only the reference is stored, so the user object must outlive the publisher.
TPulsoraPublish::TPulsoraPublish(TRhythmInfoPool *userData, TUser &user, TGetStrProc procMessage)
    : TPublish(userData, std::move(procMessage)), fUser(user)
{
}

void TPulsoraPublish::InitAppSource(qint32 appType)
{
    // The base step runs first, then the Pulsora template becomes the resource that
    // PublishApplication validates and copies.
    TPublish::InitAppSource(appType);
    FappResource = std::make_unique<TPulsoraAdmobResource>();
}

qint64 TPulsoraPublish::SecondsToMilliseconds(double seconds)
{
    // The project file writes the same whole milliseconds.
    return DotMilliseconds(seconds);
}

void TPulsoraPublish::copyResources(const QString &appTempPath, const QString &publishId)
{
    TPublish::copyResources(appTempPath, publishId);
    // The base step has just created this folder; the trailing separator lets names be appended
    // directly.
    const QString assets = AddTrailingBackslash(AddTrailingBackslash(appTempPath) + QStringLiteral("assets"));

    // Copies carry the names inside the package; the project's own songs stay as they are.
    TRhythmInfoPool copies(TRhythmInfoPool::OwnsSongs);
    // Without user data no song is copied, but musics.xml is still written, holding only its
    // config node.
    if (FuserData) {
        int n = 0;
        for (const TRhythmInfo *song : FuserData->list()) {
            // Numbering starts at 1: the third song, "a.mp3", becomes "music3.mp3" and its icon
            // "icon3.png". A source without an extension gives a bare "music3".
            ++n;
            std::unique_ptr<TRhythmInfo> copy = song->clone();
            // The phone plays no WMA: such a song travels as Ogg Vorbis, the author's file untouched.
            const bool convert = NeedsConversionForPhone(song->musicFile);
            const QString musicName = QStringLiteral("music%1").arg(n)
                + (convert ? QStringLiteral(".ogg") : PathExtension(song->musicFile));
            if (convert)
                ConvertToOggVorbis(song->musicFile, assets + musicName);
            else
                CopyMusicFile(song->musicFile, assets + musicName);
            copy->musicFile = musicName;
            const QString iconName = QStringLiteral("icon%1.png").arg(n);
            CopyImage(song->musicIcon, assets + iconName);
            copy->musicIcon = iconName;
            // The pool was built owning its songs, so it takes over the released clone and deletes
            // it.
            copies.put(copy.release());
        }
    }
    // Written from the clones, so each musicFile and musicIcon is a name inside assets rather than
    // the author's path.
    WriteMusicsXml(copies, publishId, assets + QStringLiteral("musics.xml"));
    WriteLanguageXml(assets + QStringLiteral("language.xml"));
    CopyPictures(appTempPath);
}

void TPulsoraPublish::CopyMusicFile(const QString &source, const QString &target)
{
    // Cleared so that a nonzero code after a failure comes from this copy alone.
    errno = 0;
    if (!CopyFileReplacing(source, target)) {
        int code = errno;
        // When the copy set no error number and the source is gone, ENOENT is reported; otherwise
        // the code may stay 0.
        if (code == 0 && !QFile::exists(source))
            code = ENOENT;
        throw EAppError(FormatMessage(117, {source, target, code}));
    }
}

void TPulsoraPublish::WriteMusicsXml(const TRhythmInfoPool &songs, const QString &publishId,
                                     const QString &file) const
{
    TXmlHelper xml(file, xhm_write_file);
    try {
        xml.CreateRoot(QStringLiteral("musics"));
        xml.AddAttributeToRoot(QStringLiteral("line"), QStringLiteral("5"));
        pugi::xml_node config = xml.AddEmptyNodeToRoot(QStringLiteral("config"));
        xml.AddNodeWithValue(config, QStringLiteral("publishId"), publishId);
        xml.AddNodeWithValue(config, QStringLiteral("adUrl"), fUser.adUrl);
        xml.AddNodeWithValue(config, QStringLiteral("adPosition"), fUser.adPosition);
        xml.AddNodeWithValue(config, QStringLiteral("speed"), QString::number(fUser.speed));
        for (const TRhythmInfo *song : songs.list()) {
            const QByteArray name = song->musicName.toUtf8();
            const QByteArray musicFile = song->musicFile.toUtf8();
            const QByteArray musicIcon = song->musicIcon.toUtf8();
            // Each level of each song becomes its own music element repeating name, file and icon,
            // so a song with three levels gives three elements.
            for (qint32 l = 0; l < song->levelCount(); ++l) {
                const TLevelInfo *level = song->levelInfo(l);
                pugi::xml_node music = xml.AddEmptyNodeToRoot(QStringLiteral("music"));
                TXmlHelper::AddAttribute(music, "musicName", name.constData());
                TXmlHelper::AddAttribute(music, "musicFile", musicFile.constData());
                TXmlHelper::AddAttribute(music, "musicIcon", musicIcon.constData());
                TXmlHelper::AddAttribute(music, "musicLevel", level->level);
                pugi::xml_node rhythm = music.append_child("rhythm");
                for (qint32 d = 0; d < level->dotCount(); ++d) {
                    const TDotInfo *dot = level->dotInfo(d);
                    pugi::xml_node point = rhythm.append_child("point");
                    TXmlHelper::AddAttribute(point, "flag", "1");
                    // Converted to whole milliseconds as a plain decimal: 2.5 seconds is written
                    // as "2500".
                    const std::string time = std::to_string(SecondsToMilliseconds(dot->dotTime));
                    TXmlHelper::AddAttribute(point, "time", time.c_str());
                    // Positions are written 1-based: a dotPosition of 0 appears as 1.
                    TXmlHelper::AddAttribute(point, "position", dot->dotPosition + 1);
                }
            }
        }
    } catch (...) {
        // A half-built song list is never written.
        xml.discard();
        // Every exception, including any raised by the helper, is replaced by message 123 naming
        // the file.
        throw EAppError(FormatMessage(123, {file}));
    }
    // Reached only when every node was added.
    xml.release();
}

void TPulsoraPublish::WriteLanguageXml(const QString &file) const
{
    TXmlHelper xml(file, xhm_write_file);
    try {
        xml.CreateRoot(QStringLiteral("international"));
        // Pairs each of the eleven element names with a pointer to the user's text, so nothing is
        // copied; each becomes a child of the root in this order.
        const std::pair<const char *, const QString *> texts[] = {
            {"exit", &fUser.lng_Exit},         {"wantExit", &fUser.lng_WantExit},
            {"ok", &fUser.lng_OK},             {"cancel", &fUser.lng_Cancel},
            {"song", &fUser.lng_Song},         {"time", &fUser.lng_Time},
            {"difficult", &fUser.lng_Difficult}, {"record", &fUser.lng_Record},
            {"combo", &fUser.lng_Combo},       {"accuracy", &fUser.lng_Accuracy},
            {"fraction", &fUser.lng_Fraction},
        };
        for (const auto &[element, text] : texts)
            xml.AddNodeWithValueToRoot(QString::fromLatin1(element), *text);
    } catch (...) {
        xml.discard();
        // Any failure discards the document and raises message 124 naming the file.
        throw EAppError(FormatMessage(124, {file}));
    }
    xml.release();
}

void TPulsoraPublish::CopyPictures(const QString &buildFolder) const
{
    const QString root = AddTrailingBackslash(buildFolder);
    const QString drawable = root + QStringLiteral("res/drawable/");
    const QString mdpi = root + QStringLiteral("res/drawable-mdpi/");
    // keyupIcon feeds two targets, key.png and piano.jpg; the target's extension decides in
    // ConvertImage whether JPEG or PNG is written.
    const std::pair<const QString *, QString> pictures[] = {
        {&fUser.applicationIcon, drawable + QStringLiteral("icon.png")},
        {&fUser.gameLogo, mdpi + QStringLiteral("welcomelogo.png")},
        {&fUser.adBarImage, mdpi + QStringLiteral("ad_preload.jpg")},
        {&fUser.keyupIcon, mdpi + QStringLiteral("key.png")},
        {&fUser.keyupIcon, mdpi + QStringLiteral("piano.jpg")},
        {&fUser.keydownIcon, mdpi + QStringLiteral("piano_down.jpg")},
    };
    for (const auto &[source, target] : pictures) {
        // An empty setting is skipped, leaving whatever the build folder already holds under that
        // name.
        if (!source->isEmpty())
            CopyImage(*source, target);
    }
}
