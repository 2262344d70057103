// The window program's figures, each beside a reference measured in the same run:
// - start-up to the main window painted, against a bare Qt Widgets program;
// - the 1,000,000-dot project loaded through the Load command, against the
//   project reader alone.
#include "BenchTimes.h"
#include "AppUtils.h"
#include "uLanguage.h"
#include "uMain.h"
#include "uProjectFile.h"
#include "uUserConfig.h"
#include "uWinDialogs.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <vector>

namespace {

// One temporary folder shared by every benchmark in the run, created on first use and removed at
// program exit.
QTemporaryDir &workDir()
{
    static QTemporaryDir dir(QDir::tempPath() + "/tunorama-bench-XXXXXX");
    return dir;
}

// 100 songs x 4 levels x 2,500 dots, written once.
const QString &bigProject()
{
    // The lambda runs only on the first call, so the file is written once, whichever benchmark
    // asks first. 100 songs × 4 levels × 2,500 dots gives 1,000,000 dots, and the levels get 2, 4,
    // 6 and 8.
    static const QString path = [] {
        TUser user;
        TProject project(user);
        for (int s = 0; s < 100; ++s) {
            auto song = std::make_unique<TRhythmInfo>();
            song->musicName = QStringLiteral("Song %1").arg(s);
            song->musicFile = QStringLiteral("/home/author/Music/song%1.mp3").arg(s);
            song->musicIcon = QStringLiteral("/home/author/Music/song%1.png").arg(s);
            for (int l = 0; l < 4; ++l) {
                auto level = std::make_unique<TLevelInfo>(2 + 2 * l);
                for (int d = 0; d < 2500; ++d)
                    level->addDot(std::make_unique<TDotInfo>((d * 3 + l) / 10.0, (d + l) % 5));
                song->addLevel(std::move(level));
            }
            project.addSong(std::move(song));
        }
        const QString file = workDir().filePath("big.xml");
        // Without the file no load can be measured, so the run stops at once.
        if (!project.writeProject(file))
            std::abort();
        return file;
    }();
    return path;
}

// Answers every dialog without a user: questions get No, the open dialog returns file, save and
// folder choices return empty strings, and URLs report success.
class AnswerWithFile : public TDialogs {
public:
    QString file;
    QMessageBox::StandardButton question(QWidget *, const QString &, QMessageBox::StandardButtons) override
    {
        return QMessageBox::No;
    }
    // Any message box during a load ends the run with its text on stderr, so a load that reports a
    // problem is never timed as a success.
    void message(QWidget *, QMessageBox::Icon, const QString &text) override
    {
        std::fprintf(stderr, "message: %s\n", qPrintable(text));
        std::abort();
    }
    QStringList openFiles(QWidget *, const QString &, const QString &, const QString &, bool) override
    {
        return {file};
    }
    QString saveFile(QWidget *, const QString &, const QString &, const QString &) override { return {}; }
    QString chooseFolder(QWidget *, const QString &, const QString &) override { return {}; }
    bool openUrl(const QUrl &) override { return true; }
};

// The window is built and shown once, outside the timed loop. Each iteration triggers the Load
// action, runs pending events, then checks that all 100 songs arrived.
void BM_LoadCommand(benchmark::State &state)
{
    AnswerWithFile dialogs;
    dialogs.file = bigProject();
    SetDialogs(&dialogs);
    TUser user;
    TfrmMain window(user);
    window.show();
    // The action is found by its object name; if no child has that name, load is null.
    QAction *load = window.findChild<QAction *>(QStringLiteral("actLoadProject"));
    for (auto _ : state) {
        load->trigger();
        QApplication::processEvents();
        if (window.project().songCount() != 100)
            std::abort();
    }
    // Resets the global dialogs so nothing keeps pointing at the local object after this function
    // returns.
    SetDialogs(nullptr);
}

// The reference for BM_LoadCommand: the same file read straight into a project, with no window or
// action around it.
void BM_ReadProjectAlone(benchmark::State &state)
{
    TUser user;
    TProject project(user);
    for (auto _ : state) {
        project.readProject(bigProject());
        if (project.songCount() != 100)
            std::abort();
    }
}

// RUSAGE_CHILDREN covers only child processes that have ended and been waited for. User and system
// time are summed: 0 s + 0 s with 300000 µs + 100000 µs gives 0.4 s.
double childCpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_CHILDREN, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// One start of a program until its main window has painted and it has ended.
void startOnce(benchmark::State &state, const QString &program)
{
    // A fresh home per benchmark keeps settings from earlier runs out, and the run folder gets
    // owner-only permissions as XDG_RUNTIME_DIR expects.
    QTemporaryDir home;
    QDir().mkpath(home.filePath("run"));
    QFile::setPermissions(home.filePath("run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home.path());
    env.insert("XDG_RUNTIME_DIR", home.filePath("run"));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("TUNORAMA_QUIT_WHEN_SHOWN", "1");
    double childCpu = 0;
    for (auto _ : state) {
        // waitForFinished reaps the child, so the difference around one start is that child's own
        // processor time.
        const double before = childCpuSeconds();
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(program, {});
        if (!p.waitForFinished(30000) || p.exitCode() != 0) {
            state.SkipWithError("program did not end by itself");
            return;
        }
        childCpu += childCpuSeconds() - before;
    }
    // The child's own processor time: steadier than the wall clock on a busy machine.
    state.counters["child_cpu_ms"] =
        benchmark::Counter(childCpu * 1000, benchmark::Counter::kAvgIterations);
}

void BM_StartProgram(benchmark::State &state)
{
    startOnce(state, QStringLiteral(TUNORAMA_BIN_DIR "/tunorama"));
}

void BM_StartBareWindow(benchmark::State &state)
{
    // bare_window is looked up beside this bench program's own executable.
    startOnce(state, QCoreApplication::applicationDirPath() + "/bare_window");
}

// Five repetitions reported only as aggregates give the medians that main's ratios compare.
BENCHMARK(BM_StartProgram)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_StartBareWindow)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_LoadCommand)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_ReadProjectAlone)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char **argv)
{
    // Set before QApplication exists so the window program and its widgets run without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    SetProgramFolder(QStringLiteral(TUNORAMA_BIN_DIR "/"));
    LoadMessageTable(ProgramFolder() + QStringLiteral("Language/English.lng"));
    benchmark::Initialize(&argc, argv);
    // Passing the counter name makes the reporter keep child_cpu_ms beside the wall time, which
    // ratio() returns as its processor figure.
    TTimesReporter reporter("child_cpu_ms");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto print = [&](const char *what, const char *a, const char *b) {
        if (const auto r = reporter.ratio(a, b))
            std::printf("%s (medians): wall %.2fx, processor %.2fx\n", what, r->wall, r->processor);
    };
    print("start-up, program / bare Qt window", "BM_StartProgram", "BM_StartBareWindow");
    print("1,000,000-dot project, Load command / reader alone", "BM_LoadCommand", "BM_ReadProjectAlone");
    benchmark::Shutdown();
    return 0;
}
