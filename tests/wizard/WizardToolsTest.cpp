// The wizard with the real key-store tool, signer, alignment tool and template.
#include "WizardFixture.h"

#include <QProgressBar>
#include <QStackedWidget>
#include <QTimer>

using namespace wizardtest;

namespace {

// Stores made once for the suite: making an RSA key is the slow part.
class WizardStores : public WizardTest {
protected:
    // Builds two stores once with the bundled Java and the key tool. In Release.key the key's
    // password equals the store's. In Team.key the key, aliased signer, has a password of its own.
    // A failed run does not stop the suite: its output is added to problem, which each test's
    // SetUp reports.
    static void SetUpTestSuite()
    {
        dir = new testsupport::TempDir;
        const QString java = ProgramFolder() + "jre/bin/java";
        const QString keyTool = ProgramFolder() + "Tools/KeyTool.jar";
        // Runs one key-tool call and keeps its output only when the exit code is nonzero, so
        // problem stays empty when both stores are made.
        auto make = [&](const QString &store, const char *alias, const char *keyPass, const char *storePass) {
            const ToolRun r = runProgram(java, {"-jar", keyTool, "-genkey", "-keystore", store, "-alias", alias,
                                                "-keyalg", "RSA", "-keysize", "2048", "-validity", "9125",
                                                "-keypass", keyPass, "-storepass", storePass, "-dname", "CN = Ann "});
            if (r.exitCode != 0)
                problem += r.output;
        };
        // Paths lie inside the shared temporary folder, which lives until TearDownTestSuite
        // deletes it.
        releaseStore = dir->file("Release.key");
        make(releaseStore, "release", kReleasePass, kReleasePass);
        teamStore = dir->file("Team.key");
        // The store password kTeamPass differs from the key password kSignerPass, so opening this
        // store alone cannot unlock the key.
        make(teamStore, "signer", kSignerPass, kTeamPass);
    }
    static void TearDownTestSuite()
    {
        // Deletes the shared folder object and clears the pointer so nothing refers to it after
        // the suite.
        delete dir;
        dir = nullptr;
    }
    void SetUp() override
    {
        WizardTest::SetUp();
        // Checked per test rather than in SetUpTestSuite, so each test fails with the key tool's
        // output instead of running against a missing store.
        ASSERT_TRUE(problem.isEmpty()) << problem.toStdString();
    }

    static constexpr const char *kReleasePass = "release-pass";
    static constexpr const char *kTeamPass = "team-store";
    static constexpr const char *kSignerPass = "signer-key";
    static inline testsupport::TempDir *dir = nullptr;
    // The store paths and problem are shared by every test in the suite; problem is empty exactly
    // when both key-tool runs exited with 0.
    static inline QString releaseStore, teamStore, problem;
};

// The store's only key opens with the store password, so Next skips the key page, goes straight to
// packaging and asks nothing. Back then returns to the store page with the path kept.
TEST_F(WizardStores, StoreWhoseKeyIsNamedAfterItJumpsToThePackagePage)
{
    user.keyStorePath = releaseStore;
    user.keyStorePassword = kReleasePass;
    open();
    EXPECT_TRUE(w<QRadioButton>("rbUseExistsStore")->isChecked());
    // If Next is disabled, the page hint is printed to say why.
    ASSERT_TRUE(button("btnNext")->isEnabled()) << hint().toStdString();
    click("btnNext");
    EXPECT_EQ(wizard->currentPage(), TfrmPublish::pgCreateAndSign);
    EXPECT_TRUE(dialogs.asked.isEmpty());
    EXPECT_EQ(user.keyStorePath, releaseStore);
    EXPECT_EQ(user.keyStorePassword, kReleasePass);
    // The wait cursor shown during the store check must be gone once the page changes.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    click("btnBack");
    EXPECT_EQ(wizard->currentPage(), TfrmPublish::pgSelectKeystore);
    EXPECT_EQ(edit("edtLocation")->text(), releaseStore);
}

// A wrong store password raises one message 52, keeps the store page and leaves Next and Cancel
// usable.
TEST_F(WizardStores, WrongStorePasswordGivesMessage52AndThePageStays)
{
    user.keyStorePath = releaseStore;
    user.keyStorePassword = "wrong-pass";
    open();
    click("btnNext");
    EXPECT_EQ(dialogs.messages(), QStringList{MessageText(52)});
    EXPECT_EQ(wizard->currentPage(), TfrmPublish::pgSelectKeystore);
    EXPECT_TRUE(button("btnNext")->isEnabled());
    EXPECT_TRUE(button("btnCancel")->isEnabled());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    // The remembered store and password stay as they were.
    EXPECT_EQ(user.keyStorePath, releaseStore);
    // The wizard leaves the given password in user unchanged after the failed check.
    EXPECT_EQ(user.keyStorePassword, "wrong-pass");
}

// The store password opens Team.key but not its key, so the wizard stops on the key page, listing
// the one alias in a fixed, non-editable list.
TEST_F(WizardStores, KeyWithItsOwnPasswordIsChosenOnTheKeyPage)
{
    user.keyStorePath = teamStore;
    user.keyStorePassword = kTeamPass;
    open();
    click("btnNext");
    ASSERT_EQ(wizard->currentPage(), TfrmPublish::pgSelectKey);
    QComboBox *keys = w<QComboBox>("cbbSelectKey");
    EXPECT_EQ(keys->count(), 1);
    EXPECT_EQ(keys->currentText(), "signer");
    EXPECT_FALSE(keys->isEditable());
    // Until a key password is typed, the hint shows message 42 and Next stays disabled.
    EXPECT_EQ(hint(), MessageText(42));
    EXPECT_FALSE(button("btnNext")->isEnabled());

    type("edtKeyPassword", kTeamPass);  // the store's password is not the key's
    click("btnNext");
    // A wrong key password gives the same message 52 as a wrong store password, and the key page
    // stays.
    EXPECT_EQ(dialogs.messages(), QStringList{MessageText(52)});
    EXPECT_EQ(wizard->currentPage(), TfrmPublish::pgSelectKey);

    type("edtKeyPassword", kSignerPass);
    // Return in the password field acts as Next. The message count staying at 1 shows that the
    // right password adds no new message.
    QTest::keyClick(edit("edtKeyPassword"), Qt::Key_Return);
    EXPECT_EQ(wizard->currentPage(), TfrmPublish::pgCreateAndSign);
    EXPECT_EQ(dialogs.messages().size(), 1);
}

// With no stores given, the first Next leads to the new-key page. The new store is written to
// Keys/default.key under the document path and becomes both the current and the new store.
TEST_F(WizardTest, NewStoreAndBuildReachTheResultPageWithASignedPackage)
{
    open();
    click("btnNext");
    ASSERT_EQ(wizard->currentPage(), TfrmPublish::pgNewKey);
    type("edtNewPassword", "build-pass-1");
    type("edtNewConfirm", "build-pass-1");
    type("edtO", "Acme");
    click("btnNext");
    ASSERT_EQ(wizard->currentPage(), TfrmPublish::pgCreateAndSign) << dialogs.messages().join('\n').toStdString();
    const QString store = getDocumentPath() + "Keys/default.key";
    EXPECT_TRUE(QFileInfo(store).isFile());
    EXPECT_EQ(user.keyStorePath, store);
    EXPECT_EQ(user.newKeyStorePath, store);
    EXPECT_EQ(hint(), "");
    const QString dest = edit("edtDestPath")->text();
    // The package is named after the project, Wizard Game, in the Applications folder under the
    // document path.
    EXPECT_EQ(dest, getDocumentPath() + "Applications/Wizard Game.apk");

    // What the window does while the build runs, seen from its own event loop.
    struct Seen {
        QStringList hints;
        QList<int> bar;
        int ticks = 0;
        bool buttonsEnabled = false, notBusy = false, pageEnabled = false, normalCursor = false;
        bool closedByCloseBox = false, closedByEscape = false;
    } seen;
    // Records each publish message together with the hint and progress value shown at that moment,
    // so the window is checked step by step, not only at the end.
    publisher->setOnPublishMessage([&](const QString &text) {
        progress << text;
        seen.hints << hint();
        seen.bar << w<QProgressBar>("pbBuild")->value();
    });
    // The ticker can fire only while the build lets the event loop run. Each flag is ORed, so a
    // single tick that sees an enabled button, an idle wizard, an enabled page or a normal cursor
    // fails the test.
    QTimer ticker;
    ticker.setInterval(10);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        ++seen.ticks;
        for (const char *b : {"btnBack", "btnNext", "btnOK", "btnCancel"})
            seen.buttonsEnabled = seen.buttonsEnabled || button(b)->isEnabled();
        seen.notBusy = seen.notBusy || !wizard->isBusy();
        seen.pageEnabled = seen.pageEnabled || w<QStackedWidget>("nbPublish")->isEnabled();
        const QCursor *cursor = QApplication::overrideCursor();
        seen.normalCursor = seen.normalCursor || !cursor || cursor->shape() != Qt::WaitCursor;
        // On the second tick, while the build is still running, it tries every way to close the
        // window or start a second build.
        if (seen.ticks == 2) {
            // Neither the close box, nor Escape, nor Next (by click or Enter) interrupts or repeats it.
            wizard->close();
            seen.closedByCloseBox = !wizard->isVisible();
            QTest::keyClick(wizard.get(), Qt::Key_Escape);
            seen.closedByEscape = !wizard->isVisible();
            click("btnNext");
            QTest::keyClick(edit("edtDestPath"), Qt::Key_Return);
        }
    });
    ticker.start();
    // The click returns only when the build ends; ticks above 2 show that events were processed
    // meanwhile.
    click("btnNext");
    ticker.stop();

    ASSERT_EQ(wizard->currentPage(), TfrmPublish::pgSignResult) << dialogs.messages().join('\n').toStdString();
    const QStringList expected{MessageText(106), MessageText(107), MessageText(108), MessageText(109),
                               FormatMessage(110, {store}), MessageText(111)};
    EXPECT_EQ(progress, expected);
    EXPECT_EQ(seen.hints, expected);
    // The bar advances one step per message: six messages give values 1 to 6.
    EXPECT_EQ(seen.bar, (QList<int>{1, 2, 3, 4, 5, 6}));
    EXPECT_GT(seen.ticks, 2);
    EXPECT_FALSE(seen.buttonsEnabled);
    EXPECT_FALSE(seen.notBusy);
    EXPECT_FALSE(seen.pageEnabled);
    EXPECT_FALSE(seen.normalCursor);
    EXPECT_FALSE(seen.closedByCloseBox);
    EXPECT_FALSE(seen.closedByEscape);
    EXPECT_TRUE(dialogs.asked.isEmpty());

    EXPECT_EQ(w<QLabel>("lblSuccess")->text(), FormatMessage(55, {"Wizard Game.apk"}));
    const QString folder = getDocumentPath() + "Applications/";
    EXPECT_EQ(w<QLabel>("lblOpenFolder")->text(), FormatMessage(56, {folder}));
    EXPECT_FALSE(button("btnBack")->isEnabled());
    EXPECT_FALSE(button("btnNext")->isEnabled());
    EXPECT_FALSE(button("btnCancel")->isEnabled());
    EXPECT_TRUE(button("btnOK")->isEnabled());
    EXPECT_FALSE(w<QProgressBar>("pbBuild")->isVisible());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(user.apkPath, dest);

    // The apksigner found on the path confirms that the package is signed.
    const ToolRun verify = runProgram("apksigner", {"verify", dest});
    EXPECT_EQ(verify.exitCode, 0) << verify.output.toStdString();

    // Each link label adds one URL to dialogs.opened, in click order. The last two are files under
    // ProgramFolder named by messages 57 and 58.
    QTest::mouseClick(w<QLabel>("lblOpenFolder"), Qt::LeftButton);
    QTest::mouseClick(w<QLabel>("lblOpenMarket"), Qt::LeftButton);
    QTest::mouseClick(w<QLabel>("lblTestSuggest"), Qt::LeftButton);
    EXPECT_EQ(dialogs.opened, (QList<QUrl>{QUrl::fromLocalFile(folder),
                                           QUrl::fromLocalFile(ProgramFolder() + MessageText(57)),
                                           QUrl::fromLocalFile(ProgramFolder() + MessageText(58))}));
    click("btnOK");
    EXPECT_FALSE(wizard->isVisible());
    EXPECT_EQ(wizard->result(), QDialog::Accepted);
}

// Java reads its arguments by the locale: the tools must see a letter outside ASCII as
// that letter, also when the program runs in the C locale.
class NonAsciiPassword : public WizardTest {
protected:
    // Remembers whether LC_ALL was set and its value, then forces POSIX so the tools run in the C
    // locale.
    void SetUp() override
    {
        WizardTest::SetUp();
        hadLcAll = qEnvironmentVariableIsSet("LC_ALL");
        oldLcAll = qgetenv("LC_ALL");
        qputenv("LC_ALL", "POSIX");
    }
    void TearDown() override
    {
        // Unsets LC_ALL if it was not set before, so the variable is not left behind as empty.
        if (hadLcAll)
            qputenv("LC_ALL", oldLcAll);
        else
            qunsetenv("LC_ALL");
        WizardTest::TearDown();
    }
    bool hadLcAll = false;
    QByteArray oldLcAll;
};

TEST_F(NonAsciiPassword, CreatesChecksAndSigns)
{
    // The password holds two Latin letters and a euro sign outside ASCII.
    const QString password = QString::fromUtf8("P\u00e4ssw\u00f6rt\u20ac1");
    open();
    click("btnNext");
    type("edtNewPassword", password);
    type("edtNewConfirm", password);
    ASSERT_EQ(edit("edtNewPassword")->text(), password);
    click("btnNext");
    ASSERT_EQ(wizard->currentPage(), TfrmPublish::pgCreateAndSign) << dialogs.messages().join('\n').toStdString();
    const QString store = getDocumentPath() + "Keys/default.key";

    // Back to the first page: the new store becomes the existing one; its password is typed.
    click("btnBack");
    EXPECT_TRUE(w<QRadioButton>("rbUseExistsStore")->isChecked());
    EXPECT_EQ(edit("edtLocation")->text(), store);
    type("edtPassword", password);
    click("btnNext");
    ASSERT_EQ(wizard->currentPage(), TfrmPublish::pgCreateAndSign) << dialogs.messages().join('\n').toStdString();
    // The typed password reaches user unchanged, and the store accepted it on this second check.
    EXPECT_EQ(user.keyStorePassword, password);

    click("btnNext");
    ASSERT_EQ(wizard->currentPage(), TfrmPublish::pgSignResult) << dialogs.messages().join('\n').toStdString();
    const ToolRun verify = runProgram("apksigner", {"verify", user.apkPath});
    EXPECT_EQ(verify.exitCode, 0) << verify.output.toStdString();
    // Dropping the wizard lets open() build a new one that reads the changed
    // user.keyStorePassword.
    wizard.reset();

    // A password that differs only in its letters outside ASCII does not open the store.
    user.keyStorePassword = QString::fromUtf8("P\u00f6ssw\u00e4rt\u20ac1");
    open();
    click("btnNext");
    EXPECT_EQ(dialogs.messages(), QStringList{MessageText(52)});
    EXPECT_EQ(wizard->currentPage(), TfrmPublish::pgSelectKeystore);
}

} // namespace
