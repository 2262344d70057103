// "Build game" from start to end in the main window: the demo songs loaded, the
// wizard opened by the command, a new key store, the build, and the package checked
// by the Android tools.
#include "WizardFixture.h"
#include "uMain.h"
#include "uProjectFile.h"

#include <QAction>

#include <QTimer>

using namespace wizardtest;

namespace {

// Returns the first visible TfrmPublish among the top-level widgets, or nullptr when none is
// shown. The wizard runs modally inside actBuild's trigger, so the test can only reach it this
// way, from code that runs inside that modal loop.
TfrmPublish *openWizard()
{
    for (QWidget *top : QApplication::topLevelWidgets())
        if (auto *w = qobject_cast<TfrmPublish *>(top); w && w->isVisible())
            return w;
    return nullptr;
}

// The songs as text, to see that a build changed none of them.
QString describe(const TProject &project)
{
    // Builds one line per song: name, file and icon joined by "|", then " L<level>:" for each
    // level, followed by "time@position," for each dot. For example, one song "One" with a level 4
    // holding a dot at 0.2, position 1 gives "One|<wav>|<png> L4:0.2@1,\n". Comparing two such
    // texts shows whether any song field, level or dot changed.
    QString text;
    for (qint32 i = 0; i < project.songCount(); ++i) {
        const TRhythmInfo *s = project.song(i);
        text += s->musicName + "|" + s->musicFile + "|" + s->musicIcon;
        for (qint32 l = 0; l < s->levelCount(); ++l) {
            const TLevelInfo *level = s->levelInfo(l);
            text += QString(" L%1:").arg(level->level);
            for (qint32 d = 0; d < level->dotCount(); ++d)
                text += QString("%1@%2,").arg(level->dotInfo(d)->dotTime).arg(level->dotInfo(d)->dotPosition);
        }
        text += "\n";
    }
    return text;
}

TEST_F(WizardTest, BuildGameFromTheDemoSongsGivesAPackageTheAndroidToolsAccept)
{
    // The demo project ships in the program folder; without it the rest of the test has nothing to
    // build.
    const QString demoPath = ProgramFolder() + "Demo/Demo.xml";
    ASSERT_TRUE(QFileInfo::exists(demoPath));
    TUser settings;
    TfrmMain window(settings);
    window.show();
    // The scripted open dialog answers with the demo path, so actLoadProject loads it with no real
    // file dialog.
    dialogs.openAnswers = {{demoPath}};
    child<QAction>(&window, "actLoadProject")->trigger();
    TProject &project = window.project();
    ASSERT_EQ(project.songCount(), 3);
    ASSERT_EQ(settings.ApplicationName, QStringLiteral("Pulsora Demo"));
    // The text and the song pointers are both taken before the build. Afterwards the test checks
    // that the same objects are still there and that their contents are unchanged.
    const QString songsBefore = describe(project);
    QList<TRhythmInfo *> songObjects;
    for (qint32 i = 0; i < project.songCount(); ++i)
        songObjects << project.song(i);

    QStringList pagesSeen;
    QString failure;
    // Triggering actBuild blocks in the wizard's modal loop. A zero-delay timer fires inside that
    // loop, so this lambda drives the open wizard. The locals captured by reference outlive it,
    // because trigger returns only after the wizard has closed.
    QTimer::singleShot(0, [&] {
        TfrmPublish *wizard = openWizard();
        if (!wizard) {
            failure = "the wizard did not open";
            return;
        }
        // Whatever happens below, the modal loop must end.
        struct Close {
            TfrmPublish *w;
            ~Close() { if (w->isVisible()) w->done(QDialog::Rejected); }
        } close{wizard};
        // Records each page reached and, on a mismatch, puts the scripted dialogs' messages into
        // the failure text. A wrong page is usually explained by a message box the wizard showed.
        auto at = [&](int page) {
            pagesSeen << QString::number(wizard->currentPage());
            if (wizard->currentPage() != page)
                failure = QString("expected page %1, messages: %2").arg(page).arg(dialogs.messages().join("; "));
            return wizard->currentPage() == page;
        };
        auto next = [&] { QTest::mouseClick(child<QPushButton>(wizard, "btnNext"), Qt::LeftButton); };
        auto typeInto = [&](const char *name, const QString &text) {
            QLineEdit *e = child<QLineEdit>(wizard, name);
            e->setFocus();
            e->selectAll();
            QTest::keyClicks(e, text);
        };
        // SetUp emptied the documents folder, so no key store exists and the first page proposes a
        // new one.
        if (!at(TfrmPublish::pgSelectKeystore))
            return;
        next();
        if (!at(TfrmPublish::pgNewKey))
            return;
        typeInto("edtNewPassword", "demo-pass-1");
        typeInto("edtNewConfirm", "demo-pass-1");
        next();
        if (!at(TfrmPublish::pgCreateAndSign))
            return;
        // Next on the package page builds and signs the package; the result page follows only when
        // both succeed.
        next();
        if (!at(TfrmPublish::pgSignResult))
            return;
        QTest::mouseClick(child<QPushButton>(wizard, "btnOK"), Qt::LeftButton);
    });
    child<QAction>(&window, "actBuild")->trigger();
    ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
    // The numbers are currentPage() values. Page 1 never appears because a new store goes straight
    // to the new-key page.
    EXPECT_EQ(pagesSeen, (QStringList{"0", "2", "3", "4"}));

    // The songs are the project's as before and unchanged. The package settings the
    // wizard stored belong to the project file, so the project now has changes to save.
    ASSERT_EQ(project.songCount(), songObjects.size());
    // Pointer equality: the build kept the project's own song objects rather than replacing them.
    for (qint32 i = 0; i < project.songCount(); ++i)
        EXPECT_EQ(project.song(i), songObjects[i]);
    EXPECT_EQ(describe(project), songsBefore);
    EXPECT_TRUE(project.isModified());
    EXPECT_TRUE(child<QAction>(&window, "actSaveProject")->isEnabled());

    // The wizard writes the package path into the user settings, which is where the test reads it
    // from.
    const QString apk = settings.apkPath;
    EXPECT_EQ(apk, getDocumentPath() + "Applications/Pulsora Demo.apk");
    ASSERT_TRUE(QFileInfo::exists(apk));
    const ToolRun verify = runProgram("apksigner", {"verify", "-v", apk});
    EXPECT_EQ(verify.exitCode, 0) << verify.output.toStdString();
    // "-c 4" only checks that the package's entries are aligned to 4 bytes; it does not rewrite
    // the file.
    const ToolRun aligned = runProgram("zipalign", {"-c", "4", apk});
    EXPECT_EQ(aligned.exitCode, 0) << aligned.output.toStdString();
    const ToolRun badging = runProgram("aapt", {"dump", "badging", apk});
    ASSERT_EQ(badging.exitCode, 0) << badging.output.toStdString();
    EXPECT_TRUE(badging.output.contains("package: name='com.vexlo.musicgame.pulsorademo' versionCode='1' "
                                        "versionName='1.0'")) << badging.output.toStdString();
    EXPECT_TRUE(badging.output.contains("application-label:'Pulsora Demo'")) << badging.output.toStdString();
    EXPECT_TRUE(badging.output.contains("launchable-activity:")) << badging.output.toStdString();
}

} // namespace
