/*
 * Persists the fields a subclass publishes as one XML file whose root element is "Configs", with
 * one child element per property. Each property's value is converted to and from text by visiting
 * the typed pointer in its variant. LoadConfigs reads every value before applying any, so a parse
 * failure leaves all fields untouched; it moves the bad file aside and records why. SaveConfigs
 * rewrites the whole file, readable only by its owner.
 */
#include "ConfigUtil.h"

#include "AppError.h"
#include "AppUtils.h"
#include "uXmlHelper.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

const char *const kRootName = "Configs";

// Moves an unreadable file out of the way under a free ".bad" name so the next
// save cannot overwrite what the author had.
QString putAside(const QString &path)
{
    // The first free name is taken: ".bad", then ".bad2", ".bad3" and so on. An empty result means
    // the rename failed, and the caller then reports only the error.
    QString target = path + QStringLiteral(".bad");
    for (int n = 2; QFileInfo::exists(target); ++n)
        target = path + QStringLiteral(".bad%1").arg(n);
    return QFile::rename(path, target) ? target : QString();
}

QString valueText(const TPropertyField &field)
{
    return std::visit([](auto *p) -> QString {
        using T = std::remove_pointer_t<decltype(p)>;
        if constexpr (std::is_same_v<T, int>)
            return QString::number(*p);
        else if constexpr (std::is_same_v<T, bool>)
            return *p ? QStringLiteral("true") : QStringLiteral("false");
        else if constexpr (std::is_same_v<T, double>)
            return FloatToText(*p, 3, 2);
        else
            return *p;
    }, field);
}

void readValue(const TPropertyField &field, const QString &value)
{
    std::visit([&value](auto *p) {
        using T = std::remove_pointer_t<decltype(p)>;
        if constexpr (std::is_same_v<T, int>) {
            bool ok = false;
            const int number = value.trimmed().toInt(&ok, 10);
            // Text that toInt cannot read, such as "12a", leaves the field unchanged.
            if (!value.isEmpty() && ok)
                *p = number;
        } else if constexpr (std::is_same_v<T, bool>) {
            // Matching ignores case, and any other text leaves the field unchanged.
            const QString lower = value.toLower();
            if (lower == QLatin1String("true"))
                *p = true;
            else if (lower == QLatin1String("false"))
                *p = false;
        } else if constexpr (std::is_same_v<T, double>) {
            // Empty text passes IsNumberText but reads as 0: a missing value keeps the default.
            if (!value.trimmed().isEmpty() && IsNumberText(value))
                *p = TextToFloat(value);
        } else {
            *p = value;
        }
    }, field);
}

} // namespace

TConfigUtil::TConfigUtil(const QString &path)
    : FUserConfigFilePath(path + QStringLiteral(".xml"))
{
    const QString folder = QFileInfo(FUserConfigFilePath).absolutePath();
    // The folder of the absolute file path is created here so that a later save has a place to
    // write; the result of mkpath is not checked.
    QDir().mkpath(folder);
}

void TConfigUtil::LoadConfigs()
{
    // The problem text is cleared on every load so that an old problem does not outlive a
    // successful one.
    FLoadProblem.clear();
    if (FUserConfigFilePath.isEmpty() || !QFileInfo::exists(FUserConfigFilePath))
        return;

    std::vector<std::pair<TPropertyField, QString>> values;
    try {
        TXmlHelper xml(FUserConfigFilePath, xhm_read_file);
        // A file with a different root element is handled like an unparsable one: it is moved
        // aside.
        if (QString::fromUtf8(xml.RootNode().name()) != QLatin1String(kRootName))
            throw EAppError(QStringLiteral("The file \"%1\" is not a configuration file.").arg(FUserConfigFilePath));
        for (const TPublishedProperty &prop : publishedProperties()) {
            QString value;
            bool readable = true;
            try {
                value = xml.getValueOfChild(xml.RootNode(), QString::fromLatin1(prop.name));
            } catch (const EAppError &) {
                readable = false;  // an element with structure where a value belongs: keep the property
            }
            if (readable)
                values.emplace_back(prop.field, value);
        }
        // On an exception the TXmlHelper is destroyed during unwinding, before the handler runs,
        // so the file is no longer held open when putAside renames it.
        xml.release();
    } catch (const EAppError &error) {
        const QString aside = putAside(FUserConfigFilePath);
        FLoadProblem = aside.isEmpty()
            ? error.message()
            : QStringLiteral("%1 The settings start from their defaults; the file was kept as \"%2\".")
                  .arg(error.message(), aside);
        return;
    }
    // Nothing is applied until the whole file has been read.
    for (const auto &[field, value] : values)
        readValue(field, value);
}

void TConfigUtil::SaveConfigs()
{
    if (FUserConfigFilePath.isEmpty())
        throw EAppError(QStringLiteral("The settings have no file to be saved to."));
    TXmlHelper xml(FUserConfigFilePath, xhm_write_file);
    // The file holds the key-store password in plain text.
    xml.setOwnerOnly(true);
    xml.CreateRoot(QString::fromLatin1(kRootName));
    for (const TPublishedProperty &prop : publishedProperties())
        xml.AddNodeWithValueToRoot(QString::fromLatin1(prop.name), valueText(prop.field));
    xml.release();
}
