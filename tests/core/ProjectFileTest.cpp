/*
 * Tests for saving and loading a project as XML: the settings held in a TUser and the songs,
 * levels and timed points held by a TProject. Helpers build songs from level values and point
 * times, capture everything a load could change in a comparable Snapshot, and assemble documents
 * from config and musics fragments. The tests pin down the exact written bytes, round trips,
 * rounding of times to whole milliseconds, lenient reading of odd values, and refusal of broken
 * files with the state unchanged. They also check that a whole-document read and a song-by-song
 * read agree. Each test gets a fresh temporary folder and a project bound to its own user.
 */
#include "AppError.h"
#include "AppUtils.h"
#include "TestSupport.h"
#include "uProjectFile.h"
#include "uUserConfig.h"

#include <QDir>
#include <QFile>

#include <pugixml.hpp>

#include <gtest/gtest.h>

using namespace testsupport;

namespace {

std::unique_ptr<TRhythmInfo> makeSong(const QString &name, std::initializer_list<std::pair<qint32, std::vector<double>>> levels)
{
    auto song = std::make_unique<TRhythmInfo>();
    song->musicName = name;
    song->musicFile = "/music/" + name + ".mp3";
    song->musicIcon = "/music/" + name + ".png";
    for (const auto &[value, times] : levels) {
        auto level = std::make_unique<TLevelInfo>(value);
        qint32 lane = 0;
        for (double t : times)
            level->addDot(std::make_unique<TDotInfo>(t, lane++ % 5));
        song->addLevel(std::move(level));
    }
    return song;
}

// Everything a load could change, for comparing before and after.
struct Snapshot {
    // The user settings as text, in the fixed order snapshot builds them.
    QStringList settings;
    QStringList songs;
    QString path;
    bool modified;
    bool operator==(const Snapshot &) const = default;
};

// Each song becomes one line "name|file|icon [level: time@position ...]". For example,
// makeSong("kept", {{4, {1.0, 2.0}}}) gives "kept|/music/kept.mp3|/music/kept.png [4: 1@0 2@1]".
// With the path and modified flag included, equal snapshots mean a load changed nothing visible.
Snapshot snapshot(const TProject &p)
{
    const TUser &u = p.user();
    Snapshot s{{u.ApplicationName, QString::number(u.VersionCode), u.VersionName, u.packageName, u.PackagePrefix,
                 u.applicationIcon, u.keyStorePath, u.newKeyStorePath, u.apkPath, QString::number(u.applicationType),
                 u.admobPublishId},
                {}, p.projectPath(), p.isModified()};
    for (qint32 i = 0; i < p.songCount(); ++i) {
        const TRhythmInfo *song = p.song(i);
        QString line = song->musicName + "|" + song->musicFile + "|" + song->musicIcon;
        for (qint32 l = 0; l < song->levelCount(); ++l) {
            const TLevelInfo *level = song->levelInfo(l);
            line += QStringLiteral(" [%1:").arg(level->level);
            for (qint32 d = 0; d < level->dotCount(); ++d)
                line += QStringLiteral(" %1@%2").arg(level->dotInfo(d)->dotTime).arg(level->dotInfo(d)->dotPosition);
            line += "]";
        }
        s.songs << line;
    }
    return s;
}

// Wraps config and musics fragments in the declaration and a project root, so each test writes
// only the part it varies.
QByteArray projectXml(const QByteArray &config, const QByteArray &musics)
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?><project><config>" + config + "</config><musics>" + musics +
           "</musics></project>";
}

// Supplies the name, version code, version name and application type. The failure tests vary the
// type and the version code. By default the type is in CDATA, as the writer puts it.
QByteArray configXml(const QByteArray &applicationType = "<![CDATA[1]]>", const QByteArray &versionCode = "3")
{
    return "<ApplicationName>Loaded</ApplicationName><VersionCode>" + versionCode +
           "</VersionCode><VersionName>2.0</VersionName><ApplicationType>" + applicationType + "</ApplicationType>";
}

class ProjectFileTest : public ::testing::Test {
protected:
    TempDir tmp;
    TUser user;
    // Declared after user so that user exists when project is built. Loads write settings into
    // this user, which the tests read directly.
    TProject project{user};

    // A project in a known, edited state.
    void fillProject()
    {
        user.ApplicationName = "Before";
        user.VersionCode = 9;
        user.applicationType = 2;
        user.keyStorePath = "/keys/before.key";
        project.addSong(makeSong("kept", {{4, {1.0, 2.0}}}));
        project.setProjectPath(tmp.file("before.xml"));
        project.setModified(true);
    }
};

} // namespace

// Settings go out in CDATA. "]]>" cannot appear inside CDATA, and the expected text shows it
// removed, so "x]]>y" becomes "xy". Attributes escape & and double quotes. Each time has at least
// one decimal. A level or song with no children is written as an empty element. A successful write
// sets the path and clears modified.
TEST_F(ProjectFileTest, WritesTheExactDocument)
{
    user.ApplicationName = "My <Game> & \"more\"";
    user.VersionCode = 12;
    user.VersionName = "1.2";
    user.packageName = "game";
    user.PackagePrefix = "com.example";
    user.applicationType = -1;
    user.admobPublishId = "x]]>y";
    // 12.345 is added first with position 0 and 0.0 second with position 1. addDot keeps points in
    // time order, so the 0.0 point is written first.
    project.addSong(makeSong("one", {{4, {12.345, 0.0}}, {10, {}}}));
    project.addSong(makeSong("two & \"three\"", {}));
    project.setModified(true);

    const QString path = tmp.file("p.xml");
    ASSERT_TRUE(project.writeProject(path));
    EXPECT_EQ(project.projectPath(), path);
    EXPECT_FALSE(project.isModified());

    const QByteArray expected =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?><project><config>"
        "<ApplicationName><![CDATA[My <Game> & \"more\"]]></ApplicationName>"
        "<VersionCode><![CDATA[12]]></VersionCode>"
        "<VersionName><![CDATA[1.2]]></VersionName>"
        "<packageName><![CDATA[game]]></packageName>"
        "<PackagePrefix><![CDATA[com.example]]></PackagePrefix>"
        "<ApplicationIcon><![CDATA[]]></ApplicationIcon>"
        "<keyStorePath><![CDATA[]]></keyStorePath>"
        "<newKeyStorePath><![CDATA[]]></newKeyStorePath>"
        "<apkPath><![CDATA[]]></apkPath>"
        "<ApplicationType><![CDATA[-1]]></ApplicationType>"
        "<admobPublishId><![CDATA[xy]]></admobPublishId>"
        "</config><musics>"
        "<music musicName=\"one\" musicFile=\"/music/one.mp3\" musicIcon=\"/music/one.png\">"
        "<rhythm level=\"4\">"
        "<point flag=\"1\" time=\"0.0\" position=\"1\"/>"
        "<point flag=\"1\" time=\"12.345\" position=\"0\"/>"
        "</rhythm><rhythm level=\"10\"/></music>"
        "<music musicName=\"two &amp; &quot;three&quot;\" musicFile=\"/music/two &amp; &quot;three&quot;.mp3\" "
        "musicIcon=\"/music/two &amp; &quot;three&quot;.png\"/>"
        "</musics></project>";
    EXPECT_EQ(readFile(path).toStdString(), expected.toStdString());
}

// Every setting and song reads back unchanged into another user. This includes non-ASCII text,
// markup characters, a repeated time, a song with no levels and a level with no points. The paths
// name things that exist, because a load empties paths it cannot find. For the apk only its folder
// must exist.
TEST_F(ProjectFileTest, RoundTripKeepsSettingsAndSongs)
{
    writeFile(tmp.file("icon.png"), "png");
    writeFile(tmp.file("keys/default.key"), "key");
    writeFile(tmp.file("keys/new.key"), "key");
    QDir().mkpath(tmp.file("out"));
    user.ApplicationName = QString::fromUtf8("Spiel für <alle>");
    user.VersionCode = 5;
    user.VersionName = "5.0 beta";
    user.packageName = "rhythm";
    user.PackagePrefix = "org.example";
    user.applicationIcon = tmp.file("icon.png");
    user.keyStorePath = tmp.file("keys/default.key");
    user.newKeyStorePath = tmp.file("keys/new.key");
    user.apkPath = tmp.file("out/game.apk");  // the package itself need not exist yet
    user.applicationType = 3;
    user.admobPublishId = "pub-123";
    project.addSong(makeSong(QString::fromUtf8("Ünïcødé & co"), {{1, {0.5, 0.5, 3.0}}, {10, {100.1}}}));
    project.addSong(makeSong("empty", {}));
    project.addSong(makeSong("empty level", {{7, {}}}));
    ASSERT_TRUE(project.writeProject(tmp.file("p.xml")));
    const Snapshot written = snapshot(project);

    TUser other;
    TProject loaded(other);
    loaded.setModified(true);
    loaded.readProject(tmp.file("p.xml"));
    EXPECT_EQ(snapshot(loaded), written);
    EXPECT_FALSE(loaded.isModified());
    // The caption is a fixed prefix, a hyphen, then the loaded application name.
    EXPECT_EQ(loaded.caption(), QString::fromUtf8("Tunorama-Spiel für <alle>"));
}

TEST_F(ProjectFileTest, TimesKeepWholeMilliseconds)
{
    // The loaded doubles equal those of the written text exactly: 12.3456 comes back as 12.346 and
    // 0.000001 as 0.0.
    project.addSong(makeSong("s", {{2, {12.3456, 0.0, 3.25, 0.000001, 7.99, 12.345, 0.0625, 1.2}}}));
    ASSERT_TRUE(project.writeProject(tmp.file("p.xml")));
    TUser other;
    TProject loaded(other);
    loaded.readProject(tmp.file("p.xml"));
    const TLevelInfo *level = loaded.song(0)->levelInfo(0);
    // Sorted; each time rounded to its whole millisecond, halves to even (0.0625 gives 62 ms).
    const double expected[] = {0.0, 0.0, 0.062, 1.2, 3.25, 7.99, 12.345, 12.346};
    ASSERT_EQ(level->dotCount(), 8);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(level->dotInfo(i)->dotTime, expected[i]) << i;
        EXPECT_EQ(DotMilliseconds(level->dotInfo(i)->dotTime), DotMilliseconds(expected[i])) << i;
    }
}

// Fewer decimals, or trailing zeros as in 7.2500, read to the same values. The points are sorted
// on load, so the 12.3 listed first ends up last.
TEST_F(ProjectFileTest, OneDecimalFilesReadAsBefore)
{
    writeFile(tmp.file("old.xml"),
              projectXml(configXml(), "<music><rhythm level=\"2\"><point flag=\"1\" time=\"12.3\" position=\"1\"/>"
                                      "<point flag=\"1\" time=\"0.0\" position=\"2\"/>"
                                      "<point flag=\"1\" time=\"7.25\" position=\"3\"/>"
                                      "<point flag=\"1\" time=\"7.2500\" position=\"4\"/></rhythm></music>"));
    project.readProject(tmp.file("old.xml"));
    const TLevelInfo *level = project.song(0)->levelInfo(0);
    ASSERT_EQ(level->dotCount(), 4);
    EXPECT_EQ(level->dotInfo(0)->dotTime, 0.0);
    EXPECT_EQ(level->dotInfo(1)->dotTime, 7.25);
    EXPECT_EQ(level->dotInfo(2)->dotTime, 7.25);
    EXPECT_EQ(level->dotInfo(3)->dotTime, 12.3);
}

// The empty project is written while the user still has its default name. Reading that file over
// the filled project drops the song and replaces "Before" with the stored "New game".
TEST_F(ProjectFileTest, EmptyProjectRoundTrips)
{
    ASSERT_TRUE(project.writeProject(tmp.file("empty.xml")));
    EXPECT_TRUE(readFile(tmp.file("empty.xml")).contains("<musics/>"));
    fillProject();
    project.readProject(tmp.file("empty.xml"));
    EXPECT_EQ(project.songCount(), 0);
    EXPECT_EQ(user.ApplicationName, "New game");
}

// Bad or missing numbers fall back to defaults: level to 1, including one beyond 32 bits, and time
// and position to 0. The comma in "1,5" is refused. Blanks around numbers are ignored and
// negatives kept. Comments and unknown elements inside a song are skipped, and missing attributes
// and elements give empty text.
TEST_F(ProjectFileTest, ReadsOddValuesByTheirRules)
{
    const QByteArray musics =
        "<music musicName=\"n\">"
        "<rhythm level=\"abc\"><point flag=\"1\" time=\"1,5\" position=\"x\"/><point time=\" 2.5 \" position=\" 3 \"/></rhythm>"
        "<rhythm><point/><point time=\"-0.5\" position=\"-2\"/></rhythm>"
        "<rhythm level=\"99999999999\"/>"
        "<!-- a comment --><other/>"
        "</music>"
        "<music/>";
    writeFile(tmp.file("odd.xml"), projectXml(configXml("7", "<![CDATA[]]>"), musics));
    project.readProject(tmp.file("odd.xml"));

    EXPECT_EQ(user.VersionCode, 1);  // empty version code
    EXPECT_EQ(user.applicationType, 7);
    EXPECT_EQ(user.ApplicationName, "Loaded");
    EXPECT_EQ(user.packageName, "");  // missing element
    ASSERT_EQ(project.songCount(), 2);
    const TRhythmInfo *song = project.song(0);
    EXPECT_EQ(song->musicName, "n");
    EXPECT_EQ(song->musicFile, "");
    EXPECT_EQ(song->musicIcon, "");
    ASSERT_EQ(song->levelCount(), 3);
    const TLevelInfo *first = song->levelInfo(0);
    EXPECT_EQ(first->level, 1);
    ASSERT_EQ(first->dotCount(), 2);
    // The refused "1,5" became 0.0 with position 0 from "x", so it sorts before 2.5.
    EXPECT_EQ(first->dotInfo(0)->dotTime, 0.0);
    EXPECT_EQ(first->dotInfo(0)->dotPosition, 0);
    EXPECT_EQ(first->dotInfo(1)->dotTime, 2.5);
    EXPECT_EQ(first->dotInfo(1)->dotPosition, 3);
    const TLevelInfo *second = song->levelInfo(1);
    EXPECT_EQ(second->level, 1);
    ASSERT_EQ(second->dotCount(), 2);
    EXPECT_EQ(second->dotInfo(0)->dotTime, -0.5);
    EXPECT_EQ(second->dotInfo(0)->dotPosition, -2);
    EXPECT_EQ(second->dotInfo(1)->dotTime, 0.0);
    EXPECT_EQ(song->levelInfo(2)->level, 1);  // out of range
    EXPECT_EQ(project.song(1)->levelCount(), 0);
}

// The version code accepts blanks and one optional sign. Doubled signs, decimals, text, empty text
// and 4294967296, which does not fit 32 bits, all give 1.
TEST_F(ProjectFileTest, VersionCodeTable)
{
    const struct { const char *text; qint32 code; } cases[] = {
        {"", 1}, {"abc", 1}, {"7", 7}, {" 42 ", 42}, {"-3", -3}, {"+5", 5}, {"+-3", 1}, {"-+3", 1}, {"--3", 1}, {"2.5", 1}, {"4294967296", 1},
    };
    for (const auto &c : cases) {
        writeFile(tmp.file("v.xml"), projectXml(configXml("0", c.text), ""));
        project.readProject(tmp.file("v.xml"));
        EXPECT_EQ(user.VersionCode, c.code) << '"' << c.text << '"';
    }
}

// The two points at 2.0 keep their file order (positions 1 then 2), so the sort on load is stable.
TEST_F(ProjectFileTest, PointsComeBackInTimeOrder)
{
    writeFile(tmp.file("order.xml"),
              projectXml(configXml(), "<music><rhythm level=\"2\">"
                                      "<point flag=\"1\" time=\"3.0\" position=\"0\"/>"
                                      "<point flag=\"1\" time=\"2.0\" position=\"1\"/>"
                                      "<point flag=\"1\" time=\"2.0\" position=\"2\"/>"
                                      "<point flag=\"1\" time=\"1.0\" position=\"3\"/>"
                                      "</rhythm></music>"));
    project.readProject(tmp.file("order.xml"));
    const TLevelInfo *level = project.song(0)->levelInfo(0);
    ASSERT_EQ(level->dotCount(), 4);
    const std::pair<double, qint32> expected[] = {{1.0, 3}, {2.0, 1}, {2.0, 2}, {3.0, 0}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(level->dotInfo(i)->dotTime, expected[i].first) << i;
        EXPECT_EQ(level->dotInfo(i)->dotPosition, expected[i].second) << i;
    }
}

// The icon and key store paths survive only when they name an existing file, and the apk path only
// when its folder exists. Otherwise they are emptied: a folder named like an icon, a folder given
// as key store, an empty path and the bare "game.apk" all become empty. Song file and icon paths
// are kept even when missing.
TEST_F(ProjectFileTest, MissingPathsAreEmptiedMusicPathsKept)
{
    writeFile(tmp.file("icon.png"), "png");
    writeFile(tmp.file("my.key"), "key");
    QDir().mkpath(tmp.file("apps"));
    QDir().mkpath(tmp.file("folder.png"));
    const struct { QString icon, key, newKey, apk; QString wantIcon, wantKey, wantNewKey, wantApk; } cases[] = {
        {tmp.file("icon.png"), tmp.file("my.key"), tmp.file("my.key"), tmp.file("apps/game.apk"),
         tmp.file("icon.png"), tmp.file("my.key"), tmp.file("my.key"), tmp.file("apps/game.apk")},
        {tmp.file("deleted.png"), tmp.file("gone.key"), tmp.file("none.key"), tmp.file("noapps/game.apk"),
         "", "", "", ""},
        {tmp.file("folder.png"), tmp.path(), "", "game.apk", "", "", "", ""},
    };
    for (const auto &c : cases) {
        // The path elements follow configXml's elements as plain text rather than CDATA.
        const QByteArray config = configXml() + "<ApplicationIcon>" + c.icon.toUtf8() + "</ApplicationIcon><keyStorePath>" +
                                  c.key.toUtf8() + "</keyStorePath><newKeyStorePath>" + c.newKey.toUtf8() +
                                  "</newKeyStorePath><apkPath>" + c.apk.toUtf8() + "</apkPath>";
        writeFile(tmp.file("paths.xml"),
                  projectXml(config, "<music musicName=\"m\" musicFile=\"/gone/song.mp3\" musicIcon=\"/gone/i.png\"/>"));
        project.readProject(tmp.file("paths.xml"));
        EXPECT_EQ(user.applicationIcon, c.wantIcon) << c.icon.toStdString();
        EXPECT_EQ(user.keyStorePath, c.wantKey) << c.key.toStdString();
        EXPECT_EQ(user.newKeyStorePath, c.wantNewKey) << c.newKey.toStdString();
        EXPECT_EQ(user.apkPath, c.wantApk) << c.apk.toStdString();
        EXPECT_EQ(project.song(0)->musicFile, "/gone/song.mp3");
        EXPECT_EQ(project.song(0)->musicIcon, "/gone/i.png");
    }
}

// Covers text that is not XML, a cut-off document, a missing config or musics, an empty, textual
// or missing application type, and a value holding nested elements. Each refused file raises
// EAppError naming the path and, where given, the problem. Settings, songs, path and modified flag
// stay as they were. A missing file throws too.
TEST_F(ProjectFileTest, FailedLoadChangesNothing)
{
    const struct { const char *name; QByteArray content; const char *problem; } cases[] = {
        {"not-xml.xml", "this is not XML", "well-formed"},
        {"empty.xml", "", ""},
        {"broken.xml", projectXml(configXml(), "<music>").left(120), ""},
        {"no-config.xml", "<project><musics/></project>", "\"config\""},
        {"no-musics.xml", "<project><config>" + configXml() + "</config></project>", "\"musics\""},
        {"type-empty.xml", projectXml(configXml(""), ""), "ApplicationType"},
        {"type-text.xml", projectXml(configXml("abc"), ""), "\"abc\""},
        {"type-missing.xml",
         projectXml("<ApplicationName>x</ApplicationName><VersionCode>4</VersionCode>", ""), "ApplicationType"},
        {"nested-value.xml", projectXml("<ApplicationName><a><b/></a></ApplicationName>" + configXml(), ""), ""},
    };
    fillProject();
    const Snapshot before = snapshot(project);
    for (const auto &c : cases) {
        const QString path = tmp.file(c.name);
        writeFile(path, c.content);
        try {
            project.readProject(path);
            ADD_FAILURE() << c.name << " was accepted";
        } catch (const EAppError &e) {
            EXPECT_TRUE(e.message().contains(path)) << e.message().toStdString();
            // An empty problem string is contained in every message, so those cases check only the
            // path.
            EXPECT_TRUE(e.message().contains(c.problem)) << e.message().toStdString();
        }
        EXPECT_EQ(snapshot(project), before) << c.name;
    }
    EXPECT_THROW(project.readProject(tmp.file("missing.xml")), EAppError);
    EXPECT_EQ(snapshot(project), before);
}

// A write into a missing folder, or onto a path that is a directory, throws. The earlier file
// keeps its bytes, path and modified flag are unchanged, and the folder still holds only
// saved.xml.
TEST_F(ProjectFileTest, FailedWriteKeepsFileAndState)
{
    fillProject();
    ASSERT_TRUE(project.writeProject(tmp.file("saved.xml")));
    const QByteArray saved = readFile(tmp.file("saved.xml"));
    project.addSong(makeSong("new", {}));
    project.setModified(true);

    EXPECT_THROW(project.writeProject(tmp.file("no/such/folder/p.xml")), EAppError);
    QDir().mkpath(tmp.file("dir.xml"));
    EXPECT_THROW(project.writeProject(tmp.file("dir.xml")), EAppError);
    EXPECT_EQ(project.projectPath(), tmp.file("saved.xml"));
    EXPECT_TRUE(project.isModified());
    EXPECT_EQ(readFile(tmp.file("saved.xml")), saved);
    EXPECT_EQ(QDir(tmp.path()).entryList(QDir::Files), QStringList({"saved.xml"}));  // no temporary left behind
}

// projectFileName returns the part after the last slash or backslash, and "New game" when the path
// is empty or blank.
TEST_F(ProjectFileTest, NamesForCaptionAndQuestions)
{
    EXPECT_EQ(project.projectFileName(), "New game");
    project.setProjectPath("   ");
    EXPECT_EQ(project.projectFileName(), "New game");
    project.setProjectPath("/home/me/Projects/My song.xml");
    EXPECT_EQ(project.projectFileName(), "My song.xml");
    project.setProjectPath("C:\\Projects\\Old.xml");
    EXPECT_EQ(project.projectFileName(), "Old.xml");
    user.ApplicationName = "Beat";
    EXPECT_EQ(project.caption(), "Tunorama-Beat");
}

// Trace: a, b, c. Adding null adds nothing. Exchanging 0 and 2 gives c, b, a. Exchanging 0 with 3
// and removing at -1 or 3 are out of range and change nothing. Removing 1 then leaves c, a.
TEST_F(ProjectFileTest, SongListEditing)
{
    project.addSong(makeSong("a", {}));
    project.addSong(makeSong("b", {}));
    project.addSong(makeSong("c", {}));
    project.addSong(nullptr);
    project.exchangeSongs(0, 2);
    project.exchangeSongs(0, 3);
    project.removeSong(-1);
    project.removeSong(3);
    ASSERT_EQ(project.songCount(), 3);
    EXPECT_EQ(project.song(0)->musicName, "c");
    EXPECT_EQ(project.song(2)->musicName, "a");
    EXPECT_EQ(project.song(3), nullptr);
    {
        // The shared pool lists the same song objects as the project, in the same order.
        const auto pool = project.sharedPool();
        ASSERT_EQ(pool->count(), 3);
        EXPECT_EQ(pool->list().at(1), project.song(1));
    }
    project.removeSong(1);
    EXPECT_EQ(project.song(1)->musicName, "a");
    project.clearSongs();
    EXPECT_EQ(project.songCount(), 0);
}

namespace {

// Reads path both ways into fresh projects: both must accept it with the same result, or
// both refuse it with the same message. Returns whether the song-by-song read kept to it.
bool readsAgree(const QString &path, const char *name)
{
    // Separate users, because each project loads its settings into the user it was built with.
    TUser wholeUser, songUser;
    TProject whole(wholeUser), bySong(songUser);
    QString wholeError, songError;
    try {
        whole.readProject(path, TProject::ReadWholeDocument);
    } catch (const EAppError &e) {
        wholeError = e.message();
    }
    try {
        bySong.readProject(path, TProject::ReadBySong);
    } catch (const EAppError &e) {
        songError = e.message();
    }
    EXPECT_EQ(songError.toStdString(), wholeError.toStdString()) << name;
    EXPECT_EQ(snapshot(bySong), snapshot(whole)) << name;
    // A read asked to take the whole document must never report itself as song by song.
    EXPECT_FALSE(whole.lastReadWasBySong()) << name;
    // False when the file was refused, or when the read asked to go song by song did not report
    // doing so.
    return songError.isEmpty() && bySong.lastReadWasBySong();
}

// Re-encodes UTF-8 text as UTF-16 behind an FF FE mark by copying QString's 16-bit units, while
// the declaration inside still names utf-8.
QByteArray toUtf16(const QByteArray &utf8)
{
    const QString text = QString::fromUtf8(utf8);
    QByteArray out("\xFF\xFE", 2);
    out.append(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
    return out;
}

} // namespace

// Both read modes must agree on every document, and the flag says whether the song-by-song read
// must also report being used. It must for blanks, marks, markup inside quoted attributes,
// entities, a repeated attribute, a second musics and musics before config. It must not for
// comments, CDATA or instructions holding an end tag, nested or oddly closed songs, anything but
// blanks between songs, other encodings, broken input and refused settings.
TEST_F(ProjectFileTest, SongBySongReadAgreesWithWholeDocument)
{
    const QByteArray songs =
        "<music musicName=\"a\" musicFile=\"/m/a.mp3\" musicIcon=\"/m/a.png\"><rhythm level=\"4\">"
        "<point flag=\"1\" time=\"2.0\" position=\"1\"/><point flag=\"1\" time=\"1.5\" position=\"4\"/></rhythm>"
        "<rhythm level=\"6\"/></music><music musicName=\"b\"/>";
    const QByteArray head = "<?xml version=\"1.0\" encoding=\"utf-8\"?><project><config>" + configXml() + "</config>";
    const struct { const char *name; QByteArray content; bool bySong; } cases[] = {
        {"plain", projectXml(configXml(), songs), true},
        {"blanks", projectXml(configXml(), " \r\n\t" + songs + "\n  <music/> \t"), true},
        {"only blanks", projectXml(configXml(), " \n "), true},
        {"byte-order mark", "\xEF\xBB\xBF" + projectXml(configXml(), songs), true},
        {"quoted > and />", projectXml(configXml(), "<music musicName=\"x/>y>\" musicFile='q\"/>'/>" + songs), true},
        {"entities", projectXml(configXml(), "<music musicName=\"a &amp; &#x263A; &lt;&custom;\"/>"), true},
        {"repeated attribute", projectXml(configXml(), "<music musicName=\"one\" musicName=\"two\"/>"), true},
        {"second musics", head + "<musics>" + songs + "</musics><musics><music musicName=\"late\"/></musics></project>",
         true},
        {"musics before config",
         "<project><musics>" + songs + "</musics><config>" + configXml() + "</config></project>", true},
        {"comment holds the end", projectXml(configXml(), "<music musicName=\"c\"><!-- </music> --><rhythm/></music>" + songs),
         false},
        {"CDATA holds the end",
         projectXml(configXml(), "<music musicName=\"c\"><![CDATA[</music>]]><rhythm level=\"2\"/></music>"), false},
        {"instruction holds the end", projectXml(configXml(), "<music><?pi </music>?><rhythm/></music>"), false},
        {"attribute holds the end", projectXml(configXml(), "<music musicName=\"</music>\"><rhythm/></music>"), true},
        {"attribute holds the start", projectXml(configXml(), "<music musicName=\"<music>\"><rhythm/></music>"), true},
        {"nested music",
         projectXml(configXml(), "<music><rhythm level=\"3\"><music></music><point time=\"2.0\"/></rhythm></music>"),
         false},
        {"end tag with a blank", projectXml(configXml(), "<music musicName=\"s\"><rhythm/></music ><music/>"), false},
        {"comment between", projectXml(configXml(), songs + "<!-- x -->" + songs), false},
        {"text between", projectXml(configXml(), songs + "text" + songs), false},
        {"other element between", projectXml(configXml(), songs + "<musicx/><other/>" + songs), false},
        {"musics inside a value",
         projectXml("<ApplicationName><![CDATA[<musics><music musicName=\"fake\"/>]]></ApplicationName>" + configXml(),
                    songs),
         true},
        {"musics in a comment first", head + "<!-- <musics><music/></musics> --><musics>" + songs + "</musics></project>",
         true},
        {"musics not under the root",
         head + "<x><musics><music musicName=\"deep\"/></musics></x><musics>" + songs + "</musics></project>", false},
        {"doctype mentions musics",
         "<!DOCTYPE project [<!ELEMENT musics ANY>]>" + projectXml(configXml(), songs).mid(38), true},
        {"empty musics tag", head + "<musics/></project>", false},
        {"latin-1", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><project><config>" + configXml() +
                        "</config><musics><music musicName=\"caf\xE9\"/></musics></project>",
         false},
        {"UTF-16", toUtf16(projectXml(configXml(), songs)), false},
        {"broken song", projectXml(configXml(), songs + "<music><rhythm></music>"), false},
        {"zero byte cuts a song short", projectXml(configXml(), QByteArray("<music /\0\0c x=\"b\"/>", 18) + songs), false},
        {"unclosed musics", head + "<musics>" + songs, false},
        {"refused settings", projectXml(configXml("abc"), songs), false},
        {"refused settings and broken song", projectXml(configXml("abc"), "<music><rhythm></music>"), false},
        {"no config", "<project><musics>" + songs + "</musics></project>", false},
    };
    for (const auto &c : cases) {
        const QString path = tmp.file("agree.xml");
        writeFile(path, c.content);
        EXPECT_EQ(readsAgree(path, c.name), c.bySong) << c.name;
    }
}

// A written project reads back song by song. A song named "</music>" goes out escaped in its
// attribute, and songs and settings come back equal.
TEST_F(ProjectFileTest, WrittenProjectsReadSongBySong)
{
    user.ApplicationName = "<musics><music>";  // markup in a value must not confuse the cut
    project.addSong(makeSong("</music>", {{4, {12.5, 0.5}}, {2, {}}}));
    project.addSong(makeSong("two", {}));
    ASSERT_TRUE(project.writeProject(tmp.file("p.xml")));
    const Snapshot written = snapshot(project);
    TUser other;
    TProject loaded(other);
    loaded.readProject(tmp.file("p.xml"));
    EXPECT_TRUE(loaded.lastReadWasBySong());
    EXPECT_EQ(other.ApplicationName, user.ApplicationName);
    EXPECT_EQ(snapshot(loaded).songs, written.songs);
}

// Parsing the written bytes with pugixml and saving them raw in UTF-8 must reproduce them exactly.
// The escaping and point markup are thus what the library itself would write.
TEST_F(ProjectFileTest, WrittenFileIsWhatTheDocumentSaves)
{
    // Start tags with every kind of escaping, around points that go out as preformatted markup.
    user.ApplicationName = QString::fromUtf8("Tab\there, line\nbreak & <ünïcødé>");
    project.addSong(makeSong(QString::fromUtf8("a & \"b\" <c> 'd'\t\r\n☺"), {{4, {1.0, 0.5}}, {0, {}}, {-7, {2.5}}}));
    project.addSong(makeSong("plain", {{2, {}}}));
    project.addSong(makeSong("none", {}));
    ASSERT_TRUE(project.writeProject(tmp.file("p.xml")));
    const QByteArray written = readFile(tmp.file("p.xml"));

    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_buffer(written.constData(), size_t(written.size()), pugi::parse_default | pugi::parse_declaration));
    // Collects pugixml's output into a QByteArray so it can be compared with the file.
    struct ToBytes : pugi::xml_writer {
        QByteArray out;
        void write(const void *data, size_t size) override { out.append(static_cast<const char *>(data), qsizetype(size)); }
    } saved;
    doc.save(saved, "", pugi::format_raw, pugi::encoding_utf8);
    EXPECT_EQ(written.toStdString(), saved.out.toStdString());
    // A negative level keeps its sign, and its single point is written in full inside it.
    EXPECT_TRUE(written.contains("<rhythm level=\"-7\"><point flag=\"1\" time=\"2.5\" position=\"0\"/></rhythm></music>"));
}

// Each time is written from its whole-millisecond count, with trailing zeros dropped but at least
// one decimal kept. 1.999999 gives 2000 ms, written as "2.0". -1e-7 rounds to 0 ms, written as
// "0.0" with no sign. DotTimeText must give the same text as the file.
TEST_F(ProjectFileTest, PointTimesAreWrittenFromTheirWholeMilliseconds)
{
    const QString fallback = QStringLiteral("fallback");
    const std::pair<double, QString> cases[] = {
        {0.0, "0.0"}, {-0.0, "0.0"}, {0.1, "0.1"}, {0.05, "0.05"}, {0.15, "0.15"}, {12.3, "12.3"},
        {12.34, "12.34"}, {12.345, "12.345"}, {12.3456, "12.346"}, {12.3454, "12.345"}, {1.001, "1.001"},
        {1.01, "1.01"}, {1.999999, "2.0"}, {0.0625, "0.062"}, {0.099, "0.099"}, {-0.3, "-0.3"},
        {-7.5, "-7.5"}, {-12.25, "-12.25"}, {-1e-7, "0.0"}, {2.0000000001, "2.0"},
        {123456789012.3, "123456789012.3"},
        // Beyond whole milliseconds the general number text takes over.
        {99999999999999.9, fallback}, {1e14, fallback}, {1e15 + 0.5, fallback}, {1e300, fallback},
        {-1e300, fallback},
    };
    auto level = std::make_unique<TLevelInfo>(1);
    // insertDot at the current count appends without sorting. The file therefore lists the times
    // in case order, and the loop below can read them one after another.
    for (const auto &c : cases)
        level->insertDot(level->dotCount(), std::make_unique<TDotInfo>(c.first, 0));
    auto song = std::make_unique<TRhythmInfo>();
    song->addLevel(std::move(level));
    project.addSong(std::move(song));
    ASSERT_TRUE(project.writeProject(tmp.file("t.xml")));

    const QByteArray written = readFile(tmp.file("t.xml"));
    qsizetype at = 0;
    for (const auto &[time, text] : cases) {
        // Starting from the end of the previous match, each search finds the next point's time
        // attribute.
        at = written.indexOf("time=\"", at);
        ASSERT_GE(at, 0);
        at += 6;
        // Takes the text between the opening quote and the next quote.
        const QString found = QString::fromLatin1(written.mid(at, written.indexOf('"', at) - at));
        EXPECT_EQ(found, text == fallback ? FloatToText(time, 2, 1) : text) << time;
        EXPECT_EQ(DotTimeText(time), found) << time;
    }
}
