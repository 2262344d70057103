// The compiled Pulsora template in the program folder: its binary manifest's
// layout, its sealed class file, and a package made from it by hand with the
// Android tools.
#include "ClassFileKey.h"
#include "PulsoraTemplate.h"
#include "Rc4.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>

#include <optional>

using namespace testsupport;

namespace {

// Every test reads the built template from the program folder, not from the source tree, so the
// tests check what the build produced.
QString templateDir() { return programDir() + QStringLiteral("/Resources/Pulsora"); }

// A local result type: unlike testsupport's, it tells a program that never started (-2, with Qt's
// error text) from one that crashed (-1), and run can start it in a given working folder.
struct ToolRun {
    int code = -1;
    QString output;
};

ToolRun run(const QString &program, const QStringList &args, const QString &dir = {})
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    if (!dir.isEmpty())
        p.setWorkingDirectory(dir);
    p.start(program, args);
    if (!p.waitForStarted(30000))
        return {-2, program + QStringLiteral(": ") + p.errorString()};
    p.waitForFinished(180000);
    ToolRun r;
    r.output = QString::fromLocal8Bit(p.readAll());
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return r;
}

QByteArray decryptedClasses()
{
    // The class file is stored encrypted; applying RC4 with kClassFileKey again restores the plain
    // bytes, because RC4 XORs a keystream that depends only on the key.
    QByteArray bytes = readFile(templateDir() + QLatin1Char('/') + QLatin1String(kPulsoraClassesFile));
    rc4::apply(kClassFileKey, reinterpret_cast<std::uint8_t *>(bytes.data()), std::size_t(bytes.size()));
    return bytes;
}

// --- A reader for Android's binary XML, independent of the build's own tool ---

quint32 le(const QByteArray &b, qsizetype at, int width)
{
    // Reads width bytes little-endian, highest byte first into v; e.g. the bytes 03 00 with width
    // 2 give 0x0003. A read past the end throws, so a truncated manifest fails the test instead of
    // reading stray memory.
    if (at < 0 || at + width > b.size())
        throw std::runtime_error("read past the end of the manifest");
    quint32 v = 0;
    for (int i = width - 1; i >= 0; --i)
        v = (v << 8) | quint8(b[at + i]);
    return v;
}

// One attribute as stored: name is a string index, and raw the index of the value's text. resId is
// the framework id the name maps to through the resource map (0 when it has none). type and data
// form the typed value, and dataOffset is the byte offset of data in the file, which lets a test
// check where an in-place patch lands.
struct Attr {
    quint32 name = 0, raw = 0, resId = 0, data = 0;
    quint8 type = 0;
    qsizetype dataOffset = 0;
};

// depth counts the start tags still open, so an element's children are the elements that follow it
// with greater depth.
struct Element {
    QString name;
    int depth = 0;
    QList<Attr> attrs;
};

struct BinaryXml {
    QStringList strings;
    QList<quint32> resIds;
    QList<Element> elements; // document order
    // Lets a test check that a rewritten string is referenced from exactly one place in the tree.
    QList<quint32> stringRefs; // every string index the tree uses

    // Matches by resource id, so android: attributes are found whatever their string text.
    const Attr *attr(const Element &e, quint32 resId) const
    {
        for (const Attr &a : e.attrs)
            if (a.resId == resId)
                return &a;
        return nullptr;
    }
    // For attributes with no resource id, such as the manifest's package, matching goes by text
    // instead.
    const Attr *plainAttr(const Element &e, const QString &name) const
    {
        for (const Attr &a : e.attrs)
            if (a.resId == 0 && strings.value(int(a.name)) == name)
                return &a;
        return nullptr;
    }
};

BinaryXml parseBinaryXml(const QByteArray &b)
{
    BinaryXml x;
    // Every chunk starts with a 2-byte type, a 2-byte header size and a 4-byte total size; the
    // outer chunk's total must equal the file length, or the file is refused.
    if (le(b, 0, 2) != 0x0003 || le(b, 4, 4) != quint32(b.size()))
        throw std::runtime_error("not a binary XML file of its stated size");
    // The outer header size gives where the first inner chunk starts, and that chunk must be the
    // string pool (type 0x0001).
    qsizetype at = le(b, 2, 2);
    if (le(b, at, 2) != 0x0001)
        throw std::runtime_error("no string pool first");
    // The pool header holds the string count at +8, the flags at +16 and the offset of the string
    // data at +20; the table of offsets follows the pool header, with one 4-byte entry per string.
    const quint32 count = le(b, at + 8, 4), flags = le(b, at + 16, 4), start = le(b, at + 20, 4);
    const qsizetype poolHeader = le(b, at + 2, 2);
    for (quint32 i = 0; i < count; ++i) {
        qsizetype s = at + start + le(b, at + poolHeader + 4 * i, 4);
        // Flag 0x100 marks UTF-8 strings. Each begins with a length of one byte, or two when the
        // top bit is set, which is skipped; then comes the byte length in the same form. E.g.
        // length bytes 0x81 0x02 give (0x01<<8)|0x02 = 258 bytes, read from just after them.
        if (flags & 0x100) {
            s += (quint8(b[s]) & 0x80) ? 2 : 1;
            qsizetype n = quint8(b[s]);
            if (n & 0x80)
                n = ((n & 0x7f) << 8) | quint8(b[++s]);
            x.strings << QString::fromUtf8(b.mid(s + 1, n));
        } else {
            // UTF-16 strings carry a 16-bit length in code units, widened by a second unit when
            // the top bit is set; the characters start right after the length.
            qsizetype n = le(b, s, 2);
            if (n & 0x8000) {
                n = ((n & 0x7fff) << 16) | le(b, s + 2, 2);
                s += 2;
            }
            QString text;
            for (qsizetype k = 0; k < n; ++k)
                text += QChar(char16_t(le(b, s + 2 + 2 * k, 2)));
            x.strings << text;
        }
    }
    // Skips the whole pool by its stated size to reach the chunks of the tree.
    at += le(b, at + 4, 4);
    int depth = 0;
    // Walks the chunks one after another by their sizes. A size under 8 cannot cover a chunk
    // header and would stall or misalign the walk, so it throws.
    while (at < b.size()) {
        const quint32 type = le(b, at, 2), header = le(b, at + 2, 2), size = le(b, at + 4, 4);
        if (size < 8)
            throw std::runtime_error("broken chunk");
        const qsizetype ext = at + header;
        // The resource map lists one framework id per string index, in order, so the id of string
        // i is resIds[i].
        if (type == 0x0180) {
            for (qsizetype p = ext; p < at + size; p += 4)
                x.resIds << le(b, p, 4);
        } else if (type == 0x0102) {
            Element e;
            // The element's name index is read 4 bytes into the element data, and it is also
            // recorded as a reference.
            e.name = x.strings.value(int(le(b, ext + 4, 4)));
            // depth is read before it is raised, so the root gets 0 and its children 1.
            e.depth = depth++;
            x.stringRefs << le(b, ext + 4, 4);
            // Attributes start at the offset held at +8, relative to the element data, and lie
            // attrSize bytes apart, so the stride comes from the file and not from a fixed record
            // size.
            const qsizetype first = ext + le(b, ext + 8, 2);
            const quint32 attrSize = le(b, ext + 10, 2), attrCount = le(b, ext + 12, 2);
            for (quint32 i = 0; i < attrCount; ++i) {
                const qsizetype a = first + i * attrSize;
                Attr attr;
                attr.name = le(b, a + 4, 4);
                attr.raw = le(b, a + 8, 4);
                // Within an attribute record, the name is at +4, the raw text index at +8, the
                // value type byte at +15 and its data at +16.
                attr.type = quint8(b[a + 15]);
                attr.data = le(b, a + 16, 4);
                attr.dataOffset = a + 16;
                // Only names whose index falls inside the resource map get a framework id; the
                // others stay plain attributes, such as package.
                attr.resId = attr.name < quint32(x.resIds.size()) ? x.resIds[attr.name] : 0;
                x.stringRefs << attr.name << attr.raw;
                // A value of type 0x03 holds a string index in data; it is counted separately only
                // when it differs from raw, so one string is not counted twice for one attribute.
                if (attr.type == 0x03 && attr.data != attr.raw)
                    x.stringRefs << attr.data;
                e.attrs << attr;
            }
            x.elements << e;
        } else if (type == 0x0103) {
            // End tags lower the depth again, so siblings share a depth.
            --depth;
        }
        // Chunks of any other type are stepped over by their size.
        at += size;
    }
    return x;
}

// Framework attribute ids, compared with resIds instead of attribute names.
constexpr quint32 kLabel = 0x01010001, kName = 0x01010003, kVersionCode = 0x0101021b,
                  kVersionName = 0x0101021c, kMinSdk = 0x0101020c, kTargetSdk = 0x01010270,
                  kConfigChanges = 0x0101001f;

// The activity whose intent filter has MAIN and LAUNCHER.
std::optional<Element> launcherActivity(const BinaryXml &x)
{
    for (int i = 0; i < x.elements.size(); ++i) {
        const Element &e = x.elements[i];
        if (e.name != QLatin1String("activity"))
            continue;
        bool main = false, launcher = false;
        // Scans only descendants: the loop stops at the first later element that is not deeper
        // than the activity, so the intent filter of a sibling activity cannot count.
        for (int j = i + 1; j < x.elements.size() && x.elements[j].depth > e.depth; ++j) {
            const Attr *n = x.attr(x.elements[j], kName);
            const QString value = n ? x.strings.value(int(n->raw)) : QString();
            main = main || value == QLatin1String("android.intent.action.MAIN");
            launcher = launcher || value == QLatin1String("android.intent.category.LAUNCHER");
        }
        // The first activity in document order with both markers among the android:name values of
        // its descendants is returned.
        if (main && launcher)
            return e;
    }
    return std::nullopt;
}

TEST(PulsoraManifest, RewrittenValuesSitAtTheIndicesAndOffsetThePackageBuildUses)
{
    const QByteArray bytes = readFile(templateDir() + QStringLiteral("/AndroidManifest.xml"));
    const BinaryXml x = parseBinaryXml(bytes);
    ASSERT_FALSE(x.elements.isEmpty());
    // The root element comes first in document order, and it must be manifest.
    const Element &manifest = x.elements.first();
    ASSERT_EQ(manifest.name, QStringLiteral("manifest"));

    const Attr *package = x.plainAttr(manifest, QStringLiteral("package"));
    const Attr *versionName = x.attr(manifest, kVersionName);
    const Attr *versionCode = x.attr(manifest, kVersionCode);
    ASSERT_TRUE(package && versionName && versionCode);
    const Element *application = nullptr;
    for (const Element &e : x.elements)
        if (e.name == QLatin1String("application"))
            application = &e;
    ASSERT_TRUE(application);
    const Attr *appLabel = x.attr(*application, kLabel);
    const auto activity = launcherActivity(x);
    ASSERT_TRUE(activity.has_value());
    const Attr *showLabel = x.attr(*activity, kLabel);
    ASSERT_TRUE(appLabel && showLabel);

    struct Slot { const char *what; const Attr *attr; quint32 index; const char *text; };
    // The build rewrites these four strings by their pool index; these are the indices it uses,
    // the same 17, 18, 21 and 24 that the layout test below passes to layout-manifest.
    const Slot slots_[] = {
        {"package", package, 17, "com.vexlo.pulsora"},
        {"versionName", versionName, 18, "1.0"},
        {"application label", appLabel, 21, "Pulsora"},
        {"launcher activity label", showLabel, 24, "Pulsora Game"},
    };
    for (const Slot &s : slots_) {
        SCOPED_TRACE(s.what);
        // raw and data both pointing at the index means that the attribute's text and its typed
        // value change together when that pool entry is rewritten.
        EXPECT_EQ(s.attr->raw, s.index);
        EXPECT_EQ(s.attr->type, 0x03);
        EXPECT_EQ(s.attr->data, s.index);
        EXPECT_EQ(x.strings.value(int(s.index)), QString::fromLatin1(s.text));
        // Rewriting the string by index must change this one value only.
        EXPECT_EQ(x.stringRefs.count(s.index), 1);
    }

    // The version code is an integer value (type 0x10) patched in place at byte 1736, which must
    // still hold 1 as compiled; the package test below writes 258 there.
    EXPECT_EQ(versionCode->dataOffset, 1736);
    EXPECT_EQ(versionCode->type, 0x10);
    EXPECT_EQ(le(bytes, 1736, 4), 1u);
}

TEST(PulsoraManifest, DeclaresSdkLevelsPermissionAndQualifiedClassNames)
{
    const BinaryXml x = parseBinaryXml(readFile(templateDir() + QStringLiteral("/AndroidManifest.xml")));
    // Left empty when uses-sdk or its attribute is absent, so the final checks fail on a missing
    // value instead of comparing a default.
    std::optional<quint32> minSdk, targetSdk;
    QStringList permissions;
    for (const Element &e : x.elements) {
        if (e.name == QLatin1String("uses-sdk")) {
            if (const Attr *a = x.attr(e, kMinSdk))
                minSdk = a->data;
            if (const Attr *a = x.attr(e, kTargetSdk))
                targetSdk = a->data;
        } else if (e.name == QLatin1String("uses-permission")) {
            if (const Attr *a = x.attr(e, kName))
                permissions << x.strings.value(int(a->raw));
        } else if (e.name == QLatin1String("activity") || e.name == QLatin1String("service")
                   || e.name == QLatin1String("receiver")) {
            // The package id is rewritten per game; a relative name would follow it.
            const Attr *a = x.attr(e, kName);
            ASSERT_TRUE(a);
            EXPECT_TRUE(x.strings.value(int(a->raw)).startsWith(QStringLiteral("com.vexlo.pulsora.")))
                << x.strings.value(int(a->raw)).toStdString();
        }
    }
    // 21: the first level whose WebView updates from the store. 29 with v1 signing
    // still installs on Android 7 to 15.
    EXPECT_EQ(minSdk, 21u);
    EXPECT_EQ(targetSdk, 29u);
    EXPECT_TRUE(permissions.contains(QStringLiteral("android.permission.INTERNET")));
}

// A change the activity does not declare restarts it, and the game with it, mid-song.
TEST(PulsoraManifest, ActivityKeepsRunningThroughDisplayFontLocaleAndInputChanges)
{
    const BinaryXml x = parseBinaryXml(readFile(templateDir() + QStringLiteral("/AndroidManifest.xml")));
    const auto activity = launcherActivity(x);
    ASSERT_TRUE(activity.has_value());
    const Attr *changes = x.attr(*activity, kConfigChanges);
    ASSERT_TRUE(changes);
    // The bits this activity must list in configChanges; a missing bit fails on its own and names
    // itself.
    const struct { const char *name; quint32 bit; } flags[] = {
        {"locale", 0x0004}, {"keyboard", 0x0010}, {"keyboardHidden", 0x0020}, {"navigation", 0x0040},
        {"orientation", 0x0080}, {"screenLayout", 0x0100}, {"uiMode", 0x0200}, {"screenSize", 0x0400},
        {"smallestScreenSize", 0x0800}, {"density", 0x1000}, {"layoutDirection", 0x2000}, {"fontScale", 0x40000000},
    };
    for (const auto &f : flags)
        EXPECT_TRUE(changes->data & f.bit) << f.name << " is missing from configChanges";
}

// Manifests that cannot be given the layout are refused with a reason, and no
// output is left behind for a later step to pick up.
TEST(PulsoraManifest, LayoutRefusesManifestsItCannotShape)
{
    const QString head = QStringLiteral(
        "<manifest xmlns:android=\"http://schemas.android.com/apk/res/android\" package=\"com.example.x\""
        " android:versionCode=\"1\" android:versionName=\"1.0\">");
    // Each case builds a manifest that the layout tool must refuse: both labels sharing one
    // string, no launcher activity, and an offset of 200 that the content already goes past. Each
    // case brings the offset to pass and a fragment of the reason the tool must print.
    struct Case { const char *what; QString body; QString offset; const char *reason; };
    const Case cases[] = {
        {"same text for both labels",
         QStringLiteral("<application android:label=\"Same\"><activity android:name=\"com.example.x.A\" android:label=\"Same\">"
                        "<intent-filter><action android:name=\"android.intent.action.MAIN\"/>"
                        "<category android:name=\"android.intent.category.LAUNCHER\"/></intent-filter></activity></application>"),
         QStringLiteral("1736"), "used more than once"},
        {"no launcher activity",
         QStringLiteral("<application android:label=\"App\"><activity android:name=\"com.example.x.A\" android:label=\"Show\"/>"
                        "</application>"),
         QStringLiteral("1736"), "launcher activity"},
        {"version code offset already passed",
         QStringLiteral("<application android:label=\"App\"><activity android:name=\"com.example.x.A\" android:label=\"Show\">"
                        "<intent-filter><action android:name=\"android.intent.action.MAIN\"/>"
                        "<category android:name=\"android.intent.category.LAUNCHER\"/></intent-filter></activity>"
                        "<meta-data android:name=\"a\" android:value=\"b\"/><meta-data android:name=\"c\" android:value=\"d\"/>"
                        "</application>"),
         QStringLiteral("200"), "offset 200"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        writeFile(dir.file(QStringLiteral("AndroidManifest.xml")), (head + c.body + QStringLiteral("</manifest>")).toUtf8());
        QDir().mkpath(dir.file(QStringLiteral("res")));
        // aapt compiles the text manifest into binary XML inside a package built against the
        // framework resources; unzip then takes the binary manifest back out for the layout tool.
        const ToolRun aapt = run(QStringLiteral("aapt"),
                             {QStringLiteral("package"), QStringLiteral("-f"), QStringLiteral("-M"),
                              dir.file(QStringLiteral("AndroidManifest.xml")), QStringLiteral("-S"), dir.file(QStringLiteral("res")),
                              QStringLiteral("-I"), QStringLiteral("/usr/share/android-framework-res/framework-res.apk"),
                              QStringLiteral("-F"), dir.file(QStringLiteral("x.apk"))});
        ASSERT_EQ(aapt.code, 0) << aapt.output.toStdString();
        ASSERT_EQ(run(QStringLiteral("unzip"), {QStringLiteral("-q"), dir.file(QStringLiteral("x.apk")),
                                                QStringLiteral("AndroidManifest.xml"), QStringLiteral("-d"),
                                                dir.file(QStringLiteral("bin"))}).code, 0);
        const QString out = dir.file(QStringLiteral("laid-out.xml"));
        // Same slot indices as the template's, with the case's offset: a refusal must exit
        // non-zero, name its reason and leave no output file for a later step.
        const ToolRun layout = run(QStringLiteral(PULSORA_PACK),
                               {QStringLiteral("layout-manifest"), dir.file(QStringLiteral("bin/AndroidManifest.xml")), out,
                                QStringLiteral("17"), QStringLiteral("18"), QStringLiteral("21"), QStringLiteral("24"), c.offset});
        EXPECT_NE(layout.code, 0);
        EXPECT_TRUE(layout.output.contains(QLatin1String(c.reason))) << layout.output.toStdString();
        EXPECT_FALSE(QFile::exists(out));
    }
}

TEST(PulsoraClassFile, StoredFileIsTheAssembledOneEncryptedUnderItsDigest)
{
    const QString stored = templateDir() + QLatin1Char('/') + QLatin1String(kPulsoraClassesFile);
    const QByteArray storedBytes = readFile(stored);
    // The digest constant must be 32 lowercase hex digits before it is compared with the MD5 of
    // the stored file.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(QLatin1String(kPulsoraClassesMd5)).hasMatch());
    EXPECT_EQ(QCryptographicHash::hash(storedBytes, QCryptographicHash::Md5).toHex(), QByteArray(kPulsoraClassesMd5));

    const QByteArray assembled = readFile(QStringLiteral(PULSORA_WORK_DIR "/classes.dex"));
    ASSERT_TRUE(assembled.startsWith("dex\n"));
    // The build's assembled dex is the plain form: the stored file must differ from it and still
    // decrypt to exactly it.
    EXPECT_NE(storedBytes, assembled);
    EXPECT_EQ(decryptedClasses(), assembled);
}

// Suite fixture: the class file is decrypted and disassembled once for all its tests. disassembly
// keeps baksmali's result, so each test first asserts that it succeeded and only then reads smali
// files.
class PulsoraDex : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Allocated on the heap, so the folder lives across the suite's tests and is removed in
        // TearDownTestSuite.
        dir = new TempDir;
        writeFile(dir->file(QStringLiteral("classes.dex")), decryptedClasses());
        disassembly = run(QStringLiteral("baksmali"), {QStringLiteral("disassemble"), QStringLiteral("-o"),
                                                       dir->file(QStringLiteral("out")), dir->file(QStringLiteral("classes.dex"))});
    }
    static void TearDownTestSuite()
    {
        delete dir;
        dir = nullptr;
    }
    static QString smali(const QString &cls)
    {
        return QString::fromUtf8(readFile(dir->file(QStringLiteral("out/com/vexlo/pulsora/") + cls + QStringLiteral(".smali"))));
    }
    // The body of each method of a disassembled class, by name and signature.
    static QMap<QString, QString> methods(const QString &cls)
    {
        QMap<QString, QString> out;
        // Captures the last token of the .method line that holds a '(', which is the name with its
        // signature such as exit()V, and the body up to .end method. The lazy match keeps each
        // body to one method; two methods with the same key keep the later one.
        const QRegularExpression method(QStringLiteral("\\.method [\\w ]*?(\\S+\\(\\S*)\\n(.*?)\\.end method"),
                                        QRegularExpression::DotMatchesEverythingOption);
        for (auto it = method.globalMatch(smali(cls)); it.hasNext();) {
            const auto m = it.next();
            out.insert(m.captured(1), m.captured(2));
        }
        return out;
    }
    static QMap<QString, QByteArray> tree(const QString &root)
    {
        QMap<QString, QByteArray> files;
        // Maps each relative path to its contents, so two folders compare equal only when the same
        // files hold the same bytes.
        for (QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
            const QString path = it.next();
            files.insert(QDir(root).relativeFilePath(path), readFile(path));
        }
        return files;
    }
    static TempDir *dir;
    static ToolRun disassembly;
};
TempDir *PulsoraDex::dir = nullptr;
ToolRun PulsoraDex::disassembly;

TEST_F(PulsoraDex, DexdumpAndABaksmaliRoundTripAcceptTheClassFile)
{
    const ToolRun dump = run(QStringLiteral("dexdump"), {dir->file(QStringLiteral("classes.dex"))});
    ASSERT_EQ(dump.code, 0) << dump.output.toStdString();
    // dexdump prints class descriptors in the form 'Lcom/.../Name;'; each of the six classes must
    // appear.
    for (const char *cls : {"GameActivity", "PulsoraHost", "PulsoraClient", "BackCallback", "Finisher", "Ids"})
        EXPECT_TRUE(dump.output.contains(QStringLiteral("'Lcom/vexlo/pulsora/%1;'").arg(QLatin1String(cls)))) << cls;

    ASSERT_EQ(disassembly.code, 0) << disassembly.output.toStdString();
    // Reassembling the disassembly and disassembling it again must give back the same six smali
    // files, byte for byte.
    const ToolRun again = run(QStringLiteral("smali"), {QStringLiteral("assemble"), QStringLiteral("-o"),
                                                    dir->file(QStringLiteral("again.dex")), dir->file(QStringLiteral("out"))});
    ASSERT_EQ(again.code, 0) << again.output.toStdString();
    const ToolRun back = run(QStringLiteral("baksmali"), {QStringLiteral("disassemble"), QStringLiteral("-o"),
                                                      dir->file(QStringLiteral("again")), dir->file(QStringLiteral("again.dex"))});
    ASSERT_EQ(back.code, 0) << back.output.toStdString();
    const auto first = tree(dir->file(QStringLiteral("out")));
    EXPECT_EQ(first.size(), 6);
    EXPECT_EQ(first, tree(dir->file(QStringLiteral("again"))));
}

// WebViews since API 17 hide bridge methods that lack the annotation.
TEST_F(PulsoraDex, EveryBridgeMethodIsExposedToThePage)
{
    ASSERT_EQ(disassembly.code, 0) << disassembly.output.toStdString();
    const QString host = smali(QStringLiteral("PulsoraHost"));
    const QString signatures[] = {QStringLiteral("exit()V"), QStringLiteral("openUrl(Ljava/lang/String;)V"),
                                  QStringLiteral("picture(Ljava/lang/String;)Ljava/lang/String;")};
    for (const QString &sig : signatures) {
        // The method must be public, and its body up to .end method must carry the runtime
        // JavascriptInterface annotation.
        const QRegularExpression method(QStringLiteral("\\.method public ") + QRegularExpression::escape(sig)
                                        + QStringLiteral("(.*?)\\.end method"),
                                        QRegularExpression::DotMatchesEverythingOption);
        const auto m = method.match(host);
        ASSERT_TRUE(m.hasMatch()) << sig.toStdString();
        EXPECT_TRUE(m.captured(1).contains(QLatin1String(".annotation runtime Landroid/webkit/JavascriptInterface;")))
            << sig.toStdString();
    }
    const QString activity = smali(QStringLiteral("GameActivity"));
    // The activity must register the host under this name, add it as a JavaScript interface and
    // load the game page from the app's assets.
    EXPECT_TRUE(activity.contains(QLatin1String("const-string v2, \"PulsoraHost\"")));
    EXPECT_TRUE(activity.contains(QLatin1String("addJavascriptInterface(Ljava/lang/Object;Ljava/lang/String;)V")));
    EXPECT_TRUE(activity.contains(QLatin1String("\"file:///android_asset/game/index.html\"")));
}

// API 26 on: a WebView client that does not take the renderer's death lets Android kill
// the app with it. API 28 on: the window asks for the short-edges cutout mode, and only
// there, since older systems do not know the field.
TEST_F(PulsoraDex, ClientOutlivesItsRendererAndTheWindowUsesTheNotch)
{
    // With -d, dexdump disassembles the code, giving full method descriptors and field stores to
    // search.
    const ToolRun dump = run(QStringLiteral("dexdump"), {QStringLiteral("-d"), dir->file(QStringLiteral("classes.dex"))});
    ASSERT_EQ(dump.code, 0) << dump.output.toStdString();
    EXPECT_TRUE(dump.output.contains(QLatin1String(
        "com.vexlo.pulsora.PulsoraClient.onRenderProcessGone:(Landroid/webkit/WebView;Landroid/webkit/RenderProcessGoneDetail;)Z")))
        << "no onRenderProcessGone in the client";
    // Matches an instance-field store of layoutInDisplayCutoutMode anywhere in the code.
    const QRegularExpression cutout(QStringLiteral(
        "iput v\\d+, v\\d+, Landroid/view/WindowManager\\$LayoutParams;\\.layoutInDisplayCutoutMode:I"));
    EXPECT_TRUE(cutout.match(dump.output).hasMatch()) << "no cutout mode set";

    ASSERT_EQ(disassembly.code, 0) << disassembly.output.toStdString();
    const auto client = methods(QStringLiteral("PulsoraClient"));
    const QString gone = client.value(QStringLiteral(
        "onRenderProcessGone(Landroid/webkit/WebView;Landroid/webkit/RenderProcessGoneDetail;)Z"));
    ASSERT_FALSE(gone.isEmpty());
    const auto activity = methods(QStringLiteral("GameActivity"));
    // The client hands the dead view to the activity, which answers for it.
    const QRegularExpression handOver(QStringLiteral("invoke-virtual \\{v\\d+, p1\\}, Lcom/vexlo/pulsora/GameActivity;->(\\w+\\([^)]*\\)Z)"));
    const auto call = handOver.match(gone);
    ASSERT_TRUE(call.hasMatch()) << gone.toStdString();
    const QString recover = activity.value(call.captured(1));
    ASSERT_FALSE(recover.isEmpty());
    EXPECT_TRUE(recover.contains(QLatin1String("Landroid/webkit/WebView;->destroy()V"))
                || recover.contains(QLatin1String("->discard(Landroid/webkit/WebView;)V"))) << "the dead view is kept";
    // A new view loads the page again: the same steps as at the start.
    const QRegularExpression makesView(QStringLiteral("invoke-direct \\{p0\\}, Lcom/vexlo/pulsora/GameActivity;->(\\w+\\(\\)V)"));
    bool reloads = false;
    for (auto it = makesView.globalMatch(recover); it.hasNext();) {
        const QString body = activity.value(it.next().captured(1));
        reloads = reloads || (body.contains(QLatin1String("new-instance v0, Landroid/webkit/WebView;"))
                              && body.contains(QLatin1String("\"file:///android_asset/game/index.html\""))
                              && body.contains(QLatin1String("setContentView(Landroid/view/View;)V")));
    }
    EXPECT_TRUE(reloads) << recover.toStdString();
    // Every way out answers true: the renderer's death is handled, the app lives on.
    const auto count = [&](const QString &pattern) {
        // Counts the matches of a pattern in the recovery method's body.
        int n = 0;
        for (auto it = QRegularExpression(pattern).globalMatch(recover); it.hasNext(); it.next())
            ++n;
        return n;
    };
    EXPECT_GE(count(QStringLiteral("\\breturn v")), 1);
    // Each return must directly follow loading 1 into the same register, so the number of returns
    // equals the number of "const/4 vN, 0x1 then return vN" pairs; e.g. an extra path returning
    // false would give counts of 2 and 1.
    EXPECT_EQ(count(QStringLiteral("\\breturn v")), count(QStringLiteral("const/4 (v\\d+), 0x1\\s+return \\1\\b")))
        << "the renderer's death must be reported as handled: " << recover.toStdString();

    // Every method that sets the cutout field is only called behind SDK_INT >= 28.
    QString setter;
    // The activity method that writes the cutout field; if several do, the last in key order is
    // kept.
    for (auto it = activity.cbegin(); it != activity.cend(); ++it)
        if (it.value().contains(QLatin1String("Landroid/view/WindowManager$LayoutParams;->layoutInDisplayCutoutMode:I")))
            setter = it.key();
    ASSERT_FALSE(setter.isEmpty());
    int calls = 0;
    for (auto it = activity.cbegin(); it != activity.cend(); ++it) {
        const qsizetype at = it.value().indexOf(QStringLiteral("->") + setter);
        if (it.key() == setter || at < 0)
            continue;
        ++calls;
        const QString before = it.value().left(at);
        // Each other method that calls the setter must read SDK_INT, load 0x1c (28) and branch
        // away when SDK_INT is lower, right before the call, so the call runs only on 28 and up.
        const QRegularExpression guard(QStringLiteral(
            "sget (v\\d+), Landroid/os/Build\\$VERSION;->SDK_INT:I\\s+const/16 (v\\d+), 0x1c\\s+if-lt \\1, \\2, :\\w+\\s+"
            "invoke-direct \\{p0\\}, Lcom/vexlo/pulsora/GameActivity;->") + QRegularExpression::escape(setter));
        EXPECT_TRUE(guard.match(it.value()).hasMatch()) << it.key().toStdString() << ":\n" << before.toStdString();
    }
    // Exactly one caller, so no second path reaches the setter.
    EXPECT_EQ(calls, 1);
}

// Store links (market:) leave the app like web addresses; other schemes do not.
TEST_F(PulsoraDex, OpenLetsWebAndStoreAddressesOutAndNothingElse)
{
    ASSERT_EQ(disassembly.code, 0) << disassembly.output.toStdString();
    const QString open = methods(QStringLiteral("PulsoraHost"))
                             .value(QStringLiteral("open(Landroid/content/Context;Ljava/lang/String;)Z"));
    ASSERT_FALSE(open.isEmpty());
    // Each scheme the address is compared with, and where a match goes.
    const QRegularExpression compare(QStringLiteral(
        "const-string (v\\d+), \"([^\"]*)\"\\s+invoke-virtual \\{\\1, v\\d+\\}, Ljava/lang/String;->equalsIgnoreCase"
        "\\(Ljava/lang/String;\\)Z\\s+move-result (v\\d+)\\s+if-(nez|eqz) \\3, (:\\w+)"));
    // The label from which the VIEW intent is built and started.
    const qsizetype intentAt = open.indexOf(QLatin1String("new-instance v1, Landroid/content/Intent;"));
    // compare matches each scheme comparison: captured(2) is the scheme text, captured(4) tells
    // whether the branch is taken on a match (nez) or on a mismatch (eqz), and captured(5) is the
    // branch target. intentAt is where the VIEW Intent is created.
    ASSERT_GE(intentAt, 0);
    const QRegularExpression lastLabel(QStringLiteral("(:\\w+)\\s*$"));
    // The last label before the Intent is created is where matching schemes must end up.
    const QString viewLabel = lastLabel.match(open.left(intentAt)).captured(1);
    QStringList allowed;
    for (auto it = compare.globalMatch(open); it.hasNext();) {
        const auto m = it.next();
        // if-nez jumps to the intent on a match; the last if-eqz falls through into it.
        const bool toIntent = m.captured(4) == QLatin1String("nez")
                                  ? m.captured(5) == viewLabel
                                  : open.mid(m.capturedEnd()).trimmed().startsWith(viewLabel + QLatin1Char('\n'));
        // With nez, a match jumps, so its target must be the intent's label; with eqz, a match
        // falls through, so the intent's label must come right after the branch.
        if (toIntent)
            allowed << m.captured(2);
    }
    // Sorted so that the order of the comparisons in the code does not matter; exactly these three
    // schemes may reach the intent.
    allowed.sort();
    EXPECT_EQ(allowed.join(QLatin1Char(' ')).toStdString(), "http https market");
    EXPECT_TRUE(open.contains(QLatin1String("const-string v2, \"android.intent.action.VIEW\"")));
}

// A WebView is destroyed only once it is out of the view tree, and pages read files
// beside them but are not given every origin.
TEST_F(PulsoraDex, WebViewsAreDetachedBeforeDestroyAndUniversalAccessIsOff)
{
    ASSERT_EQ(disassembly.code, 0) << disassembly.output.toStdString();
    int destroys = 0;
    for (const QString &cls : {QStringLiteral("GameActivity"), QStringLiteral("PulsoraClient"), QStringLiteral("PulsoraHost")}) {
        const auto all = methods(cls);
        for (auto it = all.cbegin(); it != all.cend(); ++it) {
            const qsizetype at = it.value().indexOf(QLatin1String("Landroid/webkit/WebView;->destroy()V"));
            if (at < 0)
                continue;
            ++destroys;
            // Each method that destroys a WebView must call removeView somewhere earlier in its
            // body.
            EXPECT_TRUE(it.value().left(at).contains(QLatin1String("Landroid/view/ViewGroup;->removeView(Landroid/view/View;)V")))
                << cls.toStdString() << "." << it.key().toStdString();
        }
    }
    // At least one destroy must exist, so the check cannot pass by finding none.
    EXPECT_GE(destroys, 1);

    // The flag each setting call receives: the last constant put into its register.
    const QString activity = smali(QStringLiteral("GameActivity"));
    // Finds the first call of the named setting and returns the value last put by const/4 into its
    // argument register earlier in the class text. "not called" fails against both expected
    // values, and an empty result means that register got no such constant.
    const auto flagOf = [&](const char *setting) -> QString {
        const QRegularExpression call(QStringLiteral("invoke-virtual \\{v\\d+, (v\\d+)\\}, Landroid/webkit/WebSettings;->")
                                      + QLatin1String(setting) + QStringLiteral("\\(Z\\)V"));
        const auto m = call.match(activity);
        if (!m.hasMatch())
            return QStringLiteral("not called");
        const QRegularExpression constant(QStringLiteral("const/4 ") + m.captured(1) + QStringLiteral(", (0x[01])"));
        QString value;
        for (auto it = constant.globalMatch(activity.left(m.capturedStart())); it.hasNext();)
            value = it.next().captured(1);
        return value;
    };
    EXPECT_EQ(flagOf("setAllowFileAccessFromFileURLs").toStdString(), "0x1");
    EXPECT_EQ(flagOf("setAllowUniversalAccessFromFileURLs").toStdString(), "0x0");
}

// picture() reads by these ids, and the build overwrites the files at these
// paths: both must be what resources.arsc says.
TEST_F(PulsoraDex, PicturesAreFoundByIdAtThePathsTheBuildWrites)
{
    ASSERT_EQ(disassembly.code, 0) << disassembly.output.toStdString();
    TempDir pkg;
    QFile::copy(templateDir() + QStringLiteral("/AndroidManifest.xml"), pkg.file(QStringLiteral("AndroidManifest.xml")));
    QFile::copy(templateDir() + QStringLiteral("/resources.arsc"), pkg.file(QStringLiteral("resources.arsc")));
    // A package holding only the manifest and the resource table is enough for aapt to dump the
    // resources with their values.
    ASSERT_EQ(run(QStringLiteral("zip"), {QStringLiteral("-q"), QStringLiteral("r.apk"), QStringLiteral("AndroidManifest.xml"),
                                          QStringLiteral("resources.arsc")}, pkg.path()).code, 0);
    const ToolRun dump = run(QStringLiteral("aapt"), {QStringLiteral("dump"), QStringLiteral("--values"), QStringLiteral("resources"),
                                                      pkg.file(QStringLiteral("r.apk"))});
    ASSERT_EQ(dump.code, 0) << dump.output.toStdString();
    QMap<QString, QPair<QString, QString>> compiled; // name -> (id, file)
    // Captures each drawable entry of string type, its id and the file path printed on the next
    // line; a name seen twice fails, since the build overwrites a single file per picture.
    const QRegularExpression entry(
        QStringLiteral("resource (0x[0-9a-f]{8}) [\\w.]+:drawable/(\\w+): t=0x03[^\\n]*\\n\\s*\\(string8\\) \"([^\"]+)\""));
    for (auto it = entry.globalMatch(dump.output); it.hasNext();) {
        const auto m = it.next();
        EXPECT_FALSE(compiled.contains(m.captured(2))) << "more than one file for " << m.captured(2).toStdString();
        compiled.insert(m.captured(2), {m.captured(1), m.captured(3)});
    }
    QMap<QString, QString> inCode;
    const QRegularExpression field(QStringLiteral("\\.field public static final (\\w+):I = (0x[0-9a-f]+)"));
    for (auto it = field.globalMatch(smali(QStringLiteral("Ids"))); it.hasNext();) {
        const auto m = it.next();
        // Field values are widened to eight zero-padded hex digits so they compare as text with
        // the ids aapt prints; e.g. 0x1 becomes 0x00000001.
        inCode.insert(m.captured(1), QStringLiteral("0x%1").arg(m.captured(2).mid(2).toUInt(nullptr, 16), 8, 16, QLatin1Char('0')));
    }
    const struct { const char *name; const char *file; } pictures[] = {
        {"icon", "res/drawable/icon.png"},
        {"welcomelogo", "res/drawable-mdpi/welcomelogo.png"},
        {"ad_preload", "res/drawable-mdpi/ad_preload.jpg"},
        {"key", "res/drawable-mdpi/key.png"},
        {"piano", "res/drawable-mdpi/piano.jpg"},
        {"piano_down", "res/drawable-mdpi/piano_down.jpg"},
    };
    for (const auto &p : pictures) {
        SCOPED_TRACE(p.name);
        const QString name = QLatin1String(p.name);
        ASSERT_TRUE(compiled.contains(name));
        // The id in Ids must equal the compiled id, the compiled path must be the one the build
        // writes, and that file must exist in the template.
        EXPECT_EQ(inCode.value(name), compiled[name].first);
        EXPECT_EQ(compiled[name].second, QLatin1String(p.file));
        EXPECT_TRUE(QFile::exists(templateDir() + QLatin1Char('/') + QLatin1String(p.file)));
    }
}

// The game tells the format by the bytes, and the build overwrites these
// files by name: every picture must exist and be what its extension says.
TEST(PulsoraTemplateFolder, HoldsThePicturesResourcesAndTheWholeGame)
{
    const struct { const char *path; const char *format; } pictures[] = {
        {"res/drawable/icon.png", "png"},
        {"res/drawable-mdpi/welcomelogo.png", "png"},
        {"res/drawable-mdpi/ad_preload.jpg", "jpeg"},
        {"res/drawable-mdpi/key.png", "png"},
        {"res/drawable-mdpi/piano.jpg", "jpeg"},
        {"res/drawable-mdpi/piano_down.jpg", "jpeg"},
    };
    for (const auto &p : pictures) {
        SCOPED_TRACE(p.path);
        const QByteArray bytes = readFile(templateDir() + QLatin1Char('/') + QLatin1String(p.path));
        // The leading magic bytes decide the format whatever the extension says; QImage must also
        // decode the bytes.
        const QByteArray magic = QByteArray(p.format) == "png" ? QByteArray("\x89PNG") : QByteArray("\xff\xd8\xff");
        EXPECT_TRUE(bytes.startsWith(magic));
        EXPECT_FALSE(QImage::fromData(bytes).isNull());
    }
    const QImage icon(templateDir() + QStringLiteral("/res/drawable/icon.png"));
    // The icon must be square and at least 192 pixels wide.
    EXPECT_EQ(icon.width(), icon.height());
    EXPECT_GE(icon.width(), 192);
    EXPECT_TRUE(QFile::exists(templateDir() + QStringLiteral("/resources.arsc")));

    // assets/ is the game folder as in the source, but for its modules, which ship
    // joined into one script.
    const QString source = sourceDir() + QStringLiteral("/template/assets");
    const QString modules = QStringLiteral("game/js/");
    int files = 0;
    // files counts every source file, skipped modules included, so the check after the loop
    // catches an empty or wrong source path.
    for (QDirIterator it(source, QDir::Files, QDirIterator::Subdirectories); it.hasNext(); ++files) {
        const QString path = it.next();
        const QString rel = QDir(source).relativeFilePath(path);
        // Module scripts under game/js are not copied one by one; the last check requires
        // game.bundle.js to be the only script in the template's copy of that folder.
        if (rel.startsWith(modules) && rel.endsWith(QStringLiteral(".js")))
            continue;
        EXPECT_TRUE(readFile(templateDir() + QStringLiteral("/assets/") + rel) == readFile(path))
            << rel.toStdString() << " differs from the source";
    }
    EXPECT_GT(files, 0);
    EXPECT_TRUE(QFile::exists(templateDir() + QStringLiteral("/assets/game/index.html")));
    EXPECT_EQ(QDir(templateDir() + QStringLiteral("/assets/") + modules)
                  .entryList({QStringLiteral("*.js")}, QDir::Files),
              QStringList{QStringLiteral("game.bundle.js")});
}

// A package put together by hand from the template, as the build does it:
// version code patched at its offset, content added, JAR-signed and aligned.
TEST(PulsoraPackage, HandMadePackageIsReadByAaptAndVerifiedByApksigner)
{
    TempDir work;
    const QString root = work.file(QStringLiteral("pkg"));
    for (QDirIterator it(templateDir(), QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
        const QString path = it.next();
        const QString rel = QDir(templateDir()).relativeFilePath(path);
        // Copies the template except the encrypted class file, which is replaced by the decrypted
        // classes.dex below.
        if (rel != QLatin1String(kPulsoraClassesFile))
            writeFile(root + QLatin1Char('/') + rel, readFile(path));
    }
    writeFile(root + QStringLiteral("/classes.dex"), decryptedClasses());
    QByteArray manifest = readFile(root + QStringLiteral("/AndroidManifest.xml"));
    // 258 in little-endian is 2 + 1*256. It is written over the 4 bytes at 1736, where the
    // manifest test found the version code 1, and badging must report it back.
    const char code258[] = {2, 1, 0, 0};
    manifest.replace(1736, 4, code258, 4);
    writeFile(root + QStringLiteral("/AndroidManifest.xml"), manifest);
    writeFile(root + QStringLiteral("/assets/musics.xml"),
              "<?xml version=\"1.0\" encoding=\"utf-8\"?><musics line=\"5\"><config><publishId><![CDATA[]]></publishId>"
              "<adUrl><![CDATA[]]></adUrl><adPosition><![CDATA[bottom]]></adPosition><speed><![CDATA[150]]></speed>"
              "</config></musics>");
    writeFile(root + QStringLiteral("/assets/language.xml"),
              "<?xml version=\"1.0\" encoding=\"utf-8\"?><international><exit><![CDATA[Exit]]></exit></international>");

    const QString unsignedApk = work.file(QStringLiteral("game.apk"));
    // Assets stored, everything else deflated.
    ToolRun r = run(QStringLiteral("zip"), {QStringLiteral("-q"), QStringLiteral("-r"), QStringLiteral("-0"), unsignedApk,
                                        QStringLiteral("assets")}, root);
    ASSERT_EQ(r.code, 0) << r.output.toStdString();
    // The first run stored assets uncompressed with -0; this run adds the rest to the same archive
    // with zip's default deflation.
    r = run(QStringLiteral("zip"), {QStringLiteral("-q"), QStringLiteral("-r"), unsignedApk, QStringLiteral("AndroidManifest.xml"),
                                    QStringLiteral("classes.dex"), QStringLiteral("resources.arsc"), QStringLiteral("res")}, root);
    ASSERT_EQ(r.code, 0) << r.output.toStdString();

    const QString store = work.file(QStringLiteral("test.keystore"));
    // Generates a throwaway RSA key in the test folder, so the signing steps need no key from the
    // machine.
    r = run(QStringLiteral("keytool"), {QStringLiteral("-genkey"), QStringLiteral("-keystore"), store, QStringLiteral("-alias"),
                                        QStringLiteral("ann"), QStringLiteral("-keyalg"), QStringLiteral("RSA"),
                                        QStringLiteral("-keysize"), QStringLiteral("2048"), QStringLiteral("-validity"),
                                        QStringLiteral("9125"), QStringLiteral("-keypass"), QStringLiteral("123456"),
                                        QStringLiteral("-storepass"), QStringLiteral("123456"), QStringLiteral("-dname"),
                                        QStringLiteral("CN=Ann, OU=Dev")});
    ASSERT_EQ(r.code, 0) << r.output.toStdString();
    // jarsigner adds the v1 (JAR) signature in place; zipalign then writes an aligned copy, and
    // the checks below verify both the signature and the alignment of that copy.
    r = run(QStringLiteral("jarsigner"), {QStringLiteral("-keystore"), store, QStringLiteral("-storepass"), QStringLiteral("123456"),
                                          QStringLiteral("-keypass"), QStringLiteral("123456"), unsignedApk, QStringLiteral("ann")});
    ASSERT_EQ(r.code, 0) << r.output.toStdString();
    const QString apk = work.file(QStringLiteral("game-aligned.apk"));
    r = run(QStringLiteral("zipalign"), {QStringLiteral("-f"), QStringLiteral("4"), unsignedApk, apk});
    ASSERT_EQ(r.code, 0) << r.output.toStdString();

    // badging must show the patched version code 258, the SDK levels, the permission, and both
    // labels from the rewritten slots.
    const ToolRun badging = run(QStringLiteral("aapt"), {QStringLiteral("dump"), QStringLiteral("badging"), apk});
    ASSERT_EQ(badging.code, 0) << badging.output.toStdString();
    const char *expected[] = {
        "package: name='com.vexlo.pulsora' versionCode='258' versionName='1.0'",
        "sdkVersion:'21'",
        "targetSdkVersion:'29'",
        "uses-permission: name='android.permission.INTERNET'",
        "application-label:'Pulsora'",
        "launchable-activity: name='com.vexlo.pulsora.GameActivity'  label='Pulsora Game'",
    };
    for (const char *line : expected)
        EXPECT_TRUE(badging.output.contains(QLatin1String(line))) << line << "\n" << badging.output.toStdString();

    // Verification assumes minimum SDK 21 and must report the v1 scheme as verified.
    const ToolRun verify = run(QStringLiteral("apksigner"), {QStringLiteral("verify"), QStringLiteral("-v"),
                                                             QStringLiteral("--min-sdk-version"), QStringLiteral("21"), apk});
    EXPECT_EQ(verify.code, 0) << verify.output.toStdString();
    EXPECT_TRUE(verify.output.contains(QLatin1String("Verified using v1 scheme (JAR signing): true"))) << verify.output.toStdString();
    // zipalign -c 4 only checks the 4-byte alignment and writes nothing.
    const ToolRun aligned = run(QStringLiteral("zipalign"), {QStringLiteral("-c"), QStringLiteral("4"), apk});
    EXPECT_EQ(aligned.code, 0) << aligned.output.toStdString();

    const ToolRun listing = run(QStringLiteral("unzip"), {QStringLiteral("-v"), apk});
    // "Stored" in unzip's listing shows that index.html kept the uncompressed form from the -0
    // run.
    const QRegularExpression storedIndex(QStringLiteral("\\bStored\\b.*assets/game/index\\.html"));
    EXPECT_TRUE(storedIndex.match(listing.output).hasMatch()) << listing.output.toStdString();
}

} // namespace
