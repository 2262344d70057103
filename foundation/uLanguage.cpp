/*
 * Loads translated message strings from INI-style files into the global MessageTable, formats them
 * with "%s"/"%d" arguments, and applies translation files to windows. File bytes are decoded by
 * their byte-order mark, and lines are split after CR/LF normalisation. Each
 * "component.property=value" line is routed through SetPropertyText to the TTranslatable object's
 * setter for that property's kind. The marker "||" stands for a line break in values.
 */
#include "uLanguage.h"

#include "AppError.h"
#include "AppUtils.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStringDecoder>

// Entries are indexed 0 to kMessageCount - 1; an entry the file does not supply keeps whatever it
// held.
std::array<QString, kMessageCount> MessageTable;

namespace {

const QString kLineBreakMarker = QStringLiteral("||");
const QString kLineBreak = QStringLiteral("\n");

QString withForwardSlashes(QString path)
{
    return path.replace(QLatin1Char('\\'), QLatin1Char('/'));
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

// Text with a byte-order mark is decoded by its mark; without one, translation
// files are UTF-16 LE and INI files UTF-8 or, failing that, a legacy 8-bit encoding.
QString decodeText(const QByteArray &bytes, bool unmarkedIsUtf16)
{
    if (bytes.startsWith("\xFF\xFE"))
        return QStringDecoder(QStringDecoder::Utf16LE)(bytes.mid(2));
    if (bytes.startsWith("\xFE\xFF"))
        return QStringDecoder(QStringDecoder::Utf16BE)(bytes.mid(2));
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.mid(3));
    if (unmarkedIsUtf16)
        return QStringDecoder(QStringDecoder::Utf16LE)(bytes);
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8(bytes);
    // Invalid UTF-8 is reread as Latin-1, where every byte maps to a character.
    if (utf8.hasError())
        return QString::fromLatin1(bytes);
    return text;
}

QStringList splitLines(const QString &text)
{
    QString normalized = text;
    // CRLF is replaced first so that it becomes one break rather than two.
    normalized.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    normalized.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return normalized.split(QLatin1Char('\n'));
}

// Keys of one section (lower case) with their values; the first occurrence of a key wins.
QHash<QString, QString> readIniSection(const QString &path, const QString &section)
{
    QHash<QString, QString> values;
    const QByteArray bytes = readAll(path);
    if (bytes.isEmpty())
        return values;
    bool inSection = false;
    for (const QString &rawLine : splitLines(decodeText(bytes, false))) {
        const QString line = rawLine.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            const qsizetype close = line.indexOf(QLatin1Char(']'));
            // A missing "]" takes the rest of the line, so "[Strings" still names "Strings".
            // Section names match regardless of case.
            const QString name = line.mid(1, close < 0 ? -1 : close - 1).trimmed();
            inSection = name.compare(section, Qt::CaseInsensitive) == 0;
            continue;
        }
        if (!inSection)
            continue;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        // Keys are lower-cased, so lookups are case-insensitive; numeric keys are unaffected.
        const QString key = line.left(eq).trimmed().toLower();
        QString value = line.mid(eq + 1).trimmed();
        // A value wrapped in matching quotes loses them, so it can keep outer blanks.
        if (value.size() >= 2 && (value.front() == QLatin1Char('"') || value.front() == QLatin1Char('\''))
            && value.back() == value.front())
            value = value.mid(1, value.size() - 2);
        if (!values.contains(key))
            values.insert(key, value);
    }
    return values;
}

} // namespace

bool LoadMessageTable(QString *table, int highestIndex, const QString &fileName, const QString &sectionName)
{
    if (fileName.isEmpty())
        return false;
    QString path = withForwardSlashes(fileName);
    // A relative name not found from the current directory is looked up in the program folder.
    if (!QFileInfo::exists(path) && QFileInfo(path).isRelative())
        path = ProgramFolder() + path;
    const QHash<QString, QString> values = readIniSection(path, sectionName);
    // Only non-empty values overwrite entries, so a missing file, section or key keeps the table
    // as it was. The function returns true whenever a file name was given.
    for (int i = 0; i <= highestIndex; ++i) {
        QString value = values.value(QString::number(i));
        if (!value.isEmpty())
            table[i] = value.replace(kLineBreakMarker, kLineBreak);
    }
    return true;
}

bool LoadMessageTable(const QString &languageFile)
{
    return LoadMessageTable(MessageTable.data(), kMessageCount - 1, languageFile, QStringLiteral("Strings"));
}

QString MessageText(int index)
{
    // An index out of range gives empty text.
    if (index < 0 || index >= kMessageCount)
        return QString();
    return MessageTable[static_cast<size_t>(index)];
}

QString FormatText(const QString &pattern, const QVariantList &args)
{
    QString result;
    result.reserve(pattern.size() + 32);
    qsizetype next = 0;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern.at(i);
        // A "%" at the very end is copied literally.
        if (c != QLatin1Char('%') || i + 1 >= pattern.size()) {
            result += c;
            continue;
        }
        const QChar kind = pattern.at(i + 1);
        if (kind == QLatin1Char('%')) {
            result += QLatin1Char('%');
            ++i;
        } else if ((kind == QLatin1Char('s') || kind == QLatin1Char('d')) && next < args.size()) {
            const QVariant &arg = args.at(next++);
            bool isNumber = false;
            const qlonglong number = arg.toLongLong(&isNumber);
            result += (kind == QLatin1Char('d') && isNumber) ? QString::number(number) : arg.toString();
            ++i;
        } else {
            result += c;
        }
    }
    return result;
}

QString FormatMessage(int index, const QVariantList &args)
{
    return FormatText(MessageText(index), args);
}

void SplitText(const QString &text, const QString &delimiter, QStringList &list, QChar escape,
               const QString &quotes)
{
    list.clear();
    QString piece;
    bool inQuotes = false;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        // The escape character copies the next character literally, even a quote or delimiter; an
        // escape at the very end is dropped.
        if (c == escape) {
            if (i + 1 < n)
                piece += text.at(++i);
            continue;
        }
        if (c.unicode() <= 255 && quotes.contains(c)) {
            // Quote characters toggle quoting and are dropped; delimiters inside quotes stay in
            // the piece.
            inQuotes = !inQuotes;
            continue;
        }
        if (!inQuotes && !delimiter.isEmpty() && QStringView(text).mid(i).startsWith(delimiter)) {
            list.append(piece);
            piece.clear();
            i += delimiter.size() - 1;
            continue;
        }
        piece += c;
    }
    // The list always gets at least one item, so empty text gives one empty string, and "a||b"
    // split on "||" gives "a" and "b".
    list.append(piece);
}

void SetPropertyText(TTranslatable *object, const QString &propertyName, const QString &value)
{
    if (!object || propertyName.isEmpty())
        return;
    // An unreadable integer throws with the component and property names; pkNone and pkOther
    // values are ignored.
    switch (object->propertyKind(propertyName)) {
    case TPropertyKind::pkInteger: {
        bool ok = false;
        const int number = value.trimmed().toInt(&ok, 10);
        if (!ok)
            throw EAppError(QStringLiteral("\"%1\" is not a valid whole number for %2.%3.")
                                .arg(value, object->componentName(), propertyName));
        object->setIntegerProperty(propertyName, number);
        break;
    }
    case TPropertyKind::pkText: {
        QString text = value;
        object->setTextProperty(propertyName, text.replace(kLineBreakMarker, kLineBreak));
        break;
    }
    case TPropertyKind::pkList: {
        QStringList items;
        // List values are split on "||", honouring "\" escapes and double quotes.
        SplitText(value, kLineBreakMarker, items, QLatin1Char('\\'), QStringLiteral("\""));
        object->setListProperty(propertyName, items);
        break;
    }
    case TPropertyKind::pkNone:
    case TPropertyKind::pkOther:
        break;
    }
}

void TranslateLines(TTranslatable &window, const QStringList &lines)
{
    QStringList pieces;
    QStringList targetParts;
    for (const QString &line : lines) {
        // Escapes are resolved in this first split, and pieces beyond the first are rejoined with
        // "=", so "Caption=a=b" yields the value "a=b".
        SplitText(line, QStringLiteral("="), pieces, QLatin1Char('\\'), QString());
        if (pieces.size() < 2)
            continue;
        const QString target = pieces.at(0).trimmed();
        QString value = pieces.at(1);
        for (qsizetype k = 2; k < pieces.size(); ++k)
            value += QLatin1Char('=') + pieces.at(k);

        // Quotes let a name contain a dot: "\"a.b\".Caption" gives "a.b" and "Caption".
        SplitText(target, QStringLiteral("."), targetParts, QLatin1Char('\\'), QStringLiteral("\""));
        if (targetParts.size() == 2) {
            const QString componentName = targetParts.at(0).trimmed();
            const QString propertyName = targetParts.at(1).trimmed();
            TTranslatable *object = nullptr;
            // An empty component name or the window's own name addresses the window; a name
            // findComponent cannot resolve causes the line to be skipped.
            if (componentName.isEmpty()
                || componentName.compare(window.componentName(), Qt::CaseInsensitive) == 0)
                object = &window;
            else
                object = window.findComponent(componentName);
            if (!object || propertyName.isEmpty())
                continue;
            SetPropertyText(object, propertyName, value);
        } else {
            // No dot names a property of the window; two or more dots name nothing.
            SetPropertyText(&window, target, value);
        }
    }
}

void TranslateFormFromFile(TTranslatable &window, const QString &filePath)
{
    if (!QFileInfo::exists(filePath))
        return;
    // Translation files without a byte-order mark are read as UTF-16 LE.
    const QString text = decodeText(readAll(filePath), true);
    try {
        TranslateLines(window, splitLines(text));
    } catch (const EAppError &error) {
        // The file path is added to the message so the author can see which file held the bad
        // line.
        throw EAppError(QStringLiteral("%1 (in \"%2\")").arg(error.message(), filePath));
    }
}

void TranslateForm(TTranslatable &window, const QString &fileName)
{
    // The default name is the window's unitName plus ".lng", always looked up under the program
    // folder's "Language/" subfolder.
    const QString name = fileName.isEmpty() ? window.unitName() + QStringLiteral(".lng")
                                            : withForwardSlashes(fileName);
    TranslateFormFromFile(window, ProgramFolder() + QStringLiteral("Language/") + name);
}
