/*
 * Checks TKeyTool, the wrapper around the key-store archive, in two ways. KeyToolFakeTest installs
 * a shell script as the program folder's Java runtime, so each command's working folder and exact
 * arguments land in calls.txt, and the tool's reply is text the test writes. KeyToolRealTest runs
 * the built KeyTool.jar against real stores. Both fixtures set the program folder and HOME to
 * temporary folders in SetUp, then call InitJavaCommand so JavaCommandPrefix comes from that
 * folder. TearDown restores the global folder and prefix, so later tests see the defaults.
 */
#include "uKeyTool.h"

#include "AppError.h"
#include "AppUtils.h"
#include "PipelineTestSupport.h"
#include "TestSupport.h"
#include "uFindJre.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <functional>
#include <utility>

using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;
using namespace pipelinetest;

namespace {

// A program folder whose Java runtime is a script: it records its working folder and
// arguments and answers with the text of Tools/reply-<archive> when there is one.
class KeyToolFakeTest : public ::testing::Test {
protected:
    // SetProgramFolder must run before InitJavaCommand, and the script must already exist, because
    // the logged calls show that the prefix then starts the script under program/jre/bin.
    void SetUp() override
    {
        program = dir.path() + "/program/";
        tools = program + "Tools/";
        QDir().mkpath(tools);
        writeFakeJava(program);
        SetProgramFolder(program);
        QString java;
        InitJavaCommand(java);
    }
    void TearDown() override
    {
        SetProgramFolder(QString());
        JavaCommandPrefix = QStringLiteral("java -jar ");
    }
    // The script reads reply-<second argument> from its working folder, which is Tools, and the
    // second argument is the archive name; so this file answers every KeyTool.jar call until it is
    // rewritten or removed.
    void reply(const QByteArray &text) { writeFile(tools + "reply-KeyTool.jar", text); }
    static void fillOwner(TKeyTool &tool)
    {
        tool.setCreatorName("Ann");
        tool.setOrganizationalUnit("Dev");
        tool.setOrganizational("Acme");
        tool.setCityOrLocality("Oslo");
        tool.setStateOrProvince("Oslo");
        tool.setCountryCode("NO");
    }
    // Empty when nothing has been logged, so a test can tell that no tool ran.
    QString calls() const
    {
        return QFile::exists(program + "calls.txt") ? QString::fromUtf8(readFile(program + "calls.txt")) : QString();
    }

    // dir is declared before home because home's initializer reads dir.path(), and reverse
    // destruction then restores HOME before the folder is removed.
    TempDir dir;
    ScopedHome home{dir.path()};
    QString program, tools;
};

TEST_F(KeyToolFakeTest, CreateFillsTheDefaultsAndMakesTheKeyFolder)
{
    TKeyTool tool;
    // Because HOME is redirected, the document path and the key folder that construction creates
    // lie inside the test folder; validity starts at 25 years.
    EXPECT_EQ(tool.KeyRootPath(), getDocumentPath() + "Keys/");
    EXPECT_TRUE(tool.KeyRootPath().startsWith(dir.path()));
    EXPECT_TRUE(QFileInfo(tool.KeyRootPath()).isDir());
    EXPECT_EQ(tool.ToolPath(), tools);
    EXPECT_EQ(tool.Validity(), 25);
}

TEST_F(KeyToolFakeTest, OwnerNameKeepsEveryLabelEvenWhenEmpty)
{
    TKeyTool tool;
    fillOwner(tool);
    // Every label is followed by its value and one space, so an empty value leaves two spaces, as
    // in "O =  L".
    EXPECT_EQ(tool.ownerName(), "CN = Ann OU = Dev O = Acme L = Oslo ST = Oslo C = NO ");
    tool.setOrganizational("");
    tool.setCountryCode("");
    EXPECT_EQ(tool.ownerName(), "CN = Ann OU = Dev O =  L = Oslo ST = Oslo C =  ");
}

TEST_F(KeyToolFakeTest, CreateKeyRunsTheExactCommandInTheToolsFolder)
{
    TKeyTool tool;
    const QString store = dir.path() + "/My Keys/Release.Store.key";
    tool.setKeyPath(store);
    tool.setKeyName("replaced");
    tool.setKeyPassword("pa ss;$(x)");
    fillOwner(tool);
    tool.CreateKey();

    // CreateKey recomputes KeyName from the store's file name, overriding the name set before:
    // "Release.Store.key" loses only its last extension and is lowercased.
    EXPECT_EQ(tool.KeyName(), "release.store");
    // The default 25 years become -validity 9125 (25 × 365); the doubled space after KeyTool.jar
    // produces no extra argument in the log below.
    EXPECT_EQ(tool.createKeyCommand(),
              JavaCommandPrefix + "KeyTool.jar  -genkey -v -keystore \"" + store
                  + "\" -alias \"release.store\" -keyalg RSA -keysize 2048 -validity 9125"
                    " -keypass \"pa ss;$(x)\" -storepass \"pa ss;$(x)\""
                    " -dname \"CN = Ann OU = Dev O = Acme L = Oslo ST = Oslo C = NO \"");
    // The first logged line is the working folder, so the tool runs inside Tools; the password
    // with spaces, ';' and '$(x)' arrives as one literal argument, so no shell expanded it.
    EXPECT_EQ(calls(), QFileInfo(tools).canonicalFilePath() + "\n"
                           "<-jar><KeyTool.jar><-genkey><-v><-keystore><" + store
                           + "><-alias><release.store><-keyalg><RSA><-keysize><2048><-validity><9125>"
                             "<-keypass><pa ss;$(x)><-storepass><pa ss;$(x)>"
                             "<-dname><CN = Ann OU = Dev O = Acme L = Oslo ST = Oslo C = NO >\n");

    // Backslashes also separate folders here, so the key name becomes "mystore".
    tool.setKeyPath("C:\\Keys\\MyStore.key");
    tool.CreateKey();
    EXPECT_EQ(tool.KeyName(), "mystore");
    // Days are years times 365, also past the range of a 32-bit number.
    const struct { qint32 years; const char *days; } validities[] = {
        {30, " -validity 10950 "}, {10000000, " -validity 3650000000 "}};
    // 10000000 years is 3,650,000,000 days, above 2,147,483,647, so the day count must be formed
    // in a type wider than 32 bits to print as expected.
    for (const auto &v : validities) {
        tool.setValidity(v.years);
        EXPECT_TRUE(tool.createKeyCommand().contains(v.days)) << tool.createKeyCommand().toStdString();
    }
}

TEST_F(KeyToolFakeTest, CreateKeyRaisesTheWholeOutputWhenTheToolReportsAnException)
{
    TKeyTool tool;
    tool.setKeyPath(dir.path() + "/k.key");
    tool.setKeyPassword("123456");
    const QByteArray output = "keytool error: java.lang.Exception: Key pair not generated\nmore text\n";
    // The script still exits with 0; failure is judged only from the printed text, and the raised
    // message is the full output, later lines included.
    reply(output);
    try {
        tool.CreateKey();
        FAIL() << "no error";
    } catch (const EAppError &e) {
        EXPECT_EQ(e.message(), QString::fromUtf8(output));
    }
    // Only the exact word counts.
    reply("warning: exception-free\n");
    // Here the word appears only in lower case, so the search is case-sensitive and this output
    // counts as success.
    EXPECT_NO_THROW(tool.CreateKey());
}

TEST_F(KeyToolFakeTest, PasswordChecksRunTheExactCommandsAndJudgeByException)
{
    TKeyTool tool;
    const QString store = dir.path() + "/a b.key";
    // With no reply file the script prints nothing, so both checks pass; these calls are logged
    // for the comparison further down.
    EXPECT_TRUE(tool.ValidateStorePassword(store, "s p"));
    EXPECT_TRUE(tool.ValidateKeyPassword(store, "s p", "my key", "k\"x"));
    // Both command builders are static, so their text can be checked without running anything; the
    // key-password check passes the same password as -keypass and as -new.
    EXPECT_EQ(TKeyTool::listCommand(store, "s p"),
              JavaCommandPrefix + "KeyTool.jar -list -keystore \"" + store + "\" -storepass \"s p\"");
    EXPECT_EQ(TKeyTool::keyPasswordCommand(store, "sp", "my key", "kp"),
              JavaCommandPrefix + "KeyTool.jar -keypasswd -alias \"my key\" -keypass \"kp\" -new \"kp\""
                                  " -storepass \"sp\" -keystore \"" + store + "\"");
    const QString folder = QFileInfo(tools).canonicalFilePath() + "\n";
    // The quotation mark inside the key password ends its quoted stretch early, as it did there.
    EXPECT_EQ(calls(), folder + "<-jar><KeyTool.jar><-list><-keystore><" + store + "><-storepass><s p>\n"
                     + folder + "<-jar><KeyTool.jar><-keypasswd><-alias><my key><-keypass><kx -new kx>"
                                "<-storepass><s p><-keystore><" + store + ">\n");

    // The reply contains "Exception" inside java.io.IOException, which makes both checks return
    // false instead of raising.
    reply("keytool error: java.io.IOException: keystore password was incorrect\n");
    EXPECT_FALSE(tool.ValidateStorePassword(store, "wrong"));
    EXPECT_FALSE(tool.ValidateKeyPassword(store, "wrong", "k", "k"));
}

TEST_F(KeyToolFakeTest, KeyListTakesTheTextBeforeTheFirstCommaOfEachLine)
{
    TKeyTool tool;
    // Only lines with a comma give a name, so header, blank and error lines add nothing; spaces
    // around a name are kept, and CRLF or a missing final line end both work.
    const struct { QByteArray listing; QStringList aliases; } cases[] = {
        {"Keystore type: PKCS12\r\n\r\nrelease, Dec 12, 2026, PrivateKeyEntry,\r\n", {"release"}},
        {"Keystore type: PKCS12\n\nrelease, Dec 12, 2026, PrivateKeyEntry,\n"
         "my key, Dec 12, 2026, PrivateKeyEntry,\n", {"release", "my key"}},
        {" spaced ,x,\r\nlast,without line end", {" spaced ", "last"}},
        {"", {}},
        {"keytool error: java.io.IOException: keystore password was incorrect\n", {}},
    };
    for (const auto &c : cases) {
        reply(c.listing);
        // GetKeyList appends to the list it is given, so the earlier entry must survive.
        QStringList keys{"kept"};
        tool.GetKeyList("s.key", "p", &keys);
        EXPECT_EQ(keys, QStringList{"kept"} + c.aliases) << c.listing.toStdString();
    }
    QFile::remove(program + "calls.txt");
    // A null list makes GetKeyList return before starting the tool, so the removed log stays
    // absent.
    tool.GetKeyList("s.key", "p", nullptr);
    EXPECT_EQ(calls(), QString());  // nothing ran
}

TEST_F(KeyToolFakeTest, ToolThatCannotStartRaises)
{
    const QString runtime = dir.path() + "/no runtime/java";
    // The prefix names a runtime in a folder that does not exist, so none of the four operations
    // can start it.
    JavaCommandPrefix = "\"" + runtime + "\" -jar ";
    TKeyTool tool;
    tool.setKeyPath(dir.path() + "/k.key");
    QStringList keys;
    const std::pair<const char *, std::function<void()>> operations[] = {
        {"CreateKey", [&] { tool.CreateKey(); }},
        {"ValidateStorePassword", [&] { tool.ValidateStorePassword("k", "p"); }},
        {"ValidateKeyPassword", [&] { tool.ValidateKeyPassword("k", "p", "a", "b"); }},
        {"GetKeyList", [&] { tool.GetKeyList("k", "p", &keys); }},
    };
    for (const auto &[name, operation] : operations) {
        try {
            operation();
            ADD_FAILURE() << name << " did not raise";
        } catch (const EAppError &e) {
            // Not a verdict on the store: the text says which program could not start.
            EXPECT_TRUE(e.message().startsWith(runtime + ": ")) << name << ": " << e.message().toStdString();
        }
    }
    // GetKeyList raised before adding anything.
    EXPECT_TRUE(keys.isEmpty());
}

// The real key-store tool of the build's program folder.
class KeyToolRealTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Skipped rather than failed when the archive has not been built; the program folder is
        // the build's own, so its runtime is found there.
        if (!QFileInfo::exists(testsupport::programDir() + "/Tools/KeyTool.jar"))
            GTEST_SKIP() << "Tools/KeyTool.jar has not been built";
        SetProgramFolder(testsupport::programDir() + "/");
        QString java;
        InitJavaCommand(java);
    }
    void TearDown() override
    {
        SetProgramFolder(QString());
        JavaCommandPrefix = QStringLiteral("java -jar ");
    }
    TempDir dir;
    ScopedHome home{dir.path()};
};

TEST_F(KeyToolRealTest, CreateListAndCheckPasswords)
{
    TKeyTool tool;
    const QString store = dir.path() + "/My Keys/Release Key.keystore";
    // The store's folder is created first; only name, unit and country of the owner are set.
    QDir().mkpath(dir.path() + "/My Keys");
    tool.setKeyPath(store);
    tool.setKeyPassword("secret 1");
    tool.setCreatorName("Ann");
    tool.setOrganizationalUnit("Dev");
    tool.setCountryCode("NO");
    tool.CreateKey();
    ASSERT_TRUE(QFileInfo(store).isFile());
    // The alias comes from the file name, so the listing and the key-password cases below use
    // "release key".
    EXPECT_EQ(tool.KeyName(), "release key");

    QStringList keys;
    tool.GetKeyList(store, "secret 1", &keys);
    EXPECT_EQ(keys, QStringList{"release key"});

    EXPECT_TRUE(tool.ValidateStorePassword(store, "secret 1"));
    EXPECT_FALSE(tool.ValidateStorePassword(store, "secret 2"));
    // A store that does not exist also fails the check.
    EXPECT_FALSE(tool.ValidateStorePassword(dir.path() + "/none.keystore", "secret 1"));

    const struct { const char *storePass, *alias, *keyPass; bool ok; } cases[] = {
        {"secret 1", "release key", "secret 1", true},
        {"secret 1", "release key", "secret", false},
        {"secret 1", "other", "secret 1", false},
        {"wrong", "release key", "secret 1", false},
    };
    // A wrong key password, an unknown alias or a wrong store password each give false.
    for (const auto &c : cases)
        EXPECT_EQ(tool.ValidateKeyPassword(store, c.storePass, c.alias, c.keyPass), c.ok)
            << c.storePass << " / " << c.alias << " / " << c.keyPass;
    // The key password check must not have changed anything.
    EXPECT_TRUE(tool.ValidateKeyPassword(store, "secret 1", "release key", "secret 1"));
}

TEST_F(KeyToolRealTest, CreatingOverAnExistingStoreFailsAndKeepsIt)
{
    TKeyTool tool;
    const QString store = dir.path() + "/taken.key";
    // A file that is not a key store already sits at the store path.
    writeFile(store, "not a key store");
    tool.setKeyPath(store);
    tool.setKeyPassword("123456");
    tool.setCreatorName("Ann");
    try {
        tool.CreateKey();
        FAIL() << "no error";
    } catch (const EAppError &e) {
        EXPECT_TRUE(e.message().contains("Exception")) << e.message().toStdString();
    }
    // The failed creation leaves the existing file's bytes unchanged.
    EXPECT_EQ(readFile(store), "not a key store");
}

} // namespace
