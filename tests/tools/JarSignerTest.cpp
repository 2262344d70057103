/*
 * Checks that JarSigner.jar signs an APK in place, keeping every entry's bytes and compression
 * method while adding the signature entries, and that the result passes apksigner, jarsigner and
 * zipalign, including after a second signing. The suite fixture builds one APK and one keystore
 * (through KeyTool.jar) before any test runs, and each test copies that APK into its own TempDir
 * so runs never share a package. Further tests sign with JDK-generated JKS and PKCS12 stores, and
 * check that each bad input makes the signer report failure, exit non-zero and leave files and
 * folder unchanged.
 */
#include "TestSupport.h"
#include "ToolRun.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <map>
#include <zip.h>

using testsupport::TempDir;
using testsupport::readFile;
using toolrun::run;
using toolrun::runJar;

namespace {

// One archive entry as libzip reports it: method is the compression method and data the
// uncompressed contents, so equality fails if an entry is recompressed differently even when its
// contents match.
struct EntryInfo {
    int method;
    QByteArray data;
    bool operator==(const EntryInfo &o) const { return method == o.method && data == o.data; }
};

// Opens the archive read-only and maps each entry name to its method and full contents, throwing
// if the archive cannot be opened or an entry cannot be read in full; entries with the same name
// overwrite each other in the map.
std::map<QString, EntryInfo> readEntries(const QString &path)
{
    std::map<QString, EntryInfo> out;
    int err = 0;
    zip_t *z = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &err);
    if (!z)
        throw std::runtime_error("cannot open zip " + path.toStdString());
    const zip_int64_t n = zip_get_num_entries(z, 0);
    for (zip_int64_t i = 0; i < n; ++i) {
        zip_stat_t st;
        zip_stat_index(z, i, 0, &st);
        // The buffer is sized from the stat'ed uncompressed size, and the read below must fill it
        // exactly or the entry counts as unreadable.
        QByteArray data(qsizetype(st.size), '\0');
        zip_file_t *f = zip_fopen_index(z, i, 0);
        if (!f || zip_fread(f, data.data(), st.size) != zip_int64_t(st.size))
            throw std::runtime_error("cannot read zip entry");
        zip_fclose(f);
        out[QString::fromUtf8(st.name)] = {int(st.comp_method), data};
    }
    zip_close(z);
    return out;
}

// Builds the signer's command line: options first, then the package and the alias as the last two
// positional arguments, which the alias-missing failure case depends on.
QStringList signArgs(const QString &store, const QString &storePass, const QString &keyPass, const QString &file,
                     const QString &alias)
{
    return {"-verbose", "-keystore", store, "-storepass", storePass, "-keypass", keyPass, file, alias};
}

// The pipeline's judgement of a signing run.
bool signerFailed(const toolrun::Result &r) { return r.output.contains("Exception") || r.output.contains("jarsigner"); }

// Both verifiers must accept the package: apksigner by exit code and an explicit v1 (JAR signing)
// result, jarsigner only by its "jar verified." line, since its exit code is not checked.
void expectVerifies(const QString &apk)
{
    auto a = run("apksigner", {"verify", "-v", apk});
    EXPECT_EQ(a.exitCode, 0) << a.output.toStdString();
    EXPECT_TRUE(a.output.contains("Verified using v1 scheme (JAR signing): true")) << a.output.toStdString();
    auto j = run("jarsigner", {"-verify", apk});
    EXPECT_TRUE(j.output.contains("jar verified.")) << j.output.toStdString();
}

class JarSignerTest : public ::testing::Test {
protected:
    // Runs once for the whole suite; the keystore folder, file name and alias all contain spaces,
    // so every signing run also tests how arguments with spaces are passed.
    static void SetUpTestSuite()
    {
        dir = new TempDir;
        apk = toolrun::buildFixtureApk(dir->path());
        store = dir->file("My Keys/release store.key");
        QDir().mkpath(dir->file("My Keys"));
        auto r = runJar("KeyTool.jar", {"-genkey", "-v", "-keystore", store, "-alias", "release key 2026", "-keyalg",
                                        "RSA", "-keysize", "2048", "-validity", "9125", "-keypass", "keypass1",
                                        "-storepass", "storepass1", "-dname", "CN = Ann OU = Dev O = Acme C = NO "});
        ASSERT_FALSE(r.failed()) << r.output.toStdString();
    }
    static void TearDownTestSuite()
    {
        delete dir;
        dir = nullptr;
    }
    static TempDir *dir;
    static QString apk, store;
};
// The suite owns dir; TearDownTestSuite deletes it, which removes the fixture APK and keystore.
TempDir *JarSignerTest::dir = nullptr;
QString JarSignerTest::apk;
QString JarSignerTest::store;

} // namespace

TEST_F(JarSignerTest, SignsInPlaceAndAlignedPackageVerifies)
{
    TempDir work;
    const QString unsigned_ = work.file("Game.apk");
    ASSERT_TRUE(QFile::copy(apk, unsigned_));
    const auto before = readEntries(unsigned_);
    // These preconditions make sure the fixture holds both a stored and a deflated entry, so the
    // per-entry method check below covers both cases.
    ASSERT_EQ(before.at("assets/01.mp3").method, ZIP_CM_STORE);
    ASSERT_EQ(before.at("assets/musics.xml").method, ZIP_CM_DEFLATE);

    auto r = runJar("JarSigner.jar", signArgs(store, "storepass1", "keypass1", unsigned_, "release key 2026"));
    EXPECT_FALSE(signerFailed(r)) << r.output.toStdString();
    // Signing in place must leave no temporary or backup file beside the package.
    EXPECT_EQ(QDir(work.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"Game.apk"});

    // Every entry keeps its bytes and its compression method; the signature files are added.
    const auto after = readEntries(unsigned_);
    for (const auto &[name, info] : before) {
        SCOPED_TRACE(name.toStdString());
        ASSERT_TRUE(after.count(name));
        EXPECT_TRUE(after.at(name) == info);
    }
    for (const char *name : {"META-INF/MANIFEST.MF", "META-INF/RELEASE_.SF", "META-INF/RELEASE_.RSA"})
        EXPECT_TRUE(after.count(name)) << name;
    // Exactly three entries are added, so the signer writes nothing else into the archive.
    EXPECT_EQ(after.size(), before.size() + 3);
    const QByteArray sf = after.at("META-INF/RELEASE_.SF").data;
    // The signature file must carry a SHA-256 digest of the whole manifest.
    EXPECT_TRUE(sf.contains("SHA-256-Digest-Manifest: ")) << sf.toStdString();
    expectVerifies(unsigned_);

    // The alignment tool from the tools folder, as the pipeline runs it.
    const QString dest = work.file("out/Game.apk");
    QDir().mkpath(work.file("out"));
    // Stale content at the destination checks that -f overwrites an existing file.
    testsupport::writeFile(dest, "an older build");
    // zipalign runs with the tools folder as working directory; the output is matched on a prefix
    // of its success message.
    auto z = run(toolrun::toolsDir() + "/zipalign", {"-f", "-v", "4", unsigned_, dest}, toolrun::toolsDir());
    EXPECT_TRUE(z.output.contains("Verification succes")) << z.output.toStdString();
    expectVerifies(dest);
    // The -c mode only checks the alignment of the written file.
    auto c = run(toolrun::toolsDir() + "/zipalign", {"-c", "-v", "4", dest});
    EXPECT_EQ(c.exitCode, 0) << c.output.toStdString();

    // Signing an already signed and aligned package again replaces the signature cleanly.
    auto again = runJar("JarSigner.jar", signArgs(store, "storepass1", "keypass1", dest, "release key 2026"));
    EXPECT_FALSE(signerFailed(again)) << again.output.toStdString();
    // The entry count stays at three more than the original, so the old signature entries are
    // replaced rather than added alongside.
    EXPECT_EQ(readEntries(dest).size(), before.size() + 3);
    expectVerifies(dest);
}

TEST_F(JarSignerTest, SignsWithKeysFromOtherStores)
{
    // The JDK's tool gives a PKCS12 key the store password whatever -keypass says.
    struct Case { const char *what; QStringList genArgs; const char *alias; const char *keyPass; const char *block; };
    // Each case expects a signature block named after the upper-cased alias, with an extension
    // that follows the key algorithm: .RSA for the RSA key and .EC for the EC key.
    const Case cases[] = {
        {"JKS store with RSA key", {"-storetype", "JKS", "-keyalg", "RSA", "-keysize", "2048"}, "jkskey", "keypass1",
         "META-INF/JKSKEY.RSA"},
        {"PKCS12 store with EC key", {"-keyalg", "EC", "-groupname", "secp256r1"}, "eckey", "storepass1",
         "META-INF/ECKEY.EC"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TempDir work;
        const QString ks = work.file("jdk.ks");
        // This is the JDK keytool on the PATH, not the bundled KeyTool.jar; each case's store-type
        // and key options are appended to the shared arguments.
        auto g = run("keytool", QStringList{"-genkeypair", "-keystore", ks, "-alias", c.alias, "-validity", "365",
                                            "-keypass", c.keyPass, "-storepass", "storepass1", "-dname", "CN=Jdk"}
                                    + c.genArgs);
        ASSERT_EQ(g.exitCode, 0) << g.output.toStdString();
        const QString target = work.file("x.apk");
        ASSERT_TRUE(QFile::copy(apk, target));
        auto r = runJar("JarSigner.jar", signArgs(ks, "storepass1", c.keyPass, target, c.alias));
        EXPECT_FALSE(signerFailed(r)) << r.output.toStdString();
        EXPECT_TRUE(readEntries(target).count(c.block));
        expectVerifies(target);
    }
}

TEST_F(JarSignerTest, FailuresReportAndLeaveThePackageAlone)
{
    TempDir work;
    const QString target = work.file("Game.apk");
    ASSERT_TRUE(QFile::copy(apk, target));
    const QString notZip = work.file("broken.apk");
    // The file starts like a zip entry header but holds no valid archive.
    testsupport::writeFile(notZip, "PK\x03\x04 this is no zip file at all");
    const QString truncated = work.file("truncated.apk");
    // Keeps only the first 900 bytes of the fixture, so the archive's later structure is lost.
    testsupport::writeFile(truncated, readFile(apk).left(900));

    struct Case { const char *what; QStringList args; QString file; };
    const Case cases[] = {
        {"wrong store password", signArgs(store, "storepass2", "keypass1", target, "release key 2026"), target},
        {"wrong key password", signArgs(store, "storepass1", "keypass2", target, "release key 2026"), target},
        {"unknown alias", signArgs(store, "storepass1", "keypass1", target, "nobody"), target},
        {"missing store", signArgs(work.file("none.key"), "storepass1", "keypass1", target, "release key 2026"), target},
        {"missing package", signArgs(store, "storepass1", "keypass1", work.file("none.apk"), "release key 2026"), {}},
        {"not a zip", signArgs(store, "storepass1", "keypass1", notZip, "release key 2026"), notZip},
        {"truncated zip", signArgs(store, "storepass1", "keypass1", truncated, "release key 2026"), truncated},
        // A quotation mark inside a password splits the argument: the alias goes missing.
        {"alias missing", {"-verbose", "-keystore", store, "-storepass", "storepass1", target}, target},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The folder listing is taken again before each case, so any file left behind by a failed
        // run is caught in that same case.
        const QStringList files = QDir(work.path()).entryList(QDir::Files | QDir::Hidden);
        const QByteArray before = c.file.isEmpty() ? QByteArray() : readFile(c.file);
        auto r = runJar("JarSigner.jar", c.args);
        // A failure has to show both in the output, as the pipeline judges it, and in a non-zero
        // exit code.
        EXPECT_TRUE(signerFailed(r)) << r.output.toStdString();
        EXPECT_NE(r.exitCode, 0);
        if (!c.file.isEmpty())
            EXPECT_EQ(readFile(c.file), before);
        EXPECT_EQ(QDir(work.path()).entryList(QDir::Files | QDir::Hidden), files);
    }
}
