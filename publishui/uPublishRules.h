#pragma once
// Rules for the package settings and for values that go to the packaging tools;
// the publish wizard and tunorama-build both judge by them.
#include <QString>

// Three non-empty parts joined by dots, such as com.vexlo.musicgame: exactly two
// ".", neither first nor last, never two in a row.
bool IsValidPackagePrefix(const QString &text);
// Any character 0 to 9.
bool HasDigit(const QString &text);
// Not empty and the first character is 0 to 9.
bool StartsWithDigit(const QString &text);

// Tool command lines put values between double quotation marks without escaping: a
// quotation mark inside a value ends it early and the rest becomes other arguments.
bool BreaksCommandLine(const QString &value);
// Hint for such a value.
constexpr int kQuoteMessage = 130;

// What the package page of the wizard holds.
struct TPackageSettings {
    QString destPath;
    QString appName;
    QString packagePrefix;
    QString packageName;
    QString versionName;
    bool embedAd = false;
    QString publishId;  // used only with embedAd
};

// The message number of the first problem, in the order the wizard shows them; 0 when
// the settings can be built.
int PackageSettingsProblem(const TPackageSettings &settings);
