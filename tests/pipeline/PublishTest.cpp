/*
 * Checks the single packaging steps of TPublish and TPulsoraPublish. PackFolder zips a build
 * folder, ConvertImage and CopyImage place pictures, and PrepareManifest patches the binary
 * manifest. manifestCommand builds the Manifest.jar call, and the base copyResources and
 * PublishApplication show what a publisher without a template does. The PublishSteps fixture loads
 * the English messages for error comparisons and points TMPDIR at its own folder, because
 * WorkFolder is placed under the temporary folder. TearDown restores both.
 */
#include "AppError.h"
#include "AppUtils.h"
#include "PipelineTestSupport.h"
#include "TestSupport.h"
#include "uAppResource.h"
#include "uFindJre.h"
#include "uLanguage.h"
#include "uMusicPublish.h"
#include "uPublish.h"
#include "uRhythmPool.h"
#include "uUserConfig.h"

#include <gtest/gtest.h>
#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QRandomGenerator>
#include <QtEndian>
#include <cerrno>
#include <map>
#include <zip.h>

using namespace testsupport;
using namespace pipelinetest;

namespace {

// These match the eight-byte PNG signature and the first three bytes of a JPEG.
bool isPng(const QByteArray &b) { return b.startsWith("\x89PNG\r\n\x1a\n"); }
bool isJpeg(const QByteArray &b) { return b.startsWith("\xff\xd8\xff"); }

class PublishSteps : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetProgramFolder(programDir() + "/");
        LoadMessageTable(programDir() + "/Language/English.lng");
        ASSERT_FALSE(MessageText(70).isEmpty());
        // Builds put their work folder under the temporary folder: keep it in ours.
        oldTmp = qgetenv("TMPDIR");
        qputenv("TMPDIR", tmp.path().toLocal8Bit());
    }
    void TearDown() override
    {
        qputenv("TMPDIR", oldTmp);
        SetProgramFolder(QString());
    }
    TempDir tmp;
    QByteArray oldTmp;
};

TEST_F(PublishSteps, PackFolderStoresAssetsDeflatesTheRestAndSkipsHiddenAndItself)
{
    const QString build = tmp.file("build") + "/";
    const QByteArray text(4000, 'a');  // compresses well, so deflating shows
    writeFile(build + "AndroidManifest.xml", text);
    writeFile(build + "classes.dex", text);
    writeFile(build + ".toplevel", "named on purpose");
    writeFile(build + "assets/musics.xml", text);
    writeFile(build + "assets/game/index.html", text);
    writeFile(build + "assets/.hidden", "left out");
    writeFile(build + "Assets/other.txt", text);  // only "assets" itself is stored
    writeFile(build + "res/drawable/icon.png", text);
    writeFile(build + "res/.svn/entries", "left out");
    QDir().mkpath(build + "res/raw");
    QDir().mkpath(build + "assets/empty");
    writeFile(build + "game.apk", "an old package of the same name");

    // The package is written inside the build folder under the destination's file name, and that
    // path is returned; the destination's folders are still created, two levels deep.
    const QString package = TPublish::PackFolder(tmp.file("build"), tmp.file("out/deeper/game.apk"));
    ASSERT_EQ(package, build + "game.apk");
    EXPECT_TRUE(QFileInfo(tmp.file("out/deeper")).isDir());

    const auto entries = readZip(package);
    std::map<QString, zip_uint16_t> methods;
    for (const auto &[name, e] : entries)
        methods[name] = e.method;
    const std::map<QString, zip_uint16_t> expected{
        {"AndroidManifest.xml", ZIP_CM_DEFLATE},
        {"classes.dex", ZIP_CM_DEFLATE},
        {".toplevel", ZIP_CM_DEFLATE},
        {"assets/musics.xml", ZIP_CM_STORE},
        {"assets/game/index.html", ZIP_CM_STORE},
        {"assets/empty/", ZIP_CM_STORE},
        {"Assets/other.txt", ZIP_CM_DEFLATE},
        {"res/drawable/icon.png", ZIP_CM_DEFLATE},
        {"res/raw/", ZIP_CM_DEFLATE},
    };
    EXPECT_EQ(methods, expected);
    EXPECT_EQ(entries.at("assets/game/index.html").data, text);
    EXPECT_EQ(entries.at("res/drawable/icon.png").data, text);
}

TEST_F(PublishSteps, PackFolderWithoutBuildFolderStillMakesTheDestinationFolder)
{
    // The destination folder is made even though a missing build folder yields no package.
    EXPECT_TRUE(TPublish::PackFolder(tmp.file("missing"), tmp.file("new/place/x.apk")).isEmpty());
    EXPECT_TRUE(QFileInfo(tmp.file("new/place")).isDir());
}

TEST_F(PublishSteps, PackFolderGivesNoPackageWhenTheNameIsNoFile)
{
    const QString build = tmp.file("build") + "/";
    writeFile(build + "res/drawable/icon.png", "png");
    writeFile(build + "classes.dex", "dex");
    // A package named like a folder of the build, or no name at all, cannot be written.
    for (const QString &dest : {tmp.file("out/res"), tmp.file("out/")}) {
        // out/res ends in the name of a build folder and out/ has no file name; both give an empty
        // result and leave the build's files untouched.
        EXPECT_EQ(TPublish::PackFolder(build, dest).toStdString(), "") << dest.toStdString();
        EXPECT_EQ(readFile(build + "res/drawable/icon.png"), "png");
    }
}

TEST_F(PublishSteps, ConvertImagePicksTheFormatFromTheTargetExtension)
{
    writeFile(tmp.file("src.png"), pictureBytes(Qt::red, "PNG"));
    writeFile(tmp.file("src.jpg"), pictureBytes(Qt::blue, "JPEG"));
    const QByteArray notAPicture("just some bytes");
    writeFile(tmp.file("odd.png"), notAPicture);

    struct Case { const char *source; const char *target; bool png; bool jpeg; };
    // The extension is matched regardless of case, so a.JPG gives JPEG; bmp and any other
    // extension give PNG, and every picture keeps its 8 by 6 size.
    const Case cases[] = {
        {"src.png", "a.JPG", false, true},
        {"src.png", "a.jpeg", false, true},
        {"src.png", "b.png", true, false},
        {"src.jpg", "c.png", true, false},
        {"src.jpg", "d.bmp", true, false},  // anything else is PNG
    };
    for (const Case &c : cases) {
        ASSERT_TRUE(TPublish::ConvertImage(tmp.file(c.source), tmp.file(c.target))) << c.target;
        const QByteArray out = readFile(tmp.file(c.target));
        EXPECT_EQ(isPng(out), c.png) << c.target;
        EXPECT_EQ(isJpeg(out), c.jpeg) << c.target;
        const QImage image = QImage::fromData(out);
        EXPECT_EQ(image.size(), QSize(8, 6)) << c.target;  // never resized
    }
    // Something no codec reads is shipped unchanged.
    ASSERT_TRUE(TPublish::ConvertImage(tmp.file("odd.png"), tmp.file("odd2.png")));
    EXPECT_EQ(readFile(tmp.file("odd2.png")), notAPicture);
}

TEST_F(PublishSteps, ConvertImageOntoItselfKeepsTheFileButCaseMakesAnotherFile)
{
    const QByteArray jpeg = pictureBytes(Qt::green, "JPEG");
    writeFile(tmp.file("Pic.png"), jpeg);  // wrong extension on purpose
    // With the same source and target the file is kept as it is, even though it holds JPEG data
    // under a png name.
    ASSERT_TRUE(TPublish::ConvertImage(tmp.file("Pic.png"), tmp.file("Pic.png")));
    EXPECT_EQ(readFile(tmp.file("Pic.png")), jpeg);
    // Names differing only in letter case are two files here.
    ASSERT_TRUE(TPublish::ConvertImage(tmp.file("Pic.png"), tmp.file("pic.png")));
    EXPECT_TRUE(isPng(readFile(tmp.file("pic.png"))));
    EXPECT_EQ(readFile(tmp.file("Pic.png")), jpeg);
}

TEST_F(PublishSteps, CopyImageFailuresCarryTheirMessages)
{
    try {
        TPublish::CopyImage(tmp.file("nothing.png"), tmp.file("x.png"));
        FAIL() << "a missing picture must fail";
    } catch (const EAppError &e) {
        // A missing source gives message 70 with its path; a target in a missing folder gives 95
        // with source, target and ENOENT, and nothing is created.
        EXPECT_EQ(e.message(), FormatMessage(70, {tmp.file("nothing.png")}));
    }
    writeFile(tmp.file("src.png"), pictureBytes(Qt::red, "PNG"));
    const QString target = tmp.file("no/such/folder/x.png");
    try {
        TPublish::CopyImage(tmp.file("src.png"), target);
        FAIL() << "a target in a missing folder must fail";
    } catch (const EAppError &e) {
        EXPECT_EQ(e.message(), FormatMessage(95, {tmp.file("src.png"), target, ENOENT}));
        EXPECT_FALSE(QFileInfo::exists(target));
    }
}

TEST_F(PublishSteps, PrepareManifestPatchesOnlyTheVersionCode)
{
    TUser user;
    TPulsoraPublish publisher(nullptr, user);
    publisher.InitAppSource(0);
    publisher.publishInfo().setVersionCode(258);

    // Random bytes show that every byte outside the patched four is copied unchanged.
    QByteArray manifest(2100, 0);
    for (char &c : manifest)
        c = char(QRandomGenerator::global()->bounded(256));
    writeFile(tmp.file("template/AndroidManifest.xml"), manifest);

    const QString work = publisher.PrepareManifest(tmp.file("template"));
    // The copy goes into WorkFolder, which the TMPDIR setting keeps under the test's folder.
    ASSERT_EQ(work, TPublish::WorkFolder());
    ASSERT_TRUE(work.startsWith(tmp.path()));
    const QByteArray copy = readFile(work + "AndroidManifest.xml");
    ASSERT_EQ(copy.size(), manifest.size());
    // The version code 258 is 0x102, written as four little-endian bytes at 1736: 02 01 00 00.
    EXPECT_EQ(copy.mid(1736, 4), QByteArray("\x02\x01\x00\x00", 4));
    EXPECT_EQ(copy.left(1736), manifest.left(1736));
    EXPECT_EQ(copy.mid(1740), manifest.mid(1740));

    // A manifest too short for the offset is refused rather than grown.
    writeFile(tmp.file("short/AndroidManifest.xml"), QByteArray(1738, 'x'));
    // With 1738 bytes, the four bytes at 1736 would end at 1740, past the end, so an empty path is
    // returned; an absent manifest also gives an empty path.
    EXPECT_TRUE(publisher.PrepareManifest(tmp.file("short")).isEmpty());
    EXPECT_TRUE(publisher.PrepareManifest(tmp.file("absent")).isEmpty());
}

TEST_F(PublishSteps, ManifestCommandCarriesTheTwelveValuesInOrder)
{
    TUser user;
    TPulsoraPublish publisher(nullptr, user);
    publisher.InitAppSource(0);
    TPublishInfo &info = publisher.publishInfo();
    info.setPackagePrefix("com.my company");
    info.setPackageName("game");
    info.setAppName("My Game");
    info.setVersionName("2.5");

    // Backslashes become forward slashes in both folders; the space in the prefix is dropped, and
    // prefix and name are joined with a dot.
    const QString work = "C:\\Temp\\vexlo\\Tunorama\\";
    const QString build = "C:\\Temp\\vexlo\\Tunorama\\Pulsora8317426158\\";
    // Texts quoted, numbers and the publisher id bare, one space before each.
    EXPECT_EQ(publisher.manifestCommand(work, build, "pub-123"),
              JavaCommandPrefix + "Manifest.jar \"C:/Temp/vexlo/Tunorama/\" "
                                  "\"C:/Temp/vexlo/Tunorama/Pulsora8317426158/\" \"com.mycompany.game\" 17 "
                                  "\"My Game\" 21 \"My Game\" 24 \"2.5\" 18 pub-123 0");
    // Splitting shows that each quoted text stays one argument, "My Game" included.
    const QStringList withAd = SplitCommandLine(publisher.manifestCommand(work, build, "pub-123"));
    const QStringList tail = withAd.mid(withAd.indexOf("Manifest.jar") + 1);
    const QStringList expected{
        "C:/Temp/vexlo/Tunorama/", "C:/Temp/vexlo/Tunorama/Pulsora8317426158/", "com.mycompany.game",
        "17", "My Game", "21", "My Game", "24", "2.5", "18", "pub-123", "0"};
    EXPECT_EQ(tail, expected);

    // Without an advertisement the tool gets eleven values.
    const QString noAd = publisher.manifestCommand(work, build, QString());
    // An empty publisher id leaves two spaces before the final 0, and splitting drops the empty
    // word.
    EXPECT_TRUE(noAd.endsWith("\"2.5\" 18  0")) << noAd.toStdString();
    const QStringList noAdArgs = SplitCommandLine(noAd);
    EXPECT_EQ(noAdArgs.mid(noAdArgs.indexOf("Manifest.jar") + 1).size(), 11);
}

TEST_F(PublishSteps, BaseContentStepMakesTheAssetsFolder)
{
    TPublish publisher(nullptr);
    // A plain TPublish with no pool still makes the assets folder, creating the missing parent b1
    // as well.
    publisher.copyResources(tmp.file("b1/b2"), QString());
    EXPECT_TRUE(QFileInfo(tmp.file("b1/b2/assets")).isDir());
    // A publisher that supplies no template cannot build: it stops before making a build folder.
    try {
        publisher.PublishApplication(0, QString());
        FAIL() << "a build without a template must fail";
    } catch (const EAppError &e) {
        // The raised text is message 104 as it stands, with nothing filled in.
        EXPECT_EQ(e.message(), MessageText(104));
    }
    EXPECT_FALSE(QFileInfo::exists(TPublish::WorkFolder()));
}

} // namespace
