// The Android SDK folder dialog, driven through its real widgets.
#include "AppUtils.h"
#include "GuiTestSupport.h"
#include "uFrmSetAndroidSDK.h"
#include "uUserConfig.h"

#include <QDir>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using testsupport::child;
using testsupport::ScriptedDialogs;

namespace {

class AndroidSdkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // The reference pictures come from the same SVG files at 20 by 20 pixels. The comparisons
        // below match the label only if it shows them at that size.
        good = QIcon(ProgramFolder() + QStringLiteral("icons/sdk_folder_good.svg")).pixmap(20, 20).toImage();
        bad = QIcon(ProgramFolder() + QStringLiteral("icons/sdk_folder_bad.svg")).pixmap(20, 20).toImage();
        ASSERT_FALSE(good.isNull());
        // If both icons rendered alike, every state check would pass no matter which one the
        // dialog showed.
        ASSERT_NE(good, bad);
    }

    // A folder under the temporary one holding the given files (empty files;
    // a name ending in "/" is a folder).
    QString folder(const QString &name, const QStringList &entries)
    {
        // Entries ending in "/" become folders; the others become empty files, with their parent
        // folders made first. Only the names matter to the dialog's check.
        const QString root = dir.filePath(name);
        EXPECT_TRUE(QDir().mkpath(root));
        for (const QString &entry : entries) {
            const QString path = root + QLatin1Char('/') + entry;
            if (entry.endsWith(QLatin1Char('/'))) {
                EXPECT_TRUE(QDir().mkpath(path));
            } else {
                EXPECT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
                QFile f(path);
                EXPECT_TRUE(f.open(QIODevice::WriteOnly));
            }
        }
        return root;
    }

    void open()
    {
        // Each call builds a new dialog from user and destroys the previous one, so a test can
        // change user and reopen to see the stored setting.
        form = std::make_unique<TfrmSetAndroidSDK>(user);
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    }

    QLineEdit *pathBox() { return child<QLineEdit>(form.get(), QStringLiteral("edtAsPath")); }
    QImage statePicture() { return child<QLabel>(form.get(), QStringLiteral("imgPathOK"))->pixmap().toImage(); }
    void type(const QString &text)
    {
        // Select all followed by Backspace empties the box. keyClicks then types character by
        // character, so the dialog reacts as it would to a person typing.
        pathBox()->selectAll();
        QTest::keyClick(pathBox(), Qt::Key_Backspace);
        QTest::keyClicks(pathBox(), text);
    }
    void click(const char *name)
    {
        QTest::mouseClick(child<QPushButton>(form.get(), QString::fromLatin1(name)), Qt::LeftButton);
    }

    QTemporaryDir dir;
    ScriptedDialogs dialogs;
    TUser user;
    std::unique_ptr<TfrmSetAndroidSDK> form;
    QImage good, bad;
};

TEST_F(AndroidSdkTest, StatePictureTellsWhetherTheFolderHoldsZipalign)
{
    // zipalign counts only as a file in tools/ or inside a version folder under build-tools/,
    // whichever version folder holds aapt. In the root, directly in build-tools/ or as a folder,
    // it does not count.
    const struct {
        const char *name;
        QStringList entries;
        bool good;
    } cases[] = {
        {"old-layout", {"tools/zipalign"}, true},
        {"build-tools-layout", {"build-tools/34.0.0/aapt", "build-tools/34.0.0/zipalign"}, true},
        {"second-version", {"build-tools/30.0.3/aapt", "build-tools/35.0.0/zipalign"}, true},
        {"no-zipalign", {"build-tools/34.0.0/aapt", "platform-tools/adb"}, false},
        {"zipalign-in-root", {"zipalign"}, false},
        {"zipalign-is-a-folder", {"tools/zipalign/"}, false},
        {"zipalign-beside-build-tools", {"build-tools/zipalign"}, false},
        {"empty", {}, false},
    };
    open();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        type(folder(QString::fromLatin1(c.name), c.entries)); // typed without a final "/"
        EXPECT_EQ(statePicture(), c.good ? good : bad);
    }
    // A folder that does not exist and an empty box both show the bad picture.
    type(dir.filePath(QStringLiteral("no-such-folder")));
    EXPECT_EQ(statePicture(), bad);
    type(QString());
    EXPECT_EQ(statePicture(), bad);
}

TEST_F(AndroidSdkTest, OpensWithTheStoredFolderAndItsState)
{
    open();
    EXPECT_EQ(statePicture(), bad); // empty setting: not good at once
    EXPECT_EQ(pathBox()->text(), QString());

    // The setting is stored with a final "/" here, and the box shows it unchanged.
    user.androidSdk = folder(QStringLiteral("sdk"), {QStringLiteral("tools/zipalign")}) + QLatin1Char('/');
    open();
    EXPECT_EQ(pathBox()->text(), user.androidSdk);
    EXPECT_EQ(statePicture(), good);
}

TEST_F(AndroidSdkTest, OkStoresTheFolderWithAFinalSeparatorGoodOrNot)
{
    const QString sdk = folder(QStringLiteral("sdk"), {QStringLiteral("build-tools/34.0.0/zipalign")});
    const QString notSdk = folder(QStringLiteral("music"), {});
    const struct {
        QString typed, stored;
    } cases[] = {{sdk, sdk + QLatin1Char('/')},
                 {sdk + QLatin1Char('/'), sdk + QLatin1Char('/')},
                 {notSdk, notSdk + QLatin1Char('/')},
                 {QString(), QString()}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        // Each case starts from a different stored value so the check proves that OK wrote it. An
        // empty box stores empty, not "/".
        user.androidSdk = QStringLiteral("/previous/");
        open();
        type(c.typed);
        click("btnOK");
        EXPECT_EQ(form->result(), QDialog::Accepted);
        EXPECT_EQ(user.androidSdk, c.stored);
    }
    EXPECT_TRUE(dialogs.asked.isEmpty()); // a bad folder is no reason for a message
}

TEST_F(AndroidSdkTest, CancelAndCloseStoreNothing)
{
    for (bool viaButton : {true, false}) {
        user.androidSdk = QStringLiteral("/previous/");
        open();
        // The box is changed to a good folder before leaving, so a stored value would show up as a
        // change.
        type(folder(QStringLiteral("sdk"), {QStringLiteral("tools/zipalign")}));
        if (viaButton)
            click("btnCancel");
        else
            form->close();
        EXPECT_FALSE(form->isVisible());
        EXPECT_EQ(user.androidSdk, QStringLiteral("/previous/"));
    }
}

TEST_F(AndroidSdkTest, BrowserStartsInTheRememberedFolderAndFillsThePath)
{
    const QString sdk = folder(QStringLiteral("sdk"), {QStringLiteral("tools/zipalign")});
    // LastBrowsedFolder is program-wide state; the chooser must start there even though the box is
    // empty.
    SetLastBrowsedFolder(QStringLiteral("/music/folder/added/before"));
    open();
    dialogs.folderAnswers.push_back(sdk);
    // The queued answer is taken by the next folder chooser the dialog opens.
    click("btnBroswer");
    ASSERT_EQ(dialogs.asked.size(), 1);
    EXPECT_EQ(dialogs.asked[0].folder, QStringLiteral("/music/folder/added/before"));
    // The chosen folder gets a final separator in the box, while the remembered folder is stored
    // without one.
    EXPECT_EQ(pathBox()->text(), sdk + QLatin1Char('/'));
    EXPECT_EQ(statePicture(), good);
    EXPECT_EQ(LastBrowsedFolder(), sdk); // the next folder dialog starts here

    // A cancelled chooser leaves the box as it was.
    dialogs.folderAnswers.push_back(QString());
    click("btnBroswer");
    EXPECT_EQ(pathBox()->text(), sdk + QLatin1Char('/'));
    click("btnOK");
    EXPECT_EQ(user.androidSdk, sdk + QLatin1Char('/'));
    // Cleared so that later tests do not start their choosers in this temporary folder.
    SetLastBrowsedFolder(QString());
}

TEST_F(AndroidSdkTest, DownloadLinkOpensTheSdkPage)
{
    open();
    auto *link = child<QLabel>(form.get(), QStringLiteral("lblDownloadSDK"));
    EXPECT_EQ(link->text(), TfrmSetAndroidSDK::DownloadAddress());
    // The click goes to the scripted dialogs' opened list instead of a browser, and the dialog
    // must stay open.
    QTest::mouseClick(link, Qt::LeftButton);
    ASSERT_EQ(dialogs.opened.size(), 1);
    EXPECT_EQ(dialogs.opened[0], QUrl(TfrmSetAndroidSDK::DownloadAddress()));
    EXPECT_TRUE(form->isVisible());
}

} // namespace
