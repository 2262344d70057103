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

TEST(SingleInstance, SecondStartEndsAtOnceSilentlyWhileTheFirstRuns)
{
    TempDir dir;
    QDir().mkpath(dir.file("home"));
    QDir().mkpath(dir.file("run"));
    QFile::setPermissions(dir.file("run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    QProcess first;
    prepare(first, dir);
    first.start();
    ASSERT_TRUE(first.waitForStarted(10000));
    // The first instance is up once its documents folder exists and its lock is held.
    ASSERT_TRUE(waitFor([&] { return !QDir(dir.file("run")).entryList(QDir::Files).isEmpty(); }, 20000));

    QProcess second;
    prepare(second, dir);
    second.start();
    ASSERT_TRUE(second.waitForFinished(10000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(second.readAllStandardOutput().isEmpty());
    EXPECT_TRUE(second.readAllStandardError().isEmpty());

    EXPECT_EQ(first.state(), QProcess::Running);
    first.terminate();
    first.waitForFinished(10000);
    if (first.state() != QProcess::NotRunning) {
        first.kill();
        first.waitForFinished(5000);
    }
}

} // namespace
