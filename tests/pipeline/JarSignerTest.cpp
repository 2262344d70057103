/*
 * Tests TJarSigner::signApkFile, which runs JarSigner.jar through the Java command and then
 * Tools/zipalign, in that order. The first fixture puts shell scripts in place of the Java runtime
 * and zipalign. They log their working folder and arguments to calls.txt and print a chosen reply.
 * This lets the tests check the exact command lines, the marker words that make signing fail and
 * the success word the alignment step needs. The second fixture uses the real tools on a key made
 * by TKeyTool and a small zip, and checks the result with zipalign -c and jarsigner -verify.
 */
#include "uKeyTool.h"

#include "AppError.h"
#include "AppUtils.h"
#include "PipelineTestSupport.h"
#include "TestSupport.h"
#include "uFindJre.h"
#include "uLanguage.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

#include <zip.h>

using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;
using namespace pipelinetest;

namespace {

// A program folder with stand-ins for the runtime and the alignment tool: both record
// their working folder and arguments and answer with Tools/reply-<name>; the alignment
// stand-in also copies its input to its target, as the real one does.
class JarSignerFakeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        program = dir.path() + "/program/";
        tools = program + "Tools/";
        writeFakeJava(program);
        // Logs pwd and each argument in angle brackets, copies argument 4 to argument 5 as input
        // and target, then prints reply-zipalign by a relative path, which works because the tools
        // run in Tools.
        writeScript(tools + "zipalign",
                    "#!/bin/sh\nlog=\"$(dirname \"$0\")/../calls.txt\"\n"
                    "{ pwd; for a in \"$@\"; do printf '<%s>' \"$a\"; done; echo; } >> \"$log\"\n"
                    "cp \"$4\" \"$5\"\ncat reply-zipalign\n");
        writeFile(tools + "reply-JarSigner.jar", "   adding: META-INF/MANIFEST.MF\njar signed.\n");
        writeFile(tools + "reply-zipalign", "Verification succesful\n");
        // A one-entry message table: message 102 formats the alignment failure from the input path
        // and the tool's output.
        writeFile(dir.path() + "/English.lng", "[Strings]\n102 = Aligning %s failed: %s\n");
        ASSERT_TRUE(LoadMessageTable(dir.path() + "/English.lng"));
        SetProgramFolder(program);
        QString java;
        InitJavaCommand(java);

        // Paths with spaces show whether every argument is passed as one piece.
        apk = dir.path() + "/build folder/unsigned.apk";
        dest = dir.path() + "/out dir/Game.apk";
        store = dir.path() + "/My Keys/release.key";
        writeFile(apk, "zip bytes");
        QDir().mkpath(dir.path() + "/out dir");
    }
    void TearDown() override
    {
        SetProgramFolder(QString());
        // Resets the global Java prefix that signCommand builds on, so a value set during one test
        // does not carry into the next.
        JavaCommandPrefix = QStringLiteral("java -jar ");
    }
    QString calls() const
    {
        // Empty when no tool has run since the log was last removed.
        return QFile::exists(program + "calls.txt") ? QString::fromUtf8(readFile(program + "calls.txt")) : QString();
    }
    void sign(const QString &storePass = "s p") const
    {
        // Both passwords contain a space; the key alias is release.
        TJarSigner().signApkFile(store, storePass, "release", "k p", apk, dest);
    }

    TempDir dir;
    QString program, tools, apk, dest, store;
};

TEST_F(JarSignerFakeTest, SignsThenAlignsWithTheExactCommandsAndRemovesTheUnsignedFile)
{
    writeFile(dest, "an older package that is to be replaced");
    sign();

    // Both tools run with Tools as their working folder, written in canonical form as pwd prints
    // it.
    const QString folder = QFileInfo(tools).canonicalFilePath() + "\n";
    // The signer gets the store, both passwords, the unsigned file and then the alias. zipalign
    // gets -f -v 4, the signed file and the target, overwriting the older package.
    EXPECT_EQ(calls(), folder + "<-jar><JarSigner.jar><-verbose><-keystore><" + store
                           + "><-storepass><s p><-keypass><k p><" + apk + "><release>\n"
                     + folder + "<-f><-v><4><" + apk + "><" + dest + ">\n");
    EXPECT_EQ(TJarSigner::signCommand(store, "s p", "release", "k p", apk),
              JavaCommandPrefix + "JarSigner.jar -verbose -keystore \"" + store + "\" -storepass \"s p\""
                                  " -keypass \"k p\" \"" + apk + "\" \"release\"");
    // alignCommand also quotes the tool path itself.
    EXPECT_EQ(TJarSigner().alignCommand(apk, dest),
              "\"" + tools + "zipalign\" -f -v 4 \"" + apk + "\" \"" + dest + "\"");
    EXPECT_FALSE(QFileInfo::exists(apk));
    EXPECT_EQ(readFile(dest), "zip bytes");
}

TEST_F(JarSignerFakeTest, MissingUnsignedPackageRunsNothing)
{
    QFile::remove(apk);
    try {
        sign();
        FAIL() << "no error";
    } catch (const EAppError &e) {
        EXPECT_EQ(e.message(), "File \"" + apk + "\" not exists.");
    }
    // The file is checked before any tool runs, so no call is logged and no target is made.
    EXPECT_EQ(calls(), QString());
    EXPECT_FALSE(QFileInfo::exists(dest));
}

TEST_F(JarSignerFakeTest, SignerOutputWithAMarkerWordFailsWithThatOutput)
{
    // Output containing Exception or lowercase jarsigner fails. A self-signed warning, other
    // casing and empty output pass. On failure the output itself is the message.
    const struct { QByteArray output; bool fails; } cases[] = {
        {"jarsigner error: java.lang.RuntimeException: keystore load: keystore password was incorrect\n", true},
        {"java.lang.NullPointerException\n\tat Main.main\n", true},
        {"Please type jarsigner -help for usage\n", true},
        {"jar signed.\n\nWarning: The signer's certificate is self-signed.\n", false},
        {"JarSigner finished\n", false},  // markers are case-sensitive
        {"", false},
    };
    // Each case starts with a fresh unsigned file, no target and no call log.
    for (const auto &c : cases) {
        writeFile(tools + "reply-JarSigner.jar", c.output);
        writeFile(apk, "zip bytes");
        QFile::remove(dest);
        QFile::remove(program + "calls.txt");
        try {
            sign();
            EXPECT_FALSE(c.fails) << c.output.toStdString();
            EXPECT_TRUE(QFileInfo::exists(dest));
        } catch (const EAppError &e) {
            EXPECT_TRUE(c.fails) << c.output.toStdString();
            EXPECT_EQ(e.message(), QString::fromUtf8(c.output));
            // After a signer failure the unsigned file stays and alignment is never run.
            EXPECT_TRUE(QFileInfo::exists(apk));
            EXPECT_FALSE(QFileInfo::exists(dest));
            EXPECT_FALSE(calls().contains("<-f><-v><4>"));  // alignment never started
        }
    }
}

TEST_F(JarSignerFakeTest, AlignmentIsJudgedBySuccessWordInEitherSpelling)
{
    // Either spelling of the success word passes; a FAILED report or empty output raises message
    // 102 with the input path and the whole output.
    const struct { QByteArray output; bool ok; } cases[] = {
        {"Verifying alignment of x (4)...\nVerification succesful\n", true},
        {"Verifying alignment of x (4)...\nVerification successful\n", true},
        {"Verifying alignment of x (4)...\n  50 assets/a.txt (BAD - 2)\nVerification FAILED\n", false},
        {"", false},
    };
    for (const auto &c : cases) {
        writeFile(tools + "reply-zipalign", c.output);
        writeFile(apk, "zip bytes");
        QFile::remove(dest);
        try {
            sign();
            EXPECT_TRUE(c.ok) << c.output.toStdString();
            EXPECT_FALSE(QFileInfo::exists(apk));
        } catch (const EAppError &e) {
            EXPECT_FALSE(c.ok) << c.output.toStdString();
            EXPECT_EQ(e.message().toStdString(),
                      ("Aligning " + apk + " failed: " + QString::fromUtf8(c.output)).toStdString());
            // Nothing is cleaned up: the signed package stays, the target as the tool left it.
            EXPECT_TRUE(QFileInfo::exists(apk));
            EXPECT_TRUE(QFileInfo::exists(dest));
        }
    }
}

TEST_F(JarSignerFakeTest, ToolThatCannotStartRaises)
{
    // Without the zipalign script no process can start; the message begins with the tool's path
    // and a colon.
    QFile::remove(tools + "zipalign");
    try {
        sign();
        FAIL() << "no error";
    } catch (const EAppError &e) {
        EXPECT_TRUE(e.message().startsWith(tools + "zipalign: ")) << e.message().toStdString();
    }
    // Signed, not aligned: the package stays, the target is not made.
    EXPECT_TRUE(QFileInfo::exists(apk));
    EXPECT_FALSE(QFileInfo::exists(dest));
}

// ---- with the real tools of the build's program folder ----------------------

void makeZip(const QString &path)
{
    // Static because zip_source_buffer with freep 0 neither copies nor frees the data, which must
    // stay valid until zip_close writes the archive.
    static const QByteArray manifest(200, 'm'), dex(333, 'd'), asset("asset text");
    int error = 0;
    zip_t *za = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(za, nullptr);
    // The asset is stored uncompressed, like the assets the build packs, so zipalign has a stored
    // entry to place.
    const struct { const char *name; const QByteArray *data; bool stored; } entries[] = {
        {"AndroidManifest.xml", &manifest, false},
        {"classes.dex", &dex, false},
        {"assets/a.txt", &asset, true},
    };
    for (const auto &e : entries) {
        zip_source_t *src = zip_source_buffer(za, e.data->constData(), e.data->size(), 0);
        ASSERT_NE(src, nullptr);
        const zip_int64_t index = zip_file_add(za, e.name, src, ZIP_FL_OVERWRITE);
        ASSERT_GE(index, 0);
        if (e.stored)
            zip_set_file_compression(za, index, ZIP_CM_STORE, 0);
    }
    ASSERT_EQ(zip_close(za), 0);
}

QStringList zipEntries(const QString &path)
{
    QStringList names;
    int error = 0;
    zip_t *za = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error);
    // An archive that cannot be opened gives an empty list, and the caller's contains checks then
    // fail.
    if (!za)
        return names;
    for (zip_int64_t i = 0; i < zip_get_num_entries(za, 0); ++i)
        names << QString::fromUtf8(zip_get_name(za, i, 0));
    zip_close(za);
    return names;
}

class JarSignerRealTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // These tests need the tools built into the program folder; without them each test is
        // skipped, not failed.
        for (const char *tool : {"KeyTool.jar", "JarSigner.jar", "zipalign"})
            if (!QFileInfo::exists(testsupport::programDir() + "/Tools/" + tool))
                GTEST_SKIP() << "Tools/" << tool << " has not been built";
        writeFile(dir.path() + "/English.lng", "[Strings]\n102 = Aligning %s failed: %s\n");
        ASSERT_TRUE(LoadMessageTable(dir.path() + "/English.lng"));
        SetProgramFolder(testsupport::programDir() + "/");
        QString java;
        InitJavaCommand(java);

        // Spaces in the store path and the password test the quoting of real command lines.
        store = dir.path() + "/My Keys/game store.key";
        QDir().mkpath(dir.path() + "/My Keys");
        TKeyTool keys;
        keys.setKeyPath(store);
        keys.setKeyPassword("pass word");
        keys.setCreatorName("Ann");
        keys.CreateKey();
        alias = keys.KeyName();

        apk = dir.path() + "/build folder/unsigned.apk";
        dest = dir.path() + "/out dir/Game.apk";
        QDir().mkpath(dir.path() + "/build folder");
        QDir().mkpath(dir.path() + "/out dir");
        makeZip(apk);
    }
    void TearDown() override
    {
        SetProgramFolder(QString());
        JavaCommandPrefix = QStringLiteral("java -jar ");
    }

    TempDir dir;
    ScopedHome home{dir.path()};  // the key folder goes here, not into the real home
    QString store, alias, apk, dest;
};

TEST_F(JarSignerRealTest, SignsAndAlignsARealPackage)
{
    writeFile(dest, "an older package");
    TJarSigner().signApkFile(store, "pass word", alias, "pass word", apk, dest);

    // The unsigned file is consumed; the target keeps the original entries and gains the signature
    // files.
    EXPECT_FALSE(QFileInfo::exists(apk));
    const QStringList entries = zipEntries(dest);
    EXPECT_TRUE(entries.contains("META-INF/MANIFEST.MF")) << entries.join(' ').toStdString();
    EXPECT_TRUE(entries.contains("assets/a.txt"));
    EXPECT_TRUE(entries.contains("classes.dex"));
    // At least one signature file directly under META-INF ending in .SF.
    EXPECT_FALSE(entries.filter(QRegularExpression("^META-INF/[^/]+\\.SF$")).isEmpty());

    QProcess check;
    check.setProcessChannelMode(QProcess::MergedChannels);
    check.start(testsupport::programDir() + "/Tools/zipalign", {"-c", "4", dest});
    ASSERT_TRUE(check.waitForFinished(60000));
    EXPECT_EQ(check.exitCode(), 0) << check.readAll().toStdString();

    // This jarsigner comes from PATH, not from Tools.
    check.start("jarsigner", {"-verify", dest});
    ASSERT_TRUE(check.waitForFinished(120000));
    EXPECT_TRUE(check.readAll().contains("jar verified."));
}

TEST_F(JarSignerRealTest, WrongPasswordGivesTheSignersOutputAndKeepsThePackage)
{
    const QByteArray before = readFile(apk);
    // Wrong store password, wrong key password, and a store password containing a double quote:
    // each must fail with the signer's output, leave the unsigned file unchanged and make no
    // target.
    for (const auto &[storePass, keyPass] : {std::pair{"wrong", "pass word"}, std::pair{"pass word", "wrong"},
                                               std::pair{"pass\"word", "pass word"}}) {
        try {
            TJarSigner().signApkFile(store, storePass, alias, keyPass, apk, dest);
            ADD_FAILURE() << "signed with " << storePass << " / " << keyPass;
        } catch (const EAppError &e) {
            EXPECT_TRUE(e.message().contains("Exception") || e.message().contains("jarsigner"))
                << e.message().toStdString();
        }
        EXPECT_EQ(readFile(apk), before);
        EXPECT_FALSE(QFileInfo::exists(dest));
    }
}

} // namespace
