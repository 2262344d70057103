#pragma once
// Running the packaging tools and Android SDK programs as child processes, and building
// small real packages for them with aapt.
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace toolrun {

struct Result {
    QString output;   // standard output and error, merged
    int exitCode = -1;
    bool failed() const { return output.contains("Exception"); }
};

// Runs a program and waits for it; throws when it cannot be started or does not finish.
Result run(const QString &program, const QStringList &args, const QString &workDir = QString());

// java -jar <program folder>/Tools/<jar> args, with the tools folder as working folder
// unless another is given.
Result runJar(const QString &jar, const QStringList &args, const QString &workDir = QString());

QString toolsDir();
QString javaProgram();  // the program folder's jre/bin/java

// Writes a small app (minSdk 19, literal labels, an assets file that aapt stores) into dir and
// packs it with aapt; returns the package path. The manifest's version code is kVersionMarker.
constexpr quint32 kVersionMarker = 0x5EED1234;
QString buildFixtureApk(const QString &dir);

// The string pool of a compiled XML file inside a package, as aapt reports it.
QStringList xmlStrings(const QString &apk, const QString &entry = "AndroidManifest.xml");

// Puts files (name in package -> bytes) into a new ZIP with the zip program.
void makeZip(const QString &zipPath, const QList<QPair<QString, QByteArray>> &files);

} // namespace toolrun
