// tunorama-build as the author runs it: a child process with arguments.
#include "AppUtils.h"
#include "PipelineTestSupport.h"
#include "TestSupport.h"
#include "uLanguage.h"
#include "uProjectFile.h"
#include "uRhythmPool.h"
#include "uUserConfig.h"

#include <gtest/gtest.h>
#include <QBuffer>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QtEndian>
#include <cmath>
#include <vector>
#include <pugixml.hpp>
#include <zip.h>

using namespace testsupport;
using namespace pipelinetest;

namespace {

// The exit code is -1 when the process did not start or did not exit normally. The tests below
// read 0 as success, 1 as a failed build or bad input, and 2 as wrong usage.
struct CliRun { int exitCode; QString out; QString err; };

// Reads one entry whole. An archive that will not open, or an entry that is absent, gives an empty
// array, which the callers' load_buffer then rejects.
QByteArray zipEntry(const QString &archivePath, const char *name)
{
    int error = 0;
    zip_t *archive = zip_open(QFile::encodeName(archivePath).constData(), ZIP_RDONLY, &error);
    if (!archive)
        return {};
    QByteArray data;
    zip_stat_t st;
    if (zip_stat(archive, name, 0, &st) == 0) {
        data.resize(qsizetype(st.size));
        zip_file_t *f = zip_fopen(archive, name, 0);
        zip_fread(f, data.data(), st.size);
        zip_fclose(f);
    }
    zip_close(archive);
    return data;
}

class Cli : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The tests compare against the same message table the tool prints from.
        LoadMessageTable(programDir() + "/Language/English.lng");
        // Guards the comparisons below, since contains on an empty text would match any output.
        ASSERT_FALSE(MessageText(38).isEmpty());
        // run points HOME and TMPDIR at these folders, so the user's real configuration is never
        // read and leftover build folders can be checked for.
        QDir().mkpath(tmp.file("home"));
        QDir().mkpath(tmp.file("temp"));
        // Only the first bytes look like audio, yet the builds below still succeed with them.
        writeFile(tmp.file("songs/one.wav"), "RIFF fake wave one");
        writeFile(tmp.file("songs/two.ogg"), "OggS fake two");
        writeFile(tmp.file("songs/one.png"), pictureBytes(Qt::red, "PNG"));
        writeFile(tmp.file("songs/two.png"), pictureBytes(Qt::blue, "PNG"));

        TUser settings;
        settings.ApplicationName = "Cli Game";
        settings.PackagePrefix = "com.example.games";
        settings.packageName = "cligame";
        // VersionCode and VersionName are checked later in the package's badging dump.
        settings.VersionCode = 7;
        settings.VersionName = "0.7";
        TProject project(settings);
        auto one = std::make_unique<TRhythmInfo>();
        one->musicName = "First";
        one->musicFile = tmp.file("songs/one.wav");
        one->musicIcon = tmp.file("songs/one.png");
        // Levels 3 and 9, each with as many dots as its value, placed at half-second steps; --info
        // reports them as "level 3: 3 dots".
        for (int value : {3, 9}) {
            auto level = std::make_unique<TLevelInfo>(value);
            for (int d = 0; d < value; ++d)
                level->addDot(std::make_unique<TDotInfo>(0.5 * d, d % 5));
            one->addLevel(std::move(level));
        }
        // This song has no levels, so --info prints nothing after its icon.
        auto two = std::make_unique<TRhythmInfo>();
        two->musicName = "Second";
        two->musicFile = tmp.file("songs/two.ogg");
        two->musicIcon = tmp.file("songs/two.png");
        project.addSong(std::move(one));
        project.addSong(std::move(two));
        ASSERT_TRUE(project.writeProject(projectPath));

        // A look file for --config. Its exit text and speed must reach the package, while its
        // ApplicationName must lose to the project's.
        TUser look(tmp.file("look/Look"));
        look.lng_Exit = "Leave";
        look.speed = 333;
        look.ApplicationName = "Overridden by the project";
        look.SaveConfigs();
    }

    // Runs the built tool from programDir with HOME, TMPDIR and the documents folder redirected
    // into tmp, and with tmp as the working directory. Relative output paths such as out/Cli
    // Game.apk therefore land in tmp.
    CliRun run(const QStringList &args)
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", tmp.file("home"));
        env.insert("TMPDIR", tmp.file("temp"));
        env.insert("XDG_DOCUMENTS_DIR", tmp.file("home/Documents"));
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(tmp.path());
        p.start(programDir() + "/tunorama-build", args);
        // Up to 30 s to start and 5 minutes to finish, since a build runs external tools.
        if (!p.waitForStarted(30000))
            return {-1, {}, "did not start"};
        p.waitForFinished(300000);
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
                QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
    }

    TempDir tmp;
    // Initialised from tmp, which is declared first and so already exists.
    QString projectPath = tmp.file("Project.xml");
    QString lookPath = tmp.file("look/Look.xml");
};

TEST_F(Cli, HelpNamesEveryOption)
{
    // --help must succeed and mention every option the tool accepts.
    const CliRun r = run({"--help"});
    EXPECT_EQ(r.exitCode, 0);
    for (const char *option : {"--info", "--output", "--keystore", "--storepass", "--alias", "--keypass",
                               "--new-keystore", "--owner", "--config", "--publish-id", "--new-project",
                               "--levels", "--help"})
        EXPECT_TRUE(r.out.contains(option)) << option;
}

TEST_F(Cli, InfoListsSettingsSongsAndLevelsWithoutBuilding)
{
    const CliRun r = run({"--info", projectPath});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QStringList lines = r.out.split('\n');
    for (const QString &line : {QString("ApplicationName: Cli Game"), QString("VersionCode: 7"),
                                QString("PackagePrefix: com.example.games"), QString("packageName: cligame"),
                                QString("Songs: 2"), QString("1. First"),
                                "   file: " + tmp.file("songs/one.wav"), "   icon: " + tmp.file("songs/one.png"),
                                QString("   level 3: 3 dots"), QString("   level 9: 9 dots"),
                                QString("2. Second")})
        EXPECT_TRUE(lines.contains(line)) << line.toStdString() << "\n" << r.out.toStdString();
    // The second song has no levels: nothing follows its icon.
    EXPECT_TRUE(r.out.trimmed().endsWith("icon: " + tmp.file("songs/two.png")));
    // Still empty, so --info started no build.
    EXPECT_TRUE(QDir(tmp.file("temp")).isEmpty());
}

TEST_F(Cli, BuildsWithANewStoreThenReusesItUnderTheDefaultAlias)
{
    // The second run below relies on the default alias the tool takes from this file name.
    const QString store = tmp.file("keys/My.Store.keystore");
    // The output path is relative and contains a space; --new-keystore creates the store, which
    // does not exist yet.
    const CliRun first = run({projectPath, "-o", "out/Cli Game.apk", "--keystore", store, "--storepass",
                              "secret-1", "--new-keystore", "--config", lookPath});
    ASSERT_EQ(first.exitCode, 0) << first.out.toStdString() << first.err.toStdString();
    EXPECT_TRUE(first.err.isEmpty()) << first.err.toStdString();
    // Progress in the build's order, each on its own line.
    qsizetype at = 0;
    // Each search starts at the previous match, so the messages must appear in this order; message
    // 110 names the new store.
    for (const QString &text : {MessageText(106), MessageText(107), MessageText(108), MessageText(109),
                                FormatMessage(110, {store}), MessageText(111)}) {
        const qsizetype found = first.out.indexOf(text + "\n", at);
        EXPECT_GE(found, at) << text.toStdString();
        at = found;
    }
    const QString apk = tmp.file("out/Cli Game.apk");
    ASSERT_TRUE(QFileInfo::exists(apk));
    // apksigner and aapt are run from PATH to check the signature and the package's name, version
    // and label.
    QProcess verify;
    verify.start("apksigner", {"verify", apk});
    verify.waitForFinished(120000);
    EXPECT_EQ(verify.exitCode(), 0) << verify.readAll().toStdString();
    QProcess badging;
    badging.start("aapt", {"dump", "badging", apk});
    badging.waitForFinished(60000);
    const QString dump = QString::fromUtf8(badging.readAll());
    EXPECT_TRUE(dump.contains("package: name='com.example.games.cligame' versionCode='7' versionName='0.7'"))
        << dump.toStdString();
    EXPECT_TRUE(dump.contains("application-label:'Cli Game'")) << dump.toStdString();

    // The look came from --config, the name from the project.
    pugi::xml_document language, musics;
    // Both entries are read straight from the built package.
    const QByteArray lang = zipEntry(apk, "assets/language.xml");
    ASSERT_TRUE(language.load_buffer(lang.constData(), size_t(lang.size())));
    EXPECT_STREQ(language.child("international").child_value("exit"), "Leave");
    const QByteArray songs = zipEntry(apk, "assets/musics.xml");
    ASSERT_TRUE(musics.load_buffer(songs.constData(), size_t(songs.size())));
    EXPECT_STREQ(musics.child("musics").child("config").child_value("speed"), "333");
    // Without --publish-id the publisher id is empty.
    EXPECT_STREQ(musics.child("musics").child("config").child_value("publishId"), "");

    // Again with the existing store, alias "my.store" by default, and an ad publisher id.
    const QByteArray storeBytes = readFile(store);
    const CliRun second = run({projectPath, "-o", tmp.file("out/second.apk"), "--keystore", store,
                               "--storepass", "secret-1", "--publish-id", "pub-777"});
    ASSERT_EQ(second.exitCode, 0) << second.out.toStdString() << second.err.toStdString();
    const QByteArray songs2 = zipEntry(tmp.file("out/second.apk"), "assets/musics.xml");
    ASSERT_TRUE(musics.load_buffer(songs2.constData(), size_t(songs2.size())));
    EXPECT_STREQ(musics.child("musics").child("config").child_value("publishId"), "pub-777");
    // Without --config the user's own configuration (none here) gives the default speed.
    EXPECT_STREQ(musics.child("musics").child("config").child_value("speed"), "150");

    // A store that exists is never replaced.
    const CliRun again = run({projectPath, "-o", tmp.file("out/third.apk"), "--keystore", store,
                              "--storepass", "secret-1", "--new-keystore"});
    EXPECT_NE(again.exitCode, 0);
    EXPECT_TRUE(again.err.contains(MessageText(38))) << again.err.toStdString();
    EXPECT_EQ(readFile(store), storeBytes);
    EXPECT_FALSE(QFileInfo::exists(tmp.file("out/third.apk")));
}

TEST_F(Cli, FailuresExitNonZeroWithTheMessageOnStandardError)
{
    // Wrong usage.
    const CliRun noOutput = run({projectPath, "--keystore", "x", "--storepass", "y"});
    // Exit 2 is reserved for wrong usage: no -o, an unknown option, or an output that does not end
    // in .apk.
    EXPECT_EQ(noOutput.exitCode, 2);
    EXPECT_TRUE(noOutput.err.contains("--output")) << noOutput.err.toStdString();
    EXPECT_EQ(run({"--no-such-option", projectPath}).exitCode, 2);
    const CliRun notApk = run({projectPath, "-o", "resources.arsc", "--keystore", "x", "--storepass", "y"});
    EXPECT_EQ(notApk.exitCode, 2);
    EXPECT_TRUE(notApk.err.contains(".apk")) << notApk.err.toStdString();

    // A project that does not exist.
    const CliRun noProject = run({"--info", tmp.file("missing.xml")});
    // Exit 1 covers anything the tool could not do, and the error names the offending path.
    EXPECT_EQ(noProject.exitCode, 1);
    EXPECT_TRUE(noProject.err.contains(tmp.file("missing.xml"))) << noProject.err.toStdString();

    // A store that does not exist, a configuration that does not exist.
    const QString apk = tmp.file("out/x.apk");
    const CliRun noStore = run({projectPath, "-o", apk, "--keystore", tmp.file("none.keystore"), "--storepass", "p"});
    EXPECT_EQ(noStore.exitCode, 1);
    // Message 37 reports a store that is missing when --new-keystore was not given.
    EXPECT_TRUE(noStore.err.contains(MessageText(37))) << noStore.err.toStdString();
    const CliRun noConfig = run({projectPath, "-o", apk, "--keystore", tmp.file("none.keystore"),
                                 "--storepass", "p", "--config", tmp.file("none.xml")});
    EXPECT_EQ(noConfig.exitCode, 1);
    // Here both the store and the configuration are missing; the error must name the
    // configuration.
    EXPECT_TRUE(noConfig.err.contains(tmp.file("none.xml"))) << noConfig.err.toStdString();

    // An unreadable configuration is reported and left where it is.
    writeFile(tmp.file("broken.xml"), "<Configs><speed>");
    const CliRun broken = run({projectPath, "-o", apk, "--keystore", tmp.file("none.keystore"),
                               "--storepass", "p", "--config", tmp.file("broken.xml")});
    EXPECT_EQ(broken.exitCode, 1);
    // A failed read must not rewrite or remove the file.
    EXPECT_EQ(readFile(tmp.file("broken.xml")), "<Configs><speed>");

    // A package name the wizard would refuse.
    TUser settings;
    // A name beginning with a digit is refused with message 94, and no package is written.
    settings.packageName = "2048game";
    TProject bad(settings);
    ASSERT_TRUE(bad.writeProject(tmp.file("Bad.xml")));
    const CliRun badName = run({tmp.file("Bad.xml"), "-o", apk, "--keystore", tmp.file("none.keystore"),
                                "--storepass", "p"});
    EXPECT_EQ(badName.exitCode, 1);
    EXPECT_EQ(badName.err.trimmed(), MessageText(94));
    EXPECT_FALSE(QFileInfo::exists(apk));
}

TEST_F(Cli, MillisecondDotsSurviveSavingReadingAndBuilding)
{
    // Times as the editor makes them (whole milliseconds), a few with more digits than that.
    const std::pair<double, int> dots[] = {
        {0.001, 1}, {0.062, 62}, {0.0625, 62}, {0.099, 99}, {1.5, 1500}, {12.345, 12345},
        {12.3456, 12346}, {59.999, 59999}, {61.2, 61200},
    };
    {
        TUser settings;
        settings.ApplicationName = "Timing";
        settings.PackagePrefix = "com.example.games";
        settings.packageName = "timing";
        TProject project(settings);
        auto song = std::make_unique<TRhythmInfo>();
        song->musicName = "Timed";
        song->musicFile = tmp.file("songs/one.wav");
        song->musicIcon = tmp.file("songs/one.png");
        auto level = std::make_unique<TLevelInfo>(5);
        for (const auto &[seconds, ms] : dots)
            level->addDot(std::make_unique<TDotInfo>(seconds, ms % 5));
        song->addLevel(std::move(level));
        project.addSong(std::move(song));
        ASSERT_TRUE(project.writeProject(tmp.file("Timing.xml")));
    }
    TUser readSettings;
    TProject read(readSettings);
    // Reading the project back must already give whole milliseconds, before any build.
    read.readProject(tmp.file("Timing.xml"));
    const TLevelInfo *readLevel = read.song(0)->levelInfo(0);
    ASSERT_EQ(readLevel->dotCount(), int(std::size(dots)));
    for (int i = 0; i < readLevel->dotCount(); ++i)
        EXPECT_EQ(DotMilliseconds(readLevel->dotInfo(i)->dotTime), dots[i].second) << dots[i].first;

    const QString apk = tmp.file("out/timing.apk");
    const CliRun build = run({tmp.file("Timing.xml"), "-o", apk, "--keystore", tmp.file("keys/t.keystore"),
                              "--storepass", "timing-pass", "--new-keystore"});
    ASSERT_EQ(build.exitCode, 0) << build.out.toStdString() << build.err.toStdString();
    const QByteArray songs = zipEntry(apk, "assets/musics.xml");
    pugi::xml_document musics;
    ASSERT_TRUE(musics.load_buffer(songs.constData(), size_t(songs.size())));
    std::vector<int> times, lanes;
    // In the package each point carries a time in milliseconds and a position; a missing attribute
    // reads as -1 and fails the comparison.
    for (pugi::xml_node point : musics.child("musics").child("music").child("rhythm").children("point")) {
        times.push_back(point.attribute("time").as_int(-1));
        lanes.push_back(point.attribute("position").as_int(-1));
    }
    std::vector<int> expectedTimes, expectedLanes;
    for (const auto &[seconds, ms] : dots) {
        expectedTimes.push_back(ms);
        // Lanes run 0 to 4 in the project and 1 to 5 in the package.
        expectedLanes.push_back(ms % 5 + 1);
    }
    EXPECT_EQ(times, expectedTimes);
    EXPECT_EQ(lanes, expectedLanes);
}

TEST_F(Cli, ValuesWithADoubleQuoteAreRefusedBeforeAnyToolRuns)
{
    TUser quoted;
    // A quote in the game name checks values taken from the project file as well as those from
    // arguments.
    quoted.ApplicationName = "The \"Best\" Game";
    quoted.packageName = "game";
    TProject named(quoted);
    ASSERT_TRUE(named.writeProject(tmp.file("Quoted.xml")));

    const QString store = tmp.file("keys/new.keystore");
    const QString apk = tmp.file("out/q.apk");
    // named is the option or setting the error must mention, so the author can tell which value
    // was refused.
    struct Case { const char *what; QString project; QStringList extra; const char *named; };
    const Case cases[] = {
        {"store password", projectPath, {"--storepass", "pass\"word"}, "--storepass"},
        {"store path", projectPath, {"--storepass", "password", "--keystore", tmp.file("keys/a\"b.keystore")},
         "--keystore"},
        {"key password", projectPath, {"--storepass", "password", "--keypass", "key\" pass"}, "--keypass"},
        {"alias", projectPath, {"--storepass", "password", "--alias", "my\"key"}, "--alias"},
        {"owner", projectPath, {"--storepass", "password", "--owner", "Ann \"A\" Smith"}, "--owner"},
        {"publisher id", projectPath, {"--storepass", "password", "--publish-id", "pub\"1"}, "--publish-id"},
        {"game name from the project", tmp.file("Quoted.xml"), {"--storepass", "password"}, "ApplicationName"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Every case asks for a new store, so a file appearing in keys would show the check ran
        // too late.
        QStringList args{c.project, "-o", apk, "--keystore", store, "--new-keystore"};
        args += c.extra;
        const CliRun r = run(args);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_TRUE(r.err.contains(c.named)) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(MessageText(130))) << r.err.toStdString();
        // No key store made, no build started, no package written.
        EXPECT_TRUE(QDir(tmp.file("keys")).isEmpty());
        // An empty temp folder shows that no build folder was made.
        EXPECT_TRUE(QDir(tmp.file("temp")).isEmpty());
        EXPECT_FALSE(QFileInfo::exists(apk));
    }
}

TEST_F(Cli, WrongStorePasswordReportsTheSignerAndWritesNoPackage)
{
    const QString store = tmp.file("keys/cli.keystore");
    // The first run creates the store with the right password.
    ASSERT_EQ(run({projectPath, "-o", tmp.file("out/ok.apk"), "--keystore", store, "--storepass", "right-pass",
                   "--new-keystore"}).exitCode, 0);
    const CliRun wrong = run({projectPath, "-o", tmp.file("out/bad.apk"), "--keystore", store,
                              "--storepass", "wrong-pass"});
    EXPECT_EQ(wrong.exitCode, 1);
    // The message comes from the signer, so its wording is matched loosely.
    EXPECT_TRUE(wrong.err.contains("Exception") || wrong.err.contains("jarsigner")) << wrong.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(tmp.file("out/bad.apk")));
}

} // namespace

namespace {

// The shipped demo: every note of both levels sits on a sound that starts there.
TEST(DemoProject, ChartsFollowTheSynthesisedSongs)
{
    TUser settings;
    TProject demo(settings);
    // The shipped demo under programDir/Demo; a parse failure fails this test instead of aborting
    // the run.
    ASSERT_NO_THROW(demo.readProject(programDir() + "/Demo/Demo.xml"));
    EXPECT_EQ(settings.ApplicationName, "Pulsora Demo");
    EXPECT_TRUE(QFileInfo(settings.applicationIcon).isFile());
    ASSERT_GE(demo.songCount(), 2);
    for (qint32 s = 0; s < demo.songCount(); ++s) {
        const TRhythmInfo *song = demo.song(s);
        SCOPED_TRACE(song->musicName.toStdString());
        EXPECT_FALSE(QImage(song->musicIcon).isNull());
        const QByteArray wav = readFile(song->musicFile);
        // The file must be longer than the canonical 44-byte WAV header that this parser assumes.
        ASSERT_GT(wav.size(), 44);
        ASSERT_TRUE(wav.startsWith("RIFF") && wav.mid(8, 4) == "WAVE");
        // The sample rate sits at byte 24 of that header, little-endian. The data after byte 44 is
        // read as one channel of 16-bit samples.
        const int rate = qFromLittleEndian<qint32>(wav.constData() + 24);
        const auto *samples = reinterpret_cast<const qint16 *>(wav.constData() + 44);
        const qsizetype count = (wav.size() - 44) / 2;
        // Root mean square of the samples between two times, clamped to the file; an empty window
        // gives 0. For t = 0.03, the window before the note runs from t - 0.06 to t - 0.01 and so
        // starts at sample 0.
        const auto rms = [&](double from, double to) {
            double sum = 0;
            const qsizetype a = qMax<qsizetype>(0, qsizetype(from * rate)), b = qMin(count, qsizetype(to * rate));
            for (qsizetype i = a; i < b; ++i)
                sum += double(samples[i]) * samples[i];
            return b > a ? std::sqrt(sum / double(b - a)) : 0.0;
        };
        ASSERT_EQ(song->levelCount(), 2);
        // The harder level must have the higher level number and more dots.
        EXPECT_LT(song->levelInfo(0)->level, song->levelInfo(1)->level);
        EXPECT_LT(song->levelInfo(0)->dotCount(), song->levelInfo(1)->dotCount());
        for (qint32 l = 0; l < 2; ++l) {
            const TLevelInfo *level = song->levelInfo(l);
            ASSERT_GT(level->dotCount(), 10);
            for (qint32 d = 0; d < level->dotCount(); ++d) {
                const TDotInfo *dot = level->dotInfo(d);
                ASSERT_GE(dot->dotPosition, 0);
                ASSERT_LE(dot->dotPosition, 4);
                const double t = dot->dotTime;
                // Every note must fall inside the audio.
                ASSERT_LT(t, double(count) / rate);
                // An onset: clearly louder just after the note's time than just before it.
                EXPECT_GT(rms(t, t + 0.04), 1.5 * rms(t - 0.06, t - 0.01)) << "level " << level->level << " at " << t;
            }
        }
    }
}

} // namespace
