#pragma once
// The publish wizard over a small project: one song, a fresh documents folder and a
// temporary folder of the test's own; either the real tools or a stand-in Java
// runtime that answers every tool with a chosen text.
#include "AppUtils.h"
#include "GuiTestSupport.h"
#include "TestSupport.h"
#include "uFindJre.h"
#include "uFrmPublish.h"
#include "uLanguage.h"
#include "uMusicPublish.h"
#include "uRhythmPool.h"
#include "uUserConfig.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <ostream>

// Readable texts in failure reports.
inline void PrintTo(const QString &text, std::ostream *os) { *os << '"' << text.toStdString() << '"'; }

namespace wizardtest {

using testsupport::child;
using testsupport::runProgram;
using testsupport::ToolRun;

class WizardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        realProgram = ProgramFolder();
        // Every test starts without key stores, packages or settings of earlier tests.
        QDir(getDocumentPath()).removeRecursively();
        oldTmp = qgetenv("TMPDIR");
        qputenv("TMPDIR", tmp.file("system-temp").toLocal8Bit());
        QDir().mkpath(tmp.file("system-temp"));
        QString java;
        InitJavaCommand(java);

        testsupport::writeFile(tmp.file("songs/one.wav"), testsupport::wavBytes(800));
        testsupport::writeFile(tmp.file("songs/one.png"), testsupport::pictureBytes(Qt::red, "PNG", {16, 16}));
        auto *song = new TRhythmInfo;
        song->musicName = "One";
        song->musicFile = tmp.file("songs/one.wav");
        song->musicIcon = tmp.file("songs/one.png");
        auto level = std::make_unique<TLevelInfo>(4);
        level->addDot(std::make_unique<TDotInfo>(0.2, 1));
        song->addLevel(std::move(level));
        owned.put(song);
        shared.put(song);

        user.ApplicationName = "Wizard Game";
        user.packageName = "wizardgame";
        user.applicationType = 0;
    }

    void TearDown() override
    {
        wizard.reset();
        SetProgramFolder(realProgram);
        QString java;
        InitJavaCommand(java);
        qputenv("TMPDIR", oldTmp);
        while (QApplication::overrideCursor())
            QApplication::restoreOverrideCursor();
    }

    // A program folder whose Java runtime answers every tool with the text of its reply
    // file (nothing when there is none), or a key-store command such as -list with the
    // text of reply-list.txt: no Java tool really runs. Template, language, pictures and
    // the alignment tool are the real ones.
    void useStandInJava(const QByteArray &reply = QByteArray())
    {
        const QString folder = tmp.file("program") + "/";
        if (!QFileInfo::exists(folder + "jre/bin/java")) {
            QDir().mkpath(folder + "jre/bin");
            QDir().mkpath(folder + "Tools");
            for (const char *part : {"Resources", "Language", "icons"})
                QFile::link(realProgram + part, folder + part);
            QFile::link(realProgram + "Tools/zipalign", folder + "Tools/zipalign");
            testsupport::writeFile(folder + "jre/bin/java",
                                   "#!/bin/sh\n"
                                   "here=\"$(dirname \"$0\")\"\n"
                                   "if [ -f \"$here/reply$3.txt\" ]; then cat \"$here/reply$3.txt\"\n"
                                   "elif [ -f \"$here/reply.txt\" ]; then cat \"$here/reply.txt\"; fi\n"
                                   "exit 0\n");
            QFile::setPermissions(folder + "jre/bin/java", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        for (const QString &old : QDir(folder + "jre/bin").entryList({"reply*.txt"}))
            QFile::remove(folder + "jre/bin/" + old);
        if (!reply.isEmpty())
            testsupport::writeFile(folder + "jre/bin/reply.txt", reply);
        SetProgramFolder(folder);
        QString java;
        InitJavaCommand(java);
    }

    TfrmPublish *open(bool adAds = true)
    {
        publisher = std::make_unique<TPulsoraPublish>(&shared, user, [this](const QString &t) { progress << t; });
        wizard = std::make_unique<TfrmPublish>();
        wizard->setPublisher(publisher.get());
        wizard->setAdAds(adAds);
        wizard->show();
        QApplication::setActiveWindow(wizard.get());
        return wizard.get();
    }

    template <typename T> T *w(const char *name) { return child<T>(wizard.get(), QString::fromLatin1(name)); }
    QLineEdit *edit(const char *name) { return w<QLineEdit>(name); }
    QAbstractButton *button(const char *name) { return w<QAbstractButton>(name); }
    QString hint() { return w<QLabel>("lblInformation")->text(); }
    bool errorIconShown() { return w<QLabel>("imgError")->isVisible(); }

    // Replaces an edit's text the way the author does: select all, then type.
    void type(const char *name, const QString &text)
    {
        QLineEdit *e = edit(name);
        e->setFocus();
        e->selectAll();
        QTest::keyClick(e, Qt::Key_Backspace);
        for (QChar c : text) {
            if (c.unicode() < 128) {
                QTest::keyClick(e, char(c.unicode()));
            } else {
                // A letter no key of the test keyboard has: the text alone, as an input method sends it.
                QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
                QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
                QApplication::sendEvent(e, &press);
                QApplication::sendEvent(e, &release);
            }
        }
    }

    void click(const char *name) { QTest::mouseClick(button(name), Qt::LeftButton); }
    // Check boxes and radio buttons take a click on their box or text, not anywhere in their row.
    void check(const char *name)
    {
        auto *b = w<QAbstractButton>(name);
        QTest::mouseClick(b, Qt::LeftButton, Qt::NoModifier, QPoint(6, b->height() / 2));
    }

    // A dummy store file for the stand-in runtime to "open".
    QString standInStore()
    {
        const QString store = tmp.file("stores/Release.key");
        testsupport::writeFile(store, "stand-in store");
        return store;
    }

    // From page 0 to page 3 with the stand-in runtime: every check passes.
    void toPackagePage()
    {
        useStandInJava();
        user.keyStorePath = standInStore();
        user.keyStorePassword = "stand-in-pass";
        open();
        ASSERT_TRUE(button("btnNext")->isEnabled()) << hint().toStdString();
        click("btnNext");
        ASSERT_EQ(wizard->currentPage(), TfrmPublish::pgCreateAndSign);
    }

    // The stand-in's answer to one key-store command ("-list", "-keypasswd", "-genkey").
    void standInReply(const char *command, const QByteArray &text)
    {
        testsupport::writeFile(tmp.file("program") + "/jre/bin/reply" + command + ".txt", text);
    }

    QStringList buildFolders() const
    {
        return QDir(tmp.file("system-temp") + "/vexlo/Tunorama").entryList({"Pulsora*"}, QDir::Dirs);
    }

    testsupport::TempDir tmp;
    testsupport::ScriptedDialogs dialogs;
    QString realProgram;
    QByteArray oldTmp;
    TRhythmInfoPool owned{TRhythmInfoPool::OwnsSongs};
    TRhythmInfoPool shared{TRhythmInfoPool::SharesSongs};
    TUser user;
    QStringList progress;
    std::unique_ptr<TPulsoraPublish> publisher;
    std::unique_ptr<TfrmPublish> wizard;
};

} // namespace wizardtest
