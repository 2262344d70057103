// WMA songs go into the game as Ogg Vorbis; a folder of songs becomes a game in two commands.
#include "AppError.h"
#include "AppUtils.h"
#include "SongSynth.h"
#include "TestSupport.h"
#include "uAudioReader.h"
#include "uLanguage.h"
#include "uMusicPublish.h"
#include "uProjectFile.h"
#include "uRhythmPool.h"
#include "uUserConfig.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <pugixml.hpp>
#include <zip.h>

#include <map>

using namespace testsupport;
using namespace songsynth;

namespace {

// What ffprobe says of the file's streams, in its own order of fields, such as "vorbis,44100,2".
QString ffprobe(const QString &file, const char *entries = "codec_name")
{
    // Runs ffprobe on one file and returns the stream values it printed, comma-separated and
    // without the section name (csv=p=0), trimmed. It waits at most a minute and returns whatever
    // was printed by then. A missing tool or a timeout therefore shows up as a failed comparison
    // rather than an exception.
    QProcess p;
    p.start("ffprobe", {"-v", "error", "-show_entries", QString("stream=") + entries, "-of", "csv=p=0", file});
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// The songs of a small game: WAV as written, MP3 and a stereo WMA made from it by ffmpeg.
struct Songs {
    // dir is declared before the paths because members are initialised in declaration order and
    // each path is built with dir.file.
    TempDir dir;
    QString wav = dir.file("songs/First.wav"), mp3 = dir.file("songs/Second.mp3"),
            wma = dir.file("songs/Third Song.WMA");
    Songs()
    {
        // Twelve seconds of sound; the WMA test later checks the converted length against 12.0.
        // Any failed write or conversion throws, so no test runs on half-made songs.
        const Song song = synthesise(12.0, 7);
        // The MP3 and the WMA are both encoded from the WAV, and the WMA is forced to two
        // channels, which the later check for "vorbis,44100,2" relies on.
        if (!writeWav(wav, song.samples, song.rate) || !ffmpegConvert(wav, mp3, {"-c:a", "libmp3lame"})
            || !ffmpegConvert(wav, wma, {"-ac", "2", "-c:a", "wmav2"}))
            throw std::runtime_error("cannot make the songs");
    }
};

class WmaContent : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The program folder points at the build output so the publisher finds its resources
        // there. TearDown clears it again so later tests fall back to the running executable's
        // folder.
        SetProgramFolder(programDir() + "/");
        // The English message table is loaded so that error messages, such as the one naming a
        // broken song, have text.
        LoadMessageTable(programDir() + "/Language/English.lng");
        // Every song added by addSong uses this 8×8 green PNG as its icon.
        writeFile(songs.dir.file("icon.png"), pictureBytes(Qt::green, "PNG", {8, 8}));
        // The build folder and res/drawable-mdpi under it exist before copyResources runs.
        QDir().mkpath(build + "res/drawable-mdpi");
    }
    void TearDown() override { SetProgramFolder(QString()); }

    // Builds a song with one level of difficulty 4 holding a single dot, hands the pointer to the
    // pool and returns it so a test can check the song afterwards. The song's name is the file
    // name without folder or last extension.
    TRhythmInfo *addSong(const QString &file)
    {
        auto *song = new TRhythmInfo;
        song->musicName = GetBaseFileName(file);
        song->musicFile = file;
        song->musicIcon = songs.dir.file("icon.png");
        auto level = std::make_unique<TLevelInfo>(4);
        level->addDot(std::make_unique<TDotInfo>(1.5, 2));
        song->addLevel(std::move(level));
        pool.put(song);
        return song;
    }

    // songs must come before build, which is initialised from songs.dir.
    Songs songs;
    QString build = songs.dir.file("build") + "/";
    TRhythmInfoPool pool;
    TUser user;
};

TEST_F(WmaContent, AWmaSongIsWrittenAsOggVorbisAndTheOthersAsTheyAre)
{
    const QByteArray wmaBytes = readFile(songs.wma);
    // The order of adding sets the asset numbers. The WAV becomes music1, the WMA music2 and the
    // MP3 music3; the WMA keeps its number although its extension changes to ogg.
    addSong(songs.wav);
    const TRhythmInfo *wma = addSong(songs.wma);
    addSong(songs.mp3);
    TPulsoraPublish publisher(&pool, user);
    publisher.copyResources(build, QString());

    const QString assets = build + "assets/";
    // The WAV and MP3 are copied byte for byte, while no WMA of either case is left in assets.
    EXPECT_EQ(readFile(assets + "music1.wav"), readFile(songs.wav));
    EXPECT_EQ(readFile(assets + "music3.mp3"), readFile(songs.mp3));
    EXPECT_FALSE(QFileInfo::exists(assets + "music2.WMA"));
    EXPECT_EQ(QDir(assets).entryList({"*.wma", "*.WMA"}, QDir::Files), QStringList());
    ASSERT_TRUE(QFileInfo::exists(assets + "music2.ogg"));
    // The fields come back in the order asked: codec, rate, channels. So the WMA became a
    // two-channel Vorbis stream at 44100 Hz.
    EXPECT_EQ(ffprobe(assets + "music2.ogg", "codec_name,sample_rate,channels"), "vorbis,44100,2");
    // The same sound, as long as the WMA plays.
    const TDecodedAudio original = DecodeAudioFile(songs.wma), converted = DecodeAudioFile(assets + "music2.ogg");
    // 2048.0 / 44100 is about 46 ms, one block of 2048 samples at 44100 Hz. The converted length
    // may differ from the WMA's by that much, and from the 12 s synthesised by twice that, about
    // 93 ms.
    EXPECT_NEAR(converted.duration(), original.duration(), 2048.0 / 44100);
    EXPECT_NEAR(converted.duration(), 12.0, 2 * 2048.0 / 44100);

    pugi::xml_document musics;
    ASSERT_TRUE(musics.load_file(QFile::encodeName(assets + "musics.xml").constData()));
    std::vector<std::string> files;
    // Each song has a single level, so musics.xml holds one music element per song, in pool order,
    // naming the asset file as renamed.
    for (pugi::xml_node m : musics.child("musics").children("music"))
        files.push_back(m.attribute("musicFile").value());
    EXPECT_EQ(files, (std::vector<std::string>{"music1.wav", "music2.ogg", "music3.mp3"}));

    // The author's song stays where and as it was.
    EXPECT_EQ(wma->musicFile, songs.wma);
    // The pool entry still names the original WMA and the file's bytes are unchanged, so the
    // conversion neither redirects the song nor rewrites its file.
    EXPECT_EQ(readFile(songs.wma), wmaBytes);
    // No temporary or hidden file is left at the top of the build folder after a successful
    // conversion.
    EXPECT_EQ(QDir(build).entryList({"*.tmp", ".*"}, QDir::Files | QDir::Hidden), QStringList());
}

TEST_F(WmaContent, AWmaSongThatCannotBeDecodedStopsTheBuildWithItsName)
{
    const QString broken = songs.dir.file("songs/Broken.wma");
    // A twenty-byte file with a .wma name, which the test expects to fail decoding.
    writeFile(broken, QByteArray("0&\xb2\x75\x8e\x66\xcf\x11 cut short", 20));
    addSong(broken);
    TPulsoraPublish publisher(&pool, user);
    // copyResources must throw EAppError whose message contains the song's full path; returning
    // normally fails the test.
    try {
        publisher.copyResources(build, QString());
        FAIL() << "a broken WMA was packed";
    } catch (const EAppError &e) {
        EXPECT_TRUE(e.message().contains(broken)) << e.message().toStdString();
    }
    // Nothing half-written is left under the package's name.
    EXPECT_EQ(QDir(build + "assets").entryList(QDir::Files | QDir::Hidden), QStringList());
}

// Result of one run of the build tool: its exit code, and its standard output and error as UTF-8.
// The exit code is -1 if the tool did not start or did not exit normally.
struct CliRun {
    int exitCode;
    QString out, err;
};

class NewProject : public ::testing::Test {
protected:
    // Runs the build tool from the program folder with HOME and TMPDIR moved into the test's
    // folder, so files the tool writes in the home or temporary folder land there. The working
    // directory is the songs folder, so relative arguments such as "songs/Second.mp3" resolve
    // inside it.
    CliRun run(const QStringList &args)
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", songs.dir.file("home"));
        env.insert("TMPDIR", songs.dir.file("temp"));
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(songs.dir.path());
        p.start(programDir() + "/tunorama-build", args);
        if (!p.waitForStarted(30000))
            return {-1, {}, "did not start"};
        // Building and signing a package may take minutes, so finishing gets ten minutes while
        // starting gets only thirty seconds.
        p.waitForFinished(600000);
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
                QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
    }
    void SetUp() override
    {
        // home and temp are created up front because run points the tool's environment at them.
        QDir().mkpath(songs.dir.file("home"));
        QDir().mkpath(songs.dir.file("temp"));
        LoadMessageTable(programDir() + "/Language/English.lng");
    }

    Songs songs;
};

TEST_F(NewProject, ThreeSongsBecomeAProjectAndTheProjectASignedGame)
{
    const QByteArray wmaBytes = readFile(songs.wma);
    const QString project = songs.dir.file("games/Three Songs.xml");
    // The arguments mix absolute paths with a relative one, and the project path itself is
    // relative and contains a space.
    const CliRun made = run({"--new-project", "games/Three Songs.xml", songs.wav, "songs/Second.mp3", songs.wma});
    ASSERT_EQ(made.exitCode, 0) << made.out.toStdString() << made.err.toStdString();

    // Reading the project back fills settings with values the tool derived. These are the
    // application name from the project file's base name, the default package prefix, and a
    // package name that begins with a letter.
    TUser settings;
    TProject read(settings);
    ASSERT_NO_THROW(read.readProject(project));
    EXPECT_EQ(settings.ApplicationName, "Three Songs");
    EXPECT_EQ(settings.PackagePrefix, TUser().PackagePrefix);
    ASSERT_FALSE(settings.packageName.isEmpty());
    EXPECT_TRUE(settings.packageName.at(0).isLetter()) << settings.packageName.toStdString();
    ASSERT_EQ(read.songCount(), 3);
    const QString names[] = {"First", "Second", "Third Song"};
    const QString files[] = {songs.wav, songs.mp3, songs.wma};
    for (qint32 i = 0; i < 3; ++i) {
        const TRhythmInfo *song = read.song(i);
        SCOPED_TRACE(song->musicName.toStdString());
        EXPECT_EQ(song->musicName, names[i]);
        // Each song is stored with its absolute path, also the one given as relative, and gets the
        // program's default music icon. The icon paths are compared canonically because either may
        // pass through links.
        EXPECT_EQ(song->musicFile, files[i]);
        EXPECT_EQ(QFileInfo(song->musicIcon).canonicalFilePath(),
                  QFileInfo(programDir() + "/icons/music.png").canonicalFilePath());
        // The default levels, each denser than the one before.
        ASSERT_EQ(song->levelCount(), 3);
        for (qint32 l = 0; l < 3; ++l)
            EXPECT_EQ(song->levelInfo(l)->level, 3 * (l + 1));
        EXPECT_GT(song->levelInfo(0)->dotCount(), 3);
        EXPECT_LE(song->levelInfo(0)->dotCount(), song->levelInfo(1)->dotCount());
        EXPECT_LT(song->levelInfo(1)->dotCount(), song->levelInfo(2)->dotCount());
    }

    const QString apk = songs.dir.file("out/three.apk");
    // --new-keystore creates the keystore at the given path with the given password. apksigner
    // verify exiting with 0 shows the package is signed.
    const CliRun built = run({project, "-o", apk, "--keystore", songs.dir.file("keys/three.keystore"),
                              "--storepass", "three-pass", "--new-keystore"});
    ASSERT_EQ(built.exitCode, 0) << built.out.toStdString() << built.err.toStdString();
    QProcess verify;
    verify.start("apksigner", {"verify", apk});
    verify.waitForFinished(120000);
    EXPECT_EQ(verify.exitCode(), 0) << verify.readAll().toStdString();

    const std::map<QString, ZipEntry> entries = readZip(apk);
    for (const auto &[name, entry] : entries)
        EXPECT_FALSE(name.endsWith(".wma", Qt::CaseInsensitive)) << name.toStdString();
    ASSERT_TRUE(entries.count("assets/music3.ogg"));
    EXPECT_EQ(entries.at("assets/music1.wav").data, readFile(songs.wav));
    EXPECT_EQ(entries.at("assets/music2.mp3").data, readFile(songs.mp3));
    // The OGG is written out to disk so ffprobe can read it.
    writeFile(songs.dir.file("unpacked/music3.ogg"), entries.at("assets/music3.ogg").data);
    EXPECT_EQ(ffprobe(songs.dir.file("unpacked/music3.ogg")), "vorbis");

    pugi::xml_document musics;
    const QByteArray xml = entries.at("assets/musics.xml").data;
    ASSERT_TRUE(musics.load_buffer(xml.constData(), size_t(xml.size())));
    std::vector<std::string> musicFiles;
    size_t points = 0;
    // musics.xml holds one music element per level, so with three songs of three levels each,
    // every file name appears three times. Each level's dots become point elements under rhythm,
    // and the total must equal the dots over all levels of the project read back.
    for (pugi::xml_node m : musics.child("musics").children("music")) {
        musicFiles.push_back(m.attribute("musicFile").value());
        points += size_t(std::distance(m.child("rhythm").children("point").begin(),
                                       m.child("rhythm").children("point").end()));
    }
    EXPECT_EQ(musicFiles, (std::vector<std::string>{"music1.wav", "music1.wav", "music1.wav", "music2.mp3",
                                                    "music2.mp3", "music2.mp3", "music3.ogg", "music3.ogg",
                                                    "music3.ogg"}));
    size_t dots = 0;
    for (qint32 i = 0; i < read.songCount(); ++i)
        for (qint32 l = 0; l < read.song(i)->levelCount(); ++l)
            dots += size_t(read.song(i)->levelInfo(l)->dotCount());
    EXPECT_EQ(points, dots);
    EXPECT_EQ(readFile(songs.wma), wmaBytes);
}

// A program folder whose sound engine is missing says so, and writes nothing.
TEST_F(NewProject, AMissingSoundEngineIsNamed)
{
    // The copied program folder gets the tool, the English message table and the default icon, but
    // not the sound engine library, whose name the error message must contain.
    const QString folder = songs.dir.file("program");
    for (const char *file : {"tunorama-build", "Language/English.lng", "icons/music.png"}) {
        QDir().mkpath(QFileInfo(folder + "/" + file).path());
        ASSERT_TRUE(QFile::copy(programDir() + "/" + file, folder + "/" + file)) << file;
    }
    // The copy is made readable, writable and executable by its owner so it can be started.
    QFile::setPermissions(folder + "/tunorama-build", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcess p;
    // The tool is started directly, not through run, so it keeps the test process's environment.
    p.setWorkingDirectory(songs.dir.path());
    const QString out = songs.dir.file("Game.xml");
    p.start(folder + "/tunorama-build", {"--new-project", out, songs.wav});
    ASSERT_TRUE(p.waitForFinished(60000));
    const QString err = QString::fromUtf8(p.readAllStandardError());
    // Exit code 1 marks refused input, unlike 2 for wrong usage in the next test, and the project
    // file is not created.
    EXPECT_EQ(p.exitCode(), 1) << err.toStdString();
    EXPECT_TRUE(err.contains("libtunorama_sound.so")) << err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(out));
}

TEST_F(NewProject, BadInputIsRefusedAndNothingIsWritten)
{
    const QString out = songs.dir.file("Game.xml");
    // A song that does not decode: named, and no project.
    writeFile(songs.dir.file("songs/Broken.mp3"), QByteArray(2000, '\x55'));
    const CliRun broken = run({"--new-project", out, songs.wav, songs.dir.file("songs/Broken.mp3")});
    EXPECT_EQ(broken.exitCode, 1);
    EXPECT_TRUE(broken.err.contains(songs.dir.file("songs/Broken.mp3"))) << broken.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(out));

    // Not a song by its name.
    writeFile(songs.dir.file("songs/cover.png"), pictureBytes(Qt::green, "PNG", {8, 8}));
    const CliRun picture = run({"--new-project", out, songs.dir.file("songs/cover.png")});
    EXPECT_EQ(picture.exitCode, 1);
    EXPECT_TRUE(picture.err.contains(songs.dir.file("songs/cover.png"))) << picture.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(out));

    // An existing file is never replaced.
    writeFile(out, "the author's own project");
    // An existing file at the target path makes the tool fail with exit code 1 and name the path,
    // and the file's content stays as it was.
    const CliRun exists = run({"--new-project", out, songs.wav});
    EXPECT_EQ(exists.exitCode, 1);
    EXPECT_TRUE(exists.err.contains(out)) << exists.err.toStdString();
    EXPECT_EQ(readFile(out), "the author's own project");

    // Wrong usage.
    const QString other = songs.dir.file("Other.xml");
    // Each of these is a usage error with exit code 2 and some message. They are: no songs, a
    // level of 0, an empty item in the level list, a level of 11, an output package together with
    // --new-project, and --levels without --new-project. None of them creates Other.xml.
    for (const QStringList &args : {QStringList{"--new-project", other}, {"--new-project", other, "--levels", "0", songs.wav},
                                    {"--new-project", other, "--levels", "3,,6", songs.wav},
                                    {"--new-project", other, "--levels", "11", songs.wav},
                                    {"--new-project", other, "-o", "x.apk", songs.wav},
                                    {"--levels", "3", songs.dir.file("Game.xml")}}) {
        const CliRun r = run(args);
        EXPECT_EQ(r.exitCode, 2) << args.join(' ').toStdString();
        EXPECT_FALSE(r.err.isEmpty());
    }
    EXPECT_FALSE(QFileInfo::exists(other));

    // Levels as asked, in the order given.
    const CliRun two = run({"--new-project", other, "--levels", "10, 1", songs.wav});
    ASSERT_EQ(two.exitCode, 0) << two.err.toStdString();
    TUser settings;
    TProject read(settings);
    read.readProject(other);
    ASSERT_EQ(read.songCount(), 1);
    ASSERT_EQ(read.song(0)->levelCount(), 2);
    EXPECT_EQ(read.song(0)->levelInfo(0)->level, 10);
    EXPECT_EQ(read.song(0)->levelInfo(1)->level, 1);
    EXPECT_GT(read.song(0)->levelInfo(0)->dotCount(), read.song(0)->levelInfo(1)->dotCount());
}

} // namespace
