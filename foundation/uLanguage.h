#pragma once
// The message table (every text shown to the author, by number) and the
// translation of windows from their language files.
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <array>

constexpr int kMessageCount = 256;
extern std::array<QString, kMessageCount> MessageTable;

// Fills table[0..highestIndex] from the INI section of fileName. A relative name
// that does not exist from the working folder is looked up in the program folder.
// "||" in a value becomes a line break. False (and nothing done) for an empty name;
// true otherwise, even when the file is missing.
bool LoadMessageTable(QString *table, int highestIndex, const QString &fileName,
                      const QString &sectionName);
// The process-wide table from section "Strings".
bool LoadMessageTable(const QString &languageFile);

// Entry index of the process-wide table; empty text outside 0..255.
QString MessageText(int index);
// Fills "%s" and "%d" in order from args; "%%" is a percent sign. Placeholders
// without an argument stay as they are.
QString FormatText(const QString &pattern, const QVariantList &args);
QString FormatMessage(int index, const QVariantList &args);

// Tokenizer: escape takes the next character literally, characters of quotes
// (codes up to 255) toggle quoting and are dropped, delimiter splits outside quotes.
void SplitText(const QString &text, const QString &delimiter, QStringList &list,
               QChar escape, const QString &quotes);

enum class TPropertyKind { pkNone, pkInteger, pkText, pkList, pkOther };

// What translation needs from a window or one of its components. Every name
// lookup ignores letter case.
class TTranslatable {
public:
    virtual ~TTranslatable() = default;
    virtual QString componentName() const = 0;
    // Unit name of a window's class, selecting its language file; empty for components.
    virtual QString unitName() const { return QString(); }
    // A component owned by this window; nullptr when there is none.
    virtual TTranslatable *findComponent(const QString &name) = 0;
    // pkNone when there is no settable property of that name.
    virtual TPropertyKind propertyKind(const QString &name) const = 0;
    virtual void setIntegerProperty(const QString &name, int value) = 0;
    virtual void setTextProperty(const QString &name, const QString &value) = 0;
    virtual void setListProperty(const QString &name, const QStringList &value) = 0;
};

// Sets one property from text by its kind. A whole-number property given
// something else throws EAppError.
void SetPropertyText(TTranslatable *object, const QString &propertyName, const QString &value);
// Applies program folder + "Language/" + fileName (unit name + ".lng" when empty).
// A missing file changes nothing.
void TranslateForm(TTranslatable &window, const QString &fileName = QString());
// The same from a file path (UTF-16 LE text; a byte-order mark is skipped).
void TranslateFormFromFile(TTranslatable &window, const QString &filePath);
// The same from lines already read.
void TranslateLines(TTranslatable &window, const QStringList &lines);
