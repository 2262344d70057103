// Whole builds with the real template, Java tools and Android tools.
#include "AppError.h"
#include "AppUtils.h"
#include "PipelineTestSupport.h"
#include "TestSupport.h"
#include "uAppResource.h"
#include "uFindJre.h"
#include "uKeyTool.h"
#include "uLanguage.h"
#include "uMusicPublish.h"
#include "uRhythmPool.h"
#include "uUserConfig.h"

#include <gtest/gtest.h>
#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLockFile>
#include <QThread>
#include <QProcess>
#include <QRegularExpression>
#include <cerrno>
#include <map>
#include <memory>
#include <thread>
#include <pugixml.hpp>
#include <zip.h>

using namespace testsupport;
using namespace pipelinetest;

namespace {

// Used as both the key store password and the key password in every build; the wrong-password test
// changes only the store password.
const char kStorePassword[] = "fixture-pass";

class EndToEnd : public ::testing::Test {
protected:
    // One key store for all builds: making an RSA key is the slow part.
    static void SetUpTestSuite()
    {
        // Set here as well as in SetUp because the key tool needs the program folder and Java
        // command before any test runs.
        SetProgramFolder(programDir() + "/");
        QString java;
        InitJavaCommand(java);
        suiteDir = new TempDir;
        // Home points into the suite folder while the key is made, so whatever the key tool writes
        // under home stays out of the real one.
        const ScopedHome home(suiteDir->path());
        TKeyTool keys;
        keys.setKeyPath(suiteDir->file("Fixture.keystore"));
        keys.setKeyPassword(kStorePassword);
        keys.setCreatorName("Ann");
        keys.setOrganizational("Acme");
        keys.setCountryCode("NO");
        // A failure is kept rather than raised: SetUp asserts on it, so each test reports the key
        // tool's own message.
        try {
            keys.CreateKey();
        } catch (const EAppError &e) {
            storeProblem = e.message();
        }
        // Read even after a failed creation; tests only use it once SetUp has checked
        // storeProblem.
        keyName = keys.KeyName();
    }
    static void TearDownTestSuite()
    {
        delete suiteDir;
        suiteDir = nullptr;
    }

    void SetUp() override
    {
        ASSERT_TRUE(storeProblem.isEmpty()) << storeProblem.toStdString();
        SetProgramFolder(programDir() + "/");
        QString java;
        InitJavaCommand(java);
        // Tests compare errors against this table, so a non-empty MessageText(51) shows the file
        // was found and read.
        LoadMessageTable(programDir() + "/Language/English.lng");
        ASSERT_FALSE(MessageText(51).isEmpty());
        // Each test gets its own system temporary folder, and TearDown puts the old value back.
        // Tests count build folders from zero.
        oldTmp = qgetenv("TMPDIR");
        qputenv("TMPDIR", tmp.file("system-temp").toLocal8Bit());
        QDir().mkpath(tmp.file("system-temp"));

        // Beat.MP3 holds no real audio: the first test shows songs are copied byte for byte, so
        // any content will do.
        writeFile(tmp.file("songs/a.wav"), wavBytes(1500));
        writeFile(tmp.file("songs/Beat.MP3"), QByteArray("ID3 not really an mp3"));
        writeFile(tmp.file("pics/a.png"), pictureBytes(Qt::red, "PNG"));
        writeFile(tmp.file("pics/b.jpg"), pictureBytes(Qt::green, "JPEG"));
        // Sizes and colours the first test looks for in the package: a 96x96 mostly blue icon, a
        // 64x32 logo and a yellow key picture whose red channel is checked.
        writeFile(tmp.file("pics/appicon.png"), pictureBytes(QColor(10, 20, 250), "PNG", {96, 96}));
        writeFile(tmp.file("pics/keyup.png"), pictureBytes(QColor(250, 250, 0), "PNG"));
        writeFile(tmp.file("pics/logo.png"), pictureBytes(QColor(0, 250, 250), "PNG", {64, 32}));

        // Alpha has two levels, 4 and 8, sharing one song and picture; each point is a time in
        // seconds and a position. The first test expects 0.0625, 0.1875 and 1.2 to become 62, 188
        // and 1200, and positions 0, 4, 2 to become 1, 5, 3.
        owned.put(song("Alpha", tmp.file("songs/a.wav"), tmp.file("pics/a.png"),
                       {{4, {{0.0625, 0}, {0.1875, 4}, {1.2, 2}}}, {8, {{0.5, 1}}}}));
        owned.put(song("Beta", tmp.file("songs/Beat.MP3"), tmp.file("pics/b.jpg"), {{6, {{1.0, 3}}}}));
        // The publisher gets the sharing pool, which holds the same songs without deleting them;
        // shared is declared after owned, so it is destroyed first.
        for (TRhythmInfo *s : owned.list())
            shared.put(s);

        user.lng_Exit = "Quit";
        user.lng_Combo = "Chain";
        user.speed = 180;
        user.applicationIcon = tmp.file("pics/appicon.png");
        user.keyupIcon = tmp.file("pics/keyup.png");
        user.gameLogo = tmp.file("pics/logo.png");
    }
    void TearDown() override
    {
        // Clearing the program folder undoes tests that switched to fixtureProgramFolder().
        qputenv("TMPDIR", oldTmp);
        SetProgramFolder(QString());
    }

    std::unique_ptr<TPulsoraPublish> publisher(const QString &dest, const QString &storePassword = kStorePassword)
    {
        // Every progress text is appended to progress, which the first test compares with the
        // expected sequence.
        auto p = std::make_unique<TPulsoraPublish>(&shared, user, [this](const QString &t) { progress << t; });
        TPublishInfo &info = p->publishInfo();
        info.setAppName("Fixture Game");
        // The first test expects the package name com.mycompany.fixturegame, so the build must
        // drop the space in this prefix.
        info.setPackagePrefix("com.my company");
        info.setPackageName("fixturegame");
        info.setVersionCode(258);
        info.setVersionName("2.5.1");
        info.setDestPath(dest);
        info.setStoreFile(suiteDir->file("Fixture.keystore"));
        info.setStorePassword(storePassword);
        info.setKeyName(keyName);
        info.setKeyPassword(kStorePassword);
        return p;
    }

    // Builds that fail must leave an earlier package of the same name alone.
    void expectFailure(const QString &expectedMessage, const std::function<void()> &prepare = {})
    {
        // Holds known text beforehand so the last check can tell whether a failed build touched
        // it.
        const QString dest = tmp.file("out/Game.apk");
        writeFile(dest, "an earlier package");
        // prepare runs after the earlier package exists and before the build, so it can damage the
        // template and switch the program folder.
        if (prepare)
            prepare();
        try {
            publisher(dest)->PublishApplication(0, QString());
            ADD_FAILURE() << "the build should have failed with: " << expectedMessage.toStdString();
        } catch (const EAppError &e) {
            EXPECT_EQ(e.message(), expectedMessage);
        }
        EXPECT_EQ(readFile(dest), "an earlier package");
    }

    // A program folder of our own whose template can be damaged.
    QString fixtureProgramFolder()
    {
        const QString folder = tmp.file("program") + "/";
        // Only the template is copied, since that is what tests damage; Tools and jre are linked
        // from the real program folder.
        EXPECT_TRUE(CopyFolder(programDir() + "/Resources/Pulsora", folder + "Resources/Pulsora"));
        QFile::link(programDir() + "/Tools", folder + "Tools");
        QFile::link(programDir() + "/jre", folder + "jre");
        return folder;
    }

    QStringList buildFolders() const
    {
        // A failed build leaves its folder here; a successful one removes its own, as the first
        // test checks.
        return QDir(TPublish::WorkFolder()).entryList({"Pulsora*"}, QDir::Dirs);
    }

    static inline TempDir *suiteDir = nullptr;
    static inline QString storeProblem;
    static inline QString keyName;

    TempDir tmp;
    QByteArray oldTmp;
    TRhythmInfoPool owned{TRhythmInfoPool::OwnsSongs};
    TRhythmInfoPool shared{TRhythmInfoPool::SharesSongs};
    TUser user;
    QStringList progress;
};

TEST_F(EndToEnd, BuildsASignedAlignedPackageTheAndroidToolsAccept)
{
    // None of these folders exist yet, so the build must create them; the file name also holds a
    // space.
    const QString dest = tmp.file("not/yet/there/Fixture Game.apk");
    QString result;
    try {
        result = publisher(dest)->PublishApplication(0, QString());
    } catch (const EAppError &e) {
        FAIL() << e.message().toStdString();
    }
    ASSERT_EQ(result, dest);
    ASSERT_TRUE(QFileInfo::exists(dest));
    // Six progress messages in this order; only the signing message takes an argument, the key
    // store path.
    EXPECT_EQ(progress, (QStringList{MessageText(106), MessageText(107), MessageText(108), MessageText(109),
                                     FormatMessage(110, {suiteDir->file("Fixture.keystore")}),
                                     MessageText(111)}));
    // The build folder is gone, the unsigned package with it.
    EXPECT_TRUE(buildFolders().isEmpty()) << buildFolders().join(' ').toStdString();

    // The Android tools' own checks for a valid signature and 4-byte alignment.
    const ToolRun verify = runProgram("apksigner", {"verify", "-v", dest});
    EXPECT_EQ(verify.exitCode, 0) << verify.output.toStdString();
    const ToolRun aligned = runProgram("zipalign", {"-c", "4", dest});
    EXPECT_EQ(aligned.exitCode, 0) << aligned.output.toStdString();

    const ToolRun badging = runProgram("aapt", {"dump", "badging", dest});
    ASSERT_EQ(badging.exitCode, 0) << badging.output.toStdString();
    EXPECT_TRUE(badging.output.contains(
        "package: name='com.mycompany.fixturegame' versionCode='258' versionName='2.5.1'"))
        << badging.output.toStdString();
    EXPECT_TRUE(badging.output.contains("application-label:'Fixture Game'")) << badging.output.toStdString();
    const QRegularExpressionMatch activity =
        QRegularExpression("launchable-activity: name='([^']+)'\\s+label='([^']*)'").match(badging.output);
    ASSERT_TRUE(activity.hasMatch()) << badging.output.toStdString();
    EXPECT_EQ(activity.captured(2), "Fixture Game");

    const auto entries = readZip(dest);
    ASSERT_TRUE(entries.count("classes.dex"));
    writeFile(tmp.file("classes.dex"), entries.at("classes.dex").data);
    const ToolRun dex = runProgram("dexdump", {tmp.file("classes.dex")});
    // The dotted activity name becomes a dex descriptor, e.g. a.b.Main gives La/b/Main;, so the
    // launch activity must exist in classes.dex.
    const QString descriptor = "L" + activity.captured(1).replace('.', '/') + ";";
    EXPECT_TRUE(dex.output.contains("Class descriptor  : '" + descriptor + "'")) << descriptor.toStdString();

    // Directory entries are skipped; assets must be stored uncompressed and every other entry
    // deflated.
    for (const auto &[name, e] : entries) {
        if (name.endsWith('/'))
            continue;
        if (name.startsWith("assets/"))
            EXPECT_EQ(e.method, ZIP_CM_STORE) << name.toStdString();
        else
            EXPECT_EQ(e.method, ZIP_CM_DEFLATE) << name.toStdString();
    }
    EXPECT_TRUE(entries.count("assets/game/index.html"));
    // Songs are named by their order, music1 and music2, keep their extension's case and are
    // copied unchanged.
    EXPECT_EQ(entries.at("assets/music1.wav").data, wavBytes(1500));
    EXPECT_EQ(entries.at("assets/music2.MP3").data, QByteArray("ID3 not really an mp3"));
    EXPECT_TRUE(entries.count("assets/icon2.png"));

    pugi::xml_document musics;
    const QByteArray musicsXml = entries.at("assets/musics.xml").data;
    ASSERT_TRUE(musics.load_buffer(musicsXml.constData(), size_t(musicsXml.size())));
    std::vector<std::string> order;
    // Each music element becomes one line, e.g. Alpha-4 music1.wav icon1.png: 62@1 ..., so order
    // and content are compared at once.
    for (pugi::xml_node m : musics.child("musics").children("music")) {
        std::string line = std::string(m.attribute("musicName").value()) + "-" + m.attribute("musicLevel").value()
                         + " " + m.attribute("musicFile").value() + " " + m.attribute("musicIcon").value() + ":";
        for (pugi::xml_node p : m.child("rhythm").children("point"))
            line += std::string(" ") + p.attribute("time").value() + "@" + p.attribute("position").value();
        order.push_back(line);
    }
    // One element per level in song order. Beta's JPEG picture is stored as icon2.png, times are
    // whole milliseconds and each position is one higher than in SetUp.
    EXPECT_EQ(order, (std::vector<std::string>{"Alpha-4 music1.wav icon1.png: 62@1 188@5 1200@3",
                                               "Alpha-8 music1.wav icon1.png: 500@2",
                                               "Beta-6 music2.MP3 icon2.png: 1000@4"}));
    EXPECT_STREQ(musics.child("musics").child("config").child_value("speed"), "180");

    pugi::xml_document language;
    const QByteArray languageXml = entries.at("assets/language.xml").data;
    ASSERT_TRUE(language.load_buffer(languageXml.constData(), size_t(languageXml.size())));
    EXPECT_STREQ(language.child("international").child_value("exit"), "Quit");
    EXPECT_STREQ(language.child("international").child_value("combo"), "Chain");

    // The author's pictures replaced the template's.
    const QImage icon = QImage::fromData(entries.at("res/drawable/icon.png").data);
    EXPECT_EQ(icon.size(), QSize(96, 96));
    // Pixel (5,5) must come from the blue application icon set in SetUp, not from the template.
    EXPECT_GT(icon.pixelColor(5, 5).blue(), 240);
    const QImage logo = QImage::fromData(entries.at("res/drawable-mdpi/welcomelogo.png").data);
    EXPECT_EQ(logo.size(), QSize(64, 32));
    ASSERT_TRUE(entries.count("res/drawable-mdpi/piano.jpg"));
    // A JPEG start marker shows the entry holds JPEG data.
    EXPECT_TRUE(entries.at("res/drawable-mdpi/piano.jpg").data.startsWith("\xff\xd8"));
    EXPECT_GT(QImage::fromData(entries.at("res/drawable-mdpi/key.png").data).pixelColor(1, 1).red(), 240);

    // The project's songs still point at the author's files.
    EXPECT_EQ(owned.list()[0]->musicFile, tmp.file("songs/a.wav"));
}

// The check on Alpha's musicFile shows the build works on copies: the song objects keep their
// source paths.
TEST_F(EndToEnd, MissingMusicFileStopsTheBuild)
{
    const QString missing = tmp.file("songs/a.wav");
    // Alpha's song is deleted, so copying it into the build folder fails.
    QFile::remove(missing);
    // The build folder's random name is unknown up front: compare up to the target.
    const QString dest = tmp.file("out/Game.apk");
    writeFile(dest, "an earlier package");
    try {
        publisher(dest)->PublishApplication(0, QString());
        FAIL() << "a missing song must stop the build";
    } catch (const EAppError &e) {
        const QStringList folders = buildFolders();
        // The one folder left names the copy's target; the message carries the source, that target
        // and the ENOENT error number.
        ASSERT_EQ(folders.size(), 1);  // left for inspection
        const QString target = TPublish::WorkFolder() + folders[0] + "/assets/music1.wav";
        EXPECT_EQ(e.message(), FormatMessage(117, {missing, target, ENOENT}));
    }
    EXPECT_EQ(readFile(dest), "an earlier package");
}

TEST_F(EndToEnd, MissingIconStopsTheBuild)
{
    // Beta's picture is removed; the message names only that file.
    QFile::remove(tmp.file("pics/b.jpg"));
    expectFailure(FormatMessage(70, {tmp.file("pics/b.jpg")}));
}

TEST_F(EndToEnd, PackageNamedLikeAPartOfTheGameIsNotPacked)
{
    // The unsigned package takes its name inside the build folder: it must neither delete
    // a part of the game nor be mistaken for one.
    int builds = 0;
    // Each name matches an entry the build folder holds next to the unsigned package.
    for (const char *name : {"res", "classes.dex", "AndroidManifest.xml"}) {
        const QString dest = tmp.file("out/") + name;
        try {
            publisher(dest)->PublishApplication(0, QString());
            ADD_FAILURE() << "a package named " << name << " must not be built";
        } catch (const EAppError &e) {
            EXPECT_EQ(e.message(), MessageText(54)) << name;
        }
        EXPECT_FALSE(QFileInfo::exists(dest)) << name;
        // Each refused build keeps its folder, so the count grows by one per name.
        EXPECT_EQ(buildFolders().size(), ++builds);  // left for inspection
    }
}

TEST_F(EndToEnd, TamperedClassFileIsRefused)
{
    expectFailure(MessageText(51), [this] {
        const QString program = fixtureProgramFolder();
        // The first .pak file in the template is damaged by flipping the lowest bit of its middle
        // byte.
        const QString classes = program + "Resources/Pulsora/" + QDir(program + "Resources/Pulsora")
                                    .entryList({"*.pak"}, QDir::Files).value(0);
        QByteArray bytes = readFile(classes);
        ASSERT_FALSE(bytes.isEmpty());
        bytes[bytes.size() / 2] = char(bytes[bytes.size() / 2] ^ 0x01);
        writeFile(classes, bytes);
        // Set last, so the build reads the damaged copy; TearDown clears it again.
        SetProgramFolder(program);
    });
}

TEST_F(EndToEnd, MissingTemplatePartIsRefused)
{
    expectFailure(MessageText(104), [this] {
        const QString program = fixtureProgramFolder();
        // Without resources.arsc the template is incomplete, which gives message 104.
        ASSERT_TRUE(QFile::remove(program + "Resources/Pulsora/resources.arsc"));
        SetProgramFolder(program);
    });
}

TEST_F(EndToEnd, UnusableTemplateManifestIsRefused)
{
    // Missing: no work copy can be made.
    expectFailure(MessageText(64), [this] {
        const QString program = fixtureProgramFolder();
        ASSERT_TRUE(QFile::remove(program + "Resources/Pulsora/AndroidManifest.xml"));
        SetProgramFolder(program);
    });
    // Long enough to patch but not a manifest: the manifest tool's own report is the message.
    const QString dest = tmp.file("out/Game.apk");
    const QString program = fixtureProgramFolder();
    // 4096 bytes of 'x' are long enough to patch but are no manifest, so only the word Exception
    // from the tool's report is checked.
    writeFile(program + "Resources/Pulsora/AndroidManifest.xml", QByteArray(4096, 'x'));
    SetProgramFolder(program);
    try {
        publisher(dest)->PublishApplication(0, QString());
        FAIL() << "a broken manifest must stop the build";
    } catch (const EAppError &e) {
        EXPECT_TRUE(e.message().contains("Exception")) << e.message().toStdString();
    }
    EXPECT_EQ(readFile(dest), "an earlier package");
}

TEST_F(EndToEnd, BuildsTakeTurnsAtTheSharedManifestCopy)
{
    auto p = publisher(tmp.file("out/x.apk"));
    // Must come first, since RewriteManifest takes its root path from appResource().
    p->InitAppSource(0);
    const QString build = tmp.file("build") + "/";
    QDir().mkpath(build);
    // The lock file can only be made once the work folder exists.
    QDir().mkpath(TPublish::WorkFolder());
    // Another build holds the work copy.
    QLockFile other(TPublish::WorkFolder() + "AndroidManifest.lock");
    ASSERT_TRUE(other.lock());
    std::exception_ptr error;
    // Runs on its own thread because it blocks while the lock is held; any exception is carried
    // back and checked after join.
    std::thread rewriting([&] {
        try {
            p->RewriteManifest(p->appResource()->getRootPath(), build, QString());
        } catch (...) {
            error = std::current_exception();
        }
    });
    // After 700 ms with the lock held, the work copy must still be absent, which shows the rewrite
    // is waiting.
    QThread::msleep(700);
    EXPECT_FALSE(QFileInfo::exists(TPublish::WorkFolder() + "AndroidManifest.xml"));
    // Once the lock is released the rewrite finishes and the manifest reaches the build folder.
    other.unlock();
    rewriting.join();
    EXPECT_FALSE(error);
    EXPECT_TRUE(QFileInfo::exists(build + "AndroidManifest.xml"));
}

TEST_F(EndToEnd, WrongStorePasswordReportsTheSignersOutput)
{
    const QString dest = tmp.file("out/Game.apk");
    writeFile(dest, "an earlier package");
    try {
        publisher(dest, "not-the-password")->PublishApplication(0, QString());
        FAIL() << "a wrong password must stop the build";
    } catch (const EAppError &e) {
        // The signer's whole output: it names the failure, in its own words.
        EXPECT_TRUE(e.message().contains("Exception") || e.message().contains("jarsigner"))
            << e.message().toStdString();
        // The message must differ from MessageText(54), the one the misnamed-package test expects.
        EXPECT_NE(e.message(), MessageText(54));
    }
    EXPECT_EQ(readFile(dest), "an earlier package");
    // The failed build's folder stays; a later build takes a new one.
    const QStringList before = buildFolders();
    ASSERT_EQ(before.size(), 1);
    // With the right password the build succeeds and removes only its own folder, so the failed
    // build's folder is all that is left.
    EXPECT_NO_THROW(publisher(dest)->PublishApplication(0, QString()));
    EXPECT_EQ(buildFolders(), before);
    EXPECT_EQ(runProgram("apksigner", {"verify", dest}).exitCode, 0);
}

} // namespace
