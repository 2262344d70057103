/*
 * Checks TPulsoraPublish, which fills a template folder that has already been copied, using a pool
 * of songs and the user's settings. It writes numbered music and icon files, a musics.xml with
 * config and rhythm data, a language.xml of texts, and the user's pictures in place of template
 * ones. The GameContent fixture loads the English message table so raised errors can be compared
 * with FormatMessage text. It also writes real PNG and JPEG sources and fills a pool that shares
 * its songs with a second pool that frees them. Tests run copyResources and read the files back,
 * parsing the XML with pugixml to check order, attributes and CDATA nodes.
 */
#include "AppError.h"
#include "AppUtils.h"
#include "PipelineTestSupport.h"
#include "TestSupport.h"
#include "uLanguage.h"
#include "uMusicPublish.h"
#include "uMusicResource.h"
#include "uRhythmPool.h"
#include "uUserConfig.h"

#include <gtest/gtest.h>
#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <cerrno>
#include <array>
#include <functional>
#include <pugixml.hpp>

using namespace testsupport;
using namespace pipelinetest;

namespace {

class GameContent : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetProgramFolder(programDir() + "/");
        LoadMessageTable(programDir() + "/Language/English.lng");
        // The message table must be loaded before expected texts are formatted, and the assertion
        // keeps tests from comparing two empty strings.
        ASSERT_FALSE(MessageText(117).isEmpty());

        writeFile(tmp.file("songs/Track.MP3"), "mp3 bytes of A");
        writeFile(tmp.file("songs/b.wav"), "wav bytes of B");
        writeFile(tmp.file("songs/noext"), "bytes of C");
        writeFile(tmp.file("pics/a.png"), pictureBytes(Qt::red, "PNG"));
        writeFile(tmp.file("pics/b.jpg"), pictureBytes(Qt::blue, "JPEG"));
        writeFile(tmp.file("pics/key.png"), pictureBytes(Qt::yellow, "PNG"));
        writeFile(tmp.file("pics/logo.jpg"), pictureBytes(Qt::cyan, "JPEG"));

        // Song A's dots are out of time order, and two times are exact halves of a millisecond
        // (0.0625 s is 62.5 ms), so the output shows both sorting and rounding.
        songs.put(song("Song ]]> A", tmp.file("songs/Track.MP3"), tmp.file("pics/a.png"),
                       {{4, {{1.2, 2}, {0.0625, 0}, {0.1875, 4}}}, {8, {{2.5, 3}}}}));
        songs.put(song("B", tmp.file("songs/b.wav"), tmp.file("pics/b.jpg"), {{6, {}}}));
        // Song C has no levels and reuses A's icon.
        songs.put(song("C", tmp.file("songs/noext"), tmp.file("pics/a.png"), {}));

        // The template's own pictures, as the template copy leaves them.
        for (const char *name : {"res/drawable/icon.png", "res/drawable-mdpi/welcomelogo.png",
                                 "res/drawable-mdpi/ad_preload.jpg", "res/drawable-mdpi/key.png",
                                 "res/drawable-mdpi/piano.jpg", "res/drawable-mdpi/piano_down.jpg"})
            writeFile(build + name, "template picture");

        // Only some language texts are set; the rest must come out empty. wantExit holds CDATA
        // markers of its own, and the song name holds "]]>".
        user.adUrl = "https://example.com/ad";
        user.speed = 210;
        user.lng_Exit = "Quit";
        user.lng_WantExit = "Leave <![CDATA[now]]>?";
        user.lng_Fraction = "Score";
        user.gameLogo = tmp.file("pics/logo.jpg");
        user.keyupIcon = tmp.file("pics/key.png");
    }
    void TearDown() override { SetProgramFolder(QString()); }

    TempDir tmp;
    QString build = tmp.file("build") + "/";
    // songs does not own its entries. owner is declared after songs, so it is destroyed first and
    // frees them, while songs only drops its pointers.
    TRhythmInfoPool songs{TRhythmInfoPool::SharesSongs};
    TRhythmInfoPool owner;  // releases the songs
    TUser user;

    // This body runs before any member is destroyed, so both pools are alive while the songs
    // change hands.
    ~GameContent() override
    {
        for (TRhythmInfo *s : songs.list())
            owner.put(s);
    }
};

TEST_F(GameContent, WritesNumberedFilesSongListTextsAndPictures)
{
    // Files of the same names from an earlier run are replaced whole.
    writeFile(build + "assets/music1.MP3", "an older music file, longer than the new one");
    // Each leftover is longer than the new content, so an overwrite in place would leave trailing
    // bytes; the exact comparisons below rule that out.
    writeFile(build + "assets/icon3.png", "an older icon");
    TPulsoraPublish publisher(&songs, user);
    publisher.copyResources(tmp.file("build"), "pub-42");

    // Asset files are numbered by the song's position, from 1, and keep the source's extension
    // exactly as written (MP3, wav or none).
    EXPECT_EQ(readFile(build + "assets/music1.MP3"), "mp3 bytes of A");
    EXPECT_EQ(readFile(build + "assets/music2.wav"), "wav bytes of B");
    EXPECT_EQ(readFile(build + "assets/music3"), "bytes of C");
    // Every icon is converted to PNG, whatever format its source had.
    for (int n : {1, 2, 3}) {
        const QImage icon(build + QString("assets/icon%1.png").arg(n));
        ASSERT_FALSE(icon.isNull()) << n;
        EXPECT_TRUE(readFile(build + QString("assets/icon%1.png").arg(n)).startsWith("\x89PNG"));
    }
    // icon2 comes from the blue JPEG, so its pixel shows that each icon belongs to its own song.
    EXPECT_GT(QImage(build + "assets/icon2.png").pixelColor(1, 1).blue(), 200);

    // The declaration the game expects, no indentation, values as CDATA.
    EXPECT_TRUE(readFile(build + "assets/musics.xml")
                    .startsWith("<?xml version=\"1.0\" encoding=\"utf-8\"?><musics line=\"5\"><config>"
                                "<publishId><![CDATA[pub-42]]></publishId>"
                                "<adUrl><![CDATA[https://example.com/ad]]></adUrl>"
                                "<adPosition><![CDATA[bottom]]></adPosition><speed><![CDATA[210]]></speed>"
                                "</config><music musicName=\"Song ]]> A\""))
        << readFile(build + "assets/musics.xml").left(400).toStdString();
    // The text's own CDATA markers do not reach the file: it reads "Leave now?" inside a single
    // section that an inner "]]>" would close early.
    EXPECT_TRUE(readFile(build + "assets/language.xml")
                    .startsWith("<?xml version=\"1.0\" encoding=\"utf-8\"?><international>"
                                "<exit><![CDATA[Quit]]></exit><wantExit><![CDATA[Leave now?]]></wantExit>"
                                "<ok><![CDATA[]]></ok>"))
        << readFile(build + "assets/language.xml").left(400).toStdString();

    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_file(QFile::encodeName(build + "assets/musics.xml").constData()));
    const pugi::xml_node root = doc.child("musics");
    EXPECT_STREQ(root.attribute("line").value(), "5");
    const pugi::xml_node config = root.first_child();
    EXPECT_STREQ(config.name(), "config");
    // The four config children come in this order, each holding one CDATA node; speed is written
    // as the text of the number 210.
    const char *configExpected[][2] = {{"publishId", "pub-42"}, {"adUrl", "https://example.com/ad"},
                                       {"adPosition", "bottom"}, {"speed", "210"}};
    pugi::xml_node item = config.first_child();
    for (const auto &e : configExpected) {
        ASSERT_TRUE(item) << e[0];
        EXPECT_STREQ(item.name(), e[0]);
        EXPECT_EQ(item.first_child().type(), pugi::node_cdata) << e[0];
        EXPECT_STREQ(item.child_value(), e[1]);
        item = item.next_sibling();
    }

    struct Music { const char *name, *file, *icon, *level; std::vector<std::array<const char *, 2>> points; };
    // Song A gives one music element per level, and B's dotless level gives an empty rhythm. C
    // gives none, although its file was copied. Point (0.0625, 0) becomes time 62, position 1:
    // 62.5 ms rounds to the even 62 and lanes count from 1. Points are listed by time, not in the
    // order they were added.
    const std::vector<Music> expected{
        {"Song ]]> A", "music1.MP3", "icon1.png", "4", {{"62", "1"}, {"188", "5"}, {"1200", "3"}}},
        {"Song ]]> A", "music1.MP3", "icon1.png", "8", {{"2500", "4"}}},
        {"B", "music2.wav", "icon2.png", "6", {}},
    };
    size_t i = 0;
    for (pugi::xml_node music = config.next_sibling(); music; music = music.next_sibling(), ++i) {
        ASSERT_LT(i, expected.size());
        const Music &m = expected[i];
        EXPECT_STREQ(music.name(), "music");
        std::vector<std::string> attrs;
        for (pugi::xml_attribute a : music.attributes())
            attrs.push_back(std::string(a.name()) + "=" + a.value());
        // Attribute order is checked as well, since the vectors compare element by element.
        EXPECT_EQ(attrs, (std::vector<std::string>{std::string("musicName=") + m.name,
                                                   std::string("musicFile=") + m.file,
                                                   std::string("musicIcon=") + m.icon,
                                                   std::string("musicLevel=") + m.level}));
        const pugi::xml_node rhythm = music.first_child();
        EXPECT_STREQ(rhythm.name(), "rhythm");
        EXPECT_FALSE(rhythm.next_sibling());
        size_t p = 0;
        for (pugi::xml_node point : rhythm.children()) {
            ASSERT_LT(p, m.points.size());
            std::vector<std::string> pa;
            for (pugi::xml_attribute a : point.attributes())
                pa.push_back(std::string(a.name()) + "=" + a.value());
            // Each point carries flag=1 before its time and position.
            EXPECT_EQ(pa, (std::vector<std::string>{"flag=1", std::string("time=") + m.points[p][0],
                                                    std::string("position=") + m.points[p][1]}));
            ++p;
        }
        EXPECT_EQ(p, m.points.size());
    }
    EXPECT_EQ(i, expected.size());

    pugi::xml_document lang;
    ASSERT_TRUE(lang.load_file(QFile::encodeName(build + "assets/language.xml").constData()));
    std::vector<std::string> texts;
    for (pugi::xml_node n : lang.child("international").children())
        texts.push_back(std::string(n.name()) + "=" + n.child_value());
    // All eleven text elements are written in this fixed order, and unset ones are empty.
    EXPECT_EQ(texts, (std::vector<std::string>{"exit=Quit", "wantExit=Leave now?", "ok=", "cancel=", "song=",
                                               "time=", "difficult=", "record=", "combo=", "accuracy=",
                                               "fraction=Score"}));

    // Author's pictures where set, in the format the name asks for; the template's elsewhere.
    const QString mdpi = build + "res/drawable-mdpi/";
    EXPECT_TRUE(readFile(mdpi + "welcomelogo.png").startsWith("\x89PNG"));
    EXPECT_TRUE(readFile(mdpi + "key.png").startsWith("\x89PNG"));
    EXPECT_TRUE(readFile(mdpi + "piano.jpg").startsWith("\xff\xd8"));
    // The red pixel shows that piano.jpg was drawn from the red a.png source and saved as JPEG, as
    // its extension asks.
    EXPECT_GT(QImage(mdpi + "piano.jpg").pixelColor(1, 1).red(), 200);
    EXPECT_EQ(readFile(mdpi + "piano_down.jpg"), "template picture");
    EXPECT_EQ(readFile(mdpi + "ad_preload.jpg"), "template picture");
    EXPECT_EQ(readFile(build + "res/drawable/icon.png"), "template picture");

    // The project's own songs keep their paths.
    EXPECT_EQ(songs.list()[0]->musicFile, tmp.file("songs/Track.MP3"));
    EXPECT_EQ(songs.list()[1]->musicIcon, tmp.file("pics/b.jpg"));
}

TEST_F(GameContent, EmptyProjectGivesConfigOnly)
{
    // An empty pool still writes musics.xml, with config as the root's only child.
    TRhythmInfoPool none(TRhythmInfoPool::SharesSongs);
    TPulsoraPublish publisher(&none, user);
    publisher.copyResources(build, QString());
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_file(QFile::encodeName(build + "assets/musics.xml").constData()));
    const pugi::xml_node root = doc.child("musics");
    EXPECT_STREQ(root.first_child().name(), "config");
    EXPECT_FALSE(root.first_child().next_sibling());
    // A null publisher id becomes an empty CDATA node rather than a missing one.
    const pugi::xml_node publishId = root.first_child().child("publishId");
    EXPECT_EQ(publishId.first_child().type(), pugi::node_cdata);
    EXPECT_STREQ(publishId.child_value(), "");
}

TEST_F(GameContent, MillisecondsRoundHalvesToEven)
{
    // The four quarter-step times are exact in binary, so each times 1000 is an exact half: 62.5
    // becomes 62, 187.5 becomes 188, 312.5 becomes 312 and 437.5 becomes 438, each going to the
    // even neighbour. Values off the half round normally: 0.6 ms gives 1.
    const std::pair<double, qint64> cases[] = {
        {0.0, 0}, {0.0625, 62}, {0.1875, 188}, {0.3125, 312}, {0.4375, 438},
        {1.2, 1200}, {12.3, 12300}, {0.0004, 0}, {0.0006, 1}, {240.25, 240250},
    };
    for (const auto &[seconds, ms] : cases)
        EXPECT_EQ(TPulsoraPublish::SecondsToMilliseconds(seconds), ms) << seconds;
}

TEST_F(GameContent, MissingSourcesStopWithTheirMessages)
{
    {
        TRhythmInfoPool pool(TRhythmInfoPool::OwnsSongs);
        pool.put(song("X", tmp.file("songs/gone.mp3"), tmp.file("pics/a.png"), {{2, {}}}));
        TPulsoraPublish publisher(&pool, user);
        try {
            publisher.copyResources(build, QString());
            FAIL() << "a missing song must stop the build";
        } catch (const EAppError &e) {
            // The song copy fails before musics.xml is written. The target keeps the source's
            // lower-case extension (music1.mp3), and ENOENT is passed as the error number.
            EXPECT_EQ(e.message(), FormatMessage(117, {tmp.file("songs/gone.mp3"), build + "assets/music1.mp3", ENOENT}));
        }
        EXPECT_FALSE(QFileInfo::exists(build + "assets/musics.xml"));
    }
    {
        TRhythmInfoPool pool(TRhythmInfoPool::OwnsSongs);
        pool.put(song("X", tmp.file("songs/b.wav"), tmp.file("pics/gone.png"), {{2, {}}}));
        TPulsoraPublish publisher(&pool, user);
        try {
            publisher.copyResources(build, QString());
            FAIL() << "a missing icon must stop the build";
        } catch (const EAppError &e) {
            // A missing icon is reported with message 70 and only its own path.
            EXPECT_EQ(e.message(), FormatMessage(70, {tmp.file("pics/gone.png")}));
        }
    }
    {
        // A picture whose target folder the template did not provide.
        TRhythmInfoPool none(TRhythmInfoPool::SharesSongs);
        TempDir bare;
        // This changes the fixture's user only for this test. The bare folder has no res/drawable,
        // so copying the application icon fails with the source, the target and ENOENT.
        user.applicationIcon = tmp.file("pics/a.png");
        TPulsoraPublish publisher(&none, user);
        const QString target = bare.path() + "/res/drawable/icon.png";
        try {
            publisher.copyResources(bare.path(), QString());
            FAIL() << "a missing picture folder must stop the build";
        } catch (const EAppError &e) {
            EXPECT_EQ(e.message(), FormatMessage(95, {tmp.file("pics/a.png"), target, ENOENT}));
        }
    }
}

TEST_F(GameContent, AssetFileThatCannotBeWrittenReportsTheWriteError)
{
    TPulsoraPublish publisher(&songs, user);
    const QString folder = tmp.file("no such folder") + "/";
    // Both writers get a file in a folder that does not exist, so opening it fails.
    const std::pair<QString, std::function<void(const QString &)>> writers[] = {
        {folder + "musics.xml", [&](const QString &f) { publisher.WriteMusicsXml(songs, "pub", f); }},
        {folder + "language.xml", [&](const QString &f) { publisher.WriteLanguageXml(f); }},
    };
    for (const auto &[file, write] : writers) {
        try {
            write(file);
            ADD_FAILURE() << "no error writing " << file.toStdString();
        } catch (const EAppError &e) {
            // The writer's own text naming the file, not the message for a document that failed to build.
            EXPECT_TRUE(e.message().contains(file)) << e.message().toStdString();
            // The error must differ from messages 123 and 124 for the same file, and no partial
            // file may remain.
            EXPECT_NE(e.message(), FormatMessage(123, {file}));
            EXPECT_NE(e.message(), FormatMessage(124, {file}));
        }
        EXPECT_FALSE(QFileInfo::exists(file));
    }
}

TEST(PulsoraResource, CarriesTheTemplateContract)
{
    // This is a plain test, so it sets the program folder itself and clears it at the end.
    SetProgramFolder(programDir() + "/");
    TPulsoraAdmobResource resource;
    EXPECT_EQ(resource.getRootPath(), programDir() + "/Resources/Pulsora/");
    // These indexes are the numbers that follow package, version name, app name and shown name in
    // the manifest command checked in PublishTest, and 1736 is the offset PrepareManifest patches
    // there.
    EXPECT_EQ(resource.PackageIndex(), 17);
    EXPECT_EQ(resource.VersionNameIndex(), 18);
    EXPECT_EQ(resource.AppIndex(), 21);
    EXPECT_EQ(resource.ShowIndex(), 24);
    EXPECT_EQ(resource.ServiceIndex(), 0);
    EXPECT_EQ(resource.VersionCodePosition(), 1736);
    EXPECT_TRUE(resource.ApplicationFolder().startsWith("Pulsora"));
    // The digest it carries is that of the template the build put beside the program.
    EXPECT_TRUE(resource.ValidateClasses(1));
    EXPECT_FALSE(resource.ValidateClasses(2));
    SetProgramFolder(QString());
}

} // namespace
