// Pictures of the windows over the demo project, for the README and for a look
// before a window is called done: <build>/screenshots/.
#include "AppUtils.h"
#include "GuiTestSupport.h"
#include "TestSupport.h"
#include "uFrmInterface.h"
#include "uMain.h"
#include "uWinAbout.h"
#include "uUserConfig.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QTableWidget>
#include <QToolButton>
#include <gtest/gtest.h>

#include <algorithm>

using namespace testsupport;

namespace {

QString shotPath(const QString &name)
{
    const QString dir = programDir() + "/../screenshots";
    QDir().mkpath(dir);
    return QDir::cleanPath(dir + "/" + name);
}

// A first start: no songs, and the detail panel shows the default song icon.
TEST(Screenshots, MainWindowEmpty)
{
    ScriptedDialogs dialogs;
    TUser user;
    TfrmMain window(user);
    window.resize(1100, 700);
    window.show();
    QApplication::processEvents();
    EXPECT_TRUE(child<QLabel>(&window, "lblEmptyList")->isVisible());
    const QPixmap icon = child<QLabel>(&window, "imgMusicIcon")->pixmap();
    ASSERT_FALSE(icon.isNull());
    // The picture's own pixels, compared premultiplied as the pixmap keeps them.
    const QImage shown = icon.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage file = QImage(programDir() + "/icons/music.png").convertToFormat(QImage::Format_ARGB32_Premultiplied);
    ASSERT_EQ(shown.size(), file.size());
    int worst = 0;
    for (int y = 0; y < file.height(); ++y)
        for (int x = 0; x < file.width(); ++x) {
            const QRgb a = shown.pixel(x, y), b = file.pixel(x, y);
            if (qAlpha(b) == 0)
                continue;
            worst = std::max({worst, qAbs(qRed(a) - qRed(b)), qAbs(qGreen(a) - qGreen(b)),
                              qAbs(qBlue(a) - qBlue(b)), qAbs(qAlpha(a) - qAlpha(b))});
        }
    EXPECT_LE(worst, 2);
    ASSERT_TRUE(window.grab().toImage().save(shotPath("main-window-empty.png")));
    EXPECT_TRUE(dialogs.messages().isEmpty());
}

TEST(Screenshots, MainWindowWithTheDemoProject)
{
    const QString demo = programDir() + "/Demo/Demo.xml";
    ASSERT_TRUE(QFile::exists(demo));
    ScriptedDialogs dialogs;
    TUser user;
    TfrmMain window(user);
    window.resize(1100, 700);
    window.show();
    ASSERT_TRUE(window.readProject(demo));
    window.songList()->selectRow(0);
    QApplication::processEvents();
    const QImage shot = window.grab().toImage();
    ASSERT_TRUE(shot.save(shotPath("main-window.png")));
    // The picture shows the window, not an empty frame: the list has rows with text.
    EXPECT_EQ(window.songList()->rowCount(), 3);
    EXPECT_FALSE(child<QLabel>(&window, "lblEmptyList")->isVisible());
    EXPECT_GT(shot.width(), 1000);

    // Too narrow for the tool bar: the rest of it sits behind the extension arrow.
    window.resize(400, 500);
    QApplication::processEvents();
    auto *more = window.findChild<QToolButton *>(QStringLiteral("qt_toolbar_ext_button"));
    ASSERT_NE(more, nullptr);
    EXPECT_TRUE(waitFor([more] { return more->isVisible(); }, 3000));
    EXPECT_FALSE(more->icon().isNull());
    ASSERT_TRUE(window.grab().toImage().save(shotPath("main-window-narrow.png")));
    EXPECT_TRUE(dialogs.messages().isEmpty());
}

TEST(Screenshots, InterfaceSettingsAndAbout)
{
    ScriptedDialogs dialogs;
    TUser user;
    {
        TfrmInterface settings(user);
        settings.show();
        QApplication::processEvents();
        ASSERT_TRUE(settings.grab().toImage().save(shotPath("interface-settings.png")));
    }
    TfrmAbout about;
    about.show();
    QApplication::processEvents();
    ASSERT_TRUE(about.grab().toImage().save(shotPath("about.png")));
}

} // namespace
