#include "GuiTestSupport.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

using namespace testsupport;

namespace {

// The real program, in a home and runtime folder of its own.
void prepare(QProcess &p, const TempDir &dir)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", dir.file("home"));
    env.insert("XDG_RUNTIME_DIR", dir.file("run"));
    env.insert("XDG_CONFIG_HOME", dir.file("home/.config"));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    p.setProcessEnvironment(env);
    p.setProgram(programDir() + "/tunorama");
}

void makeFolders(const TempDir &dir)
{
    QDir().mkpath(dir.file("home"));
    QDir().mkpath(dir.file("run"));
    QFile::setPermissions(dir.file("run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

void stop(QProcess &p)
{
    p.terminate();
    p.waitForFinished(10000);
    if (p.state() != QProcess::NotRunning) {
        p.kill();
        p.waitForFinished(5000);
    }
}

// Starts the program; it is up once its lock is held.
bool startAndWait(QProcess &p, const TempDir &dir)
{
    prepare(p, dir);
    p.start();
    return p.waitForStarted(10000) &&
           waitFor([&] { return !QDir(dir.file("run")).entryList(QDir::Files).isEmpty(); }, 20000);
}

TEST(SingleInstance, SecondStartEndsAtOnceSilentlyWhileTheFirstRuns)
{
    TempDir dir;
    makeFolders(dir);

    QProcess first;
    ASSERT_TRUE(startAndWait(first, dir));

    QProcess second;
    prepare(second, dir);
    second.start();
    ASSERT_TRUE(second.waitForFinished(10000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(second.readAllStandardOutput().isEmpty());
    EXPECT_TRUE(second.readAllStandardError().isEmpty());

    EXPECT_EQ(first.state(), QProcess::Running);
    stop(first);
}

// FFmpeg and aubio bring a hundred libraries, Qt Multimedia a media layer: the window
// must come up without them.
TEST(StartUp, TheRunningWindowHasLoadedNoneOfWhatItNeedsOnlyLater)
{
    TempDir dir;
    makeFolders(dir);
    QProcess program;
    ASSERT_TRUE(startAndWait(program, dir));
    QFile maps(QStringLiteral("/proc/%1/maps").arg(program.processId()));
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    const QByteArray loaded = maps.readAll();
    EXPECT_TRUE(loaded.contains("libQt6Widgets")) << "not the program's map";
    EXPECT_FALSE(loaded.contains("libtunorama_sound"));
    EXPECT_FALSE(loaded.contains("libavcodec"));
    EXPECT_FALSE(loaded.contains("libaubio"));
    // The song player and its media layer come with the rhythm editor.
    EXPECT_FALSE(loaded.contains("libtunorama_player"));
    EXPECT_FALSE(loaded.contains("libQt6Multimedia"));
    // Nor asks every image plugin about its own pictures (a picture read by name does).
    EXPECT_FALSE(loaded.contains("imageformats/libqjpeg"));
    EXPECT_FALSE(loaded.contains("imageformats/libqgif"));
    stop(program);
}

} // namespace
