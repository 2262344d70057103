/*
 * Helpers that run external programs for the tool tests: a general process runner, a runner for
 * the bundled jars on the bundled Java, a builder for a small package made with aapt, a parser for
 * aapt's string-pool listing and a zip writer. Each helper throws std::runtime_error when its
 * program cannot start, hangs, or (for the aapt and zip helpers) fails, so a test stops instead of
 * checking bad data. runJar, buildFixtureApk, xmlStrings and makeZip all start their programs
 * through run.
 */
#include "ToolRun.h"

#include "TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <stdexcept>

namespace toolrun {

// Merges standard error into the output so failure messages reach the test, and decodes it as
// UTF-8. Waits 30 s for the start and 3 min for the finish; a hung program is killed and reported
// by an exception. A crash gives exitCode -1.
Result run(const QString &program, const QStringList &args, const QString &workDir)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    if (!workDir.isEmpty())
        p.setWorkingDirectory(workDir);
    p.start(program, args);
    if (!p.waitForStarted(30000))
        throw std::runtime_error("cannot start " + program.toStdString());
    if (!p.waitForFinished(180000)) {
        p.kill();
        p.waitForFinished();
        throw std::runtime_error(program.toStdString() + " did not finish");
    }
    Result r;
    r.output = QString::fromUtf8(p.readAll());
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return r;
}

// The jars and the Java runtime come from the installed program folder, not from PATH.
QString toolsDir() { return testsupport::programDir() + "/Tools"; }

QString javaProgram() { return testsupport::programDir() + "/jre/bin/java"; }

// Runs java -jar <Tools>/jar with args. Without a workDir the tool starts in the Tools folder, so
// relative paths resolve there.
Result runJar(const QString &jar, const QStringList &args, const QString &workDir)
{
    return run(javaProgram(), QStringList{"-jar", toolsDir() + "/" + jar} + args,
               workDir.isEmpty() ? toolsDir() : workDir);
}

QString buildFixtureApk(const QString &dir)
{
    using testsupport::writeFile;
    const QString app = dir + "/fixture-app";
    // Sets versionCode to kVersionMarker so tests can find its bytes in the compiled manifest.
    writeFile(app + "/AndroidManifest.xml", QStringLiteral(R"(<?xml version="1.0" encoding="utf-8"?>
<manifest xmlns:android="http://schemas.android.com/apk/res/android"
    package="com.example.fixture" android:versionCode="%1" android:versionName="0.9">
    <uses-sdk android:minSdkVersion="19" android:targetSdkVersion="19" />
    <application android:label="Fixture App">
        <activity android:name=".GameActivity" android:label="Fixture Launcher">
            <intent-filter>
                <action android:name="android.intent.action.MAIN" />
                <category android:name="android.intent.category.LAUNCHER" />
            </intent-filter>
        </activity>
    </application>
</manifest>
)").arg(kVersionMarker).toUtf8());
    writeFile(app + "/res/values/strings.xml",
              "<resources><string name=\"hello\">Hello</string></resources>\n");
    // Fills 6000 bytes with repeatable, varying content. With -0 mp3, aapt stores .mp3 assets
    // uncompressed, while the run of spaces in musics.xml compresses well.
    QByteArray song(6000, '\0');
    for (int i = 0; i < song.size(); ++i)
        song[i] = char((i * 7919) ^ (i >> 3));
    writeFile(app + "/assets/01.mp3", song);
    writeFile(app + "/assets/musics.xml", QByteArray("<musics>") + QByteArray(2000, ' ') + "</musics>");
    const QString apk = dir + "/fixture.apk";
    // -I points aapt at the framework resources so that android: attributes compile.
    Result r = run("aapt", {"package", "-f", "-M", app + "/AndroidManifest.xml", "-S", app + "/res", "-A",
                            app + "/assets", "-0", "mp3", "-I",
                            "/usr/share/android-framework-res/framework-res.apk", "-F", apk});
    if (r.exitCode != 0 || !QFileInfo::exists(apk))
        throw std::runtime_error("aapt package failed: " + r.output.toStdString());
    return apk;
}

// Parses aapt's "String #N: text" lines. The numbers must count up from 0 without a gap, so the
// list index equals the pool index, and an empty listing throws.
QStringList xmlStrings(const QString &apk, const QString &entry)
{
    Result r = run("aapt", {"dump", "xmlstrings", apk, entry});
    static const QRegularExpression line("^String #(\\d+): (.*)$", QRegularExpression::MultilineOption);
    QStringList strings;
    for (auto it = line.globalMatch(r.output); it.hasNext();) {
        auto m = it.next();
        if (m.captured(1).toInt() != strings.size())
            throw std::runtime_error("unexpected aapt string listing");
        strings << m.captured(2);
    }
    if (strings.isEmpty())
        throw std::runtime_error("aapt lists no strings: " + r.output.toStdString());
    return strings;
}

void makeZip(const QString &zipPath, const QList<QPair<QString, QByteArray>> &files)
{
    // Stages the files in a temporary folder and runs zip there, so entry names are the given
    // relative names.
    QTemporaryDir stage;
    QStringList names;
    for (const auto &f : files) {
        testsupport::writeFile(stage.path() + "/" + f.first, f.second);
        names << f.first;
    }
    // Removes any old archive first, because zip would otherwise add to it.
    QFile::remove(zipPath);
    // -X leaves out extra file attributes, and -q limits the output to errors.
    Result r = run("zip", QStringList{"-q", "-X", zipPath} + names, stage.path());
    if (r.exitCode != 0)
        throw std::runtime_error("zip failed: " + r.output.toStdString());
}

} // namespace toolrun
