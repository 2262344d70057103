// What the author sees on each page: every control inside the window, no text cut
// off. Each page is also saved as a picture in <build>/screenshots/ for a look.
#include "WizardFixture.h"

#include <QAbstractButton>
#include <QStackedWidget>

using namespace wizardtest;

namespace {

// Builds the folder from the TUNORAMA_BIN_DIR macro and creates it if it is missing. mkpath
// succeeds when the folder already exists, so every call can make it.
QString screenshotFolder()
{
    const QString folder = QStringLiteral(TUNORAMA_BIN_DIR) + "/../screenshots/";
    QDir().mkpath(folder);
    return folder;
}

// Problems of the visible controls of the window, one line each.
QStringList layoutProblems(QWidget *window)
{
    // Lists the problems of every visible descendant of the window as text lines, using the
    // window's own coordinates. An empty list means the page is tidy. Returning the lines lets the
    // caller print them all in one failure.
    QStringList problems;
    const QRect inside = window->rect();
    for (QWidget *w : window->findChildren<QWidget *>()) {
        // Children named with the "qt_" prefix are Qt's own internals and are left out of the
        // check.
        if (!w->isVisible() || w->objectName().startsWith("qt_"))
            continue;
        const QRect area(w->mapTo(window, QPoint(0, 0)), w->size());
        // Unnamed widgets are reported by class name so that every line still points to a widget.
        const QString name = w->objectName().isEmpty() ? w->metaObject()->className() : w->objectName();
        if (!inside.contains(area))
            problems << name + ": outside the window";
        auto *label = qobject_cast<QLabel *>(w);
        // A wrapped label counts as cut off when it is shorter than the height it needs at its
        // width. For example, 30 px high where heightForWidth asks for 40 px is reported. An
        // unwrapped label is cut off when it is narrower than its size hint.
        if (label && !label->text().isEmpty()
            && (label->wordWrap() ? label->height() < label->heightForWidth(label->width())
                                  : label->width() < label->sizeHint().width()))
            problems << name + ": text cut off (" + label->text() + ")";
        auto *button = qobject_cast<QAbstractButton *>(w);
        if (button && !button->text().isEmpty() && button->width() < button->sizeHint().width())
            problems << name + ": text cut off (" + button->text() + ")";
        // An edit narrower than 60 px is reported as too narrow to type in.
        if (qobject_cast<QLineEdit *>(w) && w->width() < 60)
            problems << name + ": too narrow to type in";
    }
    return problems;
}

// processEvents first, so pending layout and show events take effect before any size is measured.
// The list is compared with an empty one so that a failure prints every problem. The grab is saved
// even when problems were found.
void expectTidy(QWidget *window, const QString &picture)
{
    QApplication::processEvents();
    EXPECT_EQ(layoutProblems(window), QStringList());
    EXPECT_TRUE(window->grab().save(screenshotFolder() + picture));
}

TEST_F(WizardTest, EveryPageShowsItsControlsWhole)
{
    // The "-keypasswd" reply makes the key check fail, so Next leads to the key page. The two
    // "-list" entries fill the key box, which is why its count is 2. The script chooses a reply by
    // its third argument, the key-store command.
    useStandInJava();
    // A store whose key is not named after it, so the key page comes next.
    standInReply("-keypasswd", "keytool error: java.security.UnrecoverableKeyException: wrong password\n");
    standInReply("-list", "Keystore type: PKCS12\n\nYour keystore contains 2 entries\n\n"
                          "release, Jan 5, 2030, PrivateKeyEntry, \nteam key, Jan 5, 2030, PrivateKeyEntry, \n");
    user.keyStorePath = standInStore();
    user.keyStorePassword = "stand-in-pass";
    // With ads chosen and an id given, the package page shows its ad controls, so they are
    // measured too.
    user.applicationType = 1;
    user.admobPublishId = "pub-1234567890";
    open();
    expectTidy(wizard.get(), "wizard-0-keystore.png");

    click("btnNext");
    ASSERT_EQ(wizard->currentPage(), TfrmPublish::pgSelectKey);
    EXPECT_EQ(w<QComboBox>("cbbSelectKey")->count(), 2);
    expectTidy(wizard.get(), "wizard-1-key.png");

    click("btnBack");
    check("rbCreateNewStore");
    click("btnNext");
    ASSERT_EQ(wizard->currentPage(), TfrmPublish::pgNewKey);
    expectTidy(wizard.get(), "wizard-2-new-store.png");

    click("btnBack");
    check("rbUseExistsStore");
    // An empty reply file makes the script print nothing. The key check then passes and Next goes
    // straight to the package page.
    standInReply("-keypasswd", "");
    click("btnNext");
    ASSERT_EQ(wizard->currentPage(), TfrmPublish::pgCreateAndSign);
    expectTidy(wizard.get(), "wizard-3-package.png");
    // Enter and leave events sent directly to the tip icon show and hide its panel without moving
    // the real mouse.
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QApplication::sendEvent(w<QLabel>("imgPackageNameTips"), &enter);
    expectTidy(wizard.get(), "wizard-3-package-tip.png");
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(w<QLabel>("imgPackageNameTips"), &leave);
    // "2048game" is refused, so the hint and the error icon are on screen for this picture.
    type("edtPackageName", "2048game");
    expectTidy(wizard.get(), "wizard-3-package-hint.png");

    // The stand-in signs nothing; the real alignment tool still makes the package.
    type("edtPackageName", "game");
    bool grabbed = false;
    // Grabs the page in the middle of the build, at the moment message 109 is reported. "grabbed"
    // shows afterwards that this moment actually came.
    publisher->setOnPublishMessage([&](const QString &text) {
        if (text == MessageText(109)) {
            expectTidy(wizard.get(), "wizard-3-building.png");
            grabbed = true;
        }
    });
    click("btnNext");
    EXPECT_TRUE(grabbed);
    // On failure, prints the messages the wizard showed, which say why the result page was not
    // reached.
    ASSERT_EQ(wizard->currentPage(), TfrmPublish::pgSignResult) << dialogs.messages().join('\n').toStdString();
    expectTidy(wizard.get(), "wizard-4-result.png");
}

} // namespace
