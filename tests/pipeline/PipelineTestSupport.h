#pragma once
// Fixtures shared by the packaging tests: archives read back, small pictures,
// songs, stand-in tools and a home folder of the test's own.
#include "TestSupport.h"
#include "uRhythmPool.h"

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QFile>
#include <QImage>
#include <QString>
#include <QtGlobal>

#include <initializer_list>
#include <map>
#include <memory>
#include <utility>
#include <vector>
#include <zip.h>

namespace pipelinetest {

// A song with levels given as (half stars, [(seconds, lane)]); the caller owns it.
inline TRhythmInfo *song(const QString &name, const QString &file, const QString &icon,
                         std::initializer_list<std::pair<int, std::vector<std::pair<double, int>>>> levels)
{
    auto *s = new TRhythmInfo;
    s->musicName = name;
    s->musicFile = file;
    s->musicIcon = icon;
    for (const auto &[value, dots] : levels) {
        auto level = std::make_unique<TLevelInfo>(value);
        for (const auto &[time, lane] : dots)
            level->addDot(std::make_unique<TDotInfo>(time, lane));
        s->addLevel(std::move(level));
    }
    return s;
}

inline void writeScript(const QString &path, const QByteArray &text)
{
    testsupport::writeFile(path, text);
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// A Java runtime beside the program that runs nothing: it appends its working folder
// and its arguments (each in angle brackets) to <program>calls.txt and answers with
// the text of Tools/reply-<archive> when that file exists.
inline void writeFakeJava(const QString &programFolder)
{
    writeScript(programFolder + "jre/bin/java",
                "#!/bin/sh\n"
                "log=\"$(dirname \"$0\")/../../calls.txt\"\n"
                "{ pwd; for a in \"$@\"; do printf '<%s>' \"$a\"; done; echo; } >> \"$log\"\n"
                "[ -f \"reply-$2\" ] && cat \"reply-$2\"\n"
                "exit 0\n");
}

// Keeps the key folder that TKeyTool creates out of the real home folder.
class ScopedHome {
public:
    explicit ScopedHome(const QString &home)
        : m_home(qgetenv("HOME")), m_config(qgetenv("XDG_CONFIG_HOME")),
          m_hadConfig(qEnvironmentVariableIsSet("XDG_CONFIG_HOME"))
    {
        qputenv("HOME", home.toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", (home + "/.config").toLocal8Bit());
    }
    ~ScopedHome()
    {
        qputenv("HOME", m_home);
        if (m_hadConfig)
            qputenv("XDG_CONFIG_HOME", m_config);
        else
            qunsetenv("XDG_CONFIG_HOME");
    }
    ScopedHome(const ScopedHome &) = delete;
    ScopedHome &operator=(const ScopedHome &) = delete;

private:
    QByteArray m_home, m_config;
    bool m_hadConfig;
};

} // namespace pipelinetest
