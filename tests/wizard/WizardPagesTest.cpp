// The wizard's pages, checks and hints, driven through its widgets. No tool really
// runs here: where a page needs one, a stand-in Java runtime answers.
#include "WizardFixture.h"

#include <QEnterEvent>
#include <QGroupBox>
#include <QProgressBar>
#include <QStackedWidget>

using namespace wizardtest;

namespace {

// No key-store path is set and SetUp emptied the documents folder, so the wizard starts on the
// store page with "create new" chosen.
TEST_F(WizardTest, FreshStartProposesANewStoreAndPrefillsItsPageWithoutPassword)
{
    open();
    EXPECT_EQ(wizard->windowTitle(), FormatMessage(50, {"Wizard Game"}));
    EXPECT_EQ(wizard->currentPage(), TfrmPublish::pgSelectKeystore);
    EXPECT_TRUE(w<QRadioButton>("rbCreateNewStore")->isChecked());
    EXPECT_FALSE(edit("edtLocation")->isEnabled());
    EXPECT_TRUE(button("btnNext")->isEnabled());
    EXPECT_FALSE(button("btnBack")->isEnabled());
    EXPECT_FALSE(button("btnOK")->isEnabled());
    EXPECT_EQ(hint(), "");
    EXPECT_FALSE(errorIconShown());

    // Something typed before is replaced every time the page is entered this way.
    edit("edtNewPassword")->setText("left over");
    click("btnNext");
    ASSERT_EQ(wizard->currentPage(), TfrmPublish::pgNewKey);
    EXPECT_EQ(edit("edtNewLocation")->text(), getDocumentPath() + "Keys/default.key");
    EXPECT_EQ(edit("edtNewPassword")->text(), "");
    EXPECT_EQ(edit("edtNewConfirm")->text(), "");
    // "Show password" starts checked, so the new password is in plain text. The click below
    // unchecks it and hides both fields.
    EXPECT_TRUE(w<QCheckBox>("chkShowPswd")->isChecked());
    EXPECT_EQ(edit("edtNewPassword")->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(edit("edtCN")->text(), "vexlo");
    EXPECT_EQ(edit("edtVaidity")->text(), "25");
    // The password is empty on entry, so the page opens with the password hint and the error icon,
    // and Next is disabled.
    EXPECT_EQ(hint(), MessageText(39));
    EXPECT_TRUE(errorIconShown());
    EXPECT_FALSE(button("btnNext")->isEnabled());
    EXPECT_TRUE(button("btnBack")->isEnabled());

    check("chkShowPswd");
    EXPECT_EQ(edit("edtNewPassword")->echoMode(), QLineEdit::Password);
    EXPECT_EQ(edit("edtNewConfirm")->echoMode(), QLineEdit::Password);

    click("btnBack");
    EXPECT_EQ(wizard->currentPage(), TfrmPublish::pgSelectKeystore);
}

TEST_F(WizardTest, NewStorePageHintsInOrder)
{
    open();
    click("btnNext");
    ASSERT_EQ(wizard->currentPage(), TfrmPublish::pgNewKey);
    // An existing file at the chosen location must be refused, so that an existing store is not
    // overwritten.
    testsupport::writeFile(tmp.file("taken.key"), "someone's store");

    struct Case {
        const char *what;
        QString location, password, confirm, validity, owner;
        int message;  // 0: no hint, Next enabled
    };
    const QString fresh = tmp.file("fresh.key");
    // Each case differs from "all good" in one field, so its message names one check. The validity
    // cases show the lower bound lies between 24 and 25, while 100 is accepted. A double quote in
    // any field gives message 130.
    const Case cases[] = {
        {"all good", fresh, "secret-1", "secret-1", "25", "Ann", 0},
        {"no location", "", "secret-1", "secret-1", "25", "Ann", 36},
        {"existing file", tmp.file("taken.key"), "secret-1", "secret-1", "25", "Ann", 38},
        {"no password", fresh, "", "", "25", "Ann", 39},
        {"short password", fresh, "secre", "secre", "25", "Ann", 40},
        {"confirmation differs", fresh, "secret-1", "secret-2", "25", "Ann", 41},
        {"no validity", fresh, "secret-1", "secret-1", "", "Ann", 46},
        {"validity 24", fresh, "secret-1", "secret-1", "24", "Ann", 47},
        {"validity 100", fresh, "secret-1", "secret-1", "100", "Ann", 0},
        {"no owner", fresh, "secret-1", "secret-1", "25", "", 48},
        {"quote in password", fresh, "sec\"ret-1", "sec\"ret-1", "25", "Ann", 130},
        {"quote in owner", fresh, "secret-1", "secret-1", "25", "Ann \"the key\"", 130},
        {"quote in location", tmp.file("a\"b.key"), "secret-1", "secret-1", "25", "Ann", 130},
    };
    // Fields are not reset between cases; each case types all five, so no value is left over from
    // the one before. The owner is typed first.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        type("edtCN", c.owner);
        type("edtNewLocation", c.location);
        type("edtNewPassword", c.password);
        type("edtNewConfirm", c.confirm);
        type("edtVaidity", c.validity);
        // A message of 0 means the hint must be empty, the icon hidden and Next enabled; each case
        // checks all three.
        EXPECT_EQ(hint(), c.message ? MessageText(c.message) : QString());
        EXPECT_EQ(errorIconShown(), c.message != 0);
        EXPECT_EQ(button("btnNext")->isEnabled(), c.message == 0);
    }
    // Another owner field is enough.
    type("edtNewLocation", fresh);
    type("edtCN", "");
    type("edtO", "Acme");
    EXPECT_TRUE(button("btnNext")->isEnabled()) << hint().toStdString();
    // Emptying the last owner field leads to the name; typing in another field while
    // no owner is given keeps the keyboard there.
    type("edtO", "");
    ASSERT_EQ(hint(), MessageText(48));
    EXPECT_TRUE(edit("edtCN")->hasFocus());
    type("edtVaidity", "30");
    EXPECT_TRUE(edit("edtVaidity")->hasFocus());
    EXPECT_EQ(hint(), MessageText(48));
}

TEST_F(WizardTest, ExistingStorePageNeedsAFileAndSixCharacters)
{
    const QString store = tmp.file("stores/My.key");
    testsupport::writeFile(store, "a store");
    user.keyStorePath = store;
    user.keyStorePassword = "store-pass";
    open();
    EXPECT_TRUE(w<QRadioButton>("rbUseExistsStore")->isChecked());
    EXPECT_EQ(edit("edtLocation")->text(), store);
    EXPECT_EQ(edit("edtPassword")->text(), "store-pass");
    EXPECT_EQ(edit("edtPassword")->echoMode(), QLineEdit::Password);

    // "next" is separate from "message" because five characters disable Next without showing any
    // hint.
    struct Case { const char *what; QString location, password; int message; bool next; };
    const Case cases[] = {
        {"all good", store, "store-pass", 0, true},
        {"five characters: no hint, no Next", store, "12345", 0, false},
        {"no password", store, "", 39, false},
        {"no location", "", "store-pass", 36, false},
        {"missing file", tmp.file("none.key"), "store-pass", 37, false},
        {"quote in password", store, "store\"pass", 130, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        type("edtLocation", c.location);
        type("edtPassword", c.password);
        EXPECT_EQ(hint(), c.message ? MessageText(c.message) : QString());
        EXPECT_EQ(button("btnNext")->isEnabled(), c.next);
    }
    // The create-new choice needs nothing and shows no hint.
    check("rbCreateNewStore");
    EXPECT_EQ(hint(), "");
    EXPECT_TRUE(button("btnNext")->isEnabled());
    EXPECT_FALSE(edit("edtPassword")->isEnabled());
    EXPECT_FALSE(button("btnSelLocation")->isEnabled());
}

TEST_F(WizardTest, ShowingFillsThePagesFromTheSettings)
{
    // A default store in the key folder is proposed when the remembered one is gone.
    const QString defaultStore = getDocumentPath() + "Keys/default.key";
    testsupport::writeFile(defaultStore, "a store");
    QDir().mkpath(tmp.file("games"));
    user.keyStorePath = tmp.file("gone.key");
    user.apkPath = tmp.file("games/old name.apk");
    // ':' and '?' disappear from the file name ("Star Hits.apk"), while the name field keeps them.
    // The folder comes from the remembered package path.
    user.ApplicationName = "Star: Hits?";
    // An empty prefix in the settings shows the default prefix on the page.
    user.PackagePrefix = "";
    user.VersionCode = 42;
    user.VersionName = "4.2";
    user.applicationType = 1;
    user.admobPublishId = "pub-123";
    open();
    EXPECT_EQ(edit("edtLocation")->text(), defaultStore);
    EXPECT_TRUE(w<QRadioButton>("rbUseExistsStore")->isChecked());
    EXPECT_EQ(edit("edtDestPath")->text(), tmp.file("games/Star Hits.apk"));
    EXPECT_EQ(edit("edtPackagePrefix")->text(), "com.vexlo.musicgame");
    EXPECT_EQ(edit("edtMagazineName")->text(), "Star: Hits?");
    EXPECT_EQ(edit("edtPackageName")->text(), "wizardgame");
    EXPECT_EQ(w<QSpinBox>("udVersionCode")->value(), 42);
    EXPECT_EQ(edit("edtVersionName")->text(), "4.2");
    EXPECT_TRUE(w<QCheckBox>("chkEmbedAd")->isChecked());
    EXPECT_TRUE(w<QRadioButton>("rbAdmob")->isChecked());
    EXPECT_EQ(edit("edtAdmobPublish")->text(), "pub-123");
    EXPECT_FALSE(w<QCheckBox>("chkEmbedAd")->isHidden());
    // The first wizard is destroyed before the second open() builds a new one from the changed
    // settings.
    wizard.reset();

    // Without a usable package folder the documents folder's Applications/ is made;
    // without ads the ad controls are not shown.
    QFile::remove(defaultStore);
    // The remembered package folder does not exist, so the destination moves to Applications/ in
    // the documents folder, and that folder is created.
    user.apkPath = tmp.file("no/such/folder/x.apk");
    user.ApplicationName = "Plain";
    user.applicationType = 0;
    // open(false) turns ads off for the wizard; the check box and the ad company group are then
    // hidden, not just unchecked.
    open(false);
    EXPECT_EQ(edit("edtLocation")->text(), "");
    EXPECT_TRUE(w<QRadioButton>("rbCreateNewStore")->isChecked());
    EXPECT_EQ(edit("edtDestPath")->text(), getDocumentPath() + "Applications/Plain.apk");
    EXPECT_TRUE(QFileInfo(getDocumentPath() + "Applications").isDir());
    EXPECT_FALSE(w<QCheckBox>("chkEmbedAd")->isChecked());
    EXPECT_TRUE(w<QCheckBox>("chkEmbedAd")->isHidden());
    EXPECT_TRUE(w<QGroupBox>("grpAdCompany")->isHidden());
}

TEST_F(WizardTest, PackagePageHintsInOrder)
{
    // Reaches page 3 with every key check answered as passing, so only the package page's own
    // checks decide the hint.
    toPackagePage();
    const QString dest = tmp.file("out/Game.apk");
    struct Case {
        const char *what;
        QString dest, name, prefix, package, version;
        bool ads;
        QString publishId;
        int message;  // 0: no hint, Next enabled
    };
    // The prefix cases show its rules: three dot-separated parts with none of them empty, no blank
    // and no digit. "2048game" is refused while "game2048" passes. When several problems occur,
    // the first one in the page's order is reported.
    const Case cases[] = {
        {"all good", dest, "Game", "com.vexlo.musicgame", "game2048", "1.0", false, "", 0},
        {"ads with an id", dest, "Game", "com.vexlo.musicgame", "game", "1.0", true, "pub-1", 0},
        {"ads without an id", dest, "Game", "com.vexlo.musicgame", "game", "1.0", true, "", 63},
        {"no destination", "", "Game", "com.vexlo.musicgame", "game", "1.0", false, "", 44},
        {"letter outside ASCII in the destination", tmp.file("out/Spiel\u00e4.apk"), "Game",
         "com.vexlo.musicgame", "game", "1.0", false, "", 105},
        {"no name", dest, "", "com.vexlo.musicgame", "game", "1.0", false, "", 90},
        {"no prefix", dest, "Game", "", "game", "1.0", false, "", 69},
        {"prefix with a blank", dest, "Game", "com.vexlo.my game", "game", "1.0", false, "", 67},
        {"prefix with one dot", dest, "Game", "com.vexlo", "game", "1.0", false, "", 68},
        {"prefix with two dots in a row", dest, "Game", "com..vexlo", "game", "1.0", false, "", 68},
        {"prefix with a leading dot", dest, "Game", ".com.vexlo", "game", "1.0", false, "", 68},
        {"prefix with a trailing dot", dest, "Game", "com.vexlo.", "game", "1.0", false, "", 68},
        {"prefix with four parts", dest, "Game", "com.vexlo.music.game", "game", "1.0", false, "", 68},
        {"prefix with a digit", dest, "Game", "com.vexlo2.game", "game", "1.0", false, "", 83},
        {"no package name", dest, "Game", "com.vexlo.musicgame", "", "1.0", false, "", 91},
        {"package name with a blank", dest, "Game", "com.vexlo.musicgame", "my game", "1.0", false, "", 67},
        {"package name 2048game", dest, "Game", "com.vexlo.musicgame", "2048game", "1.0", false, "", 94},
        {"no version name", dest, "Game", "com.vexlo.musicgame", "game", "", false, "", 65},
        {"quote in the name", dest, "The \"Best\" Game", "com.vexlo.musicgame", "game", "1.0", false, "", 130},
        {"quote in the version", dest, "Game", "com.vexlo.musicgame", "game", "1.0\"", false, "", 130},
        // The destination refuses a typed quote; a pasted one is an invalid path.
        {"quote in the destination", tmp.file("out/a\"b.apk"), "Game", "com.vexlo.musicgame", "game", "1.0",
         false, "", 105},
        // Several problems: the first in the page's order wins.
        {"no destination and no name", "", "", "", "", "", true, "", 44},
    };
    // The name and the destination are set with setText rather than typed. The destination's key
    // filter refuses a typed quote, so setText is the only way to get the pasted quote case in.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        w<QCheckBox>("chkEmbedAd")->setChecked(c.ads);
        edit("edtMagazineName")->setText(c.name);
        edit("edtDestPath")->setText(c.dest);
        type("edtPackagePrefix", c.prefix);
        type("edtPackageName", c.package);
        type("edtVersionName", c.version);
        // The publish id is typed only when ads are on; otherwise its field is disabled.
        if (c.ads)
            type("edtAdmobPublish", c.publishId);
        EXPECT_EQ(hint(), c.message ? MessageText(c.message) : QString());
        EXPECT_EQ(errorIconShown(), c.message != 0);
        EXPECT_EQ(button("btnNext")->isEnabled(), c.message == 0);
    }
}

// Ads are chosen in the settings but have no id, so the package page opens with message 63 and
// Next disabled.
TEST_F(WizardTest, AdControlsFollowTheEmbedChoice)
{
    user.applicationType = 1;
    user.admobPublishId = "";
    toPackagePage();
    EXPECT_TRUE(edit("edtAdmobPublish")->isEnabled());
    EXPECT_TRUE(w<QLabel>("lblAdmobPublish")->isEnabled());
    EXPECT_TRUE(w<QRadioButton>("rbAdmob")->isEnabled());
    EXPECT_EQ(hint(), MessageText(63));
    EXPECT_FALSE(button("btnNext")->isEnabled());

    // The click unchecks the box, which was checked. The ad fields are then disabled and the
    // missing id no longer blocks Next.
    check("chkEmbedAd");
    EXPECT_FALSE(w<QCheckBox>("chkEmbedAd")->isChecked());
    EXPECT_FALSE(edit("edtAdmobPublish")->isEnabled());
    EXPECT_FALSE(w<QLabel>("lblAdmobPublish")->isEnabled());
    EXPECT_FALSE(w<QRadioButton>("rbAdmob")->isEnabled());
    EXPECT_EQ(hint(), "");
    EXPECT_TRUE(button("btnNext")->isEnabled());
}

// The destination's folder is kept and only the file name follows the game name.
TEST_F(WizardTest, RenamingTheGameRenamesTheDestinationOnlyWhenThePageIsComplete)
{
    toPackagePage();
    const QString folder = QFileInfo(edit("edtDestPath")->text()).path() + "/";
    type("edtMagazineName", "Night Run");
    EXPECT_EQ(edit("edtDestPath")->text(), folder + "Night Run.apk");
    // '/' and ':' are dropped from the file name, giving "NightRun 2.apk".
    type("edtMagazineName", "Night/Run: 2");
    EXPECT_EQ(edit("edtDestPath")->text(), folder + "NightRun 2.apk");

    // An empty package name makes the page incomplete, so the next rename leaves the destination
    // as it was.
    type("edtPackageName", "");
    type("edtMagazineName", "Day Run");
    EXPECT_EQ(edit("edtDestPath")->text(), folder + "NightRun 2.apk");
}

TEST_F(WizardTest, DestinationExistingAnsweredNoStaysWithoutBuilding)
{
    toPackagePage();
    const QString dest = tmp.file("out/Game.apk");
    testsupport::writeFile(dest, "an earlier package");
    edit("edtDestPath")->setText(dest);
    // The scripted question box answers No to the overwrite question that Next raises for an
    // existing file.
    dialogs.answers.push_back(QMessageBox::No);
    click("btnNext");
    EXPECT_EQ(dialogs.questions(), QStringList{FormatMessage(45, {dest})});
    EXPECT_EQ(wizard->currentPage(), TfrmPublish::pgCreateAndSign);
    EXPECT_EQ(testsupport::readFile(dest), "an earlier package");
    // No build folder under the temporary folder and no progress text: the build never started.
    EXPECT_TRUE(buildFolders().isEmpty());
    EXPECT_TRUE(progress.isEmpty());
    // Nothing was stored: the answer came before.
    EXPECT_EQ(user.ApplicationName, "Wizard Game");
    EXPECT_TRUE(button("btnNext")->isEnabled());
    // No override cursor may be left behind after the question.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(WizardTest, BuildFailureShowsThePipelinesTextAndKeepsWhatWasStored)
{
    toPackagePage();
    // Removing the song's wave file makes the build fail when it copies the song into the package.
    QFile::remove(tmp.file("songs/one.wav"));
    const QString dest = tmp.file("out/Game.apk");
    edit("edtDestPath")->setText(dest);
    type("edtVersionName", "3.1");
    w<QCheckBox>("chkEmbedAd")->setChecked(true);
    type("edtAdmobPublish", "pub-9");
    // Ads were turned on and an id was typed before turning them off again. The id is still
    // stored, while applicationType becomes 0.
    check("chkEmbedAd");  // no ads after all
    click("btnNext");

    ASSERT_EQ(dialogs.messages().size(), 1);
    // Exactly two progress steps are reported before the copy fails.
    EXPECT_EQ(progress, (QStringList{MessageText(106), MessageText(107)}));
    const QStringList folders = buildFolders();
    ASSERT_EQ(folders.size(), 1);
    // The failure text names the source, the target assets/music1.wav inside this build's folder,
    // and the ENOENT error code.
    EXPECT_EQ(dialogs.messages().first(),
              FormatMessage(117, {tmp.file("songs/one.wav"),
                                  tmp.file("system-temp") + "/vexlo/Tunorama/" + folders[0] + "/assets/music1.wav",
                                  ENOENT}));
    EXPECT_EQ(wizard->currentPage(), TfrmPublish::pgCreateAndSign);
    // No package is written at the destination after a failed build.
    EXPECT_FALSE(QFileInfo::exists(dest));
    // Stored before the build: the next build starts from it.
    EXPECT_EQ(user.apkPath, dest);
    EXPECT_EQ(user.VersionName, "3.1");
    EXPECT_EQ(user.applicationType, 0);
    EXPECT_EQ(user.admobPublishId, "pub-9");
    EXPECT_EQ(edit("edtVersionName")->text(), "3.1");
    // The window is usable again.
    EXPECT_TRUE(button("btnNext")->isEnabled());
    EXPECT_TRUE(button("btnBack")->isEnabled());
    EXPECT_TRUE(button("btnCancel")->isEnabled());
    EXPECT_TRUE(w<QStackedWidget>("nbPublish")->isEnabled());
    EXPECT_FALSE(w<QProgressBar>("pbBuild")->isVisible());
    EXPECT_EQ(hint(), "");
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_FALSE(wizard->isBusy());
}

TEST_F(WizardTest, KeyToolFailuresOnTheNewStorePage)
{
    struct Case {
        const char *what;
        // An empty output stands for the case where the runtime cannot be started at all.
        QByteArray output;  // empty: the runtime cannot be started
        bool javaMissing;
    };
    // The three javaMissing cases are Java start-up errors. They close the wizard and open message
    // 60's address. A tool error or a program that cannot start is shown with message 103, and the
    // wizard stays open on the new-key page.
    const Case cases[] = {
        {"old runtime", "Exception in thread \"main\" java.lang.UnsupportedClassVersionError: "
                        "tunorama/tools/KeyTool has been compiled by a more recent version\n", true},
        {"class missing", "Error: java.lang.ClassNotFoundException: tunorama.tools.KeyTool\n", true},
        {"class definition missing", "Exception in thread \"main\" java.lang.NoClassDefFoundError: "
                                     "tunorama/tools/Der\n", true},
        {"tool error", "keytool error: Exception: folder does not exist: /nowhere\n", false},
        {"runtime cannot start", "", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Clears what the previous case recorded, so that each case's counts start from nothing.
        dialogs.asked.clear();
        dialogs.opened.clear();
        useStandInJava(c.output);
        // With java removed, the command prefix is set by hand to that removed program's path, so
        // the wizard tries to start a program that is no longer there.
        if (c.output.isEmpty())
            QFile::remove(ProgramFolder() + "jre/bin/java");
        QString java;
        InitJavaCommand(java);
        if (c.output.isEmpty())
            JavaCommandPrefix = "\"" + ProgramFolder() + "jre/bin/java\" -jar ";
        open();
        click("btnNext");
        ASSERT_EQ(wizard->currentPage(), TfrmPublish::pgNewKey);
        type("edtNewPassword", "secret-1");
        type("edtNewConfirm", "secret-1");
        click("btnNext");
        ASSERT_EQ(dialogs.messages().size(), 1);
        if (c.javaMissing) {
            EXPECT_EQ(dialogs.messages().first(), MessageText(59));
            EXPECT_EQ(dialogs.opened, QList<QUrl>{QUrl(MessageText(60))});
            EXPECT_FALSE(wizard->isVisible());
            EXPECT_EQ(wizard->result(), QDialog::Rejected);
        } else {
            const QString text = dialogs.messages().first();
            // Checks only the fixed start of message 103, so the test holds whatever follows it.
            EXPECT_TRUE(text.startsWith(FormatMessage(103, {""}).trimmed())) << text.toStdString();
            if (!c.output.isEmpty())
                EXPECT_EQ(text, FormatMessage(103, {QString::fromUtf8(c.output)}));
            else
                EXPECT_TRUE(text.contains("jre/bin/java")) << text.toStdString();
            EXPECT_TRUE(wizard->isVisible());
            EXPECT_EQ(wizard->currentPage(), TfrmPublish::pgNewKey);
            EXPECT_TRUE(button("btnNext")->isEnabled());
            // A failed key-store creation stores no new store path.
            EXPECT_EQ(user.newKeyStorePath, "");
        }
        // The wizard is destroyed so that the next case's open() starts from a fresh one.
        wizard.reset();
    }
}

TEST_F(WizardTest, EnterInAnEditActsAsNextOnlyAfterItsOwnPress)
{
    useStandInJava();
    user.keyStorePath = standInStore();
    user.keyStorePassword = "stand-in-pass";
    open();
    QLineEdit *password = edit("edtPassword");
    // The release of an Enter pressed elsewhere (a message box closed with it) does nothing.
    QTest::keyRelease(password, Qt::Key_Return);
    EXPECT_EQ(wizard->currentPage(), TfrmPublish::pgSelectKeystore);
    // Nothing happens while Next is disabled.
    type("edtPassword", "12345");
    QTest::keyClick(password, Qt::Key_Return);
    EXPECT_EQ(wizard->currentPage(), TfrmPublish::pgSelectKeystore);
    type("edtPassword", "stand-in-pass");
    // With a valid password, Enter advances as Next would, and the key check passes because the
    // script replies with nothing.
    QTest::keyClick(password, Qt::Key_Return);
    EXPECT_EQ(wizard->currentPage(), TfrmPublish::pgCreateAndSign);
    // The keyboard follows to the new page's first field.
    EXPECT_TRUE(edit("edtMagazineName")->hasFocus()) << QApplication::focusWidget()->objectName().toStdString();
    // The package page's edits that take Enter do not include the name.
    edit("edtDestPath")->setText(tmp.file("out/x.apk"));
    // Enter in the name field does not advance, even though the destination is set. No question is
    // asked either, so no existing file was checked.
    QTest::keyClick(edit("edtMagazineName"), Qt::Key_Return);
    EXPECT_EQ(wizard->currentPage(), TfrmPublish::pgCreateAndSign);
    EXPECT_TRUE(dialogs.asked.isEmpty());
}

TEST_F(WizardTest, KeyFiltersOfDestinationAndValidity)
{
    toPackagePage();
    QLineEdit *dest = edit("edtDestPath");
    const QString before = dest->text();
    dest->setFocus();
    dest->end(false);
    // Each of the seven refused characters is dropped and shows one message. Only the first of
    // these messages is compared with the exact English text.
    for (const char *refused : {"\"", "*", ":", "<", ">", "?", "|"})
        QTest::keyClicks(dest, refused);
    EXPECT_EQ(dest->text(), before);
    ASSERT_EQ(dialogs.messages().size(), 7);
    EXPECT_EQ(dialogs.messages().first(),
              "A Directory cannot contain any of the following characters :,*,?,\",<,>,|!");
    QTest::keyClicks(dest, "x");
    EXPECT_EQ(dest->text(), before + "x");

    click("btnBack");
    check("rbCreateNewStore");
    click("btnNext");
    ASSERT_EQ(wizard->currentPage(), TfrmPublish::pgNewKey);
    QLineEdit *validity = edit("edtVaidity");
    validity->setFocus();
    validity->selectAll();
    QTest::keyClick(validity, Qt::Key_Backspace);
    // The '-' is also dropped, so "0a3-0.5" becomes "30.5".
    QTest::keyClicks(validity, "0a3-0.5");  // the leading 0 and the letters are dropped
    EXPECT_EQ(validity->text(), "30.5");
    validity->home(false);
    // A 0 typed at the start of "30.5" is refused, because it would become a leading zero.
    QTest::keyClicks(validity, "0");
    EXPECT_EQ(validity->text(), "30.5");
    validity->selectAll();
    QTest::keyClicks(validity, "0");  // a selection is replaced, even by 0
    EXPECT_EQ(validity->text(), "0");
    // "30.5" is no whole number: too short a validity.
    type("edtNewPassword", "secret-1");
    type("edtNewConfirm", "secret-1");
    // "30.5" is not a whole number, so it fails the validity check with message 47.
    type("edtVaidity", "30.5");
    EXPECT_EQ(hint(), MessageText(47));
}

TEST_F(WizardTest, FileDialogsStartWhereTheFieldsPointAndFillThem)
{
    toPackagePage();
    const QString dest = edit("edtDestPath")->text();
    // The chosen name has no extension; the wizard adds ".apk".
    dialogs.saveAnswers.push_back(tmp.file("chosen/Game"));
    click("btnBrowse");
    ASSERT_EQ(dialogs.asked.size(), 1);
    // The save dialog starts at the destination path and filters on *.apk.
    EXPECT_EQ(dialogs.asked[0].folder, dest);
    EXPECT_TRUE(dialogs.asked[0].filter.contains("*.apk"));
    EXPECT_EQ(edit("edtDestPath")->text(), tmp.file("chosen/Game.apk"));

    // Cancelled: nothing changes.
    dialogs.saveAnswers.push_back(QString());
    click("btnBrowse");
    EXPECT_EQ(edit("edtDestPath")->text(), tmp.file("chosen/Game.apk"));

    click("btnBack");
    const QString other = tmp.file("stores/Other.key");
    testsupport::writeFile(other, "x");
    dialogs.openAnswers.push_back({other});
    click("btnSelLocation");
    // The open dialog starts in the folder of the store in the location field, which toPackagePage
    // set.
    EXPECT_EQ(dialogs.asked.last().folder, tmp.file("stores") + "/");
    EXPECT_EQ(edit("edtLocation")->text(), other);

    type("edtLocation", "");
    dialogs.openAnswers.push_back({});
    click("btnSelLocation");
    // With an empty location, the dialog starts in the documents folder's Keys/.
    EXPECT_EQ(dialogs.asked.last().folder, getDocumentPath() + "Keys/");
    EXPECT_EQ(edit("edtLocation")->text(), "");

    check("rbCreateNewStore");
    click("btnNext");
    // Set after the page is entered, yet the dialog starts in its folder. The starting folder is
    // therefore read from the settings at the moment of the click. ".key" is appended to the
    // chosen name.
    user.newKeyStorePath = tmp.file("made/Earlier.key");
    dialogs.saveAnswers.push_back(tmp.file("made/Team"));
    click("btnSelNewLocation");
    EXPECT_EQ(dialogs.asked.last().folder, tmp.file("made") + "/");
    EXPECT_TRUE(dialogs.asked.last().filter.contains("*.key"));
    EXPECT_EQ(edit("edtNewLocation")->text(), tmp.file("made/Team.key"));
}

TEST_F(WizardTest, TipPanelsShowWhileTheMouseIsOverTheirIcons)
{
    toPackagePage();
    const struct { const char *icon, *panel, *start; } tips[] = {
        {"imgNameTips", "pnlNameTips", "Application name shown"},
        {"imgPackageTips", "pnlPackageTips", "Package prefix and package name"},
        {"imgPackageNameTips", "pnlPackageNameTips", "We create a new random package name"},
    };
    for (const auto &t : tips) {
        SCOPED_TRACE(t.icon);
        QLabel *icon = w<QLabel>(t.icon);
        QFrame *panel = w<QFrame>(t.panel);
        EXPECT_FALSE(panel->isVisible());
        // The event's positions are given relative to the icon, the wizard and the screen, as a
        // real mouse would report them.
        QEnterEvent enter(QPointF(2, 2), icon->mapTo(wizard.get(), QPointF(2, 2)), icon->mapToGlobal(QPointF(2, 2)));
        QApplication::sendEvent(icon, &enter);
        EXPECT_TRUE(panel->isVisible());
        EXPECT_TRUE(panel->findChild<QLabel *>()->text().startsWith(t.start));
        // Near its icon but not over it (the mouse would leave the icon), inside the page.
        const QRect area = panel->geometry();
        const QRect iconArea(icon->mapTo(panel->parentWidget(), QPoint(0, 0)), icon->size());
        EXPECT_FALSE(area.intersects(iconArea));
        // The panel must start less than 12 px below the icon's bottom edge.
        EXPECT_LT(area.top() - iconArea.bottom(), 12);
        EXPECT_TRUE(panel->parentWidget()->rect().contains(area));
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(icon, &leave);
        EXPECT_FALSE(panel->isVisible());
    }
}

TEST_F(WizardTest, LanguageFileIsAppliedWhenShownBeforeTheCaption)
{
    const QString program = tmp.file("translated") + "/";
    QDir().mkpath(program + "Language");
    // A line starting with ';' is a comment. "LBLCREATENEWHINT" in capitals still reaches
    // lblCreateNewHint, so object names are matched regardless of case.
    const QString lines = "; the wizard in other words\r\n"
                          "btnOK.Caption=Done\r\n"
                          "LBLCREATENEWHINT.caption=Build your game\r\n"
                          "pnlNameTipsText.Caption=The name under the icon\r\n"
                          "frmPublish.Caption=Overwritten by the caption\r\n";
    // The byte order mark for little-endian UTF-16. Each character follows as its low byte, then
    // its high byte.
    QByteArray utf16("\xff\xfe");
    for (QChar c : lines)
        utf16.append(char(c.unicode() & 0xff)).append(char(c.unicode() >> 8));
    testsupport::writeFile(program + "Language/uFrmPublish.lng", utf16);
    SetProgramFolder(program);
    open();
    EXPECT_EQ(button("btnOK")->text(), "Done");
    EXPECT_EQ(w<QLabel>("lblCreateNewHint")->text(), "Build your game");
    EXPECT_EQ(w<QLabel>("pnlNameTipsText")->text(), "The name under the icon");
    // The title set from the program's caption replaces the language file's frmPublish.Caption,
    // because it is applied after the file.
    EXPECT_EQ(wizard->windowTitle(), FormatMessage(50, {"Wizard Game"}));
}

TEST_F(WizardTest, HowToBuildOpensTheDocumentBesideTheProgram)
{
    open();
    QTest::mouseClick(w<QLabel>("lblHowToBuild"), Qt::LeftButton);
    // The document opens as a local file named by message 62, next to the program.
    EXPECT_EQ(dialogs.opened, QList<QUrl>{QUrl::fromLocalFile(ProgramFolder() + MessageText(62))});
}

} // namespace
