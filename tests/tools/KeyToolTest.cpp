/*
 * Runs the bundled KeyTool.jar as a separate Java process and checks the results with the JDK's
 * own keytool, using the exit status, the printed output and the files left on disk. The helpers
 * build genkey argument lists, list a store through the JDK tool and read a folder's file names,
 * so each test can show that no stray or temporary file remains. Most tests make fresh stores in
 * their own temporary folder. The KeyToolStores suite instead builds one store with each tool once
 * and shares both across its tests, which must not change them. The last test forces a UTF-8
 * locale to check passwords with letters outside ASCII through store creation, listing, key checks
 * and signing.
 */
#include "TestSupport.h"
#include "ToolRun.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <gtest/gtest.h>

using testsupport::TempDir;
using testsupport::readFile;
using toolrun::runJar;

namespace {

// Builds a -genkey call for a 2048-bit RSA key valid for 9125 days. When storePass is empty, the
// key password is also the store password, so genkeyArgs(s, "a", "secret1", dn) gives both
// -keypass secret1 and -storepass secret1. The dname pair is always last, which the failure test
// relies on when it removes the owner.
QStringList genkeyArgs(const QString &store, const QString &alias, const QString &pass, const QString &dname,
                       const QString &storePass = QString())
{
    return {"-genkey", "-v", "-keystore", store, "-alias", alias, "-keyalg", "RSA", "-keysize", "2048",
            "-validity", "9125", "-keypass", pass, "-storepass", storePass.isEmpty() ? pass : storePass,
            "-dname", dname};
}

// Lists the store verbosely with the JDK's keytool, so checks read it through an independent
// reader; only the merged output is returned, not the exit code.
QString jdkList(const QString &store, const QString &pass)
{
    return toolrun::run("keytool", {"-list", "-v", "-keystore", store, "-storepass", pass}).output;
}

// Hidden files are included so that a dot-named temporary file left by the tool would show up, and
// the names are sorted so the lists compare directly.
QStringList folderEntries(const QString &dir)
{
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

TEST(KeyTool, OwnerNameFormsBecomeSeparateFields)
{
    // Each pair maps the owner text given to -dname to the fields the JDK tool prints. The last
    // pair shows a comma inside a value coming back quoted and a lower-case country coming back
    // upper-case.
    struct Case { const char *dname; const char *owner; };
    const Case cases[] = {
        // The form the authoring tool writes: labels separated by spaces only, trailing space.
        {"CN = Ann OU = Dev O = Acme L = Oslo ST = Oslo C = NO ", "CN=Ann, OU=Dev, O=Acme, L=Oslo, ST=Oslo, C=NO"},
        // Empty fields are left out; values keep their inner spaces.
        {"CN = Ann Smith OU =  O = Acme Corp L = Oslo ST =  C = NO ", "CN=Ann Smith, O=Acme Corp, L=Oslo, C=NO"},
        {"CN=Ann, OU=Dev, C=NO", "CN=Ann, OU=Dev, C=NO"},
        {"CN = Ann O = Acme, Inc C = no ", "CN=Ann, O=\"Acme, Inc\", C=NO"},
    };
    TempDir dir;
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.dname);
        // Each case gets a new store file (s0.key, s1.key, ...), since genkey refuses to write
        // over an existing store.
        const QString store = dir.file(QString("s%1.key").arg(n++));
        auto r = runJar("KeyTool.jar", genkeyArgs(store, "mystore", "secret1", c.dname));
        EXPECT_FALSE(r.failed()) << r.output.toStdString();
        const QString listing = jdkList(store, "secret1");
        EXPECT_TRUE(listing.contains(QString("Owner: %1\n").arg(c.owner))) << listing.toStdString();
        // The key is self-signed, so the Issuer line must equal the Owner line.
        EXPECT_TRUE(listing.contains(QString("Issuer: %1\n").arg(c.owner))) << listing.toStdString();
    }
}

TEST(KeyTool, CreatesPkcs12StoreWithSelfSignedRsaKey)
{
    TempDir dir;
    // A folder name with a blank checks that paths with spaces reach the tool as one argument.
    const QString store = dir.file("My Keys/release.key");
    QDir().mkpath(dir.file("My Keys"));
    // The key and store passwords differ here, so the JDK listing below works only if the store
    // password is the one that opens the store.
    auto r = runJar("KeyTool.jar", genkeyArgs(store, "release", "keypass1", "CN = Ann ", "storepass1"));
    ASSERT_FALSE(r.failed()) << r.output.toStdString();
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(folderEntries(dir.file("My Keys")), QStringList{"release.key"}); // no temporary file left

    const QString listing = jdkList(store, "storepass1");
    EXPECT_TRUE(listing.contains("Keystore type: PKCS12")) << listing.toStdString();
    EXPECT_TRUE(listing.contains("Alias name: release\n"));
    EXPECT_TRUE(listing.contains("Entry type: PrivateKeyEntry"));
    EXPECT_TRUE(listing.contains("Signature algorithm name: SHA256withRSA"));
    EXPECT_TRUE(listing.contains("Subject Public Key Algorithm: 2048-bit RSA key"));
    EXPECT_TRUE(listing.contains("Version: 3"));
    // 9125 days from today: the certificate ends 25 years (minus leap days) from now.
    QRegularExpression until("until: \\w+ \\w+ \\d+ [\\d:]+ \\w+ (\\d{4})");
    // Captures the four-digit year at the end of the "until:" date on the certificate's validity
    // line.
    auto m = until.match(listing);
    ASSERT_TRUE(m.hasMatch()) << listing.toStdString();
    // Only the year is compared, so the time of day at which the store was made does not matter.
    EXPECT_EQ(m.captured(1).toInt(), QDate::currentDate().addDays(9125).year());

    // The JDK's tool opens the key with the key password, not the store password.
    auto exportOk = toolrun::run("keytool", {"-exportcert", "-rfc", "-keystore", store, "-storepass", "storepass1",
                                             "-alias", "release"});
    // Exporting the certificate needs only the store password, and PEM output shows the JDK can
    // read the entry.
    EXPECT_TRUE(exportOk.output.contains("BEGIN CERTIFICATE")) << exportOk.output.toStdString();
}

TEST(KeyTool, GenkeyFailuresReportExceptionAndWriteNothing)
{
    TempDir dir;
    struct Case { const char *what; QStringList args; };
    const QString store = dir.file("new.key");
    // Removing the last two items drops "-dname" and its value, leaving a call with no owner at
    // all.
    QStringList noDname = genkeyArgs(store, "a", "secret1", "x");
    noDname.removeLast();
    noDname.removeLast();
    QStringList dsa = genkeyArgs(store, "a", "secret1", "CN=A");
    // Only the -keyalg value changes; every other argument stays valid.
    dsa[dsa.indexOf("RSA")] = "DSA";
    const Case cases[] = {
        {"owner without labels", genkeyArgs(store, "a", "secret1", "Ann Smith")},
        {"owner with empty fields only", genkeyArgs(store, "a", "secret1", "CN =  OU =  O =  L =  ST =  C =  ")},
        {"country not two letters", genkeyArgs(store, "a", "secret1", "CN = Ann C = Norway ")},
        {"no owner", noDname},
        {"other key algorithm", dsa},
        {"short password", genkeyArgs(store, "a", "12345", "CN=A")},
        {"missing folder", genkeyArgs(dir.file("nowhere/new.key"), "a", "secret1", "CN=A")},
        {"unknown option", genkeyArgs(store, "a", "secret1", "CN=A") << "-bogus"},
    };
    // All cases share one store path, and the folder must be empty after each of them, so a file
    // left by one case would also show up in the next.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        auto r = runJar("KeyTool.jar", c.args);
        EXPECT_TRUE(r.failed()) << r.output.toStdString();
        EXPECT_NE(r.exitCode, 0);
        EXPECT_TRUE(folderEntries(dir.path()).isEmpty()) << folderEntries(dir.path()).join(",").toStdString();
    }
}

TEST(KeyTool, GenkeyLeavesAnExistingStoreUntouched)
{
    TempDir dir;
    const QString store = dir.file("keep.key");
    // The second genkey uses another alias and other passwords on the same path, and it must still
    // be refused.
    ASSERT_FALSE(runJar("KeyTool.jar", genkeyArgs(store, "first", "secret1", "CN=First")).failed());
    const QByteArray before = readFile(store);
    auto r = runJar("KeyTool.jar", genkeyArgs(store, "second", "secret2", "CN=Second"));
    EXPECT_TRUE(r.failed()) << r.output.toStdString();
    // A byte-for-byte comparison shows that the failed call did not rewrite the store, and the
    // folder listing shows that no side file was left.
    EXPECT_EQ(readFile(store), before);
    EXPECT_EQ(folderEntries(dir.path()), QStringList{"keep.key"});
}

TEST(KeyTool, RelativeStorePathResolvesAgainstWorkingFolder)
{
    TempDir dir;
    // The third argument sets the working folder; without it, runJar would start the tool in the
    // Tools folder and the relative path would land there.
    auto r = runJar("KeyTool.jar", genkeyArgs("rel.key", "rel", "secret1", "CN=Rel"), dir.path());
    ASSERT_FALSE(r.failed()) << r.output.toStdString();
    EXPECT_TRUE(QFileInfo::exists(dir.file("rel.key")));
}

// One PKCS12 store from our tool and one JKS store from the JDK's, both with a key password
// that differs from the store password, so every check can tell the two apart.
class KeyToolStores : public ::testing::Test {
protected:
    // Runs once before the suite's tests. dir is created on the heap so that the temporary folder
    // and both stores live until TearDownTestSuite deletes it.
    static void SetUpTestSuite()
    {
        dir = new TempDir;
        pkcs12 = dir->file("ours.key");
        // The alias contains a blank, and the key and store passwords differ, as they do in the
        // JKS store below.
        auto r = runJar("KeyTool.jar", genkeyArgs(pkcs12, "my key", "keypass1", "CN = Ann O = Acme ", "storepass1"));
        ASSERT_FALSE(r.failed()) << r.output.toStdString();
        jks = dir->file("jdk.jks");
        // The JDK tool makes a JKS store with the same passwords, so the same checks apply to both
        // store formats.
        auto j = toolrun::run("keytool", {"-genkeypair", "-keystore", jks, "-storetype", "JKS", "-alias", "jdkkey",
                                          "-keyalg", "RSA", "-keysize", "2048", "-validity", "365", "-keypass",
                                          "keypass1", "-storepass", "storepass1", "-dname", "CN=Jdk"});
        ASSERT_EQ(j.exitCode, 0) << j.output.toStdString();
    }
    static void TearDownTestSuite()
    {
        delete dir;
        dir = nullptr;
    }
    // Owns the temporary folder for the whole suite and is null outside it.
    static TempDir *dir;
    static QString pkcs12, jks;
};
TempDir *KeyToolStores::dir = nullptr;
QString KeyToolStores::pkcs12;
QString KeyToolStores::jks;

TEST_F(KeyToolStores, ListPrintsAliasLinesOrException)
{
    struct Case { QString store; const char *alias; };
    for (const Case &c : {Case{pkcs12, "my key"}, Case{jks, "jdkkey"}}) {
        SCOPED_TRACE(c.store.toStdString());
        auto ok = runJar("KeyTool.jar", {"-list", "-keystore", c.store, "-storepass", "storepass1"});
        EXPECT_FALSE(ok.failed()) << ok.output.toStdString();
        QStringList aliases;
        // Alias lines are the ones that hold a comma, and the text before the first comma is the
        // alias, so "my key, ..." yields "my key". Exactly one alias must appear.
        for (const QString &line : ok.output.split('\n'))
            if (line.contains(','))
                aliases << line.left(line.indexOf(','));
        EXPECT_EQ(aliases, QStringList{c.alias}) << ok.output.toStdString();

        // A wrong store password must fail for both formats.
        auto wrong = runJar("KeyTool.jar", {"-list", "-keystore", c.store, "-storepass", "storepass2"});
        EXPECT_TRUE(wrong.failed()) << wrong.output.toStdString();
    }
    // A missing file and a plain text file in place of a store must both fail.
    auto missing = runJar("KeyTool.jar", {"-list", "-keystore", dir->file("none.key"), "-storepass", "storepass1"});
    EXPECT_TRUE(missing.failed()) << missing.output.toStdString();
    toolrun::Result notStore;
    testsupport::writeFile(dir->file("text.key"), "not a key store\n");
    notStore = runJar("KeyTool.jar", {"-list", "-keystore", dir->file("text.key"), "-storepass", "storepass1"});
    EXPECT_TRUE(notStore.failed()) << notStore.output.toStdString();
}

TEST_F(KeyToolStores, KeyPasswordCheckNeedsStorePasswordAliasAndKeyPassword)
{
    struct Case { const char *what; const char *storePass; const char *alias; const char *keyPass; bool ok; };
    for (const QString &store : {pkcs12, jks}) {
        const bool ours = store == pkcs12;
        const char *alias = ours ? "my key" : "jdkkey";
        // -keypasswd with the same old and new password serves as a check. It succeeds only when
        // the store password, the alias (matched regardless of case) and the key password are all
        // right. Passing the store password as the key password must fail, because the two differ
        // in both stores.
        const Case cases[] = {
            {"all right", "storepass1", alias, "keypass1", true},
            {"alias in other case", "storepass1", ours ? "MY KEY" : "JDKKEY", "keypass1", true},
            {"wrong store password", "storepass2", alias, "keypass1", false},
            {"wrong key password", "storepass1", alias, "keypass2", false},
            {"store password as key password", "storepass1", alias, "storepass1", false},
            {"unknown alias", "storepass1", "other", "keypass1", false},
        };
        const QByteArray before = readFile(store);
        for (const Case &c : cases) {
            SCOPED_TRACE(store.toStdString() + ": " + c.what);
            // The old and new key passwords are the same value, so a successful call leaves the
            // key password unchanged.
            auto r = runJar("KeyTool.jar", {"-keypasswd", "-alias", c.alias, "-keypass", c.keyPass, "-new", c.keyPass,
                                            "-storepass", c.storePass, "-keystore", store});
            // Success must agree in two places: the failure check on the output and the exit code.
            EXPECT_EQ(!r.failed(), c.ok) << r.output.toStdString();
            EXPECT_EQ(r.exitCode == 0, c.ok);
        }
        // Checking with the same old and new password never rewrites the store.
        EXPECT_EQ(readFile(store), before);
    }
}

TEST(KeyTool, KeyPasswordChangeTakesEffect)
{
    TempDir dir;
    const QString store = dir.file("change.key");
    // The key password is oldpass1 and the store password is storepass1.
    ASSERT_FALSE(runJar("KeyTool.jar", genkeyArgs(store, "k", "oldpass1", "CN=K", "storepass1")).failed());
    auto change = runJar("KeyTool.jar", {"-keypasswd", "-alias", "k", "-keypass", "oldpass1", "-new", "newpass1",
                                         "-storepass", "storepass1", "-keystore", store});
    ASSERT_FALSE(change.failed()) << change.output.toStdString();
    // Tests a key password with a same-value -keypasswd call, which changes nothing when it
    // succeeds.
    auto check = [&](const char *pass) {
        return !runJar("KeyTool.jar", {"-keypasswd", "-alias", "k", "-keypass", pass, "-new", pass, "-storepass",
                                       "storepass1", "-keystore", store}).failed();
    };
    EXPECT_TRUE(check("newpass1"));
    EXPECT_FALSE(check("oldpass1"));
    // No backup or temporary file remains beside the store after the change.
    EXPECT_EQ(folderEntries(dir.path()), QStringList{"change.key"});
}

TEST(Tools, PrintUsageWithoutArguments)
{
    TempDir elsewhere;
    for (const char *jar : {"KeyTool.jar", "JarSigner.jar", "Manifest.jar"}) {
        SCOPED_TRACE(jar);
        // Each jar is started from an empty, unrelated folder.
        auto r = runJar(jar, {}, elsewhere.path());
        // Running with no arguments is not a failure; the usage text comes first and names how to
        // start this jar.
        EXPECT_TRUE(r.output.startsWith("Usage")) << r.output.toStdString();
        EXPECT_FALSE(r.failed());
        EXPECT_TRUE(r.output.contains("java -jar " + QString(jar)));
    }
}

TEST(KeyTool, PasswordsWithLettersOutsideAsciiWorkInStoreListCheckAndSigning)
{
    // The tools must see these letters as letters, whatever locale the tests run in.
    struct Utf8Locale {
        // Remembers LC_ALL and whether it was set, so the destructor can restore the old value or
        // unset it again when the test ends.
        QByteArray old = qgetenv("LC_ALL");
        bool had = qEnvironmentVariableIsSet("LC_ALL");
        // Child processes inherit this environment, so every tool started below runs under the
        // UTF-8 locale.
        Utf8Locale() { qputenv("LC_ALL", "C.UTF-8"); }
        ~Utf8Locale() { had ? qputenv("LC_ALL", old) : qunsetenv("LC_ALL"); }
    } utf8;
    TempDir dir;
    const QString store = dir.file("umlaut.key");
    // Uses ready-made accented letters and a euro sign.
    const QString pass = QString::fromUtf8("P\u00e4ssw\u00f6rt\u20ac1");
    // The same password typed with a combining mark instead of the ready-made letters.
    const QString decomposed = QString::fromUtf8("Pa\u0308ssw\u00f6rt\u20ac1");
    // Swaps the two accented letters, so it must not open the store.
    const QString other = QString::fromUtf8("P\u00f6ssw\u00e4rt\u20ac1");
    auto made = runJar("KeyTool.jar", genkeyArgs(store, "umlaut", pass, "CN = Ann "));
    ASSERT_FALSE(made.failed()) << made.output.toStdString();

    struct Case { const char *what; QString pass; bool opens; };
    // Each password is tried as the store password for -list and as both store and key password
    // for a -keypasswd check. The decomposed form must open the store just like the ready-made
    // one.
    for (const Case &c : {Case{"same", pass, true}, Case{"decomposed", decomposed, true},
                          Case{"other letters", other, false}}) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(!runJar("KeyTool.jar", {"-list", "-keystore", store, "-storepass", c.pass}).failed(), c.opens);
        EXPECT_EQ(!runJar("KeyTool.jar", {"-keypasswd", "-alias", "umlaut", "-keypass", c.pass, "-new", c.pass,
                                          "-storepass", c.pass, "-keystore", store}).failed(), c.opens);
    }

    // Builds a fresh package to sign with the key just made.
    const QString apk = toolrun::buildFixtureApk(dir.file("app"));
    // Signing with the wrong letters must fail before the good signature is made.
    auto wrong = runJar("JarSigner.jar", {"-keystore", store, "-storepass", other, "-keypass", other, apk, "umlaut"});
    EXPECT_TRUE(wrong.failed()) << wrong.output.toStdString();
    auto sign = runJar("JarSigner.jar", {"-keystore", store, "-storepass", pass, "-keypass", pass, apk, "umlaut"});
    ASSERT_FALSE(sign.failed()) << sign.output.toStdString();
    // apksigner verify exits with 0 only for a package whose signature checks out.
    auto verify = toolrun::run("apksigner", {"verify", apk});
    EXPECT_EQ(verify.exitCode, 0) << verify.output.toStdString();

    // Letters the runtime could not decode arrive as U+FFFD: two passwords would become one.
    auto damaged = runJar("KeyTool.jar", genkeyArgs(dir.file("damaged.key"), "d", QString::fromUtf8("P\uFFFD\uFFFDss1"),
                                                    "CN = Ann "));
    // Creating a store with such a password must fail and leave no file behind.
    EXPECT_TRUE(damaged.failed()) << damaged.output.toStdString();
    EXPECT_FALSE(QFileInfo::exists(dir.file("damaged.key")));
}
