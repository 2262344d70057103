#pragma once
// The one gateway to the XML files the program owns (configuration, projects,
// the game's asset files). Element values are single CDATA sections.
#include <QString>
#include <pugixml.hpp>
#include <string>
#include <unordered_map>

enum TXmlOpenMode { xhm_write_file, xhm_read_file };

// A file's bytes in a buffer a document can take over and parse in place,
// so a large file is not held twice.
class TXmlFileBytes {
public:
    TXmlFileBytes() = default;
    TXmlFileBytes(TXmlFileBytes &&other) noexcept;
    TXmlFileBytes &operator=(TXmlFileBytes &&other) noexcept;
    ~TXmlFileBytes();
    TXmlFileBytes(const TXmlFileBytes &) = delete;
    TXmlFileBytes &operator=(const TXmlFileBytes &) = delete;

    const char *data() const { return fData; }
    size_t size() const { return fSize; }

private:
    friend class TXmlHelper;
    char *fData = nullptr;
    size_t fSize = 0;
};

class TXmlHelper {
public:
    // Read mode parses the whole file now and throws EAppError naming the file
    // and the problem. Write mode starts an empty document; nothing touches the
    // disk before release().
    TXmlHelper(const QString &filePath, TXmlOpenMode mode);
    // Read mode over bytes already read from filePath (taken over, parsed in place).
    TXmlHelper(const QString &filePath, TXmlFileBytes bytes);
    // Read mode over a copy of data, a document made from (parts of) filePath.
    TXmlHelper(const QString &filePath, const char *data, size_t size);
    // The whole file; throws EAppError naming the file when it cannot be read.
    static TXmlFileBytes ReadFileBytes(const QString &filePath);
    // Writes the document if release() was not called (write mode only);
    // errors are swallowed here, so writers should call release().
    virtual ~TXmlHelper();
    TXmlHelper(const TXmlHelper &) = delete;
    TXmlHelper &operator=(const TXmlHelper &) = delete;

    // Write mode: writes the file now (temporary name, then renamed into place)
    // and throws EAppError when that fails. Either way it will not write again.
    // Read mode: only marks the helper released.
    void release();
    // Drops the document without writing it (a writer whose document failed to build).
    void discard() { fReleased = true; }
    // Writes the document to filePath through a temporary file in the same folder.
    void SaveToFile(const QString &filePath);
    // New files get owner-only permissions (for files holding passwords).
    void setOwnerOnly(bool ownerOnly) { fOwnerOnly = ownerOnly; }

    pugi::xml_node CreateRoot(const QString &rootKey);
    pugi::xml_node RootNode() const { return fXmlRoot; }

    pugi::xml_node AddEmptyNodeToRoot(const QString &nodeKey);
    void AddNodeWithValueToRoot(const QString &nodeKey, const QString &value);
    void AddAttributeToRoot(const QString &attrKey, const QString &value);
    int ChildCountOfRoot(const QString &nodeName) const;
    pugi::xml_node getChildOfRoot(const QString &nodeName, int index) const;

    pugi::xml_node AddEmptyNode(pugi::xml_node node, const QString &nodeKey);
    // Strips CDATA markers from value (one pass each) and stores it as one CDATA section.
    void AddNodeWithValue(pugi::xml_node node, const QString &nodeKey, const QString &value);
    void AddValue(pugi::xml_node node, const QString &value);
    void ChangeValue(pugi::xml_node node, const QString &value);
    void AddAttribute(pugi::xml_node node, const QString &attrKey, const QString &value);
    void AddAttribute(pugi::xml_node node, const QString &attrKey, qint32 value);
    void ChangeAttribute(pugi::xml_node node, const QString &attrKey, const QString &value);

    // Text of the element's leading text/CDATA children; empty when it has none.
    // Throws EAppError when the first child is an element that holds more than text.
    QString getValue(pugi::xml_node node) const;
    QString getAttribute(pugi::xml_node node, const QString &attrNode,
                         const QString &defaultValue = QString()) const;
    int ChildCount(pugi::xml_node node, const QString &nodeName) const;
    pugi::xml_node getChild(pugi::xml_node node, const QString &nodeName, int index) const;
    QString getValueOfChild(pugi::xml_node node, const QString &nodeName) const;
    QString getValueOfChild(pugi::xml_node node, const QString &nodeName, int index) const;

    // Allocation-free access for hot readers and writers (UTF-8). Returned
    // pointers live as long as the document, or until the next getValueChars call.
    const char *getValueChars(pugi::xml_node node);
    static const char *getAttributeChars(pugi::xml_node node, const char *attrName,
                                         const char *defaultValue = "");
    static void AddAttribute(pugi::xml_node node, const char *attrKey, const char *value);
    static void AddAttribute(pugi::xml_node node, const char *attrKey, qint32 value);

    // Markup saved as the last content of node exactly as given, never parsed or held as
    // nodes: for long runs of simple elements the caller has formatted itself. The caller
    // vouches that it is well-formed and needs no escaping.
    void AddRawMarkup(pugi::xml_node node, std::string markup);

    // The marker cleaning AddNodeWithValue applies.
    static QString CleanCData(const QString &value);

    const QString &filePath() const { return fFilePath; }
    TXmlOpenMode mode() const { return fMode; }
    // The encoding a read found the document in (UTF-8 for written documents).
    pugi::xml_encoding encoding() const { return fEncoding; }

private:
    void takeParsed(const pugi::xml_parse_result &result);
    void saveNode(pugi::xml_node node, pugi::xml_writer &writer) const;

    pugi::xml_document fXmlDoc;
    pugi::xml_node fXmlRoot;
    QString fFilePath;
    TXmlOpenMode fMode;
    bool fReleased = false;
    bool fOwnerOnly = false;
    std::string fValueBuffer;
    pugi::xml_encoding fEncoding = pugi::encoding_utf8;
    std::unordered_map<const void *, std::string> fRawMarkup;  // by the node's inner pointer
};
