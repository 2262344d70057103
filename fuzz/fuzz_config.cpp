// Feeds arbitrary bytes to the configuration reader as UserConfig.xml. Whatever
// the file holds, loading must not crash, and what was loaded must come back
// unchanged through a save and a second load.
#include "AppError.h"
#include "uUserConfig.h"
#include "uXmlHelper.h"

#include <QFile>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <variant>

namespace {

QString storedForm(const QString &value)
{
    // Values lose the CDATA markers when written, and XML turns CR into LF.
    QString s = TXmlHelper::CleanCData(value);
    s.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    s.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return s;
}

void fail(const char *what, const char *property)
{
    std::fprintf(stderr, "%s: %s\n", what, property);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static QTemporaryDir dir;
    const QString base = dir.path() + QStringLiteral("/UserConfig");
    const QString path = base + QStringLiteral(".xml");
    QFile::remove(path);
    QFile::remove(path + QStringLiteral(".bad"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return 0;
        file.write(reinterpret_cast<const char *>(data), static_cast<qint64>(size));
    }

    TUser first(base);
    first.LoadConfigs();
    if (!first.loadProblem().isEmpty()) {
        // An unreadable file is kept aside, never lost.
        if (QFile::exists(path) || !QFile::exists(path + QStringLiteral(".bad")))
            fail("unreadable file not kept aside", "");
        return 0;
    }
    try {
        first.SaveConfigs();
    } catch (const EAppError &) {
        fail("saving a loaded configuration failed", "");
    }
    TUser second(base);
    second.LoadConfigs();
    if (!second.loadProblem().isEmpty())
        fail("a saved configuration did not load", "");

    auto a = first.publishedProperties();
    auto b = second.publishedProperties();
    for (size_t i = 0; i < a.size(); ++i) {
        std::visit([&](auto *pa) {
            using T = std::remove_pointer_t<decltype(pa)>;
            const T &back = *std::get<T *>(b[i].field);
            if constexpr (std::is_same_v<T, QString>) {
                if (back != storedForm(*pa))
                    fail("text changed in a round trip", a[i].name);
            } else if (back != *pa) {
                fail("value changed in a round trip", a[i].name);
            }
        }, a[i].field);
    }
    return 0;
}
