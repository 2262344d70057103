/*
 * Tests the path, number-text, name-text, version and folder helpers one behaviour at a time,
 * mostly through tables of input and expected output. Number conversions are checked both in the
 * starting locale and in a comma-decimal locale that CommaLocale compiles once per process. Each
 * CommaLocale instance sets the process-wide C and Qt locales and restores them when destroyed.
 * Several tests change process-wide state, such as environment variables and the program folder
 * override, and put it back before they end, because other tests in the same process read it.
 * Folder tests each work inside a fresh temporary folder.
 */
#include "AppUtils.h"
#include "TestSupport.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>

#include <gtest/gtest.h>

#include <charconv>
#include <chrono>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <random>
#include <sys/stat.h>

using namespace testsupport;

namespace {

// Runs a block under a C and Qt locale whose decimal separator is a comma.
// The locale is compiled on the spot so the test does not depend on installed locales.
class CommaLocale {
public:
    CommaLocale()
    {
        // The locale is compiled only once per process into a static temporary folder, and later
        // instances reuse it. The source defines only LC_NUMERIC with the ASCII charmap, and -c
        // makes localedef write its output despite warnings about the missing categories.
        static TempDir dir;
        static bool built = false;
        if (!built) {
            writeFile(dir.file("comma.src"),
                      "LC_NUMERIC\ndecimal_point \",\"\nthousands_sep \".\"\ngrouping 3;3\nEND LC_NUMERIC\n");
            QProcess localedef;
            localedef.setProcessChannelMode(QProcess::MergedChannels);  // it warns about every other category
            localedef.start("localedef", {"-c", "-i", dir.file("comma.src"), "-f", "ANSI_X3.4-1968",
                                          dir.file("comma")});
            localedef.waitForFinished(30000);
            built = true;
        }
        // Old values are saved before anything changes. The C locale name is copied into a
        // std::string because the pointer setlocale returns may be overwritten by the next
        // setlocale call.
        m_oldLocpath = qgetenv("LOCPATH");
        // LOCPATH makes setlocale look for "comma" in the temporary folder.
        qputenv("LOCPATH", dir.path().toLocal8Bit());
        m_oldNumeric = std::setlocale(LC_NUMERIC, nullptr);
        m_active = std::setlocale(LC_NUMERIC, "comma") != nullptr;
        m_oldQt = QLocale();
        // Qt's default locale becomes German, which also writes a comma as decimal separator.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    }
    ~CommaLocale()
    {
        // Restores the C numeric locale, LOCPATH and Qt's default locale to the values saved by
        // the constructor.
        std::setlocale(LC_NUMERIC, m_oldNumeric.c_str());
        qputenv("LOCPATH", m_oldLocpath);
        QLocale::setDefault(m_oldQt);
    }
    // Counts only if setlocale succeeded and the C library now really reports a comma, so a test
    // cannot pass in the plain locale by mistake.
    bool active() const { return m_active && std::localeconv()->decimal_point[0] == ','; }

private:
    QByteArray m_oldLocpath;
    std::string m_oldNumeric;
    QLocale m_oldQt;
    bool m_active = false;
};

} // namespace

TEST(PathUtils, AddTrailingBackslash)
{
    // A separator is appended only when missing. A path already ending in a backslash is left
    // alone, and empty text stays empty rather than becoming "/".
    const struct { const char *in, *out; } cases[] = {
        {"/home/a/Projects", "/home/a/Projects/"},
        {"/home/a/Projects/", "/home/a/Projects/"},
        {"C:\\Games\\", "C:\\Games\\"},
        {"relative", "relative/"},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(AddTrailingBackslash(c.in), QString(c.out)) << c.in;
}

TEST(PathUtils, GetBaseFileName)
{
    // A slash, a backslash or a drive colon as in "C:song.mp3" ends the folder part. Only the last
    // extension is dropped, so "archive.tar.gz" gives "archive.tar"; dots in folder names do not
    // count, and a name that is only an extension, such as ".hidden", gives empty text.
    const struct { const char *in, *out; } cases[] = {
        {"/home/a/Keys/Default.Key", "Default"},
        {"C:\\Keys\\Default.Key", "Default"},
        {"/tmp/archive.tar.gz", "archive.tar"},
        {"C:song.mp3", "song"},
        {"/music.d/NoExtension", "NoExtension"},
        {"/home/a/.hidden", ""},
        {"Mixed/Case.MP3", "Case"},
        {"trailing/", ""},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(GetBaseFileName(c.in), QString(c.out)) << c.in;
}

TEST(PathUtils, FoldersCarryTrailingSeparator)
{
    // Both folders end in a separator, the document path is the documents folder plus a fixed
    // subpath, and the temporary folder exists.
    EXPECT_TRUE(GetMyDocumentsFolder().endsWith('/'));
    EXPECT_EQ(getDocumentPath(), GetMyDocumentsFolder() + "vexlo/Tunorama/");
    const QString temp = GetTempFolder();
    EXPECT_TRUE(temp.endsWith('/'));
    EXPECT_TRUE(QFileInfo(temp).isDir()) << temp.toStdString();
}

TEST(PathUtils, DocumentFolderFollowsTheUsersDocumentsFolderAndIsNotCreated)
{
    struct Case { const char *name; const char *userDirs; const char *documents; };
    // Each case runs with HOME and XDG_CONFIG_HOME pointed into a fresh folder. In one,
    // user-dirs.dirs names $HOME/Papers; the other has no such file, and Documents under HOME is
    // expected.
    const Case cases[] = {
        {"named in user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n", "Papers"},
        {"the usual default", nullptr, "Documents"},
    };
    // qgetenv returns a null array for an unset variable, so such a variable is unset again rather
    // than set to empty text.
    const auto restore = [](const char *name, const QByteArray &value) {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    };
    const QByteArray oldHome = qgetenv("HOME");
    const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
    for (const Case &c : cases) {
        TempDir home;
        qputenv("HOME", QFile::encodeName(home.path()));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.file(".config")));
        if (c.userDirs)
            writeFile(home.file(".config/user-dirs.dirs"), c.userDirs);
        const QString documents = GetMyDocumentsFolder();
        const QString path = getDocumentPath();
        // The environment is restored right after the two calls and before any check, so the rest
        // of the process sees the real home again whatever the outcome.
        restore("HOME", oldHome);
        restore("XDG_CONFIG_HOME", oldConfig);
        EXPECT_EQ(documents, home.file(c.documents) + "/") << c.name;
        EXPECT_EQ(path, home.file(c.documents) + "/vexlo/Tunorama/") << c.name;
        // Asking for the document path must not create it.
        EXPECT_FALSE(QFileInfo::exists(home.file(c.documents) + "/vexlo")) << c.name;
    }
}

TEST(PathUtils, ProgramFolderFollowsOverride)
{
    // The override gains a trailing separator, and an empty override clears it.
    SetProgramFolder(programDir());
    EXPECT_EQ(ProgramFolder(), programDir() + "/");
    SetProgramFolder(QString());
    // Without an application object the folder comes from the running executable.
    const QString own = ProgramFolder();
    EXPECT_TRUE(own.endsWith('/'));
    // The test executable is named test_core, so finding it shows the folder is the running
    // executable's.
    EXPECT_TRUE(QFileInfo::exists(own + "test_core")) << own.toStdString();
}

TEST(NumberText, IsNumberText)
{
    // The table fixes exactly which texts count as numbers. Empty and blank text, a lone "-" or
    // "." and "-1-2" are accepted. "1-2", a second point, a comma, an exponent, a plus sign and a
    // space after the minus are refused.
    const struct { const char *text; bool number; } cases[] = {
        {"12", true},      {"-3.5", true},  {"  7.25 ", true}, {"", true},
        {"   ", true},     {"-", true},     {"-1-2", true},    {".", true},
        {"1-2", false},    {"1.2.3", false}, {"1,5", false},   {"1e3", false},
        {"+1", false},     {"abc", false},  {"12a", false},    {"- 1", false},
    };
    for (const auto &c : cases) {
        // The QString and std::string_view overloads must give the same answer.
        EXPECT_EQ(IsNumberText(QString(c.text)), c.number) << '"' << c.text << '"';
        EXPECT_EQ(IsNumberText(std::string_view(c.text)), c.number) << '"' << c.text << '"';
    }
    // Digits outside ASCII are refused even though Unicode classes them as digits.
    EXPECT_FALSE(IsNumberText(QString::fromUtf8("\xd9\xa3")));  // Arabic-Indic digit three
    EXPECT_FALSE(IsNumberText(QString::fromUtf8("\xef\xbc\x91")));  // full-width digit one
}

namespace {
struct TextCase { const char *text; double value; };
// Text that is not a plain decimal reads as 0, not as a partial value: "1.2.3", "1e5", "+1" and
// "-1-2" all give 0. Surrounding whitespace is ignored, and a point may stand without digits on
// either side.
const TextCase kTextToFloat[] = {
    {"3.25", 3.25},   {"-1.5", -1.5},  {"-0.5", -0.5},  {"1.05", 1.05},
    {"12.3", 12.3},   {"12", 12},      {"-12", -12},    {"007.50", 7.5},
    {"2.", 2},        {".", 0},        {".5", 0.5},     {"-.5", -0.5},
    {" \t12.5\n ", 12.5},
    {"1.1234567899", 1.123456789},  // digits after the ninth fraction digit are ignored
    {"1.2.3", 0},     {"1,5", 0},      {"abc", 0},      {"", 0},
    {"1e5", 0},       {"+1", 0},       {"1-2", 0},      {"-1-2", 0},
    {"-", 0},         {"99999999999", 99999999999.0},
};
} // namespace

TEST(NumberText, TextToFloatInEveryLocale)
{
    // Each entry is converted in the starting locale and then under CommaLocale with the same
    // expected value, so the result must not depend on the locale's decimal separator. ASSERT_TRUE
    // stops the test if the comma locale cannot be set up, rather than letting it pass in the
    // plain locale.
    for (bool comma : {false, true}) {
        std::unique_ptr<CommaLocale> locale;
        if (comma) {
            locale = std::make_unique<CommaLocale>();
            ASSERT_TRUE(locale->active()) << "the comma locale could not be set up";
        }
        for (const auto &c : kTextToFloat) {
            EXPECT_DOUBLE_EQ(TextToFloat(QString(c.text)), c.value) << '"' << c.text << "\" comma=" << comma;
            EXPECT_DOUBLE_EQ(TextToFloat(std::string_view(c.text)), c.value) << '"' << c.text << '"';
        }
    }
}

TEST(NumberText, TextToFloatRoundsLikeAFullConversion)
{
    // Random plain decimals of every length up to 18 digits and up to nine fraction
    // digits must convert to the nearest double, exactly as the library reader does.
    std::mt19937_64 rng(11);
    for (int i = 0; i < 20000; ++i) {
        // There are 0 to 9 integer digits and 0 to 9 fraction digits, so at most 18 digits and
        // never more than the nine fraction digits TextToFloat reads. A point with no fraction is
        // added half of the times there are no fraction digits.
        const int intDigits = int(rng() % 10);
        const int fracDigits = int(rng() % 10);
        std::string text;
        for (int d = 0; d < intDigits; ++d)
            text += char('0' + rng() % 10);
        if (fracDigits > 0 || rng() % 2) {
            text += '.';
            for (int d = 0; d < fracDigits; ++d)
                text += char('0' + rng() % 10);
        }
        double expected = 0;
        // The reference text gets a "0" in front, so ".5" becomes "0.5" and empty text becomes
        // "0"; a trailing point gets a "0" after it, so "12." becomes "012.0". from_chars converts
        // to the nearest double and ignores the locale.
        const std::string full = "0" + text + (text.find('.') != std::string::npos && text.back() == '.' ? "0" : "");
        std::from_chars(full.data(), full.data() + full.size(), expected);
        // ASSERT_EQ compares exactly, and stops at the first text whose result differs by any
        // rounding.
        ASSERT_EQ(TextToFloat(std::string_view(text)), expected) << text;
    }
}

TEST(NumberText, FloatToTextInEveryLocale)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Results are truncated, not rounded: 1.25 with one decimal gives "1.2" and 123.456 with two
    // gives "123.45". minLength pads with zeros in front of everything, sign included, so -1.5 at
    // length 5 gives "0-1.5". Values that %.15g prints with an exponent (1e15, 1e20, 0.000001),
    // NaN and both infinities come out as zero with the requested decimals, and negative zero
    // loses its sign.
    const struct { double value; int minLength, decimals; const char *text; } cases[] = {
        {1.25, 2, 1, "1.2"},        {3, 2, 1, "3.0"},          {12.5, 3, 2, "12.50"},
        {0.5, 3, 2, "0.50"},        {1e20, 3, 2, "0.00"},      {-1.5, 5, 1, "0-1.5"},
        {0, 2, 1, "0.0"},           {12, 2, 1, "12.0"},        {3.25, 2, 1, "3.2"},
        {12.34, 2, 1, "12.3"},      {0.000001, 2, 1, "0.0"},   {0.0001, 3, 2, "0.00"},
        {0.1 + 0.2, 2, 1, "0.3"},   {123.456, 3, 2, "123.45"}, {7, 6, 2, "007.00"},
        {5.99, 1, 0, "5"},          {5, 0, 0, "5"},            {1e20, 0, 0, "0"},
        {1e15, 2, 1, "0.0"},        {999999999999999, 2, 1, "999999999999999.0"},
        {2.5, 0, 12, "2.50000000000"},  // at most ten zeros are padded
        {-0.0, 2, 1, "0.0"},        {nan, 2, 1, "0.0"},        {inf, 3, 2, "0.00"},
        {-inf, 2, 1, "0.0"},        {1234.5, 2, 1, "1234.5"},
    };
    for (bool comma : {false, true}) {
        std::unique_ptr<CommaLocale> locale;
        if (comma) {
            locale = std::make_unique<CommaLocale>();
            ASSERT_TRUE(locale->active());
        }
        for (const auto &c : cases) {
            EXPECT_EQ(FloatToText(c.value, c.minLength, c.decimals), QString(c.text))
                << c.value << " (" << c.minLength << ", " << c.decimals << ") comma=" << comma;
            // The buffer overload writes the same characters and returns their count, so the text
            // is read by that count rather than up to a terminator.
            char buf[128];
            const int n = FloatToText(c.value, c.minLength, c.decimals, buf);
            EXPECT_EQ(std::string(buf, size_t(n)), c.text);
        }
    }
}

TEST(NumberText, FloatToTextAgreesWithPrintf)
{
    // printf's "%.15g" in the C locale is the general form the text starts from.
    const auto reference = [](double v, int decimals) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.15g", v);
        std::string s = buf;
        if (s.find_first_of("eE") != std::string::npos)
            s = "0.00";
        if (s == "-0")
            s = "0";
        const size_t point = s.find('.');
        if (point != std::string::npos && decimals < 1)
            return s.substr(0, point);
        if (decimals < 1)
            return s;
        if (point == std::string::npos)
            s += '.';
        s += "0000000000";
        return s.substr(0, s.find('.') + 1 + size_t(decimals));
    };
    std::mt19937_64 rng(5);
    std::uniform_real_distribution<double> any(-1e6, 1e6);
    for (int i = 0; i < 20000; ++i) {
        // Each round tries three values with 0, 1 and 2 decimals. These are tenths within
        // ±1,000,000, hundredths within ±10,000, and a value up to 1e6 scaled by a power of ten
        // from 1e-15 to 1e14, which often prints with an exponent.
        const double tenths = double(qint64(rng() % 20000000) - 10000000) / 10;
        const double hundredths = double(qint64(rng() % 2000000) - 1000000) / 100;
        const double scaled = any(rng) * std::pow(10.0, double(int(rng() % 30) - 15));
        for (double v : {tenths, hundredths, scaled})
            for (int decimals : {0, 1, 2}) {
                const std::string expected = reference(v, decimals);
                ASSERT_EQ(FloatToText(v, 0, decimals).toStdString(), expected) << v;
            }
    }
}

TEST(NumberText, OneDecimalRoundTripIsStable)
{
    // What the project file writes must read back to a value that writes the same text.
    for (int tenths = -50; tenths <= 36000; tenths += 7) {
        const QString text = FloatToText(tenths / 10.0, 2, 1);
        EXPECT_EQ(FloatToText(TextToFloat(text), 2, 1), text);
        if (tenths >= 0)
            EXPECT_DOUBLE_EQ(TextToFloat(text), tenths / 10.0) << text.toStdString();
    }
}

TEST(NameText, RemoveInvalidFileChars)
{
    EXPECT_EQ(RemoveInvalidFileChars("My:Game?"), "MyGame");
    EXPECT_EQ(RemoveInvalidFileChars("a/b\\c:d*e?f\"g<h>i|j"), "abcdefghij");
    EXPECT_EQ(RemoveInvalidFileChars(QString::fromUtf8("Spiel für  Kinder.")),
              QString::fromUtf8("Spiel für  Kinder."));
    EXPECT_EQ(RemoveInvalidFileChars("::"), "");
}

TEST(NameText, IsValidPathText)
{
    // Empty text and any of ? " * < > | are refused, while a drive colon, backslashes and a tab
    // are allowed. A non-ASCII letter, as in the path checked after the table, also makes a path
    // invalid.
    const struct { const char *text; bool valid; } cases[] = {
        {"C:\\Users\\me\\Games\\Game.apk", true},
        {"/home/me/Applications/My Game.apk", true},
        {"tab\there", true},
        {"", false},
        {"/home/me/Game?.apk", false},
        {"a\"b", false}, {"a*b", false}, {"a<b", false}, {"a>b", false}, {"a|b", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(IsValidPathText(c.text), c.valid) << c.text;
    EXPECT_FALSE(IsValidPathText(QString::fromUtf8("/home/me/Spiele/Lösung.apk")));
}

TEST(NameText, SplitString)
{
    // Pieces are appended to what the list already holds, and empty pieces between and after
    // separators are kept. Matching is case-sensitive and a separator may be several characters.
    // Empty text adds nothing, a null list is accepted, and an empty separator yields the whole
    // text as one piece.
    QStringList list{"kept"};
    SplitString("a||b|", "|", &list);
    EXPECT_EQ(list, QStringList({"kept", "a", "", "b", ""}));

    QStringList lines;
    SplitString("Alias name: key\r\nOwner: CN=x\r\n", "\r\n", &lines);
    EXPECT_EQ(lines, QStringList({"Alias name: key", "Owner: CN=x", ""}));

    QStringList caseSensitive;
    SplitString("aXbxc", "x", &caseSensitive);
    EXPECT_EQ(caseSensitive, QStringList({"aXb", "c"}));

    QStringList untouched{"z"};
    SplitString("", "|", &untouched);
    EXPECT_EQ(untouched, QStringList({"z"}));
    SplitString("a|b", "|", nullptr);  // must not crash

    QStringList noSeparator;
    SplitString("abc", "", &noSeparator);
    EXPECT_EQ(noSeparator, QStringList({"abc"}));
}

TEST(NameText, NumberToLetters)
{
    // Counting runs from A to Z and then on with two letters: 27 is AA, 702 = 26 × 26 + 26 is ZZ
    // and 703 is AAA. Zero and negative numbers give empty text.
    const struct { qint32 n; const char *text; } cases[] = {
        {0, ""}, {-1, ""}, {std::numeric_limits<qint32>::min(), ""},
        {1, "A"}, {26, "Z"}, {27, "AA"}, {28, "AB"}, {702, "ZZ"}, {703, "AAA"},
        {18278, "ZZZ"}, {18279, "AAAA"}, {std::numeric_limits<qint32>::max(), "FXSHRXW"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(NumberToLetters(c.n), QString(c.text)) << c.n;
}

TEST(NameText, MakeRandomNameStartsWithTheDayNumber)
{
    using namespace std::chrono;
    const QDate today = QDate::currentDate();
    const year_month_day ymd{year(today.year()), month(unsigned(today.month())), day(unsigned(today.day()))};
    // The day number counts from 1 January of year 1 in the proleptic Gregorian calendar, that day
    // being 1. Present dates fall between 475,255 and 12,356,630, the range written with five
    // letters.
    const qint32 dayNumber = qint32((sys_days(ymd) - sys_days(year(1) / 1 / 1)).count() + 1);
    const QString name = MakeRandomName();
    EXPECT_TRUE(name.startsWith(NumberToLetters(dayNumber))) << name.toStdString();
    // Only upper-case ASCII letters may appear.
    EXPECT_TRUE(QRegularExpression("^[A-Z]+$").match(name).hasMatch()) << name.toStdString();
    // Five letters of day number, at most six of the time of day and seven of the tick counter.
    EXPECT_LE(name.size(), 5 + 6 + 7);
}

TEST(VersionText, FollowsTheProjectVersion)
{
    const QString cmake = QString::fromUtf8(readFile(sourceDir() + "/CMakeLists.txt"));
    // The expected version comes from the project line of CMakeLists.txt. The version text is the
    // three numbers and a space, optionally followed by Beta.
    const auto m = QRegularExpression(R"(project\(Tunorama VERSION (\d+)\.(\d+)\.(\d+))").match(cmake);
    ASSERT_TRUE(m.hasMatch());
    const QString expected = m.captured(1) + "." + m.captured(2) + "." + m.captured(3) + " ";
    const QString text = GetVersionText();
    EXPECT_TRUE(text == expected || text == expected + "Beta") << text.toStdString();
}

class FolderTest : public ::testing::Test {
protected:
    // Each test gets its own temporary folder. src and dst are paths inside it that exist only
    // once a test writes into them.
    TempDir tmp;
    QString src() const { return tmp.file("src"); }
    QString dst() const { return tmp.file("dst"); }
};

TEST_F(FolderTest, CopyFolderLeavesOutSvnAndReplacesSubfolders)
{
    writeFile(src() + "/a.txt", "new a");
    writeFile(src() + "/.hidden", "hidden");
    writeFile(src() + "/.svn/entries", "svn");
    writeFile(src() + "/sub/b.txt", "b");
    writeFile(src() + "/sub/.svn", "svn file");
    writeFile(src() + "/sub/deeper/c.txt", "c");
    writeFile(dst() + "/a.txt", "old a");
    writeFile(dst() + "/sub/old.txt", "only in the old destination");
    writeFile(dst() + "/unrelated.txt", "stays");

    // Files are overwritten and hidden files copied, but anything named .svn, file or folder, is
    // left out at every depth. A destination subfolder is replaced as a whole, so sub/old.txt
    // disappears, while top-level destination files the source lacks stay.
    ASSERT_TRUE(CopyFolder(src(), dst()));
    EXPECT_EQ(readFile(dst() + "/a.txt"), "new a");
    EXPECT_EQ(readFile(dst() + "/.hidden"), "hidden");
    EXPECT_EQ(readFile(dst() + "/sub/b.txt"), "b");
    EXPECT_EQ(readFile(dst() + "/sub/deeper/c.txt"), "c");
    EXPECT_EQ(readFile(dst() + "/unrelated.txt"), "stays");
    EXPECT_FALSE(QFileInfo::exists(dst() + "/.svn"));
    EXPECT_FALSE(QFileInfo::exists(dst() + "/sub/.svn"));
    EXPECT_FALSE(QFileInfo::exists(dst() + "/sub/old.txt"));
    EXPECT_EQ(readFile(src() + "/a.txt"), "new a");  // source untouched
}

TEST_F(FolderTest, CopyFolderOfMissingSourceCreatesDestination)
{
    const QString target = dst() + "/deep/er";
    // A missing source still counts as success and creates the destination with all its parents. A
    // trailing backslash on the destination is accepted.
    EXPECT_TRUE(CopyFolder(tmp.file("missing"), target + "\\"));
    EXPECT_TRUE(QFileInfo(target).isDir());
}

TEST_F(FolderTest, CopyFolderFailsOnUncopyableFile)
{
    writeFile(src() + "/a.txt", "a");
    // A named pipe cannot be copied as a file, so the whole copy reports failure.
    ASSERT_EQ(::mkfifo(QFile::encodeName(src() + "/pipe").constData(), 0600), 0);
    EXPECT_FALSE(CopyFolder(src(), dst()));
}

TEST_F(FolderTest, CopyFolderRefusesDestinationInsideSource)
{
    writeFile(src() + "/a.txt", "a");
    // Copying into a subfolder of the source, or onto the source written with a trailing
    // separator, is refused and leaves the source unchanged.
    EXPECT_FALSE(CopyFolder(src(), src() + "/copy"));
    EXPECT_FALSE(CopyFolder(src() + "/", src()));
    EXPECT_EQ(readFile(src() + "/a.txt"), "a");
}

TEST_F(FolderTest, DeleteFolderRemovesEverythingButNotThroughLinks)
{
    writeFile(src() + "/a.txt", "a");
    writeFile(src() + "/.hidden/inner", "x");
    writeFile(src() + "/sub/sub/deep.txt", "d");
    writeFile(tmp.file("outside/keep.txt"), "keep");
    // The link points outside the folder; deleting must remove the link itself without touching
    // the folder it points to.
    ASSERT_TRUE(QFile::link(tmp.file("outside"), src() + "/link"));

    EXPECT_TRUE(DeleteFolder(src() + "/"));
    EXPECT_FALSE(QFileInfo::exists(src()));
    EXPECT_EQ(readFile(tmp.file("outside/keep.txt")), "keep");
}

TEST_F(FolderTest, DeleteFolderOfNonFolderFails)
{
    EXPECT_FALSE(DeleteFolder(tmp.file("missing")));
    writeFile(tmp.file("plain.txt"), "p");
    EXPECT_FALSE(DeleteFolder(tmp.file("plain.txt")));
    EXPECT_TRUE(QFileInfo::exists(tmp.file("plain.txt")));
    // A link to a folder is not a folder to empty.
    writeFile(tmp.file("target/keep.txt"), "k");
    ASSERT_TRUE(QFile::link(tmp.file("target"), tmp.file("alias")));
    // A trailing separator after a link to a folder does not make it a folder to delete.
    EXPECT_FALSE(DeleteFolder(tmp.file("alias") + "/"));
    EXPECT_EQ(readFile(tmp.file("target/keep.txt")), "k");
}

TEST_F(FolderTest, ShellOpenRunsProgramInProgramFolder)
{
    const QString script = tmp.file("tool.sh");
    const QString out = tmp.file("out.txt");
    // The script writes its working directory and each argument in brackets to a .tmp file and
    // then renames it, so the output file appears only once complete.
    writeFile(script, QStringLiteral("#!/bin/sh\n{ pwd; for a in \"$@\"; do echo \"[$a]\"; done; } > \"%1.tmp\"\n"
                                     "mv \"%1.tmp\" \"%1\"\n").arg(out).toUtf8());
    QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    SetProgramFolder(tmp.path());
    // The argument text is split the way a shell would split it, so the quotes keep "two words"
    // together and are removed. The expected working directory is the program folder set at the
    // time of the call, even though the override is cleared right after.
    ShellOpen(script, "one \"two words\"");
    SetProgramFolder(QString());
    // The program may still be running after ShellOpen returns, so the test polls for its output
    // for up to 100 × 50 ms, five seconds.
    for (int i = 0; i < 100 && !QFileInfo::exists(out); ++i)
        QThread::msleep(50);
    ASSERT_TRUE(QFileInfo::exists(out));
    // The temporary folder may lie behind a link, so its canonical path is what pwd is expected to
    // have printed.
    EXPECT_EQ(QString::fromUtf8(readFile(out)), QDir(tmp.path()).canonicalPath() + "\n[one]\n[two words]\n");
}
