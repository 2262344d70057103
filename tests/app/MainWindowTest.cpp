/*
 * Tests the main window, TfrmMain, by driving its actions through their object names and checking
 * the song table, the project's songs and its modified flag, and which commands are on. The
 * MainWindowTest fixture gives each test a shown, active window over a user configuration kept in
 * a temporary folder. A ScriptedDialogs member is loaded with answers before each command and
 * records every question, file dialog and opened address, so a test queues answers first and then
 * triggers the command. ClosingTest reuses the same fixture for the close and exit cases, and two
 * plain tests build their own window to check startup and translation.
 */
#include "AppUtils.h"
#include "GuiTestSupport.h"
#include "TestSupport.h"
#include "uLanguage.h"
#include "uMain.h"
#include "uMainStars.h"
#include "uUserConfig.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>
#include <memory>

using namespace testsupport;

namespace {

// A fresh window over a user configuration of its own, shown as the program shows it.
class MainWindowTest : public ::testing::Test {
protected:
    // The user configuration is made first because the window is built over it, and it must
    // outlive the window. The window is shown and made active so that setFocus and the simulated
    // key presses in later tests reach its widgets.
    void SetUp() override
    {
        // The configuration lives in the temporary folder, so closing tests can look for the
        // UserConfig.xml it writes there.
        user = std::make_unique<TUser>(dir.file(QStringLiteral("UserConfig")));
        window = std::make_unique<TfrmMain>(*user);
        window->show();
        QApplication::setActiveWindow(window.get());
        list = window->songList();
    }
    void TearDown() override
    {
        // Nothing to save any more: the test decides what closing does.
        window->project().setModified(false);
        window->hide();
    }

    // Column 1 of the table holds the song's name; column 0 holds its path and column 2 its icon.
    // The names are read top to bottom.
    QStringList names() const
    {
        QStringList out;
        for (int r = 0; r < list->rowCount(); ++r)
            out << list->item(r, 1)->text();
        return out;
    }
    // selectedRows gives one index for each fully selected row, in the order they were selected,
    // so the rows are sorted to make comparisons independent of that order.
    QList<int> selected() const
    {
        QList<int> rows;
        for (const QModelIndex &i : list->selectionModel()->selectedRows())
            rows << i.row();
        std::sort(rows.begin(), rows.end());
        return rows;
    }
    // Each letter becomes "<letter>.mp3" in the temporary folder, and the song takes the file's
    // base name, so names() returns the same letters. The files need not exist: a missing file is
    // still added, only shown in red.
    void addSongs(const QStringList &letters)
    {
        for (const QString &l : letters)
            window->addMusicFile(dir.file(l + QStringLiteral(".mp3")));
    }
    // The old selection is cleared first so the given rows replace it. Rows widens each index to
    // its whole row, which selectedRows() needs in order to count it.
    void select(const QList<int> &rows)
    {
        list->clearSelection();
        for (int r : rows)
            list->selectionModel()->select(list->model()->index(r, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    bool saveEnabled() { return action(window.get(), QStringLiteral("actSaveProject"))->isEnabled(); }
    void trigger(const char *name) { action(window.get(), QLatin1String(name))->trigger(); }

    // Members are destroyed in reverse order, so the window goes before the dialogs and the
    // folder. Any question asked while it closes still finds its scripted answers, and the files
    // are still there.
    TempDir dir;
    ScriptedDialogs dialogs;
    std::unique_ptr<TUser> user;
    std::unique_ptr<TfrmMain> window;
    QTableWidget *list = nullptr;
};

// One row-move case: the songs, the rows selected, the command, its expected state, and the names
// and selection afterwards.
struct MoveCase {
    const char *rows;      // initial song names, one letter each
    QList<int> selection;
    const char *command;   // "up" or "down"
    bool enabled;          // the command's state before running it
    const char *after;
    QList<int> selectedAfter;
};

TEST_F(MainWindowTest, MovesBlocksOfSelectedRowsOnePlace)
{
    // For "ABCD" with rows 1 and 2 selected, "up" lifts the block B,C one place over A, giving
    // "BCAD", and the selection follows to rows 0 and 1. For "ABCD" with rows 0 and 2 and "down",
    // each selected row swaps with the row below, giving "BADC" with rows 1 and 3 selected. In
    // every case here the command is on exactly when the first selected row can step that way.
    const MoveCase cases[] = {
        {"ABCD", {1, 2}, "up", true, "BCAD", {0, 1}},
        {"ABC", {1, 2}, "down", true, "ABC", {1, 2}},
        {"ABC", {2}, "up", true, "ACB", {1}},
        {"ABC", {2}, "down", false, "ABC", {2}},
        {"ABC", {0}, "up", false, "ABC", {0}},
        {"ABCD", {0, 2}, "down", true, "BADC", {1, 3}},
        {"ABCD", {0, 3}, "up", false, "ABCD", {0, 3}},
        {"ABCD", {1, 3}, "up", true, "BADC", {0, 2}},
    };
    for (const MoveCase &c : cases) {
        SCOPED_TRACE(std::string(c.rows) + " " + c.command);
        // The project and the table are emptied separately so both start each case with no rows,
        // and the flag is reset so the final check sees only what the move did.
        window->project().clearSongs();
        list->setRowCount(0);
        addSongs(QString::fromLatin1(c.rows).split(QString(), Qt::SkipEmptyParts));
        window->project().setModified(false);
        select(c.selection);
        // The command is compared as a std::string because comparing two char pointers with ==
        // would compare addresses, not text.
        QAction *a = action(window.get(), QLatin1String(c.command == std::string("up") ? "actMusicMoveup"
                                                                                        : "actMusicMovedown"));
        EXPECT_EQ(a->isEnabled(), c.enabled);
        a->trigger();
        EXPECT_EQ(names().join(QString()), QLatin1String(c.after));
        EXPECT_EQ(selected(), c.selectedAfter);
        // The songs move with their rows.
        for (int r = 0; r < list->rowCount(); ++r)
            EXPECT_EQ(window->project().song(r)->musicName, list->item(r, 1)->text());
        // A command that is off does not run, so it marks nothing.
        EXPECT_EQ(window->project().isModified(), c.enabled);
    }
}

// Delete is tried in three settings: with the focus in the name box, from the list answered No,
// and from the list answered Yes.
TEST_F(MainWindowTest, DeleteActsOnlyFromTheListAndAsksFirst)
{
    addSongs({"A", "B", "C"});
    select({1});
    // Focus in the name box: the Delete command belongs to the text there.
    window->findChild<QLineEdit *>(QStringLiteral("edtMusicName"))->setFocus();
    // The Delete command does nothing while the name box has focus, not even ask its question.
    trigger("actDeleteMusic");
    EXPECT_EQ(names(), QStringList({"A", "B", "C"}));
    EXPECT_TRUE(dialogs.questions().isEmpty());

    list->setFocus();
    // The answer is queued before the trigger because the question is answered from the script
    // while the command runs.
    dialogs.answers = {QMessageBox::No};
    trigger("actDeleteMusic");
    EXPECT_EQ(names(), QStringList({"A", "B", "C"}));
    // A No still shows exactly one question, text 98, and removes nothing.
    EXPECT_EQ(dialogs.questions(), QStringList{MessageText(98)});

    // The flag is reset so the check below shows the delete itself set it.
    window->project().setModified(false);
    select({0, 2});
    dialogs.answers = {QMessageBox::Yes};
    trigger("actDeleteMusic");
    EXPECT_EQ(names(), QStringList({"B"}));
    EXPECT_EQ(window->project().songCount(), 1);
    EXPECT_TRUE(window->project().isModified());
    EXPECT_TRUE(saveEnabled());

    // Deleting the last song leaves an empty project that counts as unmodified, so Save and Build
    // both go off.
    select({0});
    dialogs.answers = {QMessageBox::Yes};
    trigger("actDeleteMusic");
    EXPECT_EQ(list->rowCount(), 0);
    EXPECT_EQ(window->project().songCount(), 0);
    EXPECT_FALSE(window->project().isModified());
    EXPECT_FALSE(saveEnabled());
    EXPECT_FALSE(action(window.get(), QStringLiteral("actBuild"))->isEnabled());
}

// The same key edits text in the name box but deletes songs in the list.
TEST_F(MainWindowTest, DeleteKeyInTheListDeletesAndInTheNameBoxEdits)
{
    addSongs({"A", "B"});
    select({0});
    auto *name = window->findChild<QLineEdit *>(QStringLiteral("edtMusicName"));
    name->setFocus();
    name->setCursorPosition(0);
    // With the cursor at 0, Delete removes the first letter, and the edit goes straight through to
    // column 1 of the selected row.
    QTest::keyClick(name, Qt::Key_Delete);
    EXPECT_EQ(list->item(0, 1)->text(), QStringLiteral(""));  // "A" lost its only letter
    EXPECT_EQ(list->rowCount(), 2);

    list->setFocus();
    dialogs.answers = {QMessageBox::Yes};
    QTest::keyClick(list, Qt::Key_Delete);
    EXPECT_EQ(list->rowCount(), 1);
}

// The first Clear is refused and keeps both rows. The second is accepted, so two questions have
// been recorded, the last one text 99. The project's path survives the clear.
TEST_F(MainWindowTest, ClearEmptiesTheListKeepsThePathAndClearsTheFlag)
{
    addSongs({"A", "B"});
    window->project().setProjectPath(dir.file("p.xml"));
    dialogs.answers = {QMessageBox::No};
    trigger("actClearMusic");
    EXPECT_EQ(list->rowCount(), 2);
    dialogs.answers = {QMessageBox::Yes};
    trigger("actClearMusic");
    ASSERT_EQ(dialogs.questions().size(), 2);
    EXPECT_EQ(dialogs.questions().last(), MessageText(99));
    EXPECT_EQ(list->rowCount(), 0);
    EXPECT_EQ(window->project().songCount(), 0);
    EXPECT_FALSE(window->project().isModified());
    EXPECT_FALSE(saveEnabled());
    EXPECT_EQ(window->project().projectPath(), dir.file("p.xml"));
}

TEST_F(MainWindowTest, AddingFromTheDialogSkipsOggButSetsTheFlag)
{
    // A single open dialog returns two files, but only the mp3 becomes a song. The ogg is still
    // remembered as the last music file, and the dialog's filter offers *.ogg.
    dialogs.openAnswers = {{dir.file("song.mp3"), dir.file("tune.ogg")}};
    trigger("actAddMusicFiles");
    ASSERT_EQ(list->rowCount(), 1);
    EXPECT_EQ(list->item(0, 0)->text(), dir.file("song.mp3"));
    EXPECT_EQ(list->item(0, 1)->text(), QStringLiteral("song"));
    EXPECT_EQ(list->item(0, 2)->text(), defaultMusicIcon());
    EXPECT_TRUE(window->project().isModified());
    EXPECT_EQ(user->musicFile, dir.file("tune.ogg"));
    EXPECT_TRUE(dialogs.asked.first().filter.contains("*.ogg"));

    // A cancelled dialog changes nothing.
    window->project().setModified(false);
    // One answer made of an empty list stands for a cancelled dialog.
    dialogs.openAnswers = {{}};
    trigger("actAddMusicFiles");
    EXPECT_EQ(list->rowCount(), 1);
    EXPECT_FALSE(window->project().isModified());
}

// The folder holds upper-case WAV, wma, txt and hidden files, plus a subfolder whose name ends in
// .mp3. The result shows the extension check ignores case, the txt file and the subfolder are left
// out, nothing inside the subfolder is read, and ".hidden.mp3" gives the name ".hidden". The names
// are sorted because directory order is not fixed.
TEST_F(MainWindowTest, AddingAFolderTakesItsMusicFilesOnly)
{
    for (const char *n : {"a.mp3", "b.WAV", "c.txt", "d.wma", ".hidden.mp3"})
        writeFile(dir.file(QStringLiteral("music/") + QLatin1String(n)), "x");
    QDir().mkpath(dir.file("music/sub.mp3"));
    writeFile(dir.file("music/sub.mp3/e.mp3"), "x");
    dialogs.folderAnswers = {dir.file("music")};
    trigger("actAddMusicFolder");
    QStringList got = names();
    got.sort();
    EXPECT_EQ(got, QStringList({".hidden", "a", "b", "d"}));
    EXPECT_EQ(user->musicFolder, dir.file("music"));
    EXPECT_EQ(dialogs.asked.first().text, MessageText(119));
    // The next folder dialog starts where this one ended.
    dialogs.folderAnswers = {QString()};
    trigger("actAddMusicFolder");
    EXPECT_EQ(dialogs.asked.last().folder, dir.file("music"));
}

// The folder and the text file are dropped along with the mp3s and are ignored. The mp3s are added
// in drop order, 3, 1, 2, not sorted, even though none of them exist.
TEST_F(MainWindowTest, DroppedMusicFilesAreAddedInOrderOthersIgnored)
{
    QDir().mkpath(dir.file("folder"));
    writeFile(dir.file("notes.txt"), "x");
    // The test owns the mime data: the events only point at it, so it is deleted after both have
    // been sent.
    auto *mime = new QMimeData;
    mime->setUrls({QUrl::fromLocalFile(dir.file("folder")), QUrl::fromLocalFile(dir.file("notes.txt")),
                   QUrl::fromLocalFile(dir.file("3.mp3")), QUrl::fromLocalFile(dir.file("1.mp3")),
                   QUrl::fromLocalFile(dir.file("2.mp3"))});
    const QPoint at = list->viewport()->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window.get(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(at), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window.get(), &drop);
    EXPECT_EQ(names(), QStringList({"3", "1", "2"}));
    EXPECT_TRUE(action(window.get(), QStringLiteral("actBuild"))->isEnabled());
    EXPECT_TRUE(window->project().isModified());
    delete mime;
}

// With two rows selected, the name box shows the first selected song, and edits and the chosen
// icon go to that song alone.
TEST_F(MainWindowTest, NameBoxAndIconBrowseChangeTheFirstSelectedSongOnly)
{
    addSongs({"A", "B"});
    window->project().setModified(false);
    select({0, 1});
    auto *name = window->findChild<QLineEdit *>(QStringLiteral("edtMusicName"));
    EXPECT_EQ(name->text(), QStringLiteral("A"));
    name->setFocus();
    name->selectAll();
    QTest::keyClicks(name, QStringLiteral("Intro"));
    EXPECT_EQ(list->item(0, 1)->text(), QStringLiteral("Intro"));
    EXPECT_EQ(window->project().song(0)->musicName, QStringLiteral("Intro"));
    EXPECT_EQ(window->project().song(1)->musicName, QStringLiteral("B"));
    EXPECT_TRUE(window->project().isModified());

    const QString icon = dir.file("icon.png");
    // A real 48 by 48 PNG is written so the chosen icon is a loadable picture.
    QImage(48, 48, QImage::Format_RGB32).save(icon);
    dialogs.openAnswers = {{icon}};
    window->findChild<QToolButton *>(QStringLiteral("btnBrowse"))->click();
    EXPECT_EQ(window->project().song(0)->musicIcon, icon);
    EXPECT_EQ(list->item(0, 2)->text(), icon);
    EXPECT_EQ(window->project().song(1)->musicIcon, defaultMusicIcon());
    // The chosen icon is also remembered in the user configuration, like the music file and
    // folder.
    EXPECT_EQ(user->musicIcon, icon);

    // Without a selection the box is read-only and Browse is off.
    list->clearSelection();
    EXPECT_TRUE(name->isReadOnly());
    EXPECT_TRUE(name->text().isEmpty());
    EXPECT_FALSE(window->findChild<QToolButton *>(QStringLiteral("btnBrowse"))->isEnabled());
}

TEST_F(MainWindowTest, ActionStatesFollowRowsAndSelection)
{
    // With no songs, Build, Clear, Game levels and Save are off, while Save As stays on.
    auto enabled = [this](const char *n) { return action(window.get(), QLatin1String(n))->isEnabled(); };
    EXPECT_FALSE(enabled("actBuild"));
    EXPECT_FALSE(enabled("actClearMusic"));
    EXPECT_FALSE(enabled("actEditGameLevels"));
    EXPECT_FALSE(enabled("actSaveProject"));
    EXPECT_TRUE(enabled("actSaveProjectAs"));
    addSongs({"A", "B"});
    EXPECT_TRUE(enabled("actBuild"));
    EXPECT_TRUE(enabled("actClearMusic"));
    EXPECT_FALSE(enabled("actDeleteMusic"));
    EXPECT_FALSE(enabled("actMusicMoveup"));
    // With two songs and row 1 selected, Move up is on and Move down is off, since row 1 is
    // already last.
    select({1});
    EXPECT_TRUE(enabled("actDeleteMusic"));
    EXPECT_TRUE(enabled("actEditGameLevels"));
    EXPECT_TRUE(enabled("actMusicMoveup"));
    EXPECT_FALSE(enabled("actMusicMovedown"));
    // The toolbar's buttons follow their actions.
    EXPECT_TRUE(window->findChild<QToolButton *>(QStringLiteral("btnSave"))->isEnabled());
    // The flag is changed directly here, so refreshActions is called before the Save button is
    // checked.
    window->project().setModified(false);
    window->refreshActions();
    EXPECT_FALSE(window->findChild<QToolButton *>(QStringLiteral("btnSave"))->isEnabled());
}

// Whatever the configuration held, a start resets the application name, the package prefix and the
// package name, keeps settings such as speed, and makes a Projects folder under the document path.
TEST(MainWindowStart, CaptionIsTheNewGameWhateverTheConfigurationHeld)
{
    TempDir dir;
    ScriptedDialogs dialogs;
    TUser user(dir.file("UserConfig"));
    user.ApplicationName = QStringLiteral("Old game");
    user.PackagePrefix = QStringLiteral("org.other.place");
    user.packageName = QStringLiteral("OLDNAME");
    user.speed = 222;
    TfrmMain window(user);
    window.show();
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Tunorama-New game"));
    EXPECT_EQ(user.ApplicationName, QStringLiteral("New game"));
    EXPECT_EQ(user.PackagePrefix, QStringLiteral("com.vexlo.musicgame"));
    EXPECT_NE(user.packageName, QStringLiteral("OLDNAME"));
    EXPECT_FALSE(user.packageName.isEmpty());
    EXPECT_EQ(user.speed, 222);
    EXPECT_TRUE(QDir(getDocumentPath() + "Projects").exists());
}

TEST_F(MainWindowTest, SavedProjectLoadsBackEqualAndCaptionShowsItsName)
{
    addSongs({"A", "B"});
    // The dots are added out of time order, 1.5 then 0.5, to check that they come back ordered by
    // time after the round trip.
    auto level = std::make_unique<TLevelInfo>(7);
    level->addDot(std::make_unique<TDotInfo>(1.5, 3));
    level->addDot(std::make_unique<TDotInfo>(0.5, 0));
    window->project().song(1)->addLevel(std::move(level));
    user->ApplicationName = QStringLiteral("Night Drive");
    user->VersionName = QStringLiteral("2.5");

    // "Save project" on a new project asks where, proposing the game's name in Projects.
    dialogs.saveAnswers = {dir.file("night")};
    // A new project has no path yet, so Save asks for one, proposing the game's name as an .xml
    // file in Projects. The answer "night" has no extension, and the file is written as night.xml.
    trigger("actSaveProject");
    ASSERT_EQ(dialogs.asked.size(), 1);
    EXPECT_EQ(dialogs.asked[0].kind, QStringLiteral("save"));
    EXPECT_EQ(dialogs.asked[0].folder, getDocumentPath() + "Projects/Night Drive.xml");
    const QString saved = dir.file("night.xml");
    EXPECT_TRUE(QFile::exists(saved));
    EXPECT_FALSE(window->project().isModified());
    EXPECT_EQ(window->project().projectPath(), saved);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Tunorama-Night Drive"));
    const QByteArray bytes = readFile(saved);

    // Load it into a changed window: the question comes first, then the file.
    dialogs.answers = {QMessageBox::No};
    dialogs.openAnswers = {{saved}};
    // Adding song C and changing the names makes the window differ from the file. Loading must
    // replace all of it, and the No answer turns down saving the changes first.
    addSongs({"C"});
    user->ApplicationName = QStringLiteral("Changed");
    user->VersionName = QStringLiteral("9.9");
    trigger("actLoadProject");
    ASSERT_FALSE(dialogs.questions().isEmpty());
    // The question names only the file, not its full path.
    EXPECT_EQ(dialogs.questions().last(), FormatMessage(72, {QStringLiteral("night.xml")}));
    EXPECT_EQ(names(), QStringList({"A", "B"}));
    EXPECT_EQ(user->ApplicationName, QStringLiteral("Night Drive"));
    EXPECT_EQ(user->VersionName, QStringLiteral("2.5"));
    EXPECT_EQ(user->loadProjectFile, saved);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Tunorama-Night Drive"));
    EXPECT_FALSE(window->project().isModified());
    EXPECT_TRUE(selected().isEmpty());
    const TLevelInfo *back = window->project().song(1)->levelInfo(0);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->level, 7);
    ASSERT_EQ(back->dotCount(), 2);
    // The 0.5 dot now comes first and the 1.5 dot, at position 3, second.
    EXPECT_EQ(back->dotInfo(0)->dotTime, 0.5);
    EXPECT_EQ(back->dotInfo(1)->dotPosition, 3);

    // Saved again unchanged, the file is the same to the byte.
    window->project().setModified(true);
    trigger("actSaveProject");
    EXPECT_EQ(readFile(saved), bytes);
}

// Save As onto an existing file asks text 77 with the full path. Answering No leaves the old
// contents, the flag and the empty path as they were.
TEST_F(MainWindowTest, SaveAsAsksBeforeReplacingAndNoWritesNothing)
{
    addSongs({"A"});
    writeFile(dir.file("there.xml"), "keep");
    dialogs.saveAnswers = {dir.file("there.xml")};
    dialogs.answers = {QMessageBox::No};
    trigger("actSaveProjectAs");
    EXPECT_EQ(dialogs.questions(), QStringList{FormatMessage(77, {dir.file("there.xml")})});
    EXPECT_EQ(readFile(dir.file("there.xml")), QByteArray("keep"));
    EXPECT_TRUE(window->project().isModified());
    EXPECT_TRUE(window->project().projectPath().isEmpty());
}

TEST_F(MainWindowTest, BrokenProjectLoadLeavesTheWindowAsItWas)
{
    addSongs({"A", "B"});
    user->ApplicationName = QStringLiteral("Mine");
    // The XML is cut off mid-tag, so reading it fails.
    writeFile(dir.file("broken.xml"), "<project><config><ApplicationName>X</Appl");
    dialogs.answers = {QMessageBox::No};
    dialogs.openAnswers = {{dir.file("broken.xml")}};
    trigger("actLoadProject");
    // Exactly one message reports the failure and names the file. The songs, the configuration and
    // the flag stay as they were before the load.
    ASSERT_EQ(dialogs.messages().size(), 1);
    EXPECT_TRUE(dialogs.messages().first().contains("broken.xml"));
    EXPECT_EQ(names(), QStringList({"A", "B"}));
    EXPECT_EQ(user->ApplicationName, QStringLiteral("Mine"));
    EXPECT_TRUE(window->project().isModified());
    EXPECT_TRUE(window->project().projectPath().isEmpty());
}

// Closing cases get a test group of their own over the same fixture.
class ClosingTest : public MainWindowTest {};

// Cancel keeps the window and writes no configuration. The question, text 74, names the game. No
// closes without saving the project but still writes the configuration, with the application name
// as CDATA.
TEST_F(ClosingTest, CancelKeepsTheWindowNoClosesAndWritesTheConfiguration)
{
    addSongs({"A"});
    const QString config = dir.file("UserConfig.xml");
    dialogs.answers = {QMessageBox::Cancel};
    EXPECT_FALSE(window->close());
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(QFile::exists(config));
    EXPECT_EQ(dialogs.questions(), QStringList{FormatMessage(74, {QStringLiteral("New game")})});

    dialogs.answers = {QMessageBox::No};
    EXPECT_TRUE(window->close());
    EXPECT_TRUE(QFile::exists(config));
    EXPECT_TRUE(readFile(config).contains("<ApplicationName><![CDATA[New game]]>"));
}

// Yes first saves the new project through a save dialog, then closes and writes the configuration.
TEST_F(ClosingTest, YesSavesThenCloses)
{
    addSongs({"A"});
    dialogs.answers = {QMessageBox::Yes};
    dialogs.saveAnswers = {dir.file("closing.xml")};
    EXPECT_TRUE(window->close());
    EXPECT_TRUE(QFile::exists(dir.file("closing.xml")));
    EXPECT_TRUE(QFile::exists(dir.file("UserConfig.xml")));
}

// Exit asks the same single question as closing. Cancel keeps the window, and No hides it and
// writes the settings.
TEST_F(ClosingTest, ExitAsksLikeClosingAndKeepsTheSettings)
{
    addSongs({"A"});
    dialogs.answers = {QMessageBox::Cancel};
    trigger("actExit");
    EXPECT_EQ(dialogs.questions().size(), 1);
    EXPECT_TRUE(window->isVisible());
    dialogs.answers = {QMessageBox::No};
    trigger("actExit");
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(QFile::exists(dir.file("UserConfig.xml")));
}

// A song whose file is missing gets a red name and a tooltip with its path on the path column. A
// song whose file exists has neither.
TEST_F(MainWindowTest, MissingMusicFileShowsInRedWithItsName)
{
    writeFile(dir.file("here.mp3"), "x");
    window->addMusicFile(dir.file("here.mp3"));
    window->addMusicFile(dir.file("gone.mp3"));
    const QColor here = list->item(0, 1)->foreground().color();
    const QColor gone = list->item(1, 1)->foreground().color();
    EXPECT_EQ(gone, QColor(0xC6, 0x28, 0x28));
    EXPECT_NE(here, gone);
    EXPECT_TRUE(list->item(1, 0)->toolTip().contains(dir.file("gone.mp3")));
    EXPECT_TRUE(list->item(0, 0)->toolTip().isEmpty());

    // A file that goes away while the author is elsewhere turns red on return.
    QFile::remove(dir.file("here.mp3"));
    // Activating the window checks the files again, so a file deleted in the meantime turns red.
    QEvent activate(QEvent::WindowActivate);
    QApplication::sendEvent(window.get(), &activate);
    EXPECT_EQ(list->item(0, 1)->foreground().color(), QColor(0xC6, 0x28, 0x28));
}

// Both addresses are recorded in dialogs.opened. Help is a local file in the program folder named
// by text 61 and must exist; Contact is an https address.
TEST_F(MainWindowTest, HelpAndContactOpenThroughTheDesktop)
{
    trigger("actHelp");
    trigger("actContact");
    ASSERT_EQ(dialogs.opened.size(), 2);
    EXPECT_EQ(dialogs.opened[0], QUrl::fromLocalFile(ProgramFolder() + MessageText(61)));
    EXPECT_TRUE(QFile::exists(dialogs.opened[0].toLocalFile()));
    EXPECT_EQ(dialogs.opened[1].scheme(), QStringLiteral("https"));
}

TEST_F(MainWindowTest, ConfigSdkAndAboutOpenTheirWindowsModally)
{
    for (const char *pair : {"actConfigInterface:frmInterface", "actSetAndroidSDK:frmSetAndroidSDK",
                             "actAbout:frmAbout"}) {
        const QStringList names = QString::fromLatin1(pair).split(':');
        SCOPED_TRACE(pair);
        QString seen;
        // The zero-delay timer fires once the modal window's own event loop runs. It records which
        // window is modal and closes it so trigger can return. If nothing modal appears, seen
        // stays empty and the check fails.
        QTimer::singleShot(0, [&] {
            if (QWidget *modal = QApplication::activeModalWidget()) {
                seen = modal->objectName();
                modal->close();
            }
        });
        action(window.get(), names[0])->trigger();
        EXPECT_EQ(seen, names[1]);
    }
}

TEST(MainWindowTranslation, LanguageFileChangesCaptionHintAndMenuEntry)
{
    TempDir dir;
    ScriptedDialogs dialogs;
    // A program folder of its own, with the real icons and one translation file.
    const QString program = dir.file("program/");
    QDir().mkpath(program + "Language");
    for (const QFileInfo &fi : QDir(ProgramFolder() + "icons").entryInfoList(QDir::Files))
        writeFile(program + "icons/" + fi.fileName(), readFile(fi.absoluteFilePath()));
    // The translation starts with a byte order mark, uses CRLF line ends and opens with a ";"
    // comment line. The upper-case ACTBUILD key checks that names match regardless of case, and
    // ".hint" sets the action's tooltip.
    const QString text = QStringLiteral("\uFEFF; Deutsch\r\nbtnLoad.Caption=Laden\r\n"
                                        "ACTBUILD.hint=Als Android-App bauen\r\n"
                                        "actMusicMoveup.Caption=Nach oben\r\nmnuFile.Caption=&Datei\r\n");
    QFile f(program + "Language/uMain.lng");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Each UTF-16 unit is two bytes, hence size times two, written in the host's order as the
    // leading mark records.
    f.write(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
    f.close();
    const QString saved = ProgramFolder();
    SetProgramFolder(program);
    TUser user;
    {
        // The window is scoped so it is destroyed before the program folder is restored.
        TfrmMain window(user);
        window.show();
        EXPECT_EQ(window.findChild<QToolButton *>("btnLoad")->text(), QStringLiteral("Laden"));
        EXPECT_EQ(action(&window, "actBuild")->toolTip(), QStringLiteral("Als Android-App bauen"));
        EXPECT_EQ(action(&window, "actMusicMoveup")->text(), QStringLiteral("Nach oben"));
        QMenu *edit = window.findChild<QMenu *>("mnuEdit");
        ASSERT_NE(edit, nullptr);
        // The translated action stays in the Edit menu, and the File menu's title is translated
        // too.
        EXPECT_TRUE(edit->actions().contains(action(&window, "actMusicMoveup")));
        EXPECT_EQ(window.findChild<QMenu *>("mnuFile")->title(), QStringLiteral("&Datei"));
    }
    SetProgramFolder(saved);
}

} // namespace
