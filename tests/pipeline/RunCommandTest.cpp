#include "uFindJre.h"

#include "AppError.h"
#include "AppUtils.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

using testsupport::TempDir;

namespace {

QString run(const QString &commandLine, const QString &folder = QString(), quint32 *code = nullptr)
{
    quint32 exitCode = 12345;
    QString output = QStringLiteral("stale");
    RunCommand(commandLine, exitCode, folder, output);
    if (code)
        *code = exitCode;
    return output;
}

class RunCommandTest : public ::testing::Test {
protected:
    void SetUp() override { SetProgramFolder(testsupport::programDir() + "/"); }
    void TearDown() override { SetProgramFolder(QString()); }
};

// printf prints each argument it receives between angle brackets, one per line, so the
// output shows exactly how the command line was split.
struct SplitCase { const char *arguments; const char *expected; };

const SplitCase kSplitCases[] = {
    {"plain", "<plain>\n"},
    {"\"with blanks inside\"", "<with blanks inside>\n"},
    {"a    b\tc", "<a>\n<b>\n<c>\n"},
    {"\"\"", "<>\n"},
    {"-storepass \"\" next", "<-storepass>\n<>\n<next>\n"},
    {"\"ab\"cd", "<abcd>\n"},
    {"pre\"fix suf\"fix", "<prefix suffix>\n"},
    {"'single quoted'", "<'single>\n<quoted'>\n"},
    {"C:\\Keys\\a.key", "<C:\\Keys\\a.key>\n"},
    {"\"x; touch MARK1\"", "<x; touch MARK1>\n"},
    {"x;touch MARK2", "<x;touch>\n<MARK2>\n"},
    {"\"$(touch MARK3)\"", "<$(touch MARK3)>\n"},
    {"$(touch MARK4)", "<$(touch>\n<MARK4)>\n"},
    {"\"`touch MARK5`\"", "<`touch MARK5`>\n"},
    {"\"a && touch MARK6\"", "<a && touch MARK6>\n"},
    {"a && touch MARK7", "<a>\n<&&>\n<touch>\n<MARK7>\n"},
    {"a | tee MARK8 > MARK9", "<a>\n<|>\n<tee>\n<MARK8>\n<>>\n<MARK9>\n"},
    {"\"$HOME\" *", "<$HOME>\n<*>\n"},
};

TEST_F(RunCommandTest, ArgumentsArriveAsQuotedAndNothingIsInterpreted)
{
    TempDir dir;
    for (const SplitCase &c : kSplitCases) {
        const QString args = QString::fromUtf8(c.arguments);
        EXPECT_EQ(run("/usr/bin/printf \"<%s>\\n\" " + args, dir.path()), QString::fromUtf8(c.expected))
            << c.arguments;
    }
    // No shell ran: none of the commands hidden in the arguments left a file behind.
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
}

TEST_F(RunCommandTest, LongCommandLinesArePassedWhole)
{
    const QString value(3000, QLatin1Char('x'));
    EXPECT_EQ(run("/usr/bin/printf \"<%s>\" \"" + value + "\""), "<" + value + ">");
}

TEST_F(RunCommandTest, ProgramPathWithBlanksRuns)
{
    TempDir dir;
    const QString script = dir.file("my tools/echo args");
    testsupport::writeFile(script, "#!/bin/sh\nprintf '<%s>' \"$@\"\n");
    QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_EQ(run("\"" + script + "\" -jar KeyTool.jar"), "<-jar><KeyTool.jar>");
}

TEST_F(RunCommandTest, StandardOutputAndErrorAreMergedInTheOrderWritten)
{
    const QString out = run("/bin/sh -c \"echo out1; echo err1 1>&2; echo out2; echo err2 1>&2\"");
    EXPECT_EQ(out, "out1\nerr1\nout2\nerr2\n");
}

TEST_F(RunCommandTest, ExitCodeIsReportedAndSilentToolGivesEmptyOutput)
{
    quint32 code = 0;
    EXPECT_EQ(run("/bin/sh -c \"exit 7\"", QString(), &code), QString());
    EXPECT_EQ(code, 7u);
    EXPECT_EQ(run("/bin/true", QString(), &code), QString());
    EXPECT_EQ(code, 0u);
    // A failing tool is not an error here: its output comes back as usual.
    EXPECT_EQ(run("/bin/sh -c \"echo Exception 1>&2; exit 1\"", QString(), &code), "Exception\n");
    EXPECT_EQ(code, 1u);
}

TEST_F(RunCommandTest, ToolThatAsksForInputSeesItsEnd)
{
    // Nobody can answer a hidden tool: its input is at an end at once (status 1), it does not
    // wait on an open channel until the time-out (status above 128).
    EXPECT_EQ(run("/bin/bash -c \"read -t 10 answer; echo $?\"").toStdString(), "1\n");
}

TEST_F(RunCommandTest, ProgramThatCannotStartRaisesTheSystemText)
{
    TempDir dir;
    const struct { QString command; QString folder; } cases[] = {
        {"/nonexistent/tool -v", QString()},
        {"\"" + dir.path() + "\" x", QString()},       // a folder is not a program
        {"/bin/true", dir.file("no such folder")},      // working folder missing
        {"", QString()},
        {"   ", QString()},
    };
    for (const auto &c : cases) {
        try {
            run(c.command, c.folder);
            ADD_FAILURE() << "no error for " << c.command.toStdString();
        } catch (const EAppError &e) {
            EXPECT_FALSE(e.message().trimmed().isEmpty()) << c.command.toStdString();
            const QStringList args = SplitCommandLine(c.command);
            if (!args.isEmpty())
                EXPECT_TRUE(e.message().startsWith(args.first() + ": ")) << e.message().toStdString();
        }
    }
}

TEST_F(RunCommandTest, ToolsReadArgumentsInAUtf8Locale)
{
    // Arguments leave as UTF-8; a child in a locale of another character set (Java in
    // the C locale) would read every letter outside ASCII as the same replacement.
    struct Case { const char *what; const char *lcAll, *lang; const char *seen; };
    const Case cases[] = {
        {"C locale", "C", "", "C.UTF-8"},
        {"POSIX by LANG only", nullptr, "POSIX", "C.UTF-8"},
        {"Latin-1 locale", "de_DE.ISO-8859-1", "", "C.UTF-8"},
        {"nothing set", nullptr, "", "C.UTF-8"},
        {"UTF-8 locale kept", nullptr, "en_US.UTF-8", "unset"},
        {"utf8 spelling kept", "C.utf8", "", "C.utf8"},
    };
    const QByteArray oldAll = qgetenv("LC_ALL"), oldCtype = qgetenv("LC_CTYPE"), oldLang = qgetenv("LANG");
    const bool hadAll = qEnvironmentVariableIsSet("LC_ALL"), hadCtype = qEnvironmentVariableIsSet("LC_CTYPE"),
               hadLang = qEnvironmentVariableIsSet("LANG");
    qunsetenv("LC_CTYPE");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        c.lcAll ? qputenv("LC_ALL", c.lcAll) : qunsetenv("LC_ALL");
        qputenv("LANG", c.lang);
        EXPECT_EQ(run("/bin/sh -c \"printf %s ${LC_ALL-unset}\""), QString::fromLatin1(c.seen));
    }
    hadAll ? qputenv("LC_ALL", oldAll) : qunsetenv("LC_ALL");
    hadCtype ? qputenv("LC_CTYPE", oldCtype) : qunsetenv("LC_CTYPE");
    hadLang ? qputenv("LANG", oldLang) : qunsetenv("LANG");
}

struct DecodeCase { const char *printfFormat; QString expected; };

TEST_F(RunCommandTest, OutputIsDecodedByByteOrderMarkElseAsUtf8)
{
    const DecodeCase cases[] = {
        {"\\357\\273\\277caf\\303\\251", QStringLiteral(u"café")},
        {"\\377\\376h\\000\\351\\000", QStringLiteral(u"hé")},
        {"\\376\\377\\000h\\000\\351", QStringLiteral(u"hé")},
        {"caf\\303\\251 \\342\\234\\223", QStringLiteral(u"café ✓")},
        {"ab", QStringLiteral(u"ab")},
        // A stray byte must not swallow the marker words callers look for.
        {"bad \\377 Exception", QStringLiteral(u"bad \uFFFD Exception")},
    };
    for (const DecodeCase &c : cases)
        EXPECT_EQ(run(QStringLiteral("/usr/bin/printf \"%1\"").arg(QLatin1String(c.printfFormat))), c.expected)
            << c.printfFormat;
}

TEST_F(RunCommandTest, WorkingFolderIsTheGivenOneOrTheProgramFolder)
{
    TempDir dir;
    EXPECT_EQ(run("/bin/pwd", dir.path()).trimmed(), QFileInfo(dir.path()).canonicalFilePath());
    EXPECT_EQ(run("/bin/pwd").trimmed(), QFileInfo(testsupport::programDir()).canonicalFilePath());
    // Relative program paths resolve against the working folder, as the Java archives do.
    testsupport::writeFile(dir.file("Tools/tool.sh"), "echo from-tools\n");
    EXPECT_EQ(run("/bin/sh tool.sh", dir.file("Tools")), "from-tools\n");
}

TEST_F(RunCommandTest, EventLoopKeepsTurningWhileToolRuns)
{
    int argc = 1;
    char name[] = "test";
    char *argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);

    bool timerFired = false;
    QTimer::singleShot(20, [&] { timerFired = true; });
    EXPECT_EQ(run("/bin/sh -c \"sleep 0.5; echo done\""), "done\n");
    EXPECT_TRUE(timerFired);

    // Quitting the application leaves every event loop; the tool's output must still be whole.
    QTimer::singleShot(20, [] { QCoreApplication::exit(0); });
    EXPECT_EQ(run("/bin/sh -c \"sleep 0.3; echo after quit\""), "after quit\n");

    // A tool that ends before the loop would start still returns, with its output.
    EXPECT_EQ(run("/usr/bin/printf fast"), "fast");
    EXPECT_THROW(run("/nonexistent/tool"), EAppError);
}

class JavaCommandTest : public ::testing::Test {
protected:
    void SetUp() override { JavaCommandPrefix = QStringLiteral("java -jar "); }
    void TearDown() override
    {
        SetProgramFolder(QString());
        JavaCommandPrefix = QStringLiteral("java -jar ");
    }
};

TEST_F(JavaCommandTest, RuntimeBesideTheProgramBecomesThePrefix)
{
    TempDir dir;
    const QString program = dir.file("my app") + "/";
    const QString java = program + "jre/bin/java";
    // Stands in for the runtime: shows the arguments the prefix produces.
    testsupport::writeFile(java, "#!/bin/sh\nprintf '<%s>' \"$@\"\n");
    QFile::setPermissions(java, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    SetProgramFolder(program);

    QString path;
    InitJavaCommand(path);
    EXPECT_EQ(path, java);
    EXPECT_EQ(JavaCommandPrefix, "\"" + java + "\" -jar ");
    EXPECT_EQ(run(JavaCommandPrefix + "KeyTool.jar -list -storepass \"a b\""),
              "<-jar><KeyTool.jar><-list><-storepass><a b>");
}

TEST_F(JavaCommandTest, WithoutARuntimeBesideTheProgramTheSearchPathOneStays)
{
    TempDir dir;
    SetProgramFolder(dir.path() + "/");
    JavaCommandPrefix = "\"/an/earlier/program/jre/bin/java\" -jar ";  // no longer there
    QString path;
    InitJavaCommand(path);
    EXPECT_EQ(path, dir.path() + "/jre/bin/java");
    EXPECT_EQ(JavaCommandPrefix, "java -jar ");
}

} // namespace
