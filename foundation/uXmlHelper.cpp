/*
 * Wraps a pugixml document to read and write the program's XML files. Reading loads the file into
 * a buffer from pugixml's allocator (TXmlFileBytes), which the document takes over and parses in
 * place; takeParsed then checks the result and records the root element and the encoding. Write
 * mode starts with an XML declaration, callers add elements with single CDATA values and may
 * attach raw markup to nodes, and release() or the destructor saves through QSaveFile. When raw
 * markup exists, saving walks the tree itself so each node's markup lands after its children, just
 * before its end tag. getValueChars reuses fValueBuffer, so the next call can overwrite its
 * result.
 */
#include "uXmlHelper.h"

#include "AppError.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>
#include <cstring>
#include <utility>

namespace {

// toStdString yields UTF-8, the encoding every name and value is handed to pugixml in.
std::string utf8(const QString &text)
{
    return text.toStdString();
}

// Both plain text and CDATA count as value text; comments, processing instructions and elements do
// not.
bool isTextNode(pugi::xml_node node)
{
    return node.type() == pugi::node_cdata || node.type() == pugi::node_pcdata;
}

// Removes every occurrence of marker in one left-to-right pass (removed text is not rescanned).
QString removeOnePass(const QString &text, const QString &marker, Qt::CaseSensitivity cs)
{
    QString result;
    result.reserve(text.size());
    qsizetype pos = 0;
    while (true) {
        // Example with marker "]]>": "]]]]>>>" has its only hit at index 2, leaves "]]" plus ">>",
        // and returns "]]>>", which still holds the marker.
        const qsizetype hit = text.indexOf(marker, pos, cs);
        if (hit < 0)
            break;
        result += QStringView(text).mid(pos, hit - pos);
        pos = hit + marker.size();
    }
    result += QStringView(text).mid(pos);
    return result;
}

// Streams the document into the file: a large project is never held twice in memory.
struct FileWriter : pugi::xml_writer {
    explicit FileWriter(QSaveFile &target) : file(target) {}
    void write(const void *data, size_t size) override
    {
        // After the first short write nothing more is written, and SaveToFile checks failed before
        // committing, so a partial file never replaces the target.
        if (!failed && file.write(static_cast<const char *>(data), static_cast<qint64>(size)) != qint64(size))
            failed = true;
    }
    QSaveFile &file;
    bool failed = false;
};

} // namespace

// The source is left empty, so its destructor frees nothing the new object now owns.
TXmlFileBytes::TXmlFileBytes(TXmlFileBytes &&other) noexcept
    : fData(std::exchange(other.fData, nullptr)), fSize(std::exchange(other.fSize, 0))
{
}

// Frees the buffer held here before taking the other's; a self-move changes nothing.
TXmlFileBytes &TXmlFileBytes::operator=(TXmlFileBytes &&other) noexcept
{
    if (this != &other) {
        if (fData)
            pugi::get_memory_deallocation_function()(fData);
        fData = std::exchange(other.fData, nullptr);
        fSize = std::exchange(other.fSize, 0);
    }
    return *this;
}

// The buffer came from pugixml's allocator, so it goes back through pugixml's deallocator; it is
// null once a document has taken it over.
TXmlFileBytes::~TXmlFileBytes()
{
    if (fData)
        pugi::get_memory_deallocation_function()(fData);
}

TXmlFileBytes TXmlHelper::ReadFileBytes(const QString &filePath)
{
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly))
        throw EAppError(QStringLiteral("Cannot open the file \"%1\": %2").arg(filePath, file.errorString()));
    TXmlFileBytes bytes;
    const auto allocate = [&](qint64 size) {
        // The document frees what it takes over with pugixml's own deallocator.
        bytes.fData = static_cast<char *>(pugi::get_memory_allocation_function()(size_t(std::max<qint64>(size, 1))));
        if (!bytes.fData)
            throw EAppError(QStringLiteral("Cannot read the file \"%1\": not enough memory").arg(filePath));
        bytes.fSize = size_t(size);
    };
    // A regular file is read straight into a buffer of its known size; a sequential device has no
    // size up front, so it is read whole and then copied.
    if (!file.isSequential()) {
        const qint64 size = file.size();
        allocate(size);
        if (file.read(bytes.fData, size) != size)
            throw EAppError(QStringLiteral("Cannot read the file \"%1\": %2").arg(filePath, file.errorString()));
    } else {
        const QByteArray all = file.readAll();
        if (file.error() != QFileDevice::NoError)
            throw EAppError(QStringLiteral("Cannot read the file \"%1\": %2").arg(filePath, file.errorString()));
        allocate(all.size());
        std::memcpy(bytes.fData, all.constData(), size_t(all.size()));
    }
    return bytes;
}

TXmlHelper::TXmlHelper(const QString &filePath, TXmlOpenMode mode)
    : fFilePath(filePath), fMode(mode)
{
    if (mode == xhm_write_file) {
        pugi::xml_node decl = fXmlDoc.append_child(pugi::node_declaration);
        decl.append_attribute("version") = "1.0";
        decl.append_attribute("encoding") = "utf-8";
        return;
    }
    // Read mode: the file is read now and any read error is thrown from the constructor.
    TXmlFileBytes bytes = ReadFileBytes(filePath);
    const size_t size = bytes.fSize;
    // std::exchange nulls the local pointer before the call, so the destructor of bytes cannot
    // free a buffer the document owns from this call on.
    takeParsed(fXmlDoc.load_buffer_inplace_own(std::exchange(bytes.fData, nullptr), size, pugi::parse_default,
                                               pugi::encoding_auto));
}

TXmlHelper::TXmlHelper(const QString &filePath, TXmlFileBytes bytes)
    : fFilePath(filePath), fMode(xhm_read_file)
{
    const size_t size = bytes.fSize;
    takeParsed(fXmlDoc.load_buffer_inplace_own(std::exchange(bytes.fData, nullptr), size, pugi::parse_default,
                                               pugi::encoding_auto));
}

TXmlHelper::TXmlHelper(const QString &filePath, const char *data, size_t size)
    : fFilePath(filePath), fMode(xhm_read_file)
{
    // load_buffer parses a copy, so data may be freed once the constructor returns.
    takeParsed(fXmlDoc.load_buffer(data, size, pugi::parse_default, pugi::encoding_auto));
}

void TXmlHelper::takeParsed(const pugi::xml_parse_result &result)
{
    // The message names the file, the parser's description and the byte offset where parsing
    // stopped.
    if (!result)
        throw EAppError(QStringLiteral("The file \"%1\" is not well-formed XML (%2 at byte %3).")
                            .arg(fFilePath, QString::fromUtf8(result.description()))
                            .arg(result.offset));
    fEncoding = result.encoding;
    fXmlRoot = fXmlDoc.document_element();
    // A document with no element, for example only a declaration or comments, is refused.
    if (!fXmlRoot)
        throw EAppError(QStringLiteral("The file \"%1\" holds no XML element.").arg(fFilePath));
}

TXmlHelper::~TXmlHelper()
{
    // Only an unreleased writer saves here; discard() sets fReleased, so a discarded document is
    // never written.
    if (fMode == xhm_write_file && !fReleased) {
        try {
            SaveToFile(fFilePath);
        } catch (...) {
            // A destructor must not throw; callers that care call release().
        }
    }
}

void TXmlHelper::release()
{
    if (fReleased)
        return;
    // Marked before saving, so a failing save throws once and neither a later release() nor the
    // destructor tries again.
    fReleased = true;
    if (fMode == xhm_write_file)
        SaveToFile(fFilePath);
}

void TXmlHelper::SaveToFile(const QString &filePath)
{
    // QSaveFile writes a temporary file beside the target and renames it on
    // commit, so a failed write never replaces the existing file.
    QSaveFile file(filePath);
    if (!file.open(QIODevice::WriteOnly))
        throw EAppError(QStringLiteral("Cannot write the file \"%1\": %2").arg(filePath, file.errorString()));
    // Requested before any byte of the document is written.
    if (fOwnerOnly)
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    FileWriter writer(file);
    // Without raw markup the library writes the document; with it, each top-level node, the
    // declaration included, goes through saveNode, which produces the same unindented bytes.
    if (fRawMarkup.empty()) {
        fXmlDoc.save(writer, "", pugi::format_raw, pugi::encoding_utf8);
    } else {
        for (pugi::xml_node node = fXmlDoc.first_child(); node; node = node.next_sibling())
            saveNode(node, writer);
    }
    // If a write fell short, commit is never called and QSaveFile drops its temporary file when it
    // goes out of scope.
    if (writer.failed || !file.commit())
        throw EAppError(QStringLiteral("Cannot write the file \"%1\": %2").arg(filePath, file.errorString()));
}

void TXmlHelper::AddRawMarkup(pugi::xml_node node, std::string markup)
{
    // Null nodes and empty markup are ignored; repeated calls for one node append in call order,
    // keyed by the node's inner pointer so any handle to that node finds it.
    if (node && !markup.empty())
        fRawMarkup[node.internal_object()] += markup;
}

// The same bytes a raw save of the document writes, with the raw markup in its place.
void TXmlHelper::saveNode(pugi::xml_node node, pugi::xml_writer &writer) const
{
    const auto raw = fRawMarkup.find(node.internal_object());
    // Non-elements, and elements with neither children nor raw markup, print exactly as the
    // library prints them; an element that has only raw markup still gets explicit start and end
    // tags.
    if (node.type() != pugi::node_element || (raw == fRawMarkup.end() && !node.first_child())) {
        node.print(writer, "", pugi::format_raw, pugi::encoding_utf8);
        return;
    }
    // The start tag, escaped as the library escapes it: an empty copy prints as "<name .../>".
    pugi::xml_document tag;
    pugi::xml_node copy = tag.append_child(node.name());
    for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute())
        copy.append_attribute(a.name()).set_value(a.value());
    std::string text;
    struct StringWriter : pugi::xml_writer {
        explicit StringWriter(std::string &target) : out(target) {}
        void write(const void *data, size_t size) override { out.append(static_cast<const char *>(data), size); }
        std::string &out;
    } toText(text);
    copy.print(toText, "", pugi::format_raw, pugi::encoding_utf8);
    // Cuts the closing "/>": for example `<song id="a&amp;b"/>` becomes `<song id="a&amp;b">`.
    text.resize(text.size() - 2);
    text += '>';
    writer.write(text.data(), text.size());
    // Recursion places the raw markup of nested nodes inside their own elements.
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling())
        saveNode(child, writer);
    if (raw != fRawMarkup.end())
        writer.write(raw->second.data(), raw->second.size());
    text.assign("</").append(node.name()).append(">");
    writer.write(text.data(), text.size());
}

pugi::xml_node TXmlHelper::CreateRoot(const QString &rootKey)
{
    // Only one root is kept: an existing root and every node under it are removed, so handles to
    // them are no longer valid.
    if (fXmlRoot)
        fXmlDoc.remove_child(fXmlRoot);
    fXmlRoot = fXmlDoc.append_child(utf8(rootKey).c_str());
    return fXmlRoot;
}

pugi::xml_node TXmlHelper::AddEmptyNodeToRoot(const QString &nodeKey)
{
    // Before CreateRoot in write mode fXmlRoot is null, and pugixml turns operations on a null
    // node into no-ops that return null.
    return AddEmptyNode(fXmlRoot, nodeKey);
}

void TXmlHelper::AddNodeWithValueToRoot(const QString &nodeKey, const QString &value)
{
    AddNodeWithValue(fXmlRoot, nodeKey, value);
}

void TXmlHelper::AddAttributeToRoot(const QString &attrKey, const QString &value)
{
    AddAttribute(fXmlRoot, attrKey, value);
}

int TXmlHelper::ChildCountOfRoot(const QString &nodeName) const
{
    return ChildCount(fXmlRoot, nodeName);
}

pugi::xml_node TXmlHelper::getChildOfRoot(const QString &nodeName, int index) const
{
    return getChild(fXmlRoot, nodeName, index);
}

pugi::xml_node TXmlHelper::AddEmptyNode(pugi::xml_node node, const QString &nodeKey)
{
    return node.append_child(utf8(nodeKey).c_str());
}

QString TXmlHelper::CleanCData(const QString &value)
{
    // The opening marker is removed first and case-insensitively, the closing one
    // case-sensitively: "a<![cdata[b]]>c" becomes "ab]]>c" and then "abc".
    const QString withoutOpen = removeOnePass(value, QStringLiteral("<![CDATA["), Qt::CaseInsensitive);
    return removeOnePass(withoutOpen, QStringLiteral("]]>"), Qt::CaseSensitive);
}

void TXmlHelper::AddNodeWithValue(pugi::xml_node node, const QString &nodeKey, const QString &value)
{
    pugi::xml_node child = node.append_child(utf8(nodeKey).c_str());
    // The value becomes the new element's only child, a single CDATA section.
    child.append_child(pugi::node_cdata).set_value(utf8(CleanCData(value)).c_str());
}

void TXmlHelper::AddValue(pugi::xml_node node, const QString &value)
{
    // The value is not cleaned; a value holding "]]>" is saved as adjacent CDATA sections, which
    // getValue joins back.
    node.append_child(pugi::node_cdata).set_value(utf8(value).c_str());
}

void TXmlHelper::ChangeValue(pugi::xml_node node, const QString &value)
{
    if (!node)
        return;
    // Every child, elements included, is replaced by one CDATA section.
    node.remove_children();
    AddValue(node, value);
}

void TXmlHelper::AddAttribute(pugi::xml_node node, const QString &attrKey, const QString &value)
{
    AddAttribute(node, utf8(attrKey).c_str(), utf8(value).c_str());
}

void TXmlHelper::AddAttribute(pugi::xml_node node, const QString &attrKey, qint32 value)
{
    AddAttribute(node, utf8(attrKey).c_str(), value);
}

void TXmlHelper::AddAttribute(pugi::xml_node node, const char *attrKey, const char *value)
{
    if (!node)
        return;
    // Setting an attribute that is already there replaces its value.
    pugi::xml_attribute attr = node.attribute(attrKey);
    // Unlike ChangeAttribute, a missing attribute is created.
    if (!attr)
        attr = node.append_attribute(attrKey);
    attr.set_value(value);
}

void TXmlHelper::AddAttribute(pugi::xml_node node, const char *attrKey, qint32 value)
{
    // Sixteen chars fit any 32-bit value: "-2147483648" needs eleven plus the terminator.
    char text[16];
    std::snprintf(text, sizeof text, "%d", static_cast<int>(value));
    AddAttribute(node, attrKey, text);
}

void TXmlHelper::ChangeAttribute(pugi::xml_node node, const QString &attrKey, const QString &value)
{
    pugi::xml_attribute attr = node.attribute(utf8(attrKey).c_str());
    // A missing attribute is left missing; only an existing one changes.
    if (attr)
        attr.set_value(utf8(value).c_str());
}

QString TXmlHelper::getValue(pugi::xml_node node) const
{
    pugi::xml_node first = node.first_child();
    if (!first)
        return QString();
    // A leading element is read one level down: for <a><b>x</b></a> the value of a is "x"; only
    // the first child element is read, and any non-text node inside it throws.
    if (first.type() == pugi::node_element) {
        QString text;
        for (pugi::xml_node c = first.first_child(); c; c = c.next_sibling()) {
            if (!isTextNode(c))
                throw EAppError(QStringLiteral("In \"%1\" the element \"%2\" holds other elements where a value was expected.")
                                    .arg(fFilePath, QString::fromUtf8(node.name())));
            text += QString::fromUtf8(c.value());
        }
        return text;
    }
    // A leading comment or processing instruction gives an empty value.
    if (!isTextNode(first))
        return QString();
    // A value that still holds "]]>" is saved as adjacent CDATA sections; join them back.
    pugi::xml_node next = first.next_sibling();
    if (!next || !isTextNode(next))
        return QString::fromUtf8(first.value());
    QString text;
    // Joining stops at the first child that is not text or CDATA.
    for (pugi::xml_node c = first; c && isTextNode(c); c = c.next_sibling())
        text += QString::fromUtf8(c.value());
    return text;
}

const char *TXmlHelper::getValueChars(pugi::xml_node node)
{
    pugi::xml_node first = node.first_child();
    // Unlike getValue, a leading element child gives an empty string here.
    if (!first || !isTextNode(first))
        return "";
    pugi::xml_node next = first.next_sibling();
    // One section is returned as a pointer into the document; joined sections are assembled in
    // fValueBuffer.
    if (!next || !isTextNode(next))
        return first.value();
    fValueBuffer.clear();
    for (pugi::xml_node c = first; c && isTextNode(c); c = c.next_sibling())
        fValueBuffer += c.value();
    return fValueBuffer.c_str();
}

const char *TXmlHelper::getAttributeChars(pugi::xml_node node, const char *attrName, const char *defaultValue)
{
    pugi::xml_attribute attr = node.attribute(attrName);
    // An attribute that is present but empty returns "", not the default.
    return attr ? attr.value() : defaultValue;
}

QString TXmlHelper::getAttribute(pugi::xml_node node, const QString &attrNode, const QString &defaultValue) const
{
    pugi::xml_attribute attr = node.attribute(utf8(attrNode).c_str());
    return attr ? QString::fromUtf8(attr.value()) : defaultValue;
}

int TXmlHelper::ChildCount(pugi::xml_node node, const QString &nodeName) const
{
    const std::string name = utf8(nodeName);
    int count = 0;
    for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element && name == c.name())
            ++count;
    return count;
}

pugi::xml_node TXmlHelper::getChild(pugi::xml_node node, const QString &nodeName, int index) const
{
    if (index < 0)
        return pugi::xml_node();
    const std::string name = utf8(nodeName);
    // Matches can never outnumber the children, so an index past them ends the walk with null.
    int matches = -1;
    for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element && name == c.name() && ++matches == index)
            return c;
    return pugi::xml_node();
}

QString TXmlHelper::getValueOfChild(pugi::xml_node node, const QString &nodeName) const
{
    // Takes the first child element of that name.
    pugi::xml_node child = node.child(utf8(nodeName).c_str());
    return child ? getValue(child) : QString();
}

QString TXmlHelper::getValueOfChild(pugi::xml_node node, const QString &nodeName, int index) const
{
    pugi::xml_node child = getChild(node, nodeName, index);
    return child ? getValue(child) : QString();
}
