/*
 * Exercises TXmlHelper, which in write mode builds a pugi document in memory and writes it only
 * when release() is called or the helper is destroyed, and in read mode loads an existing file and
 * never writes it back. Write tests let a helper reach disk, then reopen the same path in read
 * mode or inspect the raw bytes with readFile. They check CDATA wrapping, the declaration,
 * attribute text, discarding, failure handling and permissions. Read tests first put hand-made XML
 * on disk with writeFile, then query children, values and attributes, including missing or null
 * nodes. Failures are expected as EAppError whose message names the file.
 */
#include "AppError.h"
#include "TestSupport.h"
#include "uXmlHelper.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QStringEncoder>
#include <climits>
#include <gtest/gtest.h>
#include <memory>

using testsupport::TempDir;
using testsupport::readFile;
using testsupport::writeFile;

namespace {

// Writes one "Configs" document holding the given value, reads it back, returns the stored value.
QString roundTrip(const TempDir &dir, const QString &value)
{
    // Every call reuses the same file name, so each case in the loop overwrites the previous
    // case's file before reading it back.
    const QString path = dir.file(QStringLiteral("value.xml"));
    {
        // The inner block ends the writer before the reader below opens the file; release()
        // already writes, and the later destruction adds nothing.
        TXmlHelper xml(path, xhm_write_file);
        xml.CreateRoot(QStringLiteral("Configs"));
        xml.AddNodeWithValueToRoot(QStringLiteral("v"), value);
        xml.release();
    }
    TXmlHelper xml(path, xhm_read_file);
    // Reads the text of the single v element under the root, which holds what the writer stored
    // after its own handling of CDATA markers.
    return xml.getValueOfChild(xml.RootNode(), QStringLiteral("v"));
}

} // namespace

// Opening markers match in any letter case, and each marker found is removed in a single pass. In
// "]]]]>>>" the only "]]>" sits at positions 2 to 4, and dropping it joins "]]" and ">>" into a
// new "]]>" that stays. Likewise, removing the "<![CDATA[" from the middle of
// "<![CD<![CDATA[ATA[x" leaves "<![CDATA[x".
TEST(XmlHelper, ValuesAreCleanedOfCDataMarkersOncePerMarker)
{
    // given is the text passed in; stored is the text expected both from CleanCData and from a
    // real write and read.
    struct Case { const char *given; const char *stored; };
    const Case cases[] = {
        {"x<![cdata[y]]>z", "xyz"},
        {"x<![CdAtA[y", "xy"},
        {"]]]]>>>", "]]>>"},                       // one pass leaves a closing marker behind
        {"<![CD<![CDATA[ATA[x", "<![CDATA[x"},     // removed text is not rescanned
        {"<![CDATA[<![CDATA[a]]>]]>", "a"},
        {"", ""},
        {"a & b < c > d \"q\" 'a'", "a & b < c > d \"q\" 'a'"},
        {"Grüße 日本 🎵", "Grüße 日本 🎵"},
        {"line1\nline2", "line1\nline2"},
        {"  blanks kept  ", "  blanks kept  "},
    };
    TempDir dir;
    // Each case is checked twice, through the static CleanCData and through a file on disk, and
    // both must give the same cleaned text.
    for (const Case &c : cases) {
        const QString given = QString::fromUtf8(c.given);
        const QString stored = QString::fromUtf8(c.stored);
        EXPECT_EQ(TXmlHelper::CleanCData(given), stored) << c.given;
        EXPECT_EQ(roundTrip(dir, given), stored) << "read back: " << c.given;
    }
}

// The value is written as one CDATA section holding the raw text, so '<' and '>' stay unescaped
// inside it, and an empty QString still produces the element with an empty section.
TEST(XmlHelper, ValueIsOneCDataSectionAndEmptyValueStillMakesTheElement)
{
    TempDir dir;
    const QString path = dir.file(QStringLiteral("a.xml"));
    {
        TXmlHelper xml(path, xhm_write_file);
        xml.CreateRoot(QStringLiteral("project"));
        xml.AddNodeWithValueToRoot(QStringLiteral("name"), QStringLiteral("Song <1>"));
        xml.AddNodeWithValueToRoot(QStringLiteral("empty"), QString());
        xml.release();
    }
    const QByteArray bytes = readFile(path);
    EXPECT_TRUE(bytes.contains("<name><![CDATA[Song <1>]]></name>")) << bytes.constData();
    EXPECT_TRUE(bytes.contains("<empty><![CDATA[]]></empty>")) << bytes.constData();
    // A newline right before an element would mean the writer indents; the file is expected to be
    // written without formatting whitespace.
    EXPECT_FALSE(bytes.contains("\n<name>")) << "no indentation between elements";
}

// A document with just a root must still carry the XML declaration and exactly one element, with
// no children or attributes.
TEST(XmlHelper, RootOnlyDocumentHoldsDeclarationAndEmptyRoot)
{
    TempDir dir;
    const QString path = dir.file(QStringLiteral("UserConfig.xml"));
    {
        TXmlHelper xml(path, xhm_write_file);
        xml.CreateRoot(QStringLiteral("Configs"));
        xml.release();
    }
    const QByteArray bytes = readFile(path);
    EXPECT_TRUE(bytes.startsWith("<?xml version=\"1.0\" encoding=\"utf-8\"?>")) << bytes.constData();

    pugi::xml_document doc;
    // parse_declaration keeps the declaration as a node of its own, so the loop below has to skip
    // it and count element nodes only.
    ASSERT_TRUE(doc.load_buffer(bytes.constData(), bytes.size(), pugi::parse_default | pugi::parse_declaration));
    int elements = 0;
    for (pugi::xml_node n : doc.children())
        if (n.type() == pugi::node_element)
            ++elements;
    EXPECT_EQ(elements, 1);
    EXPECT_STREQ(doc.document_element().name(), "Configs");
    EXPECT_FALSE(doc.document_element().first_child());
    EXPECT_FALSE(doc.document_element().first_attribute());
}

// The file appears only once release() is called or, failing that, when the helper is destroyed;
// edits made after release() never reach the disk.
TEST(XmlHelper, WriteModeTouchesTheDiskOnlyWhenReleasedOrDestroyed)
{
    TempDir dir;
    const QString released = dir.file(QStringLiteral("released.xml"));
    const QString destroyed = dir.file(QStringLiteral("destroyed.xml"));
    {
        TXmlHelper xml(released, xhm_write_file);
        xml.CreateRoot(QStringLiteral("musics"));
        xml.AddNodeWithValueToRoot(QStringLiteral("a"), QStringLiteral("1"));
        // Nodes have been added, but the document still lives only in memory.
        EXPECT_FALSE(QFileInfo::exists(released));
        xml.release();
        EXPECT_TRUE(QFileInfo::exists(released));
        // Changes after release are not written again.
        xml.AddNodeWithValueToRoot(QStringLiteral("b"), QStringLiteral("2"));
    }
    // The file holds the state at release(); the node added afterwards is missing even though the
    // helper was destroyed later.
    EXPECT_FALSE(readFile(released).contains("<b>"));
    {
        // Held by unique_ptr so the end of the block destroys it without any release(), leaving
        // the destructor alone to write the file.
        auto xml = std::make_unique<TXmlHelper>(destroyed, xhm_write_file);
        xml->CreateRoot(QStringLiteral("international"));
        EXPECT_FALSE(QFileInfo::exists(destroyed));
    }
    // Reading the root name back shows the destructor wrote a complete document.
    TXmlHelper back(destroyed, xhm_read_file);
    EXPECT_STREQ(back.RootNode().name(), "international");
}

// discard() drops the pending document, so destruction afterwards writes nothing and the earlier
// bytes stay exactly as they were.
TEST(XmlHelper, DiscardedWriterLeavesTheOldFile)
{
    TempDir dir;
    const QString path = dir.file(QStringLiteral("keep.xml"));
    writeFile(path, "<old/>");
    {
        TXmlHelper xml(path, xhm_write_file);
        xml.CreateRoot(QStringLiteral("project"));
        xml.discard();
    }
    EXPECT_EQ(readFile(path), QByteArray("<old/>"));
}

// Edits made in read mode, and even an explicit release(), must leave every byte intact; the
// original carries a byte-order mark, CRLF line ends and indentation so that any rewrite would
// show.
TEST(XmlHelper, ReadModeNeverChangesTheFile)
{
    TempDir dir;
    const QString path = dir.file(QStringLiteral("p.xml"));
    const QByteArray original =
        "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<project a=\"1\">\r\n  <x><![CDATA[v]]></x>\r\n</project>\r\n";
    writeFile(path, original);
    {
        TXmlHelper xml(path, xhm_read_file);
        xml.AddNodeWithValueToRoot(QStringLiteral("added"), QStringLiteral("z"));
        xml.AddAttributeToRoot(QStringLiteral("b"), QStringLiteral("2"));
    }
    {
        TXmlHelper xml(path, xhm_read_file);
        xml.release();
    }
    EXPECT_EQ(readFile(path), original);
}

TEST(XmlHelper, ReadsOtherWritersFormatting)
{
    // Byte-order mark, UTF-16, line breaks and indentation are all acceptable input.
    TempDir dir;
    const QString text = QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"utf-16\"?>\n<musics>\n  <music>\n    <name><![CDATA[Ünïcode]]></name>\n"
        "    <plain>text value</plain>\n  </music>\n  <music/>\n</musics>\n");
    // FF FE is the UTF-16 little-endian byte-order mark, and the text that follows is encoded to
    // match it.
    QByteArray bytes("\xFF\xFE", 2);
    bytes += QStringEncoder(QStringEncoder::Utf16LE)(text);
    const QString path = dir.file(QStringLiteral("m.xml"));
    writeFile(path, bytes);

    TXmlHelper xml(path, xhm_read_file);
    // Both music elements count, the self-closing one included.
    EXPECT_EQ(xml.ChildCountOfRoot(QStringLiteral("music")), 2);
    pugi::xml_node first = xml.getChildOfRoot(QStringLiteral("music"), 0);
    ASSERT_TRUE(first);
    EXPECT_EQ(xml.getValueOfChild(first, QStringLiteral("name")), QStringLiteral("Ünïcode"));
    // A plain text child reads the same as a CDATA child.
    EXPECT_EQ(xml.getValueOfChild(first, QStringLiteral("plain")), QStringLiteral("text value"));
    // getValueChars hands back UTF-8 characters, compared here with the UTF-8 literal from the
    // source.
    EXPECT_STREQ(xml.getValueChars(first.child("name")), "Ünïcode");
}

TEST(XmlHelper, GetChildCountsOnlyElementsOfTheName)
{
    TempDir dir;
    const QString path = dir.file(QStringLiteral("c.xml"));
    // The comment and the CDATA section both contain the word music but are not elements, so only
    // the two music elements count.
    writeFile(path, "<r><music i=\"0\"/><rhythm/><!--music--><![CDATA[music]]><music i=\"2\"/></r>");
    TXmlHelper xml(path, xhm_read_file);
    const pugi::xml_node root = xml.RootNode();

    EXPECT_EQ(xml.ChildCount(root, QStringLiteral("music")), 2);
    EXPECT_EQ(xml.ChildCount(root, QStringLiteral("rhythm")), 1);
    EXPECT_EQ(xml.ChildCount(root, QStringLiteral("Music")), 0) << "names are case-sensitive";

    // attrI is the expected value of attribute i, or null when no child should be found.
    struct Case { const char *name; int index; const char *attrI; };
    // Index 2 lies past the two music elements and -1 lies below them, so both give a null node;
    // rhythm has no i attribute, so its expected text is empty.
    const Case cases[] = {
        {"music", 0, "0"}, {"music", 1, "2"}, {"music", 2, nullptr}, {"music", -1, nullptr},
        {"rhythm", 0, ""}, {"rhythm", 1, nullptr}, {"Music", 0, nullptr}, {"music", 99, nullptr},
    };
    for (const Case &c : cases) {
        const pugi::xml_node child = xml.getChild(root, QString::fromLatin1(c.name), c.index);
        if (!c.attrI) {
            EXPECT_FALSE(child) << c.name << " " << c.index;
        } else {
            ASSERT_TRUE(child) << c.name << " " << c.index;
            EXPECT_STREQ(child.name(), c.name);
            EXPECT_EQ(xml.getAttribute(child, QStringLiteral("i")), QString::fromLatin1(c.attrI));
        }
    }
    // Both music elements are empty, so index 1 reads as empty, and index 5, which does not exist,
    // also reads as empty instead of failing.
    EXPECT_EQ(xml.getValueOfChild(root, QStringLiteral("music"), 1), QString());
    EXPECT_EQ(xml.getValueOfChild(root, QStringLiteral("music"), 5), QString());
}

TEST(XmlHelper, MissingThingsReadAsEmptyOrDefault)
{
    TempDir dir;
    const QString path = dir.file(QStringLiteral("e.xml"));
    writeFile(path, "<r><empty/><text>t</text></r>");
    TXmlHelper xml(path, xhm_read_file);
    const pugi::xml_node empty = xml.getChildOfRoot(QStringLiteral("empty"), 0);
    ASSERT_TRUE(empty);
    EXPECT_EQ(xml.ChildCount(empty, QStringLiteral("x")), 0);
    EXPECT_EQ(xml.getValue(empty), QString());
    EXPECT_STREQ(xml.getValueChars(empty), "");
    // The third argument is the default returned when the attribute is absent.
    EXPECT_EQ(xml.getAttribute(empty, QStringLiteral("none"), QString()), QString());
    EXPECT_EQ(xml.getAttribute(empty, QStringLiteral("none"), QStringLiteral("dflt")), QStringLiteral("dflt"));
    EXPECT_STREQ(TXmlHelper::getAttributeChars(empty, "none"), "");
    EXPECT_EQ(xml.getValueOfChild(xml.RootNode(), QStringLiteral("absent")), QString());
    EXPECT_EQ(xml.getValueOfChild(xml.RootNode(), QStringLiteral("text")), QStringLiteral("t"));
    // A null handle is harmless everywhere.
    EXPECT_EQ(xml.getValue(pugi::xml_node()), QString());
    EXPECT_EQ(xml.ChildCount(pugi::xml_node(), QStringLiteral("x")), 0);
    EXPECT_FALSE(xml.getChild(pugi::xml_node(), QStringLiteral("x"), 0));
}

// A value is taken from an element's first child, and one level of nested text is accepted, as in
// a. The element c is refused with an EAppError naming the file, because its child holds only
// another element.
TEST(XmlHelper, ValueOfAnElementFirstChild)
{
    TempDir dir;
    const QString path = dir.file(QStringLiteral("v.xml"));
    writeFile(path, "<r><a><b>inner</b></a><c><d><e/></d></c></r>");
    TXmlHelper xml(path, xhm_read_file);
    EXPECT_EQ(xml.getValueOfChild(xml.RootNode(), QStringLiteral("a")), QStringLiteral("inner"));
    try {
        xml.getValueOfChild(xml.RootNode(), QStringLiteral("c"));
        ADD_FAILURE() << "a structured element was read as a value";
    } catch (const EAppError &e) {
        EXPECT_TRUE(e.message().contains(path)) << e.message().toStdString();
    }
}

// Integers are stored as plain decimal text, including both 32-bit limits, and text attributes
// keep quotes, ampersands and angle brackets through the round trip.
TEST(XmlHelper, AttributesTextAndInteger)
{
    struct Case { qint32 value; const char *text; };
    const Case cases[] = {{-3, "-3"}, {0, "0"}, {7, "7"}, {INT_MAX, "2147483647"}, {INT_MIN, "-2147483648"}};
    TempDir dir;
    const QString path = dir.file(QStringLiteral("attr.xml"));
    {
        TXmlHelper xml(path, xhm_write_file);
        pugi::xml_node root = xml.CreateRoot(QStringLiteral("project"));
        xml.AddAttributeToRoot(QStringLiteral("name"), QStringLiteral("A \"quoted\" & <odd> name"));
        for (const Case &c : cases) {
            pugi::xml_node n = xml.AddEmptyNode(root, QStringLiteral("n"));
            xml.AddAttribute(n, QStringLiteral("v"), c.value);
        }
        pugi::xml_node twice = xml.AddEmptyNodeToRoot(QStringLiteral("twice"));
        xml.AddAttribute(twice, QStringLiteral("k"), QStringLiteral("first"));
        // Adding the same name again replaces the value instead of adding a second attribute, as
        // the count of one below shows.
        xml.AddAttribute(twice, QStringLiteral("k"), QStringLiteral("second"));
        // Changing an attribute that does not exist adds nothing; the single attribute counted
        // below proves it.
        xml.ChangeAttribute(twice, QStringLiteral("missing"), QStringLiteral("x"));
        xml.release();
    }
    TXmlHelper xml(path, xhm_read_file);
    EXPECT_EQ(xml.getAttribute(xml.RootNode(), QStringLiteral("name")), QStringLiteral("A \"quoted\" & <odd> name"));
    int i = 0;
    for (const Case &c : cases) {
        // Elements come back in the order they were added, so index i matches the i-th case.
        pugi::xml_node n = xml.getChildOfRoot(QStringLiteral("n"), i++);
        EXPECT_EQ(xml.getAttribute(n, QStringLiteral("v")), QString::fromLatin1(c.text));
    }
    pugi::xml_node twice = xml.getChildOfRoot(QStringLiteral("twice"), 0);
    EXPECT_EQ(xml.getAttribute(twice, QStringLiteral("k")), QStringLiteral("second"));
    EXPECT_EQ(std::distance(twice.attributes_begin(), twice.attributes_end()), 1);
}

TEST(XmlHelper, ChangeValueReplacesAllChildren)
{
    TempDir dir;
    const QString path = dir.file(QStringLiteral("cv.xml"));
    {
        TXmlHelper xml(path, xhm_write_file);
        pugi::xml_node n = xml.AddEmptyNode(xml.CreateRoot(QStringLiteral("r")), QStringLiteral("n"));
        xml.AddEmptyNode(n, QStringLiteral("child"));
        xml.AddValue(n, QStringLiteral("old"));
        // ChangeValue removes both the child element and the earlier value, leaving only the new
        // text.
        xml.ChangeValue(n, QStringLiteral("new"));
        xml.release();
    }
    TXmlHelper xml(path, xhm_read_file);
    EXPECT_EQ(xml.getValueOfChild(xml.RootNode(), QStringLiteral("n")), QStringLiteral("new"));
    EXPECT_EQ(xml.ChildCount(xml.getChildOfRoot(QStringLiteral("n"), 0), QStringLiteral("child")), 0);
}

// Each case must make the read-mode constructor throw: a missing file, unbalanced tags, an empty
// file and text that is no XML at all.
TEST(XmlHelper, UnreadableFilesRaiseAMessageNamingTheFile)
{
    TempDir dir;
    struct Case { const char *name; const char *content; };
    const Case cases[] = {
        {"missing.xml", nullptr},
        {"broken.xml", "<r><a></r>"},
        {"empty.xml", ""},
        {"text.xml", "just text"},
    };
    for (const Case &c : cases) {
        const QString path = dir.file(QString::fromLatin1(c.name));
        // A null content leaves the file absent.
        if (c.content)
            writeFile(path, c.content);
        try {
            TXmlHelper xml(path, xhm_read_file);
            // Reached only if the constructor returned normally.
            ADD_FAILURE() << c.name << " was accepted";
        } catch (const EAppError &e) {
            EXPECT_TRUE(e.message().contains(path)) << e.message().toStdString();
        }
    }
}

// Write errors surface from release() as EAppError, while the destructor meets the same error
// without throwing.
TEST(XmlHelper, FailedWriteRaisesAndKeepsTheExistingFile)
{
    TempDir dir;
    // Missing folder.
    {
        TXmlHelper xml(dir.file(QStringLiteral("no/such/folder/x.xml")), xhm_write_file);
        xml.CreateRoot(QStringLiteral("Configs"));
        // The folder is not created for the writer, so the write fails.
        EXPECT_THROW(xml.release(), EAppError);
    }
    // The name leaves no room for a temporary name beside it, so the write fails
    // after the old file exists; the old content must survive.
    const QString path = dir.file(QString(250, QLatin1Char('k')));
    // The old file is put there first so the test can see whether a failed write disturbs it.
    writeFile(path, "<old/>");
    {
        TXmlHelper xml(path, xhm_write_file);
        xml.CreateRoot(QStringLiteral("Configs"));
        EXPECT_THROW(xml.release(), EAppError);
    }
    // The failed write has left the earlier content untouched.
    EXPECT_EQ(readFile(path), QByteArray("<old/>"));
    {
        // The destructor swallows the same failure.
        TXmlHelper xml(path, xhm_write_file);
        xml.CreateRoot(QStringLiteral("Configs"));
    }
    EXPECT_EQ(readFile(path), QByteArray("<old/>"));
}

// setOwnerOnly(true) must remove group and other access both on a new file and on one that already
// existed with those rights.
TEST(XmlHelper, OwnerOnlyFilesAreNotReadableByOthers)
{
    TempDir dir;
    const QString fresh = dir.file(QStringLiteral("fresh.xml"));
    const QString existing = dir.file(QStringLiteral("existing.xml"));
    writeFile(existing, "<old/>");
    // The existing file starts readable by group and others, so the write has to take those rights
    // away, not merely avoid granting them.
    QFile::setPermissions(existing, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                        | QFileDevice::ReadOther);
    for (const QString &path : {fresh, existing}) {
        TXmlHelper xml(path, xhm_write_file);
        xml.setOwnerOnly(true);
        xml.CreateRoot(QStringLiteral("Configs"));
        xml.release();
        const QFileDevice::Permissions perms = QFileInfo(path).permissions();
        EXPECT_TRUE(perms & QFileDevice::ReadOwner);
        EXPECT_FALSE(perms & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup
                              | QFileDevice::WriteOther))
            << path.toStdString();
    }
}
