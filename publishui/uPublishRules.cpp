/*
 * Implements the package-settings rules: small character tests feed PackageSettingsProblem, which
 * checks the fields in a fixed order and returns the message number of the first rule broken, or 0
 * when every check passes.
 */
#include "uPublishRules.h"

#include "AppUtils.h"

namespace {

bool isDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }
bool hasBlank(const QString &text) { return text.contains(QLatin1Char(' ')); }

} // namespace

bool IsValidPackagePrefix(const QString &text)
{
    // Examples: "a.b.c" passes; "a..b" has two dots but fails on ".."; ".a.b" fails the
    // first-character test; "a.b" has only one dot.
    return text.count(QLatin1Char('.')) == 2 && !text.startsWith(QLatin1Char('.'))
        && !text.endsWith(QLatin1Char('.')) && !text.contains(QStringLiteral(".."));
}

bool HasDigit(const QString &text)
{
    for (QChar c : text)
        if (isDigit(c))
            return true;
    return false;
}

bool StartsWithDigit(const QString &text) { return !text.isEmpty() && isDigit(text.front()); }

bool BreaksCommandLine(const QString &value) { return value.contains(QLatin1Char('"')); }

int PackageSettingsProblem(const TPackageSettings &s)
{
    if (s.destPath.isEmpty())
        return 44;
    if (!IsValidPathText(s.destPath))
        return 105;
    if (s.appName.isEmpty())
        return 90;
    if (s.packagePrefix.isEmpty())
        return 69;
    // The blank test returns the same message for the prefix and for the package name.
    if (hasBlank(s.packagePrefix))
        return 67;
    if (!IsValidPackagePrefix(s.packagePrefix))
        return 68;
    if (HasDigit(s.packagePrefix))
        return 83;
    if (s.packageName.isEmpty())
        return 91;
    if (hasBlank(s.packageName))
        return 67;
    if (StartsWithDigit(s.packageName))
        return 94;
    if (s.versionName.isEmpty())
        return 65;
    if (s.embedAd && s.publishId.isEmpty())
        return 63;
    // The destination cannot hold one: that is message 105 already.
    for (const QString *value : {&s.appName, &s.packagePrefix, &s.packageName, &s.versionName})
        if (BreaksCommandLine(*value))
            return kQuoteMessage;
    if (s.embedAd && BreaksCommandLine(s.publishId))
        return kQuoteMessage;
    return 0;
}
