// Writing and reading a large project (100 songs x 4 levels x 2,500 dots) against
// pugixml's own parse and save of the same file, plus the peak memory of a read
// measured in a fresh process. Prints the ratios at the end.
#include "BenchTimes.h"
#include "uProjectFile.h"
#include "uUserConfig.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <pugixml.hpp>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <string>

namespace {

// Together these make 1,000,000 dots in the project.
constexpr int kSongs = 100;
constexpr int kLevels = 4;
constexpr int kDots = 2500;

// Function-local static, so the folder exists from the first use until the program exits and is
// shared by every benchmark.
QTemporaryDir &workDir()
{
    static QTemporaryDir dir(QDir::tempPath() + "/tunorama-bench-XXXXXX");
    return dir;
}

QString projectPath() { return workDir().filePath("big.xml"); }

// Dots fall every 0.3 s, with each level shifted by a tenth of a second, and rotate through five
// values; the four levels get constructor arguments 2, 4, 6 and 8.
void fillProject(TProject &project)
{
    TUser &u = project.user();
    u.ApplicationName = "Benchmark";
    u.applicationType = 1;
    for (int s = 0; s < kSongs; ++s) {
        auto song = std::make_unique<TRhythmInfo>();
        song->musicName = QStringLiteral("Song %1").arg(s);
        song->musicFile = QStringLiteral("/home/author/Music/song%1.mp3").arg(s);
        song->musicIcon = QStringLiteral("/home/author/Music/song%1.png").arg(s);
        for (int l = 0; l < kLevels; ++l) {
            auto level = std::make_unique<TLevelInfo>(2 + 2 * l);
            level->reserveDots(kDots);
            for (int d = 0; d < kDots; ++d)
                level->addDot(std::make_unique<TDotInfo>((d * 3 + l) / 10.0, (d + l) % 5));
            song->addLevel(std::move(level));
        }
        project.addSong(std::move(song));
    }
}

// Written once so that every reader sees the same bytes.
const QString &projectFile()
{
    // The lambda runs only on the first call; if the write fails, the program aborts, because
    // every reader and the child processes need this file.
    static const QString path = [] {
        TUser user;
        TProject project(user);
        fillProject(project);
        if (!project.writeProject(projectPath()))
            std::abort();
        return projectPath();
    }();
    return path;
}

void BM_WriteProject(benchmark::State &state)
{
    TUser user;
    TProject project(user);
    fillProject(project);
    const QString out = workDir().filePath("written.xml");
    for (auto _ : state)
        benchmark::DoNotOptimize(project.writeProject(out));
    // The byte count comes from the size of the last file written.
    state.SetBytesProcessed(state.iterations() * QFileInfo(out).size());
}

void BM_PugixmlSave(benchmark::State &state)
{
    pugi::xml_document doc;
    // pugixml saves the tree it read from our own file, so both save benchmarks write the same
    // content.
    doc.load_file(projectFile().toLocal8Bit().constData());
    const std::string out = workDir().filePath("pugi.xml").toStdString();
    for (auto _ : state)
        benchmark::DoNotOptimize(doc.save_file(out.c_str(), "", pugi::format_raw, pugi::encoding_utf8));
    state.SetBytesProcessed(state.iterations() * QFileInfo(projectFile()).size());
}

void BM_ReadProject(benchmark::State &state)
{
    const QString in = projectFile();
    TUser user;
    TProject project(user);
    for (auto _ : state) {
        project.readProject(in);
        benchmark::DoNotOptimize(project.songCount());
    }
    // These checks run after timing. A partial read, or a read that did not go song by song, is
    // reported as an error rather than timed.
    if (project.songCount() != kSongs || project.song(0)->levelInfo(0)->dotCount() != kDots)
        state.SkipWithError("the project did not read back whole");
    else if (!project.lastReadWasBySong())
        state.SkipWithError("the project was not read song by song");
    state.SetBytesProcessed(state.iterations() * QFileInfo(in).size());
}

void BM_PugixmlParse(benchmark::State &state)
{
    const std::string in = projectFile().toStdString();
    for (auto _ : state) {
        // The document is created inside the loop, so each iteration also counts freeing the tree
        // it built.
        pugi::xml_document doc;
        benchmark::DoNotOptimize(doc.load_file(in.c_str(), pugi::parse_default, pugi::encoding_auto));
    }
    state.SetBytesProcessed(state.iterations() * QFileInfo(projectFile()).size());
}

BENCHMARK(BM_WriteProject)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_PugixmlSave)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ReadProject)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_PugixmlParse)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// A line of /proc/self/status reads "VmRSS:   12345 kB". The value starts after the field and its
// colon; stol skips the spaces and stops at " kB". The result is -1 when the field is absent.
long statusKb(const char *field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const size_t len = std::strlen(field);
    while (std::getline(status, line))
        if (line.compare(0, len, field) == 0)
            return std::stol(line.substr(len + 1));
    return -1;
}

// Child mode: one read (ours or pugixml's) in a fresh process; prints the growth of the peak.
int measurePeak(const char *what, const char *file)
{
    // The peak (VmHWM) minus the resident size before the read is how far the read pushed the
    // peak: 60000 kB before and a 90000 kB peak print 30000.
    const long before = statusKb("VmRSS");
    // "project" reads song by song, "whole" reads the whole document, and any other word parses
    // with pugixml.
    if (std::strcmp(what, "project") == 0 || std::strcmp(what, "whole") == 0) {
        TUser user;
        TProject project(user);
        project.readProject(QString::fromLocal8Bit(file), std::strcmp(what, "whole") == 0 ? TProject::ReadWholeDocument
                                                                                         : TProject::ReadBySong);
        std::printf("%ld\n", statusKb("VmHWM") - before);
    } else {
        pugi::xml_document doc;
        doc.load_file(file);
        std::printf("%ld\n", statusKb("VmHWM") - before);
    }
    return 0;
}

double childPeakKb(const char *self, const char *what)
{
    QProcess child;
    child.start(QString::fromLocal8Bit(self), {"--peak", what, projectFile()});
    child.waitForFinished(-1);
    return child.readAllStandardOutput().trimmed().toDouble();
}

} // namespace

int main(int argc, char **argv)
{
    // Child mode needs exactly the program name, --peak, the read kind and the file.
    if (argc == 4 && std::strcmp(argv[1], "--peak") == 0)
        return measurePeak(argv[2], argv[3]);

    // --no-peak leaves out the child processes (for profiling the benchmarks alone).
    bool peak = true;
    // Only the first --no-peak is shifted out of argv, so that benchmark::Initialize sees the
    // remaining arguments as given.
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--no-peak") == 0) {
            peak = false;
            for (int j = i; j + 1 < argc; ++j)
                argv[j] = argv[j + 1];
            --argc;
            break;
        }
    benchmark::Initialize(&argc, argv);
    TTimesReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    // If a filter skipped every benchmark that uses the file, this call writes it now, before the
    // children need it.
    const double fileKb = double(QFileInfo(projectFile()).size()) / 1024.0;
    // Prints only when both benchmarks ran and the second has a nonzero wall time.
    auto ratio = [&](const std::string &a, const std::string &b) {
        if (const auto r = reporter.ratio(a, b))
            std::printf("%-40s %.2f (cpu %.2f)\n", (a + " / " + b).c_str(), r->wall, r->processor);
    };
    std::printf("\nproject file: %.1f MiB, %d dots\n", fileKb / 1024.0, kSongs * kLevels * kDots);
    ratio("BM_WriteProject", "BM_PugixmlSave");
    ratio("BM_ReadProject", "BM_PugixmlParse");
    if (!peak)
        return 0;
    // Each read runs in its own process, so no earlier allocation raises the peak. A printed ratio
    // of 2.00 means the peak grew by twice the file size.
    const double projectPeak = childPeakKb(argv[0], "project");
    const double wholePeak = childPeakKb(argv[0], "whole");
    const double pugiPeak = childPeakKb(argv[0], "pugixml");
    std::printf("%-40s %.2f\n", "read peak memory / file size", projectPeak / fileKb);
    std::printf("%-40s %.2f\n", "whole-document read peak / file size", wholePeak / fileKb);
    std::printf("%-40s %.2f\n", "pugixml parse peak / file size", pugiPeak / fileKb);
    return 0;
}
