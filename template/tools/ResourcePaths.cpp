/*
 * Strips the -v4 suffix that is added to density-qualified folders from every path in a compiled
 * resource table's string pool; for example res/drawable-hdpi-v4/x.png becomes
 * res/drawable-hdpi/x.png. The pool is rewritten in its original encoding, the rest is copied
 * unchanged and the header size is updated.
 */
#include "ResourcePaths.h"
#include "StringPool.h"

#include <QRegularExpression>

#include <stdexcept>

QByteArray dropImplicitV4(const QByteArray &arsc)
{
    if (arsc.size() < 12 || readU16(arsc, 0) != 0x0002 || readU32(arsc, 4) != quint32(arsc.size()))
        throw std::runtime_error("not a resource table of its stated size");
    const qsizetype pool = readU16(arsc, 2);
    StringPool strings = readStringPool(arsc, pool);
    // Only the version aapt adds on its own for density qualifiers (API 4).
    static const QRegularExpression v4(QStringLiteral("^(res/[^/]+)-v4/"));
    for (QString &s : strings.strings)
        s.replace(v4, QStringLiteral("\\1/"));
    QByteArray out = arsc.left(pool);
    out.append(writeStringPool(strings.strings, strings.utf8));
    out.append(arsc.mid(pool + strings.size));
    writeU32(out, 4, quint32(out.size()));
    return out;
}
