/*
 * Tests Manifest.jar, which rewrites a compiled binary Android manifest with a new package name,
 * labels, version name and an optional publisher id. A package built with aapt supplies the
 * manifest, its resources table and its string list, and the suite locates the versionCode value
 * by a marker. Each test writes the source manifest to a work folder, runs the tool into a build
 * folder and reads the result back with aapt, checking that only the named pool strings change.
 * Further tests build a UTF-8 pool with a style span to see it survive, and feed broken inputs to
 * see the tool fail without touching the build folder.
 */
#include "TestSupport.h"
#include "ToolRun.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QtEndian>
#include <gtest/gtest.h>

using testsupport::TempDir;
using testsupport::readFile;
using testsupport::writeFile;
using toolrun::run;
using toolrun::runJar;

namespace {

// Extracts one entry with unzip -p, which writes it to standard output. An empty result throws,
// whether the entry is absent or simply empty.
QByteArray entryOf(const QString &apk, const QString &entry)
{
    QProcess p;
    p.start("unzip", {"-p", apk, entry});
    p.waitForFinished(60000);
    QByteArray data = p.readAllStandardOutput();
    if (data.isEmpty())
        throw std::runtime_error("no entry " + entry.toStdString());
    return data;
}

// Overwrites four bytes in place with code in little-endian order, so the manifest keeps its size.
// offset must point at the versionCode value found by the marker.
void patchVersionCode(QByteArray &manifest, int offset, quint32 code)
{
    qToLittleEndian(code, manifest.data() + offset);
}

// Holds the positions in the manifest's string pool of the strings the tool replaces.
struct Indices { int package, versionName, label, launcherLabel; };

// Builds the tool's argument list: both folders with a trailing slash, then each new value
// followed by the pool index it replaces, with appName given twice for the application and
// launcher labels. The publisher id is added only when it is non-empty, so the list has 11
// arguments without it and 12 with it, and the service index is always last.
QStringList manifestArgs(const QString &workDir, const QString &buildDir, const Indices &i, const QString &package,
                         const QString &appName, const QString &versionName, const QString &publisherId,
                         int serviceIndex)
{
    QStringList a{workDir + "/", buildDir + "/", package, QString::number(i.package), appName,
                  QString::number(i.label), appName, QString::number(i.launcherLabel), versionName,
                  QString::number(i.versionName)};
    if (!publisherId.isEmpty())
        a << publisherId;
    a << QString::number(serviceIndex);
    return a;
}

// What aapt reads back from a package holding the rewritten manifest.
struct Readback {
    QString badging, xmltree;
    QStringList strings;
};

// Zips the manifest, plus the resources table when one is given, as readback.apk inside dir, then
// returns aapt's badging and xmltree dumps and the string list. KeepsUtf8PoolAndStyleSpans later
// dumps that same file again by name.
Readback readBack(const QString &dir, const QByteArray &manifest, const QByteArray &arsc)
{
    const QString apk = dir + "/readback.apk";
    QList<QPair<QString, QByteArray>> files{{"AndroidManifest.xml", manifest}};
    if (!arsc.isEmpty())
        files.append({"resources.arsc", arsc});
    toolrun::makeZip(apk, files);
    return {run("aapt", {"dump", "badging", apk}).output,
            run("aapt", {"dump", "xmltree", apk, "AndroidManifest.xml"}).output, toolrun::xmlStrings(apk)};
}

// Rewrites a patched manifest the way the build does and checks everything aapt shows.
void checkRewrite(const QByteArray &source, const QByteArray &arsc, const Indices &idx, int versionOffset)
{
    TempDir dir;
    QByteArray patched = source;
    // Writes 258 into the versionCode value, so aapt must show versionCode='258' in badging and
    // the hex value 0x102 in the xmltree.
    patchVersionCode(patched, versionOffset, 258);
    writeFile(dir.file("work/AndroidManifest.xml"), patched);
    QDir().mkpath(dir.file("build"));
    // The string list of the patched source is read through a zip, because aapt reads packages
    // rather than loose files.
    const QStringList before = [&] {
        toolrun::makeZip(dir.file("orig.apk"), {{"AndroidManifest.xml", patched}});
        return toolrun::xmlStrings(dir.file("orig.apk"));
    }();

    struct Case { const char *publisherId; int service; };
    // Runs once without and once with a publisher id, both with service index 0. The same work
    // copy serves both runs, so the second run also shows that the first left the source
    // unchanged.
    for (const Case &c : {Case{"", 0}, Case{"ca-app-pub-123", 0}}) {
        SCOPED_TRACE(c.publisherId);
        auto r = runJar("Manifest.jar", manifestArgs(dir.file("work"), dir.file("build"), idx, "com.acme.mygame",
                                                     QString::fromUtf8("Mein Spiel \xE2\x99\xAA"), "2.5.1",
                                                     c.publisherId, c.service));
        ASSERT_FALSE(r.failed()) << r.output.toStdString();
        // Each run writes the build folder's manifest again, so this reads the latest result.
        const QByteArray out = readFile(dir.file("build/AndroidManifest.xml"));
        const Readback rb = readBack(dir.path(), out, arsc);
        EXPECT_TRUE(rb.badging.contains("package: name='com.acme.mygame' versionCode='258' versionName='2.5.1'"))
            << rb.badging.toStdString();
        EXPECT_TRUE(rb.badging.contains(QString::fromUtf8("application-label:'Mein Spiel \xE2\x99\xAA'")))
            << rb.badging.toStdString();
        EXPECT_TRUE(rb.badging.contains(QString::fromUtf8("label='Mein Spiel \xE2\x99\xAA'")));
        EXPECT_TRUE(rb.xmltree.contains("A: package=\"com.acme.mygame\"")) << rb.xmltree.toStdString();
        EXPECT_TRUE(rb.xmltree.contains("versionCode(0x0101021b)=(type 0x10)0x102")) << rb.xmltree.toStdString();

        // Only the four named strings change.
        QStringList expected = before;
        expected[idx.package] = "com.acme.mygame";
        expected[idx.versionName] = "2.5.1";
        expected[idx.label] = expected[idx.launcherLabel] = QString::fromUtf8("Mein Spiel \xE2\x99\xAA");
        EXPECT_EQ(rb.strings, expected);
        // The source work copy is read, never written.
        EXPECT_EQ(readFile(dir.file("work/AndroidManifest.xml")), patched);
    }
}

class ManifestFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dir = new TempDir;
        apk = toolrun::buildFixtureApk(dir->path());
        manifest = entryOf(apk, "AndroidManifest.xml");
        arsc = entryOf(apk, "resources.arsc");
        strings = toolrun::xmlStrings(apk);
        // Looks up the position of each replaced string in the pool. A missing string gives -1,
        // which some tests assert against.
        idx = {int(strings.indexOf("com.example.fixture")), int(strings.indexOf("0.9")),
               int(strings.indexOf("Fixture App")), int(strings.indexOf("Fixture Launcher"))};
        // The manifest was built with kVersionMarker as its versionCode, so searching for the
        // marker's little-endian bytes finds where that value sits.
        QByteArray marker(4, '\0');
        qToLittleEndian(toolrun::kVersionMarker, marker.data());
        versionOffset = int(manifest.indexOf(marker));
        ASSERT_GE(versionOffset, 0);
        // The marker must occur exactly once; otherwise patching could overwrite other bytes.
        ASSERT_EQ(manifest.indexOf(marker, versionOffset + 1), -1);
    }
    static void TearDownTestSuite()
    {
        delete dir;
        dir = nullptr;
    }
    // Owns the fixture folder and its package for the whole suite.
    static TempDir *dir;
    static QString apk;
    static QByteArray manifest, arsc;
    static QStringList strings;
    static Indices idx;
    static int versionOffset;
};
TempDir *ManifestFixture::dir = nullptr;
QString ManifestFixture::apk;
QByteArray ManifestFixture::manifest;
QByteArray ManifestFixture::arsc;
QStringList ManifestFixture::strings;
Indices ManifestFixture::idx;
// Stays -1 until SetUpTestSuite finds the marker.
int ManifestFixture::versionOffset = -1;

// A UTF-8 string pool with one style span, built from the fixture's strings; the chunks after
// the pool are the fixture's own. Styles belong to the first strings of a pool, so the span
// lies on string 0.
QByteArray utf8PoolWithStyle(const QByteArray &manifest, const QStringList &strings, QByteArray *styleData)
{
    QStringList all = strings;
    all << "b"; // the span's tag name
    QByteArray data;
    QList<quint32> offsets;
    for (const QString &s : all) {
        offsets << quint32(data.size());
        const QByteArray utf8 = s.toUtf8();
        // Writes a length in one byte up to 0x7F, otherwise in two bytes with the high bit set on
        // the first, so 200 becomes 0x80 0xC8. Each string gets its length in UTF-16 units, then
        // its UTF-8 byte length, then its bytes and a zero.
        auto len = [&](int n) {
            if (n > 0x7F)
                data.append(char(0x80 | (n >> 8)));
            data.append(char(n & 0xFF));
        };
        len(int(s.size()));
        len(int(utf8.size()));
        data.append(utf8);
        data.append('\0');
    }
    // Pads the string data to a multiple of four before the styles follow.
    while (data.size() % 4)
        data.append('\0');
    QByteArray styles;
    auto u32 = [](QByteArray &b, quint32 v) {
        char le[4];
        qToLittleEndian(v, le);
        b.append(le, 4);
    };
    // all.size() - 1 is the index of the extra "b" string. After the three span words, the
    // 0xFFFFFFFF words close the span list.
    u32(styles, quint32(all.size() - 1)); // span: tag "b" over characters 0..2
    u32(styles, 0);
    u32(styles, 2);
    u32(styles, 0xFFFFFFFF);
    u32(styles, 0xFFFFFFFF); // end of all styles
    u32(styles, 0xFFFFFFFF);
    *styleData = styles;

    const int styleCount = 1;
    QByteArray pool;
    // The 28-byte header is followed by one offset word per string and per style. With 11 strings
    // that makes 28 + 44 + 4 = 76, where the string data begins.
    const quint32 stringsStart = 28 + 4 * quint32(all.size()) + 4 * styleCount;
    // header: type, header size, chunk size, counts, flags, starts
    pool.append("\x01\x00\x1c\x00", 4);
    // The chunk size covers the header, the offsets, the padded string data and the styles.
    u32(pool, stringsStart + quint32(data.size()) + quint32(styles.size()));
    u32(pool, quint32(all.size()));
    u32(pool, styleCount);
    // The test later asserts that aapt reads a pool with this flags word as UTF-8.
    u32(pool, 0x100);
    u32(pool, stringsStart);
    // The styles start right after the padded string data.
    u32(pool, stringsStart + quint32(data.size()));
    for (quint32 o : offsets)
        u32(pool, o);
    u32(pool, 0); // the only style starts the styles area
    pool += data + styles;

    // The old pool's size sits in its chunk header just after the 8-byte file header. Everything
    // after the old pool is copied unchanged, and the total size at offset 4 is rewritten for the
    // new length.
    const quint32 oldPoolSize = qFromLittleEndian<quint32>(manifest.constData() + 12);
    QByteArray out = manifest.left(8) + pool + manifest.mid(8 + int(oldPoolSize));
    qToLittleEndian(quint32(out.size()), out.data() + 4);
    return out;
}

} // namespace

TEST_F(ManifestFixture, RewritesAaptManifest)
{
    // A -1 index would make checkRewrite index its expected list out of range.
    ASSERT_GE(idx.package, 0);
    ASSERT_GE(idx.label, 0);
    checkRewrite(manifest, arsc, idx, versionOffset);
}

TEST(ManifestTemplate, RewritesTheGameTemplateManifest)
{
    // Uses the game template's real manifest only when the build has produced it; otherwise the
    // test is skipped.
    const QString tmpl = testsupport::programDir() + "/Resources/Pulsora/AndroidManifest.xml";
    if (!QFileInfo::exists(tmpl))
        GTEST_SKIP() << "the game template's manifest is not built yet: " << tmpl.toStdString();
    const QString arscPath = testsupport::programDir() + "/Resources/Pulsora/resources.arsc";
    // The indices and version offset are fixed for that manifest's layout. Without a resources
    // table, readBack zips the manifest alone.
    checkRewrite(readFile(tmpl), QFileInfo::exists(arscPath) ? readFile(arscPath) : QByteArray(),
                 Indices{17, 18, 21, 24}, 1736);
}

TEST_F(ManifestFixture, ServiceIndexTakesThePublisherId)
{
    TempDir work;
    writeFile(work.file("w/AndroidManifest.xml"), manifest);
    QDir().mkpath(work.file("b"));
    // The activity name's pool slot serves as the service index, so the publisher id must land
    // there.
    const int service = int(strings.indexOf(".GameActivity"));
    ASSERT_GE(service, 0);
    auto r = runJar("Manifest.jar", manifestArgs(work.file("w"), work.file("b"), idx, "com.acme.ads", "Ads", "1.0",
                                                 "ca-app-pub-42", service));
    ASSERT_FALSE(r.failed()) << r.output.toStdString();
    toolrun::makeZip(work.file("x.apk"), {{"AndroidManifest.xml", readFile(work.file("b/AndroidManifest.xml"))}});
    const QStringList after = toolrun::xmlStrings(work.file("x.apk"));
    // value() returns an empty string for an out-of-range index, so a short pool fails the
    // comparison instead of crashing.
    EXPECT_EQ(after.value(service), "ca-app-pub-42");
    EXPECT_EQ(after.value(idx.package), "com.acme.ads");
}

TEST_F(ManifestFixture, KeepsUtf8PoolAndStyleSpans)
{
    QByteArray styles;
    const QByteArray utf8 = utf8PoolWithStyle(manifest, strings, &styles);
    TempDir work;
    toolrun::makeZip(work.file("in.apk"), {{"AndroidManifest.xml", utf8}});
    const auto in = run("aapt", {"dump", "xmlstrings", work.file("in.apk"), "AndroidManifest.xml"});
    // Confirms, before the tool runs, that the built input really is a UTF-8 pool with one style,
    // so the checks after the rewrite mean something.
    ASSERT_TRUE(in.output.contains("UTF-8")) << in.output.toStdString();
    ASSERT_TRUE(in.output.contains("1 styles")) << in.output.toStdString();

    writeFile(work.file("w/AndroidManifest.xml"), utf8);
    QDir().mkpath(work.file("b"));
    auto r = runJar("Manifest.jar", manifestArgs(work.file("w"), work.file("b"), idx, "com.acme.utf",
                                                 QString::fromUtf8("\xC3\x9C\x62\x65r Spiel \xE2\x99\xAA"), "3.0", "",
                                                 0));
    ASSERT_FALSE(r.failed()) << r.output.toStdString();
    const QByteArray out = readFile(work.file("b/AndroidManifest.xml"));
    const Readback rb = readBack(work.path(), out, arsc);
    // readBack wrote readback.apk into the work folder, and this dumps that package's pool
    // summary.
    const auto dump = run("aapt", {"dump", "xmlstrings", work.file("readback.apk"), "AndroidManifest.xml"});
    EXPECT_TRUE(dump.output.contains("UTF-8")) << dump.output.toStdString();
    EXPECT_TRUE(dump.output.contains("1 styles")) << dump.output.toStdString();
    // aapt does not print spans: the styles area must end the pool, byte for byte as before.
    const char *pool = out.constData() + 8;
    const quint32 poolSize = qFromLittleEndian<quint32>(pool + 4);
    const quint32 stylesStart = qFromLittleEndian<quint32>(pool + 24);
    ASSERT_LE(8 + poolSize, quint32(out.size()));
    EXPECT_EQ(qFromLittleEndian<quint32>(pool + 12), 1u);
    // The styles must run to the very end of the pool.
    EXPECT_EQ(poolSize - stylesStart, quint32(styles.size()));
    EXPECT_EQ(out.mid(8 + int(stylesStart), styles.size()), styles);
    EXPECT_TRUE(rb.badging.contains("package: name='com.acme.utf'")) << rb.badging.toStdString();
    EXPECT_TRUE(rb.badging.contains(QString::fromUtf8("application-label:'\xC3\x9C\x62\x65r Spiel \xE2\x99\xAA'")))
        << rb.badging.toStdString();
    // The expected list includes the extra "b" string, because the input pool carries it.
    QStringList expected = strings;
    expected << "b";
    expected[idx.package] = "com.acme.utf";
    expected[idx.versionName] = "3.0";
    expected[idx.label] = expected[idx.launcherLabel] = QString::fromUtf8("\xC3\x9C\x62\x65r Spiel \xE2\x99\xAA");
    EXPECT_EQ(rb.strings, expected);
}

TEST_F(ManifestFixture, FailuresReportAndWriteNothing)
{
    TempDir work;
    // The build folder starts with a "previous" manifest, and every failing case must leave that
    // file and the folder exactly as they were.
    const QString good = work.file("good"), build = work.file("build");
    writeFile(good + "/AndroidManifest.xml", manifest);
    writeFile(work.file("text/AndroidManifest.xml"), "<?xml version=\"1.0\"?><manifest package=\"a.b\"/>\n");
    writeFile(work.file("cut/AndroidManifest.xml"), manifest.left(manifest.size() / 2));
    QByteArray badPool = manifest;
    qToLittleEndian(quint32(100000), badPool.data() + 8 + 28 + 4 * 3); // string 3's offset beyond the pool
    writeFile(work.file("badpool/AndroidManifest.xml"), badPool);
    writeFile(work.file("empty/AndroidManifest.xml"), QByteArray());
    QDir().mkpath(build);
    writeFile(build + "/AndroidManifest.xml", "previous");

    // An index equal to the pool's size is one past the last string.
    const Indices tooHigh{int(strings.size()), idx.versionName, idx.label, idx.launcherLabel};
    const Indices negative{-1, idx.versionName, idx.label, idx.launcherLabel};
    auto args = [&](const QString &src, const Indices &i = idx) {
        return manifestArgs(src, build, i, "com.acme.x", "X", "1.0", "", 0);
    };
    QStringList notNumber = args(good);
    // Argument 3 is the package name's pool index.
    notNumber[3] = "seventeen";
    // The valid 11 arguments plus two make thirteen; tooFew drops the service index, leaving ten.
    QStringList tooMany = args(good) << "extra" << "more";
    QStringList tooFew = args(good);
    tooFew.removeLast();
    // The service index lies past the end of the pool, and a publisher id is given so that the
    // index is used.
    QStringList serviceOut = manifestArgs(good, build, idx, "com.acme.x", "X", "1.0", "pub", int(strings.size()) + 5);

    struct Case { const char *what; QStringList args; };
    const Case cases[] = {
        {"missing manifest", args(work.file("none"))},
        {"text manifest", args(work.file("text"))},
        {"truncated manifest", args(work.file("cut"))},
        {"pool offset out of range", args(work.file("badpool"))},
        {"empty manifest", args(work.file("empty"))},
        {"index too high", args(good, tooHigh)},
        {"negative index", args(good, negative)},
        {"index not a number", notNumber},
        {"service index too high", serviceOut},
        {"thirteen arguments", tooMany},
        {"ten arguments", tooFew},
        {"package id with a blank", manifestArgs(good, build, idx, "com.acme.my game", "X", "1.0", "", 0)},
        {"package id of one part", manifestArgs(good, build, idx, "game", "X", "1.0", "", 0)},
        {"missing build folder", manifestArgs(good, work.file("nowhere"), idx, "com.acme.x", "X", "1.0", "", 0)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        auto r = runJar("Manifest.jar", c.args);
        EXPECT_TRUE(r.failed()) << r.output.toStdString();
        EXPECT_NE(r.exitCode, 0);
        EXPECT_EQ(readFile(build + "/AndroidManifest.xml"), QByteArray("previous"));
        EXPECT_EQ(QDir(build).entryList(QDir::Files | QDir::Hidden), QStringList{"AndroidManifest.xml"});
    }
}
