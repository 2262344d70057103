// "Try the game" and "Try this level" from the windows: the game is written and
// served, and the desktop is asked to open its address.
#include "AppUtils.h"
#include "GuiTestSupport.h"
#include "TestSupport.h"
#include "uFrmRhythm.h"
#include "uLanguage.h"
#include "uMain.h"
#include "uPreviewServer.h"
#include "uUserConfig.h"

#include <QAction>
#include <QApplication>
#include <QEventLoop>
#include <QListWidget>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTableWidget>
#include <QTimer>
#include <gtest/gtest.h>

using namespace testsupport;

namespace {

QByteArray fetch(const QUrl &url, int *status)
{
    QNetworkAccessManager net;
    QNetworkReply *reply = net.get(QNetworkRequest(url));
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    *status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray body = reply->readAll();
    reply->deleteLater();
    return body;
}

class TryGameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window = std::make_unique<TfrmMain>(user);
        window->show();
        dialogs.openAnswers = {{programDir() + "/Demo/Demo.xml"}};
        action(window.get(), "actLoadProject")->trigger();
        ASSERT_EQ(window->project().songCount(), 3);
    }
    ScriptedDialogs dialogs;
    TUser user;
    std::unique_ptr<TfrmMain> window;
};

TEST_F(TryGameTest, TryTheGameServesTheGameAndOpensItsAddress)
{
    EXPECT_TRUE(action(window.get(), "actTryGame")->isEnabled());
    action(window.get(), "actTryGame")->trigger();
    ASSERT_EQ(dialogs.opened.size(), 1) << dialogs.messages().join("; ").toStdString();
    const QUrl address = dialogs.opened.first();
    EXPECT_EQ(address.host(), QStringLiteral("127.0.0.1"));
    EXPECT_TRUE(address.fragment().isEmpty());
    int status = 0;
    const QByteArray page = fetch(address, &status);
    EXPECT_EQ(status, 200);
    EXPECT_TRUE(page.contains("<html")) << page.left(200).toStdString();
    // The songs went out as a build writes them.
    const QByteArray songs = fetch(address.resolved(QUrl("../musics.xml")), &status);
    EXPECT_EQ(status, 200);
    EXPECT_TRUE(songs.contains("Neon Drive"));

    // A missing song is the build's message, and nothing is served any more.
    window->project().song(1)->musicFile = programDir() + "/Demo/gone.wav";
    action(window.get(), "actTryGame")->trigger();
    ASSERT_EQ(dialogs.messages().size(), 1);
    EXPECT_TRUE(dialogs.messages().first().contains("gone.wav"));
    EXPECT_EQ(dialogs.opened.size(), 1);
    EXPECT_FALSE(window->previewServer()->isServing());
}

TEST_F(TryGameTest, TryThisLevelInTheEditorOpensTheGameInThatLevel)
{
    window->songList()->selectRow(1);
    QString failure = QStringLiteral("the editor did not open");
    // The editor opens its song before it shows: act once it is the modal window.
    QTimer poll;
    int tries = 0;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *editor = qobject_cast<TfrmRhythm *>(QApplication::activeModalWidget());
        if (!editor || !editor->isVisible()) {
            if (++tries > 500)
                poll.stop();
            return;
        }
        poll.stop();
        failure.clear();
        QAction *tryLevel = editor->findChild<QAction *>("actTryLevel");
        auto *levels = editor->findChild<QListWidget *>("iemLevels");
        if (!tryLevel || !levels) {
            failure = "no Try this level";
            editor->reject();
            return;
        }
        // The second level of "Slow Glow".
        levels->setCurrentRow(1);
        tryLevel->trigger();
        editor->reject();
    });
    poll.start(20);
    action(window.get(), "actEditGameLevels")->trigger();
    ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
    ASSERT_EQ(dialogs.opened.size(), 1) << dialogs.messages().join("; ").toStdString();
    EXPECT_EQ(dialogs.opened.first().fragment(), QStringLiteral("song=2&level=2"));
    // Trying a level changes nothing in the song.
    EXPECT_FALSE(window->project().isModified());
}

} // namespace
