/*
 * Tests for the language support: loading numbered messages from one section of a language file,
 * formatting them with %s and %d placeholders, splitting text on a delimiter with escapes and
 * quotes, and applying "component.property=value" lines to a tree of translatable objects. A
 * fixture saves and restores the process-wide MessageTable and resets the program folder, so a
 * test that changes global state does not affect the next one. TestObject stands in for a window.
 * It answers name, unit and property-kind queries and takes typed property writes. Its snapshot
 * lists every property in the tree, so a test can check that one line changed at most one value.
 * Files are written into temporary folders, some as UTF-16 LE with a byte-order mark.
 */
#include "AppError.h"
#include "AppUtils.h"
#include "TestSupport.h"
#include "uLanguage.h"

#include <QDir>
#include <QMap>
#include <QRegularExpression>
#include <QStringEncoder>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <variant>

using testsupport::TempDir;
using testsupport::writeFile;

namespace {

// Encodes text as UTF-16 little-endian, by default preceded by FF FE, the byte-order mark of that
// encoding, so loaders can be tested with and without a mark.
QByteArray utf16le(const QString &text, bool withMark = true)
{
    QByteArray bytes = withMark ? QByteArray("\xFF\xFE", 2) : QByteArray();
    return bytes + QStringEncoder(QStringEncoder::Utf16LE)(text);
}

// Keeps the program folder override and the process-wide table as they were.
class LanguageFixture : public ::testing::Test {
protected:
    // Copying the whole table lets tests assign MessageTable entries freely, because TearDown puts
    // every entry back.
    void SetUp() override { saved = MessageTable; }
    void TearDown() override
    {
        MessageTable = saved;
        // The temporary folder a test sets as program folder is deleted when the test ends, so it
        // is replaced by an empty folder name before the next test runs.
        SetProgramFolder(QString());
    }
    // One QString per message index, kMessageCount entries, filled in SetUp.
    std::array<QString, kMessageCount> saved;
};

// A stand-in for a window or control: named properties of a fixed kind.
class TestObject : public TTranslatable {
public:
    using Value = std::variant<int, QString, QStringList>;
    // unit is what unitName reports. TranslateForm picks its language file from it: uFrmPublish
    // reads Language/uFrmPublish.lng in the unit-file test.
    explicit TestObject(QString name, QString unit = QString()) : name(std::move(name)), unit(std::move(unit)) {}

    QString componentName() const override { return name; }
    QString unitName() const override { return unit; }
    // Searches direct children only and compares names without case, so "BTNOK" finds btnOK.
    // Returning null for an unknown name is what the translation tests rely on for lines such as
    // btnCancel.Caption.
    TTranslatable *findComponent(const QString &n) override
    {
        for (auto &c : components)
            if (c->name.compare(n, Qt::CaseInsensitive) == 0)
                return c.get();
        return nullptr;
    }
    // Names listed in other win over props and report pkOther. The tests expect lines naming such
    // a property, like Font, to change nothing. Otherwise the variant's alternative index gives
    // the kind (0 int, 1 QString, 2 QStringList), and a name in neither gives pkNone.
    TPropertyKind propertyKind(const QString &n) const override
    {
        const QString key = n.toLower();
        if (other.contains(key))
            return TPropertyKind::pkOther;
        auto it = props.find(key);
        if (it == props.end())
            return TPropertyKind::pkNone;
        switch (it->second.index()) {
        case 0: return TPropertyKind::pkInteger;
        case 1: return TPropertyKind::pkText;
        default: return TPropertyKind::pkList;
        }
    }
    // at() throws for a key that was never set up, so a write to a property the window lacks
    // cannot quietly add it. The name is lowered to match the keys.
    void setIntegerProperty(const QString &n, int v) override { props.at(n.toLower()) = v; }
    void setTextProperty(const QString &n, const QString &v) override { props.at(n.toLower()) = v; }
    void setListProperty(const QString &n, const QStringList &v) override { props.at(n.toLower()) = v; }

    // The child is owned by this object. The pointer stays valid as more children are added,
    // because the vector holds unique_ptrs rather than objects.
    TestObject *add(const QString &n)
    {
        components.push_back(std::make_unique<TestObject>(n));
        return components.back().get();
    }
    // Everything the tree shows, for before/after comparisons.
    std::string shown() const { return snapshot().join(QStringLiteral("; ")).toStdString(); }
    // Lists "name.key=value" for this object's properties, then each child's recursively in the
    // order they were added. Lists are joined with "|". For btnOK this gives "btnOK.caption=OK"
    // and "btnOK.tag=0". Equal snapshots mean no property anywhere changed.
    QStringList snapshot() const
    {
        QStringList out;
        // std::map visits keys in sorted order, so two snapshots of the same tree line up entry
        // for entry.
        for (const auto &[k, v] : props) {
            QString shown;
            if (v.index() == 0) shown = QString::number(std::get<int>(v));
            else if (v.index() == 1) shown = std::get<QString>(v);
            else shown = std::get<QStringList>(v).join(QStringLiteral("|"));
            out << name + "." + k + "=" + shown;
        }
        for (const auto &c : components)
            out << c->snapshot();
        return out;
    }

    QString name;
    QString unit;
    std::map<QString, Value> props;   // keys in lower case
    // Lower-case names reported as pkOther. They hold no value and never appear in a snapshot.
    QStringList other;
    std::vector<std::unique_ptr<TestObject>> components;
};

// A small publish window: caption, an OK button, a tips label, a list, a panel.
std::unique_ptr<TestObject> makeWindow()
{
    auto w = std::make_unique<TestObject>(QStringLiteral("frmPublish"), QStringLiteral("uFrmPublish"));
    w->props["caption"] = QStringLiteral("Publish");
    w->props["tag"] = 0;
    auto *ok = w->add(QStringLiteral("btnOK"));
    ok->props["caption"] = QStringLiteral("OK");
    ok->props["tag"] = 0;
    ok->other << QStringLiteral("font");
    w->add(QStringLiteral("lblTips"))->props["caption"] = QString();
    w->add(QStringLiteral("lstItems"))->props["items"] = QStringList();
    // Panel1 has only an other-kind property, so it adds no snapshot entries. Lines such as
    // Panel1.Font=Arial still find it as a component.
    w->add(QStringLiteral("Panel1"))->other << QStringLiteral("font");
    // A name containing the delimiter dot. It can only be reached through the quoted form
    // "odd.name".Caption.
    w->add(QStringLiteral("odd.name"))->props["caption"] = QString();
    return w;
}

// Reads one property of the window (empty component) or of a named child as text, in the same form
// snapshot uses. The name must already be lower case, because it is looked up in props directly.
QString prop(TestObject &w, const QString &component, const char *name)
{
    TestObject *o = component.isEmpty() ? &w : static_cast<TestObject *>(w.findComponent(component));
    const TestObject::Value &v = o->props.at(QString::fromLatin1(name));
    if (v.index() == 1) return std::get<QString>(v);
    if (v.index() == 0) return QString::number(std::get<int>(v));
    return std::get<QStringList>(v).join(QStringLiteral("|"));
}

// Returns the %s and %d markers of text in order. Each "%%" is dropped first so that a literal
// percent sign is not counted. For example "100%% %s" gives ["%s"], and "%%d" gives none.
QStringList placeholders(const QString &text)
{
    QStringList found;
    QString withoutPercent = text;
    withoutPercent.replace(QStringLiteral("%%"), QString());
    static const QRegularExpression re(QStringLiteral("%[sd]"));
    for (auto it = re.globalMatch(withoutPercent); it.hasNext();)
        found << it.next().captured();
    return found;
}

} // namespace

using MessageTableTest = LanguageFixture;

// Only the section named "Strings" is read, and its heading matches without case. Keys and values
// are trimmed, "||" becomes a line break and surrounding quotes are removed. Of duplicate keys the
// first is kept. An empty value leaves the entry alone. "052" does not fill 52, and key 300 lies
// above the highest index 255.
TEST_F(MessageTableTest, ReadsTheStringsSection)
{
    TempDir dir;
    const QString path = dir.file(QStringLiteral("t.lng"));
    writeFile(path,
              "; remark\n"
              "[Other]\n1=from another section\n"
              "[strings]\r\n"
              "  1  =  two||lines  \r\n"
              "2=A||b||C\n"
              "052=leading zero\n"
              "3=\"  quoted blanks  \"\n"
              "4=first\n4=second\n"
              "5=\n"
              "6=x=y\n"
              "300=beyond\n"
              "[Later]\n7=not ours\n");
    // Entries 5 and 52 are preset so the test can tell an entry left alone from one set to empty.
    std::array<QString, kMessageCount> table;
    table[5] = QStringLiteral("kept");
    table[52] = QStringLiteral("untouched");
    ASSERT_TRUE(LoadMessageTable(table.data(), 255, path, QStringLiteral("Strings")));

    EXPECT_EQ(table[1], QStringLiteral("two\nlines"));
    EXPECT_EQ(table[2], QStringLiteral("A\nb\nC"));
    EXPECT_EQ(table[52], QStringLiteral("untouched")) << "052 is not key 52";
    EXPECT_EQ(table[3], QStringLiteral("  quoted blanks  "));
    EXPECT_EQ(table[4], QStringLiteral("first"));
    EXPECT_EQ(table[5], QStringLiteral("kept")) << "an empty value leaves the entry";
    EXPECT_EQ(table[6], QStringLiteral("x=y"));
    EXPECT_TRUE(table[7].isEmpty());
    EXPECT_TRUE(table[0].isEmpty());
}

// With highest index 3, key 3 is filled and key 4 is not, so the limit is inclusive.
TEST_F(MessageTableTest, HighestIndexLimitsWhatIsFilled)
{
    TempDir dir;
    const QString path = dir.file(QStringLiteral("t.lng"));
    writeFile(path, "[Strings]\n3=three\n4=four\n");
    std::array<QString, kMessageCount> table;
    ASSERT_TRUE(LoadMessageTable(table.data(), 3, path, QStringLiteral("Strings")));
    EXPECT_EQ(table[3], QStringLiteral("three"));
    EXPECT_TRUE(table[4].isEmpty());
}

// Every encoding must decode to the same umlauts. Latin-1 cannot hold the Japanese characters, so
// that case cuts the line before them, and the check looks only at the start of the message.
TEST_F(MessageTableTest, EncodingsOfTheFile)
{
    struct Case { const char *name; QByteArray bytes; };
    const QString text = QStringLiteral("[Strings]\r\n9=Grüße 日本\r\n");
    const Case cases[] = {
        {"utf-8", text.toUtf8()},
        {"utf-8 with mark", "\xEF\xBB\xBF" + text.toUtf8()},
        {"utf-16le with mark", utf16le(text)},
        {"latin-1", text.left(text.indexOf(QStringLiteral(" 日"))).toLatin1() + "\r\n"},
    };
    for (const Case &c : cases) {
        // A fresh folder for each case, so a file written for one encoding is never read for
        // another.
        TempDir dir;
        const QString path = dir.file(QStringLiteral("t.lng"));
        writeFile(path, c.bytes);
        std::array<QString, kMessageCount> table;
        ASSERT_TRUE(LoadMessageTable(table.data(), 255, path, QStringLiteral("Strings")));
        EXPECT_TRUE(table[9].startsWith(QStringLiteral("Grüße"))) << c.name << ": " << table[9].toStdString();
    }
}

// Covers how a relative name is resolved: if it is not found from the working folder, it is looked
// for under the program folder, with either separator. The one-argument overload fills the global
// table that MessageText reads.
TEST_F(MessageTableTest, FileNameResolution)
{
    TempDir program;
    SetProgramFolder(program.path());
    writeFile(program.file(QStringLiteral("Language/Test.lng")), "[Strings]\n8=eight\n");

    std::array<QString, kMessageCount> table;
    EXPECT_FALSE(LoadMessageTable(table.data(), 255, QString(), QStringLiteral("Strings")));
    // Not found from the working folder: looked up in the program folder, either separator.
    EXPECT_TRUE(LoadMessageTable(table.data(), 255, QStringLiteral("Language\\Test.lng"), QStringLiteral("Strings")));
    EXPECT_EQ(table[8], QStringLiteral("eight"));
    table[8].clear();
    EXPECT_TRUE(LoadMessageTable(table.data(), 255, QStringLiteral("Language/Test.lng"), QStringLiteral("Strings")));
    EXPECT_EQ(table[8], QStringLiteral("eight"));

    std::array<QString, kMessageCount> untouched;
    // A file found nowhere still returns true and leaves every entry empty. The result only
    // reports an unusable name, as in the empty-name calls, not a missing file.
    EXPECT_TRUE(LoadMessageTable(untouched.data(), 255, QStringLiteral("Language/None.lng"), QStringLiteral("Strings")));
    for (const QString &entry : untouched)
        EXPECT_TRUE(entry.isEmpty());

    EXPECT_FALSE(LoadMessageTable(QString()));
    EXPECT_TRUE(LoadMessageTable(QStringLiteral("Language/Test.lng")));
    EXPECT_EQ(MessageText(8), QStringLiteral("eight"));
    // -1 and 256 lie outside 0..255 and give empty text rather than an error.
    EXPECT_TRUE(MessageText(-1).isEmpty());
    EXPECT_TRUE(MessageText(256).isEmpty());
}

// The shipped English table: every message the program shows, with its placeholders in order.
TEST_F(MessageTableTest, ShippedEnglishTableHasEveryMessageWithItsPlaceholders)
{
    // Each message index maps to the placeholders its English text must contain, in order.
    // FormatText fills them strictly left to right, so a text with them reordered or missing would
    // show the wrong values.
    const std::map<int, QStringList> used = {
        {36, {}}, {37, {}}, {38, {}}, {39, {}}, {40, {}}, {41, {}}, {42, {}}, {44, {}},
        {45, {"%s"}}, {46, {}}, {47, {}}, {48, {}}, {49, {}}, {50, {"%s"}}, {51, {}}, {52, {}},
        {54, {}}, {55, {"%s"}}, {56, {"%s"}}, {57, {}}, {58, {}}, {59, {}}, {60, {}}, {61, {}},
        {62, {}}, {63, {}}, {64, {}}, {65, {}}, {67, {}}, {68, {}}, {69, {}}, {70, {"%s"}},
        {72, {"%s"}}, {74, {"%s"}}, {77, {"%s"}}, {83, {}}, {90, {}}, {91, {}}, {94, {}},
        {95, {"%s", "%s", "%d"}}, {98, {}}, {99, {}}, {102, {"%s", "%s"}}, {103, {"%s"}},
        {104, {}}, {105, {}}, {106, {}}, {107, {}}, {108, {}}, {109, {}}, {110, {"%s"}},
        {111, {}}, {117, {"%s", "%s", "%d"}}, {119, {}}, {120, {}}, {121, {}}, {122, {}},
        {123, {"%s"}}, {124, {"%s"}},
    };
    // The shipped table is found next to the program through testsupport::programDir.
    const QString file = testsupport::programDir() + QStringLiteral("/Language/English.lng");
    ASSERT_TRUE(QFileInfo::exists(file));
    std::array<QString, kMessageCount> table;
    ASSERT_TRUE(LoadMessageTable(table.data(), 255, file, QStringLiteral("Strings")));
    for (const auto &[index, expected] : used) {
        EXPECT_FALSE(table[index].isEmpty()) << "message " << index;
        EXPECT_EQ(placeholders(table[index]), expected) << "message " << index << ": " << table[index].toStdString();
    }
}

// Each %s or %d takes the next argument, and %% becomes %. Markers with no argument left stay as
// written, as do unknown or trailing percent signs. Extra arguments are dropped. Inserted text is
// not scanned again. %d also accepts a string argument such as "12".
TEST(FormatText, FillsPlaceholdersInOrder)
{
    struct Case { const char *pattern; QVariantList args; const char *expected; };
    const Case cases[] = {
        {"copy %s to %s failed (%d)", {"a.mp3", "b/1.mp3", 5}, "copy a.mp3 to b/1.mp3 failed (5)"},
        {"100%% done", {}, "100% done"},
        {"%s%%%d", {"x", -3}, "x%-3"},
        {"missing %s and %d", {"one"}, "missing one and %d"},
        {"extra %s", {"a", "b"}, "extra a"},
        {"%x stays, so does a trailing %", {"a"}, "%x stays, so does a trailing %"},
        {"", {"a"}, ""},
        {"%s", {QStringLiteral("%d %s")}, "%d %s"},   // arguments are not rescanned
        {"%d", {QStringLiteral("12")}, "12"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FormatText(QString::fromUtf8(c.pattern), c.args), QString::fromUtf8(c.expected)) << c.pattern;
}

// FormatMessage takes its pattern from MessageTable by index, and the fixture undoes the change to
// entry 117. Index 300 gives empty text.
TEST_F(MessageTableTest, FormatMessageUsesTheTable)
{
    MessageTable[117] = QStringLiteral("Cannot copy %s to %s (%d).");
    EXPECT_EQ(FormatMessage(117, {QStringLiteral("/m/a.mp3"), QStringLiteral("/b/1.mp3"), 13}),
              QStringLiteral("Cannot copy /m/a.mp3 to /b/1.mp3 (13)."));
    EXPECT_TRUE(FormatMessage(300, {QStringLiteral("x")}).isEmpty());
}

// The pieces between delimiters replace the list's contents. A backslash escapes the next
// character, and a lone trailing backslash is dropped. A quote character opens a span in which
// delimiters do not split, and the quotes are removed. Blanks are kept. The delimiter is matched
// from the left, so "a|b|||c" splits into "a|b" and "|c".
TEST(SplitText, Table)
{
    struct Case { QString text; QString delimiter; QString quotes; QStringList expected; };
    const QString q = QStringLiteral("\"");
    const Case cases[] = {
        {"a=b", "=", "", {"a", "b"}},
        {"", "=", "", {""}},
        {"a=", "=", "", {"a", ""}},
        {"=a", "=", "", {"", "a"}},
        {"a==b", "=", "", {"a", "", "b"}},
        {"a\\=b", "=", "", {"a=b"}},
        {"a\\\\b", "=", "", {"a\\b"}},
        {"end\\", "=", "", {"end"}},
        {"one||two||\"three||four\"", "||", q, {"one", "two", "three||four"}},
        {"a|b|||c", "||", "", {"a|b", "|c"}},
        {"\"a.b\".Caption", ".", q, {"a.b", "Caption"}},
        {"x\\\"y\".z", ".", q, {"x\"y.z"}},   // an escaped quote does not open quoting
        {"a“b”.c", ".", QStringLiteral("“”"), {"a“b”", "c"}},  // only codes up to 255 can quote
        {" sp = ace ", "=", "", {" sp ", " ace "}},
        {"abc", "", "", {"abc"}},
    };
    for (const Case &c : cases) {
        // Pre-filled so the test shows that SplitText clears the list rather than appending to it.
        QStringList list{QStringLiteral("stale")};
        SplitText(c.text, c.delimiter, list, QLatin1Char('\\'), c.quotes);
        EXPECT_EQ(list, c.expected) << c.text.toStdString();
    }
}

using TranslateTest = LanguageFixture;

// A line splits at the first = and then at the unquoted dot, ignoring case and blanks around
// names, and keeps the value as written. No component, or the window's own name, means the window.
// Integers are trimmed and parsed, lists split on "||" with quotes, and text turns "||" into line
// breaks. Malformed or unresolved lines change nothing.
TEST_F(TranslateTest, LinesSetPropertiesByKindIgnoringCase)
{
    struct Case {
        const char *line;
        const char *component;   // "" = the window; nullptr = nothing may change
        const char *property;
        QString expected;
    };
    const Case cases[] = {
        {"btnOK.Caption=Done", "btnOK", "caption", "Done"},
        {"BTNOK.caption=Done", "btnOK", "caption", "Done"},
        {"Caption=Build", "", "caption", "Build"},
        {"frmPublish.Caption=Build", "", "caption", "Build"},
        {"FRMPUBLISH.CAPTION=Build", "", "caption", "Build"},
        {".Caption=Build", "", "caption", "Build"},
        {"lblTips.Caption=a=b", "lblTips", "caption", "a=b"},
        {"lblTips.Caption=x\\\\y", "lblTips", "caption", "x\\y"},
        {"lblTips.Caption=one||two", "lblTips", "caption", "one\ntwo"},
        {"  lblTips . Caption  = spaced value ", "lblTips", "caption", " spaced value "},
        {"lblTips.Caption=", "lblTips", "caption", ""},
        {"lstItems.Items=one||two||\"three||four\"", "lstItems", "items", "one|two|three||four"},
        {"lstItems.Items=", "lstItems", "items", ""},
        {"btnOK.Tag=42", "btnOK", "tag", "42"},
        {"Tag= -7 ", "", "tag", "-7"},
        {"\"odd.name\".Caption=quoted", "odd.name", "caption", "quoted"},
        {"no equals sign here", nullptr, nullptr, {}},
        {"=value", nullptr, nullptr, {}},
        {"Panel1.Font.Name=Arial", nullptr, nullptr, {}},
        {"Panel1.Font=Arial", nullptr, nullptr, {}},
        {"btnOK.Font=Arial", nullptr, nullptr, {}},
        {"btnCancel.Caption=x", nullptr, nullptr, {}},
        {"btnOK.=x", nullptr, nullptr, {}},
        {"btnOK.Hint=x", nullptr, nullptr, {}},
        {"lblTips\\\\.Caption=x", nullptr, nullptr, {}},   // an escaped dot names no component
        {"", nullptr, nullptr, {}},
    };
    // Each case starts from a fresh window, so a change made by one line cannot carry into the
    // next.
    for (const Case &c : cases) {
        auto w = makeWindow();
        const QStringList before = w->snapshot();
        TranslateLines(*w, {QString::fromUtf8(c.line)});
        if (!c.component) {
            EXPECT_EQ(w->shown(), before.join(QStringLiteral("; ")).toStdString()) << c.line;
            continue;
        }
        EXPECT_EQ(prop(*w, QString::fromLatin1(c.component), c.property), c.expected) << c.line;
        // Nothing else moved.
        QStringList after = w->snapshot();
        // Comparing position by position works because neither snapshot changes length: values are
        // replaced, never added or removed.
        int changed = 0;
        for (int i = 0; i < after.size(); ++i)
            changed += after[i] != before[i];
        EXPECT_LE(changed, 1) << c.line;
    }
}

// The error is raised while the second line is applied. The first line's change stays, the tag
// keeps 0 and the third line is never applied. The message quotes the bad text "12abc".
TEST_F(TranslateTest, BadWholeNumberStopsAtThatLine)
{
    auto w = makeWindow();
    try {
        TranslateLines(*w, {QStringLiteral("btnOK.Caption=first"), QStringLiteral("btnOK.Tag=12abc"),
                            QStringLiteral("lblTips.Caption=after")});
        ADD_FAILURE() << "no error raised";
    } catch (const EAppError &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("12abc"))) << e.message().toStdString();
    }
    EXPECT_EQ(prop(*w, QStringLiteral("btnOK"), "caption"), QStringLiteral("first"));
    EXPECT_EQ(prop(*w, QStringLiteral("btnOK"), "tag"), QStringLiteral("0"));
    EXPECT_EQ(prop(*w, QStringLiteral("lblTips"), "caption"), QString());
}

// A null object, an unknown property and an empty property name each return with no change and no
// error.
TEST_F(TranslateTest, SetPropertyTextWithoutObjectOrPropertyDoesNothing)
{
    auto w = makeWindow();
    const QStringList before = w->snapshot();
    SetPropertyText(nullptr, QStringLiteral("Caption"), QStringLiteral("x"));
    SetPropertyText(w.get(), QStringLiteral("Missing"), QStringLiteral("x"));
    SetPropertyText(w.get(), QString(), QStringLiteral("x"));
    EXPECT_EQ(w->snapshot(), before);
}

// TranslateForm reads Language/<unitName>.lng from the program folder, or another named file
// there. CRLF, LF and CR all end lines, and the bracketed heading and the blank line are skipped.
TEST_F(TranslateTest, FormsReadTheirUnitFileFromTheProgramFolder)
{
    TempDir program;
    SetProgramFolder(program.path());
    // UTF-16 LE with a mark, all three line endings, a heading and a blank line.
    writeFile(program.file(QStringLiteral("Language/uFrmPublish.lng")),
              utf16le(QStringLiteral("[Publish wizard]\r\nCaption=Spiel bauen\r\n\nbtnOK.Caption=Fertig\rlblTips.Caption=Tipp: ä||ö\n")));
    // Written without a mark; the test expects it to still be read as UTF-16.
    writeFile(program.file(QStringLiteral("Language/Other.lng")), utf16le(QStringLiteral("btnOK.Caption=Other"), false));

    auto w = makeWindow();
    TranslateForm(*w);
    EXPECT_EQ(prop(*w, QString(), "caption"), QStringLiteral("Spiel bauen"));
    EXPECT_EQ(prop(*w, QStringLiteral("btnOK"), "caption"), QStringLiteral("Fertig"));
    EXPECT_EQ(prop(*w, QStringLiteral("lblTips"), "caption"), QStringLiteral("Tipp: ä\nö"));

    TranslateForm(*w, QStringLiteral("Other.lng"));
    EXPECT_EQ(prop(*w, QStringLiteral("btnOK"), "caption"), QStringLiteral("Other"));

    // No file: the window keeps what it shows.
    auto plain = makeWindow();
    // A unit with no language file in the program folder, so neither call below finds a file.
    plain->unit = QStringLiteral("uFrmRhythm");
    const QStringList before = plain->snapshot();
    TranslateForm(*plain);
    TranslateForm(*plain, QStringLiteral("Missing.lng"));
    EXPECT_EQ(plain->snapshot(), before);
}

// The error raised for a bad whole number that comes from a file includes that file's name.
TEST_F(TranslateTest, ErrorFromAFileNamesTheFile)
{
    TempDir program;
    SetProgramFolder(program.path());
    const QString path = program.file(QStringLiteral("Language/uFrmPublish.lng"));
    writeFile(path, utf16le(QStringLiteral("Tag=many\r\n")));
    auto w = makeWindow();
    try {
        TranslateForm(*w);
        ADD_FAILURE() << "no error raised";
    } catch (const EAppError &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("uFrmPublish.lng"))) << e.message().toStdString();
    }
}
