/*
 * Shared fixture for the rhythm editor tests. SetUp builds a two-level song in memory, and open()
 * creates the TfrmRhythm window around a TScriptedPlayer, hands it the song, opens it and makes
 * the window active. The window owns the player while the fixture keeps a raw pointer to it, so
 * tests drive playback through player and read the results through helpers that find widgets and
 * actions by object name. answerLevelDialog must be called before the action that opens the level
 * dialog, because that dialog runs its own modal loop and blocks the test until it is answered.
 */
#pragma once
// The rhythm editor on a scripted player, with a song of two levels, and helpers
// that read what the window shows.
#include "GuiTestSupport.h"
#include "ScriptedPlayer.h"
#include "uFrmRhythm.h"
#include "uFrmSelectLevel.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace editortest {

using testsupport::action;
using testsupport::child;
using testsupport::waitFor;

// A dot as compared in tests; the defaulted equality and the stream operator let gtest compare
// vectors of dots and print them on failure.
struct Dot {
    double time;
    qint32 lane;
    bool operator==(const Dot &) const = default;
};
inline std::ostream &operator<<(std::ostream &os, const Dot &d) { return os << "{" << d.time << ", " << d.lane << "}"; }

inline std::vector<Dot> dotsOf(const TLevelInfo *level)
{
    std::vector<Dot> out;
    // A null level gives an empty vector, because the loop condition checks level before reading
    // its count.
    for (qint32 i = 0; level && i < level->dotCount(); ++i)
        out.push_back({level->dotInfo(i)->dotTime, level->dotInfo(i)->dotPosition});
    return out;
}

// Answers the next level dialog from inside its own modal loop: a click on star
// (1 to 5) at x, then OK or Cancel. A star of 0 clicks nothing.
inline void answerLevelDialog(int star, int x, bool ok, qint32 *shownLevel = nullptr)
{
    // The timer has no parent and is started before the dialog opens, so it keeps firing inside
    // the dialog's modal loop and checks the active modal widget every 5 ms.
    auto *poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, poll, [=] {
        auto *dialog = qobject_cast<TfrmSelectLevel *>(QApplication::activeModalWidget());
        // Ticks that come before the level dialog is up do nothing.
        if (!dialog)
            return;
        // Stopping first makes sure the dialog is answered only once, and deleteLater frees the
        // parentless timer after this handler returns.
        poll->stop();
        poll->deleteLater();
        // Records the level the dialog shows before any click changes it.
        if (shownLevel)
            *shownLevel = dialog->level();
        // The image for star n is named imgLevel with twice n, so star 3 clicks imgLevel6; x picks
        // where along that image the click lands, at height 15.
        if (star > 0)
            QTest::mouseClick(dialog->findChild<QWidget *>(QStringLiteral("imgLevel%1").arg(2 * star)), Qt::LeftButton,
                              {}, QPoint(x, 15));
        QTest::mouseClick(dialog->findChild<QPushButton *>(ok ? QStringLiteral("btnOK") : QStringLiteral("btnCancel")),
                          Qt::LeftButton);
    });
    poll->start(5);
}

class EditorTest : public ::testing::Test {
protected:
    // Level 0 (4 half stars): dots at 1.0 s, 2.5 s and 25.5 s; level 1 (8): one dot at 3.0 s.
    void SetUp() override
    {
        song.musicName = QStringLiteral("Test song");
        song.musicFile = QStringLiteral("/songs/test.wav");
        auto first = std::make_unique<TLevelInfo>(4);
        first->addDot(std::make_unique<TDotInfo>(1.0, 1));
        first->addDot(std::make_unique<TDotInfo>(2.5, 2));
        first->addDot(std::make_unique<TDotInfo>(25.5, 3));
        song.addLevel(std::move(first));
        auto second = std::make_unique<TLevelInfo>(8);
        second->addDot(std::make_unique<TDotInfo>(3.0, 0));
        song.addLevel(std::move(second));
    }

    // The scripted player moves into the window, so player is a borrowed pointer that is valid
    // only while frm lives; lengthMs sets its songLength.
    void open(qint64 lengthMs = 60000)
    {
        auto scripted = std::make_unique<TScriptedPlayer>();
        scripted->songLength = lengthMs;
        player = scripted.get();
        frm = std::make_unique<TfrmRhythm>(nullptr, std::move(scripted));
        frm->setRhythmInfo(&song);
        QString error;
        // A failed openSong stops the test and prints the editor's error text.
        ASSERT_TRUE(frm->openSong(&error)) << error.toStdString();
        frm->show();
        activate();
    }
    // Keys reach the window's shortcuts only while it is the active window.
    void activate()
    {
        frm->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(frm.get()));
    }

    QTreeView *dotList() { return child<QTreeView>(frm.get(), "lvDots"); }
    QListWidget *levels() { return child<QListWidget>(frm.get(), "iemLevels"); }
    QWidget *preview() { return child<QWidget>(frm.get(), "imgPreview"); }
    QLineEdit *timeBox() { return child<QLineEdit>(frm.get(), "edtTime"); }
    QComboBox *laneBox() { return child<QComboBox>(frm.get(), "cbbPosition"); }
    QString pageText() { return child<QLabel>(frm.get(), "lblCurrentPage")->text(); }
    QString timeText() { return child<QLabel>(frm.get(), "lblTime")->text(); }
    void trigger(const char *name) { action(frm.get(), name)->trigger(); }
    bool enabled(const char *name) { return action(frm.get(), name)->isEnabled(); }

    // The rows of the dot list as shown: "time|Position".
    QStringList rows()
    {
        QStringList out;
        const QAbstractItemModel *m = dotList()->model();
        for (int r = 0; r < m->rowCount(); ++r)
            out << m->index(r, 0).data().toString() + "|" + m->index(r, 1).data().toString();
        return out;
    }
    int selectedRow()
    {
        const QModelIndexList selected = dotList()->selectionModel()->selectedRows();
        // -1 means no row is selected.
        return selected.isEmpty() ? -1 : selected.first().row();
    }
    void clickRow(int row)
    {
        QTreeView *list = dotList();
        // Clicks the middle of the row's first cell, in viewport coordinates, as a user would.
        const QRect r = list->visualRect(list->model()->index(row, 0));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, r.center());
    }
    void clickLevel(int index)
    {
        QListWidget *list = levels();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(index)).center());
    }
    // Plays from where the player stands and lets the editor's timer show position ms.
    void playTo(qint64 ms)
    {
        // Play is triggered only while stopped, so consecutive calls keep playing without pressing
        // the action again.
        if (!player->playing())
            trigger("actPlayMusic");
        player->setPosition(ms);
        // The slider moves only when the editor's timer picks up the new position, so the test
        // waits until it shows exactly ms.
        ASSERT_TRUE(waitFor([&] { return child<QSlider>(frm.get(), "tbMusic")->value() == ms; }));
    }
    // Converting to RGB32 puts every grab in one pixel format so pictures can be compared.
    QImage previewPicture() { return preview()->grab().toImage().convertToFormat(QImage::Format_RGB32); }

    // Members are destroyed in reverse order, so frm goes first, before song, which it points to,
    // and before dialogs.
    testsupport::ScriptedDialogs dialogs;
    TRhythmInfo song;
    TScriptedPlayer *player = nullptr;
    std::unique_ptr<TfrmRhythm> frm;
};

} // namespace editortest
