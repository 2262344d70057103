// Feeds arbitrary bytes to the project reader. Whatever the file holds, reading
// must not crash; reading song by song and reading the whole document must accept
// the same files with the same result and refuse the others with the same message;
// a refused file must leave the open project exactly as it was; and an accepted one,
// once written and read back, must stay the same through a further write and read
// (the first write may normalise times and cleaned values).
#include "AppError.h"
#include "uProjectFile.h"
#include "uUserConfig.h"

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

QStringList describe(const TProject &p)
{
    const TUser &u = p.user();
    QStringList out{u.ApplicationName, QString::number(u.VersionCode), u.VersionName, u.packageName,
                    u.PackagePrefix, QString::number(u.applicationType), u.applicationIcon, u.keyStorePath,
                    u.newKeyStorePath, u.apkPath, u.admobPublishId};
    for (qint32 i = 0; i < p.songCount(); ++i) {
        const TRhythmInfo *song = p.song(i);
        out << song->musicName << song->musicFile << song->musicIcon;
        for (qint32 l = 0; l < song->levelCount(); ++l) {
            const TLevelInfo *level = song->levelInfo(l);
            QString dots = QString::number(level->level) + ":";
            double previous = -1e300;
            for (qint32 d = 0; d < level->dotCount(); ++d) {
                const TDotInfo *dot = level->dotInfo(d);
                if (dot->dotTime < previous) {
                    std::fprintf(stderr, "dots out of time order\n");
                    std::abort();
                }
                previous = dot->dotTime;
                // Compared as numbers: -0.0 and 0.0 are the same time.
                dots += QString::number(dot->dotTime == 0 ? 0.0 : dot->dotTime, 'g', 17) + "@" +
                        QString::number(dot->dotPosition) + " ";
            }
            out << dots;
        }
    }
    return out;
}

void fail(const char *what)
{
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static QTemporaryDir dir;
    const QString input = dir.path() + QStringLiteral("/input.xml");
    const QString first = dir.path() + QStringLiteral("/first.xml");
    const QString second = dir.path() + QStringLiteral("/second.xml");
    {
        QFile f(input);
        if (!f.open(QIODevice::WriteOnly))
            return 0;
        f.write(reinterpret_cast<const char *>(data), qint64(size));
    }

    {
        TUser wholeUser, songUser;
        TProject whole(wholeUser), bySong(songUser);
        QString wholeError, songError;
        try {
            whole.readProject(input, TProject::ReadWholeDocument);
        } catch (const EAppError &e) {
            wholeError = e.message();
        }
        try {
            bySong.readProject(input, TProject::ReadBySong);
        } catch (const EAppError &e) {
            songError = e.message();
        }
        if (songError != wholeError || describe(bySong) != describe(whole)) {
            std::fprintf(stderr, "whole: %s\nby song: %s\n", wholeError.toLocal8Bit().constData(),
                         songError.toLocal8Bit().constData());
            fail("reading song by song and reading the whole document disagree");
        }
    }

    TUser user;
    TProject project(user);
    auto song = std::make_unique<TRhythmInfo>();
    song->musicName = QStringLiteral("before");
    auto level = std::make_unique<TLevelInfo>(3);
    level->addDot(std::make_unique<TDotInfo>(1.5, 2));
    song->addLevel(std::move(level));
    project.addSong(std::move(song));
    project.setProjectPath(QStringLiteral("/before.xml"));
    project.setModified(true);
    const QStringList before = describe(project);
    const QString nameBefore = user.ApplicationName;

    try {
        project.readProject(input);
    } catch (const EAppError &) {
        if (describe(project) != before || user.ApplicationName != nameBefore ||
            project.projectPath() != QStringLiteral("/before.xml") || !project.isModified())
            fail("a refused file changed the project");
        return 0;
    }

    try {
        if (!project.writeProject(first))
            fail("could not build the document of a project just read");
        project.readProject(first);
        const QStringList once = describe(project);
        if (!project.writeProject(second))
            fail("could not build the document a second time");
        project.readProject(second);
        if (describe(project) != once)
            fail("a written project did not read back the same");
    } catch (const EAppError &e) {
        std::fprintf(stderr, "%s\n", e.message().toLocal8Bit().constData());
        fail("a project this program wrote was refused");
    }
    return 0;
}
