/*
 * Checks how TUser and its base TConfigUtil keep settings in an XML file named from a base path
 * plus ".xml". It covers the defaults used when there is no file, the element order and CDATA form
 * that SaveConfigs writes, and the round trip of every published property. A table of small files
 * pins down the reading rules for each kind of value. A test-only subclass with one decimal
 * property shows that the store works from publishedProperties alone. Unreadable files are moved
 * aside under a numbered .bad name while loading starts from the defaults; the saved file is
 * readable only by its owner, and save failures throw EAppError.
 */
#include "AppError.h"
#include "TestSupport.h"
#include "uUserConfig.h"
#include "uXmlHelper.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

using testsupport::TempDir;
using testsupport::readFile;
using testsupport::writeFile;

namespace {

// Lists the forty element names in the order SaveConfigs writes them. The default-file test
// compares by index, so any reorder or new property has to be reflected here.
const char *const kElementOrder[] = {
    "loadProjectFile", "saveProjectFile", "loadPackageFile", "savePackageFile", "keyStorePath",
    "newKeyStorePath", "keyStorePassword", "apkPath", "admobPublishId", "packageName",
    "PackagePrefix", "ApplicationName", "applicationIcon", "applicationType", "VersionCode",
    "VersionName", "androidSdk", "musicFile", "musicFolder", "musicIcon",
    "addStaticUrl", "adUrl", "adBarImage", "gameLogo", "adPosition",
    "speed", "lng_Exit", "lng_WantExit", "lng_OK", "lng_Cancel",
    "lng_Song", "lng_Time", "lng_Difficult", "lng_Record", "lng_Combo",
    "lng_Accuracy", "lng_Fraction", "keyupIcon", "keydownIcon", "backgroundIcon",
};

// The base path has no extension; TUser adds ".xml" to it.
QString configBase(const TempDir &dir) { return dir.file(QStringLiteral("UserConfig")); }

// Wraps the given elements in a Configs root under an XML declaration, so each case chooses only
// the elements.
void writeConfig(const TempDir &dir, const QByteArray &children)
{
    writeFile(configBase(dir) + ".xml", "<?xml version=\"1.0\" encoding=\"utf-8\"?><Configs>" + children + "</Configs>");
}

} // namespace

// With no file, LoadConfigs reports no problem and leaves the defaults. Saving them then writes
// every element.
TEST(UserConfig, DefaultsWithoutAFileAndTheFileWrittenFromThem)
{
    TempDir dir;
    TUser user(configBase(dir));
    EXPECT_EQ(user.userConfigFilePath(), configBase(dir) + ".xml");
    user.LoadConfigs();
    EXPECT_TRUE(user.loadProblem().isEmpty());
    EXPECT_EQ(user.speed, 150);
    EXPECT_EQ(user.VersionCode, 1);
    EXPECT_EQ(user.applicationType, 0);
    EXPECT_EQ(user.VersionName, QStringLiteral("1.0"));
    EXPECT_EQ(user.adPosition, QStringLiteral("bottom"));
    EXPECT_EQ(user.PackagePrefix, QStringLiteral("com.vexlo.musicgame"));
    EXPECT_EQ(user.ApplicationName, QStringLiteral("New game"));
    EXPECT_FALSE(user.addStaticUrl);
    EXPECT_TRUE(user.keyStorePath.isEmpty());

    user.SaveConfigs();
    // Reads the saved file back through the XML helper to check its raw structure.
    TXmlHelper xml(user.userConfigFilePath(), xhm_read_file);
    EXPECT_STREQ(xml.RootNode().name(), "Configs");
    int i = 0;
    // The ASSERT stops the walk at forty, so an extra element fails before kElementOrder is read
    // past its end.
    for (pugi::xml_node n = xml.RootNode().first_child(); n; n = n.next_sibling(), ++i) {
        ASSERT_LT(i, 40) << "more than forty elements";
        EXPECT_STREQ(n.name(), kElementOrder[i]) << "element " << i;
        // Each value is a single CDATA section.
        EXPECT_EQ(n.first_child().type(), pugi::node_cdata) << n.name();
        EXPECT_FALSE(n.first_child().next_sibling()) << n.name();
    }
    EXPECT_EQ(i, 40);
    const pugi::xml_node root = xml.RootNode();
    EXPECT_STREQ(root.child("addStaticUrl").child_value(), "false");
    EXPECT_STREQ(root.child("speed").child_value(), "150");
    EXPECT_STREQ(root.child("VersionCode").child_value(), "1");
    EXPECT_STREQ(root.child("adPosition").child_value(), "bottom");
    // An empty text property is still written, as an empty section.
    EXPECT_STREQ(root.child("loadProjectFile").child_value(), "");
}

// The folders exist right after construction, before any save.
TEST(UserConfig, CreatingMakesTheMissingFolders)
{
    TempDir dir;
    const QString base = dir.file(QStringLiteral("a/b/c/UserConfig"));
    TUser user(base);
    EXPECT_TRUE(QFileInfo(dir.file(QStringLiteral("a/b/c"))).isDir());
    user.SaveConfigs();
    EXPECT_TRUE(QFileInfo::exists(base + ".xml"));
}

// Each property gets a value by its type: text with non-ASCII letters, backslashes and XML-special
// characters; numbers of -1000 - n; and flags set to true. A mixed-up element or a lost escape
// therefore shows up in the comparison.
TEST(UserConfig, EveryPropertySurvivesASaveAndLoad)
{
    TempDir dir;
    TUser written(configBase(dir));
    int n = 0;
    for (const TPublishedProperty &p : written.publishedProperties()) {
        ++n;
        if (auto *text = std::get_if<QString *>(&p.field))
            **text = QStringLiteral("%1 – Grüße \\ C:\\x & <y> %2").arg(QString::fromLatin1(p.name)).arg(n);
        else if (auto *number = std::get_if<int *>(&p.field))
            **number = -1000 - n;
        else if (auto *flag = std::get_if<bool *>(&p.field))
            **flag = true;
    }
    written.SaveConfigs();

    // A second object on the same base reads the file, so it shares nothing with the written
    // object but the file itself.
    TUser read(configBase(dir));
    read.LoadConfigs();
    auto a = written.publishedProperties();
    auto b = read.publishedProperties();
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_STREQ(a[i].name, b[i].name);
        // The type comes from the written side; std::get throws if the read side holds another
        // alternative.
        std::visit([&](auto *pa) {
            using T = std::remove_pointer_t<decltype(pa)>;
            EXPECT_EQ(*pa, *std::get<T *>(b[i].field)) << a[i].name;
        }, a[i].field);
    }
    // speed is the 26th property, so it was set to -1000 - 26.
    EXPECT_EQ(read.speed, -1026);
    EXPECT_TRUE(read.addStaticUrl);
}

// Each case gets a fresh file. A flag is true only for "true" in any letter case, with no spaces.
// A number must be a whole decimal that fits an int, or 150 stays. The first of two equal elements
// wins, and plain text works as well as CDATA. Text keeps its spaces, and names match case
// exactly. When a file is present, a missing or empty text element leaves "".
TEST(UserConfig, ReadingRules)
{
    struct Case {
        const char *children;   // the elements of the file
        const char *property;
        const char *expected;   // the property afterwards, as text
    };
    const Case cases[] = {
        {"<addStaticUrl><![CDATA[TRUE]]></addStaticUrl>", "addStaticUrl", "true"},
        {"<addStaticUrl><![CDATA[yes]]></addStaticUrl>", "addStaticUrl", "false"},
        {"<addStaticUrl><![CDATA[ true]]></addStaticUrl>", "addStaticUrl", "false"},
        {"<speed><![CDATA[fast]]></speed>", "speed", "150"},
        {"<speed><![CDATA[200]]></speed>", "speed", "200"},
        {"<speed><![CDATA[]]></speed>", "speed", "150"},
        {"<speed/>", "speed", "150"},
        {"<speed><![CDATA[-7]]></speed>", "speed", "-7"},
        {"<speed><![CDATA[1.5]]></speed>", "speed", "150"},
        {"<speed><![CDATA[99999999999]]></speed>", "speed", "150"},
        {"<speed><![CDATA[200]]></speed><speed><![CDATA[300]]></speed>", "speed", "200"},
        {"<speed>250</speed>", "speed", "250"},
        {"<VersionCode><![CDATA[0x10]]></VersionCode>", "VersionCode", "1"},
        {"", "adPosition", ""},
        {"<adPosition><![CDATA[top]]></adPosition>", "adPosition", "top"},
        {"<adPosition/>", "adPosition", ""},
        {"<VersionName><![CDATA[  2.0 beta ]]></VersionName>", "VersionName", "  2.0 beta "},
        {"<unknownThing><![CDATA[x]]></unknownThing><speed><![CDATA[120]]></speed>", "speed", "120"},
        {"<adUrl><a><b/></a></adUrl>", "adUrl", ""},
        {"<Speed><![CDATA[300]]></Speed>", "speed", "150"},
    };
    for (const Case &c : cases) {
        TempDir dir;
        writeConfig(dir, c.children);
        TUser user(configBase(dir));
        user.LoadConfigs();
        // None of these files counts as a load problem, however odd its values.
        EXPECT_TRUE(user.loadProblem().isEmpty()) << c.children;
        QString actual;
        // Finds the property by name and renders it as text, with flags as "true" or "false".
        for (const TPublishedProperty &p : user.publishedProperties()) {
            if (qstrcmp(p.name, c.property) != 0)
                continue;
            std::visit([&actual](auto *v) {
                using T = std::remove_pointer_t<decltype(v)>;
                if constexpr (std::is_same_v<T, QString>) actual = *v;
                else if constexpr (std::is_same_v<T, bool>) actual = *v ? "true" : "false";
                else actual = QString::number(*v);
            }, p.field);
        }
        EXPECT_EQ(actual, QString::fromUtf8(c.expected)) << c.children;
    }
}

namespace {

// The store is generic: a decimal property, which TUser does not have, follows its own rules.
class DecimalConfig : public TConfigUtil {
public:
    using TConfigUtil::TConfigUtil;
    // This is the one property this store reads and writes.
    std::vector<TPublishedProperty> publishedProperties() override { return {{"volume", &volume}}; }
    // This default stays in place when the value is missing or unreadable.
    double volume = 0.75;
};

} // namespace

TEST(UserConfig, DecimalPropertiesWrittenWithTwoDecimalsAndReadByTheNumberRules)
{
    // Values are written with two decimals, so 12.5 becomes "12.50" and 5 becomes "5.00".
    const struct { double value; const char *written; } writes[] = {
        {12.5, "12.50"}, {0.125, "0.12"}, {5, "5.00"}, {-1.5, "-1.50"}, {1e20, "0.00"},
    };
    for (const auto &w : writes) {
        TempDir dir;
        DecimalConfig config(configBase(dir));
        config.volume = w.value;
        config.SaveConfigs();
        TXmlHelper xml(config.userConfigFilePath(), xhm_read_file);
        EXPECT_EQ(xml.getValueOfChild(xml.RootNode(), QStringLiteral("volume")), QString::fromLatin1(w.written))
            << w.value;
    }

    // Reading accepts surrounding spaces, so " 3 " gives 3, but a comma or a second point leaves
    // 0.75.
    const struct { const char *children; double expected; } reads[] = {
        {"<volume><![CDATA[1.5]]></volume>", 1.5},
        {"<volume><![CDATA[-0.25]]></volume>", -0.25},
        {"<volume><![CDATA[ 3 ]]></volume>", 3},
        {"<volume><![CDATA[abc]]></volume>", 0.75},
        {"<volume><![CDATA[1,5]]></volume>", 0.75},
        {"<volume><![CDATA[1.2.3]]></volume>", 0.75},
        // Missing or empty values keep the default rather than reading as 0.
        {"", 0.75},
        {"<volume><![CDATA[]]></volume>", 0.75},
        {"<volume/>", 0.75},
        {"<volume><![CDATA[  ]]></volume>", 0.75},
    };
    // Each case loads a fresh file into a fresh object, so one case's value cannot carry into the
    // next.
    for (const auto &r : reads) {
        TempDir dir;
        writeConfig(dir, r.children);
        DecimalConfig config(configBase(dir));
        config.LoadConfigs();
        EXPECT_DOUBLE_EQ(config.volume, r.expected) << r.children;
    }
}

// An element whose value is "False" sets the flag false, even after it was set true. Text
// properties absent from the file become empty, while VersionCode, also absent, keeps 1.
TEST(UserConfig, FalseOverridesATrueValueAndMissingTextLosesItsDefault)
{
    TempDir dir;
    writeConfig(dir, "<addStaticUrl><![CDATA[False]]></addStaticUrl>");
    TUser user(configBase(dir));
    user.addStaticUrl = true;
    user.LoadConfigs();
    EXPECT_FALSE(user.addStaticUrl);
    EXPECT_TRUE(user.ApplicationName.isEmpty());
    EXPECT_TRUE(user.PackagePrefix.isEmpty());
    EXPECT_EQ(user.VersionCode, 1);
}

// Loading ignores unknown elements and saving writes only the published ones, so "stale" is gone
// afterwards.
TEST(UserConfig, ExtraElementsAreDroppedAtTheNextWrite)
{
    TempDir dir;
    writeConfig(dir, "<stale><![CDATA[x]]></stale><speed><![CDATA[175]]></speed>");
    TUser user(configBase(dir));
    user.LoadConfigs();
    user.SaveConfigs();
    const QByteArray bytes = readFile(user.userConfigFilePath());
    EXPECT_FALSE(bytes.contains("stale"));
    EXPECT_TRUE(bytes.contains("<speed><![CDATA[175]]></speed>"));
}

// For each unreadable form, loading keeps the defaults and renames the file to .bad with its bytes
// unchanged. loadProblem names that path, and a second bad file goes to .bad2.
TEST(UserConfig, UnreadableFileStartsFromDefaultsAndIsKeptAside)
{
    struct Case { const char *name; QByteArray content; };
    const Case cases[] = {
        {"truncated", "<?xml version=\"1.0\"?><Configs><speed><![CDATA[200]]></speed><adUrl><![CDA"},
        {"binary", QByteArray("\x00\x01\x02garbage\xFF", 12)},
        {"empty", ""},
        {"other root", "<project><speed><![CDATA[200]]></speed></project>"},
    };
    for (const Case &c : cases) {
        TempDir dir;
        TUser user(configBase(dir));
        const QString path = user.userConfigFilePath();
        writeFile(path, c.content);
        user.LoadConfigs();
        EXPECT_EQ(user.speed, 150) << c.name;
        EXPECT_EQ(user.ApplicationName, QStringLiteral("New game")) << c.name;
        EXPECT_FALSE(QFileInfo::exists(path)) << c.name;
        EXPECT_EQ(readFile(path + ".bad"), c.content) << c.name;
        EXPECT_TRUE(user.loadProblem().contains(path + ".bad")) << c.name;

        // A later bad file does not overwrite the first one kept aside.
        writeFile(path, "<broken");
        user.LoadConfigs();
        EXPECT_EQ(readFile(path + ".bad"), c.content) << c.name;
        EXPECT_EQ(readFile(path + ".bad2"), QByteArray("<broken")) << c.name;

        // The next save writes a good file again.
        user.SaveConfigs();
        // A fresh TUser loads the saved file with no problem and gets the default speed.
        TUser again(configBase(dir));
        again.LoadConfigs();
        EXPECT_TRUE(again.loadProblem().isEmpty()) << c.name;
        EXPECT_EQ(again.speed, 150) << c.name;
    }
}

// The file holds keyStorePassword, and only its owner may read it.
TEST(UserConfig, FileHoldingThePasswordIsPrivate)
{
    TempDir dir;
    TUser user(configBase(dir));
    user.keyStorePassword = QStringLiteral("secret");
    user.SaveConfigs();
    const QFileDevice::Permissions perms = QFileInfo(user.userConfigFilePath()).permissions();
    EXPECT_TRUE(perms & QFileDevice::ReadOwner);
    EXPECT_FALSE(perms & (QFileDevice::ReadGroup | QFileDevice::ReadOther));
}

TEST(UserConfig, SaveFailuresAreReported)
{
    // Built without a path, LoadConfigs keeps the defaults, but SaveConfigs has nowhere to write
    // and throws.
    TUser unbound;
    unbound.LoadConfigs();
    EXPECT_EQ(unbound.speed, 150);
    EXPECT_THROW(unbound.SaveConfigs(), EAppError);

    TempDir dir;
    TUser user(configBase(dir));
    // A folder in the way of the file.
    QDir().mkpath(user.userConfigFilePath());
    // Writing over a directory fails, and the failure is reported as EAppError.
    EXPECT_THROW(user.SaveConfigs(), EAppError);
}
