// Start-up cost of the packaging tools, against a bare `java -version` in the same run.
// Prints each tool's mean time as a ratio to that reference at the end.
#include "BenchTimes.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cstdio>
#include <map>
#include <stdexcept>
#include <string>

namespace {

// Paths come from TUNORAMA_BIN_DIR, fixed at build time, so the bench runs the bundled Java
// runtime and the jars in its Tools folder rather than whatever is on PATH.
const QString kBin = QStringLiteral(TUNORAMA_BIN_DIR);
const QString kJava = kBin + "/jre/bin/java";
const QString kTools = kBin + "/Tools";

// Waits at most 120000 ms (two minutes) and throws std::runtime_error on a timeout, a non-zero
// exit code, or merged output containing "Exception". A tool that prints a Java exception
// therefore counts as failed even when it exits with 0. The output is returned because Inputs
// parses what aapt prints.
QString runOrThrow(const QString &program, const QStringList &args, const QString &dir = QString())
{
    QProcess p;
    // Merging stderr into stdout lets the failure check and the error text see everything the tool
    // printed.
    p.setProcessChannelMode(QProcess::MergedChannels);
    if (!dir.isEmpty())
        p.setWorkingDirectory(dir);
    p.start(program, args);
    if (!p.waitForFinished(120000))
        throw std::runtime_error("did not finish: " + program.toStdString());
    const QString out = QString::fromUtf8(p.readAll());
    if (p.exitCode() != 0 || out.contains("Exception"))
        throw std::runtime_error(program.toStdString() + " failed: " + out.toStdString());
    return out;
}

QString jar(const QString &name) { return kTools + "/" + name; }

// Inputs made once: a key store, an aapt package and its manifest.
struct Inputs {
    // Inputs lives as a function static, so this folder and everything the benchmarks write into
    // it are removed once, at program exit.
    QTemporaryDir dir;
    QString store, apk, work, build;
    QString packageIndex, versionIndex, labelIndex;
    // The order matters: key store, then manifest and resources, then the aapt package, then its
    // binary manifest unpacked, then the string-pool indexes read from that package.
    Inputs()
    {
        store = dir.filePath("bench.key");
        runOrThrow(kJava, {"-jar", jar("KeyTool.jar"), "-genkey", "-keystore", store, "-alias", "bench", "-keyalg",
                           "RSA", "-keysize", "2048", "-validity", "9125", "-keypass", "secret1", "-storepass",
                           "secret1", "-dname", "CN = Bench OU = Dev "});
        QDir(dir.path()).mkpath("app/res/values");
        QFile m(dir.filePath("app/AndroidManifest.xml"));
        m.open(QIODevice::WriteOnly);
        // The manifest holds the three strings looked up below: "com.bench.app", "1.0" and
        // "Bench".
        m.write("<manifest xmlns:android=\"http://schemas.android.com/apk/res/android\" package=\"com.bench.app\" "
                "android:versionCode=\"1\" android:versionName=\"1.0\"><uses-sdk android:minSdkVersion=\"19\"/>"
                "<application android:label=\"Bench\"/></manifest>\n");
        m.close();
        QFile s(dir.filePath("app/res/values/strings.xml"));
        s.open(QIODevice::WriteOnly);
        s.write("<resources><string name=\"a\">A</string></resources>\n");
        s.close();
        apk = dir.filePath("bench.apk");
        // -f overwrites the output, and -I compiles against the framework resources package at the
        // given system path.
        runOrThrow("aapt", {"package", "-f", "-M", dir.filePath("app/AndroidManifest.xml"), "-S",
                            dir.filePath("app/res"), "-I", "/usr/share/android-framework-res/framework-res.apk",
                            "-F", apk});
        work = dir.filePath("work");
        build = dir.filePath("build");
        QDir().mkpath(work);
        QDir().mkpath(build);
        // Only the compiled AndroidManifest.xml is unpacked into work, the input folder
        // BM_ManifestRewrite hands to Manifest.jar.
        runOrThrow("unzip", {"-o", "-q", apk, "AndroidManifest.xml", "-d", work});
        // aapt prints the manifest's string pool as lines like "String #N: text", and indexOf
        // returns N as text.
        const QString pool = runOrThrow("aapt", {"dump", "xmlstrings", apk, "AndroidManifest.xml"});
        auto indexOf = [&](const QString &text) {
            // escape makes the "." in "1.0" literal, and the trailing newline requires the whole
            // rest of the line to match. For example, the line "String #5: Bench" yields "5" for
            // "Bench".
            QRegularExpression re("String #(\\d+): " + QRegularExpression::escape(text) + "\n");
            auto m = re.match(pool);
            if (!m.hasMatch())
                throw std::runtime_error("string not in the manifest: " + text.toStdString());
            return m.captured(1);
        };
        packageIndex = indexOf("com.bench.app");
        versionIndex = indexOf("1.0");
        labelIndex = indexOf("Bench");
    }
};

// Every benchmark that needs inputs calls this before its timed loop, so the one-time set-up is
// built on first use and is not counted in any timing.
Inputs &inputs()
{
    static Inputs in;
    return in;
}

// The reference run: the cost of starting the JVM alone, which the ratios printed by main divide
// by.
void BM_JavaVersion(benchmark::State &state)
{
    for (auto _ : state)
        runOrThrow(kJava, {"-version"});
}

void BM_KeyToolList(benchmark::State &state)
{
    Inputs &in = inputs();
    for (auto _ : state)
        runOrThrow(kJava, {"-jar", jar("KeyTool.jar"), "-list", "-keystore", in.store, "-storepass", "secret1"},
                   kTools);
}

// The JDK's own tool on the same store, for comparison.
void BM_JdkKeytoolList(benchmark::State &state)
{
    Inputs &in = inputs();
    for (auto _ : state)
        runOrThrow("keytool", {"-list", "-keystore", in.store, "-storepass", "secret1"}, kTools);
}

// Setting the key password to the same value leaves the store usable for later runs, yet still
// fails if either password is wrong.
void BM_KeyToolKeyPasswordCheck(benchmark::State &state)
{
    Inputs &in = inputs();
    for (auto _ : state)
        runOrThrow(kJava, {"-jar", jar("KeyTool.jar"), "-keypasswd", "-alias", "bench", "-keypass", "secret1", "-new",
                           "secret1", "-storepass", "secret1", "-keystore", in.store},
                   kTools);
}

// n gives each iteration a new store file name, built with the timer paused, so every run creates
// a fresh store instead of writing into an existing one.
void BM_KeyToolGenkey(benchmark::State &state)
{
    Inputs &in = inputs();
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QString store = in.dir.filePath(QString("gen%1.key").arg(n++));
        state.ResumeTiming();
        runOrThrow(kJava, {"-jar", jar("KeyTool.jar"), "-genkey", "-keystore", store, "-alias", "g", "-keyalg", "RSA",
                           "-keysize", "2048", "-validity", "9125", "-keypass", "secret1", "-storepass", "secret1",
                           "-dname", "CN = Gen "},
                   kTools);
    }
}

// Each iteration signs a fresh untimed copy of the unsigned package, so no run starts from an
// already signed file.
void BM_JarSignerSign(benchmark::State &state)
{
    Inputs &in = inputs();
    const QString target = in.dir.filePath("sign.apk");
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(target);
        QFile::copy(in.apk, target);
        state.ResumeTiming();
        runOrThrow(kJava, {"-jar", jar("JarSigner.jar"), "-verbose", "-keystore", in.store, "-storepass", "secret1",
                           "-keypass", "secret1", target, "bench"},
                   kTools);
    }
}

// Each new value is followed by the string-pool index found for the original string: package with
// packageIndex, label twice with labelIndex, version "2.0" with versionIndex.
void BM_ManifestRewrite(benchmark::State &state)
{
    Inputs &in = inputs();
    for (auto _ : state)
        runOrThrow(kJava, {"-jar", jar("Manifest.jar"), in.work + "/", in.build + "/", "com.acme.game", in.packageIndex,
                           "Game", in.labelIndex, "Game", in.labelIndex, "2.0", in.versionIndex, "0"},
                   kTools);
}

// -f lets every iteration overwrite aligned.apk, and 4 is the alignment boundary in bytes.
void BM_Zipalign(benchmark::State &state)
{
    Inputs &in = inputs();
    for (auto _ : state)
        runOrThrow(kTools + "/zipalign", {"-f", "-v", "4", in.apk, in.dir.filePath("aligned.apk")}, kTools);
}

// Each run spawns a JVM, so a few iterations give a stable mean.
BENCHMARK(BM_JavaVersion)->Unit(benchmark::kMillisecond)->Iterations(10);
// A fixed iteration count keeps the number of JVM starts the same on every run instead of letting
// the library choose.
BENCHMARK(BM_KeyToolList)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_JdkKeytoolList)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_KeyToolKeyPasswordCheck)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_KeyToolGenkey)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_JarSignerSign)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_ManifestRewrite)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_Zipalign)->Unit(benchmark::kMillisecond)->Iterations(10);


} // namespace

// TTimesReporter records each benchmark's wall time in seconds; main then divides every entry by
// the java -version time, so 80 ms for java and 240 ms for KeyTool prints 3.00.
int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    TTimesReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto java = reporter.find("BM_JavaVersion");
    // Without a positive reference time there is nothing to divide by, so no ratios are printed.
    if (!java || java->wall <= 0)
        return 0;
    std::printf("\nMean run time as a ratio to `java -version` (%.1f ms):\n", java->wall * 1000);
    for (const auto &[name, t] : reporter.times())
        std::printf("  %-45s %.2f\n", name.c_str(), t.wall / java->wall);
    benchmark::Shutdown();
    return 0;
}
