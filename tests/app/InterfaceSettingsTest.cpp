// The game interface settings window, driven through its real widgets.
#include "AppUtils.h"
#include "GuiTestSupport.h"
#include "uFrmInterface.h"
#include "uUserConfig.h"

#include <QCheckBox>
#include <QColor>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using testsupport::child;
using testsupport::ScriptedDialogs;

namespace {

// One row per picture setting: the edit box and preview label names, the TUser member it writes,
// and the template picture shown while that member is empty. The tests loop over this table
// instead of naming each control.
struct TPictureControl {
    const char *edit;
    const char *preview;
    QString TUser::*property;
    const char *templateFile; // under the template's res/ folder
};

const TPictureControl pictureControls[] = {
    {"edtGameIcon", "imgGameIcon", &TUser::applicationIcon, "drawable/icon.png"},
    {"edtGamelogo", "imgGameLogo", &TUser::gameLogo, "drawable-mdpi/welcomelogo.png"},
    {"edtAdBar", "imgAdBar", &TUser::adBarImage, "drawable-mdpi/ad_preload.jpg"},
    {"edtKeyupIcon", "ieKeyupIcon", &TUser::keyupIcon, "drawable-mdpi/piano.jpg"},
    {"edtKeydownIcon", "ieKeydownIcon", &TUser::keydownIcon, "drawable-mdpi/piano_down.jpg"},
};

// The order matches the rows of the menu text list wherever the tests check it: index 4 is
// lng_Song, index 7 is lng_Record and index 8 is lng_Combo.
QString TUser::*const languageProperties[] = {
    &TUser::lng_Exit, &TUser::lng_WantExit, &TUser::lng_OK,        &TUser::lng_Cancel,
    &TUser::lng_Song, &TUser::lng_Time,     &TUser::lng_Difficult, &TUser::lng_Record,
    &TUser::lng_Combo, &TUser::lng_Accuracy, &TUser::lng_Fraction,
};

// Everything the window may touch, plus the background picture it must leave alone.
struct TSettings {
    QStringList texts;
    bool addStaticUrl;
    int speed;

    // Snapshots the pictures, menu texts, adUrl and backgroundIcon in a fixed order, so two
    // snapshots compare field by field with the defaulted ==.
    static TSettings of(const TUser &u)
    {
        TSettings s{{}, u.addStaticUrl, u.speed};
        for (const auto &p : pictureControls)
            s.texts << u.*p.property;
        for (auto p : languageProperties)
            s.texts << u.*p;
        s.texts << u.adUrl << u.backgroundIcon;
        return s;
    }
    bool operator==(const TSettings &) const = default;
};

// Lets gtest print both snapshots when an EXPECT_EQ on TSettings fails.
std::ostream &operator<<(std::ostream &os, const TSettings &s)
{
    return os << s.texts.join(QLatin1Char('|')).toStdString() << " static=" << s.addStaticUrl
              << " speed=" << s.speed;
}

QString templatePicture(const char *file)
{
    // The template picture in the program folder that an empty setting stands for.
    return ProgramFolder() + QStringLiteral("Resources/Pulsora/res/") + QString::fromLatin1(file);
}

void typeInto(QWidget *w, const QString &text)
{
    // Selecting first makes the typed text replace the content; any other widget gets the text
    // typed at its cursor.
    if (auto *edit = qobject_cast<QLineEdit *>(w))
        edit->selectAll();
    else if (auto *spin = qobject_cast<QAbstractSpinBox *>(w))
        spin->selectAll();
    QTest::keyClicks(w, text);
}

class InterfaceSettingsTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    // A picture file of one colour.
    QString picture(const QString &name, QSize size, QColor colour)
    {
        // QImage::save picks the file format from the name's suffix.
        QImage img(size, QImage::Format_RGB32);
        img.fill(colour);
        const QString path = dir.filePath(name);
        EXPECT_TRUE(img.save(path));
        return path;
    }

    // A user whose every setting of the window is set to something of its own.
    void fillUser()
    {
        // Each picture is a distinct green file in the temporary folder, which is why the chooser
        // in OkStoresWhatTheAuthorChose starts there.
        int i = 0;
        for (const auto &p : pictureControls)
            user.*p.property = picture(QStringLiteral("own%1.png").arg(i++), QSize(30, 30), Qt::green);
        i = 0;
        for (auto p : languageProperties)
            user.*p = QStringLiteral("text %1").arg(i++);
        user.addStaticUrl = false; // the link is kept even while it is switched off
        user.adUrl = QStringLiteral("https://example.com/ad");
        user.speed = 320;
        user.backgroundIcon = QStringLiteral("/somewhere/background.png");
    }

    void open()
    {
        form = std::make_unique<TfrmInterface>(user);
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    }

    // Looks a control up by object name on the current form, so open must be called first.
    template <typename T> T *get(const char *name) { return child<T>(form.get(), QString::fromLatin1(name)); }
    void click(const char *button) { QTest::mouseClick(get<QPushButton>(button), Qt::LeftButton); }

    QTemporaryDir dir;
    ScriptedDialogs dialogs;
    TUser user;
    std::unique_ptr<TfrmInterface> form;
};

TEST_F(InterfaceSettingsTest, EmptyPictureSettingsShowTheTemplatesPicturesAndStayEmptyOnOk)
{
    open();
    for (const auto &p : pictureControls) {
        SCOPED_TRACE(p.edit);
        const QString expected = templatePicture(p.templateFile);
        ASSERT_TRUE(QFileInfo(expected).isFile()) << expected.toStdString();
        // The box shows the template's path even though the setting is empty.
        EXPECT_EQ(get<QLineEdit>(p.edit)->text(), expected);
        // The preview holds the template's picture scaled into it.
        const QImage shown = get<QLabel>(p.preview)->pixmap().toImage();
        ASSERT_FALSE(shown.isNull());
        const QImage original(expected);
        // The label's size less 2 pixels each way is the room the preview is expected to fit into.
        const QSize room = get<QLabel>(p.preview)->size() - QSize(2, 2);
        // KeepAspectRatio gives the largest size with the picture's proportions that fits the
        // room, so the preview neither stretches nor overflows.
        EXPECT_EQ(shown.size(), original.size().scaled(room, Qt::KeepAspectRatio));
    }
    click("btnOK");
    EXPECT_EQ(form->result(), QDialog::Accepted);
    // Empty keeps the template's own picture in the game; a stored template path
    // would put the key picture over the notes and tie the setting to this program folder.
    for (const auto &p : pictureControls)
        EXPECT_EQ(user.*p.property, QString()) << p.edit;
}

TEST_F(InterfaceSettingsTest, OkWithNoChangeKeepsEveryValue)
{
    fillUser();
    const TSettings before = TSettings::of(user);
    open();
    // addStaticUrl is false, so the link box is disabled yet still shows the stored link.
    EXPECT_FALSE(get<QLineEdit>("edtAdUrl")->isEnabled());
    EXPECT_EQ(get<QLineEdit>("edtAdUrl")->text(), user.adUrl);
    EXPECT_EQ(get<QLineEdit>("edtMoveSpeed")->text(), QStringLiteral("320"));
    click("btnOK");
    EXPECT_EQ(TSettings::of(user), before);
}

TEST_F(InterfaceSettingsTest, EveryWayOutButOkStoresNothing)
{
    // Each pass refills user and records it before opening, then changes a control of every kind
    // before leaving without OK.
    for (const char *way : {"Cancel", "Escape", "close box"}) {
        SCOPED_TRACE(way);
        fillUser();
        const TSettings before = TSettings::of(user);
        open();
        typeInto(get<QLineEdit>("edtGameIcon"), picture(QStringLiteral("other.png"), QSize(8, 8), Qt::red));
        click("btnDefaultKeyupIcon");
        QTest::mouseClick(get<QCheckBox>("chkStaticAd"), Qt::LeftButton);
        typeInto(get<QLineEdit>("edtAdUrl"), QStringLiteral("https://other.example"));
        typeInto(get<QSpinBox>("udMoveSpeed"), QStringLiteral("99"));
        // Selecting a row loads its text into edtMenuValue, which the next line changes.
        get<QTableWidget>("lvInMenus")->selectRow(3);
        typeInto(get<QLineEdit>("edtMenuValue"), QStringLiteral("Abbrechen"));
        if (way == std::string("Cancel"))
            click("btnCancel");
        else if (way == std::string("Escape"))
            QTest::keyClick(form.get(), Qt::Key_Escape);
        else
            form->close();
        EXPECT_FALSE(form->isVisible());
        // Escape and the close box must not count as acceptance either.
        EXPECT_NE(form->result(), QDialog::Accepted);
        EXPECT_EQ(TSettings::of(user), before);
    }
}

TEST_F(InterfaceSettingsTest, OkStoresWhatTheAuthorChose)
{
    fillUser();
    open();
    // A picture chosen with "...": the dialog starts in the folder of the box's path.
    const QString logo = picture(QStringLiteral("logo.png"), QSize(100, 50), QColor(0xC0, 0x10, 0x10));
    // The queued answer is handed to the next file chooser, and asked records the folder and
    // filter the chooser was opened with.
    dialogs.openAnswers.push_back({logo});
    click("btnBrowseGameLogo");
    ASSERT_EQ(dialogs.asked.size(), 1);
    // This is the folder of the box's previous path, own1.png in the temporary folder written by
    // fillUser.
    EXPECT_EQ(dialogs.asked[0].folder, dir.path());
    EXPECT_TRUE(dialogs.asked[0].filter.contains(QStringLiteral("*.png *.jpg *.gif")));
    EXPECT_EQ(get<QLineEdit>("edtGamelogo")->text(), logo);
    const QImage logoShown = get<QLabel>("imgGameLogo")->pixmap().toImage();
    // Fitting 100 by 50 into 160 by 79 at full width would need 80 rows, one too many. The height
    // therefore limits the picture to 79 rows, and the width becomes 158.
    EXPECT_EQ(logoShown.size(), QSize(158, 79)); // 100 x 50 scaled to fit 160 x 79
    // Pixel (79, 40) lies in the middle of the scaled picture, which is one colour throughout.
    EXPECT_EQ(QColor(logoShown.pixel(79, 40)), QColor(0xC0, 0x10, 0x10));

    // A typed path naming no file is kept as typed; its preview keeps what it showed.
    const QImage iconBefore = get<QLabel>("imgGameIcon")->pixmap().toImage();
    const QString missing = dir.filePath(QStringLiteral("not-there.png"));
    typeInto(get<QLineEdit>("edtGameIcon"), missing);
    EXPECT_EQ(get<QLabel>("imgGameIcon")->pixmap().toImage(), iconBefore);

    // "Default" goes back to the game's own picture.
    click("btnDefaultKeydownIcon");
    // Default puts the template's path in the box, and OK then stores it as empty, like an
    // untouched template picture.
    EXPECT_EQ(get<QLineEdit>("edtKeydownIcon")->text(), templatePicture("drawable-mdpi/piano_down.jpg"));

    // fillUser left the link switched off, so this click turns it on and enables both the box and
    // its label.
    QTest::mouseClick(get<QCheckBox>("chkStaticAd"), Qt::LeftButton);
    EXPECT_TRUE(get<QLineEdit>("edtAdUrl")->isEnabled());
    EXPECT_TRUE(get<QLabel>("lblAdUrl")->isEnabled());
    typeInto(get<QLineEdit>("edtAdUrl"), QStringLiteral("https://my.example/game"));
    typeInto(get<QSpinBox>("udMoveSpeed"), QStringLiteral("480"));

    click("btnOK");
    EXPECT_EQ(user.gameLogo, logo);
    // The typed path is stored even though no file exists there.
    EXPECT_EQ(user.applicationIcon, missing);
    EXPECT_EQ(user.keydownIcon, QString());
    EXPECT_TRUE(user.addStaticUrl);
    EXPECT_EQ(user.adUrl, QStringLiteral("https://my.example/game"));
    EXPECT_EQ(user.speed, 480);
    // backgroundIcon has no control in this window and must come through unchanged.
    EXPECT_EQ(user.backgroundIcon, QStringLiteral("/somewhere/background.png"));
}

TEST_F(InterfaceSettingsTest, TranslationEqualToTheEnglishTextIsStoredEmpty)
{
    const struct {
        const char *typed;
        const char *stored;
    } cases[] = {{"Record", ""}, {"record", "record"}, {"Rekord", "Rekord"}, {"", ""}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        user.lng_Record = QStringLiteral("Best");
        open();
        get<QTabWidget>("pgcInterface")->setCurrentIndex(2);
        auto *list = get<QTableWidget>("lvInMenus");
        auto *value = get<QLineEdit>("edtMenuValue");
        list->selectRow(7);
        EXPECT_EQ(list->item(7, 0)->text(), QStringLiteral("Record"));
        // A translated row shows its stored translation "Best", not the English text.
        EXPECT_EQ(value->text(), QStringLiteral("Best"));
        value->selectAll();
        QTest::keyClick(value, Qt::Key_Backspace);
        QTest::keyClicks(value, QString::fromLatin1(c.typed));
        // The table's second column follows the box while typing, before OK is clicked.
        EXPECT_EQ(list->item(7, 1)->text(), QString::fromLatin1(c.stored));
        click("btnOK");
        EXPECT_EQ(user.lng_Record, QString::fromLatin1(c.stored));
    }
}

TEST_F(InterfaceSettingsTest, RowWithoutTranslationShowsItsEnglishTextAndStaysEmpty)
{
    user.lng_Combo = QString();
    user.lng_Song = QStringLiteral("Titel");
    open();
    auto *list = get<QTableWidget>("lvInMenus");
    auto *value = get<QLineEdit>("edtMenuValue");
    list->selectRow(4);
    EXPECT_EQ(value->text(), QStringLiteral("Titel"));
    list->selectRow(8);
    // With no translation, the box falls back to the English text in column 0.
    EXPECT_EQ(value->text(), QStringLiteral("Combo"));
    // Cursor keys move without editing, so OK must not turn the English text shown into a stored
    // translation.
    QTest::keyClick(value, Qt::Key_Left);
    QTest::keyClick(value, Qt::Key_End);
    click("btnOK");
    EXPECT_EQ(user.lng_Combo, QString());
    EXPECT_EQ(user.lng_Song, QStringLiteral("Titel"));
}

TEST_F(InterfaceSettingsTest, MoveSpeedBoxTakesDigitsOnlyAndNoLeadingZero)
{
    open();
    auto *spin = get<QSpinBox>("udMoveSpeed");
    // Keys are sent to udMoveSpeed, and the result is read back from edtMoveSpeed.
    auto *box = get<QLineEdit>("edtMoveSpeed");
    const struct {
        const char *typed;
        const char *shown;
    } cases[] = {
        {"2a5b0", "250"},   // letters are dropped
        {"0120", "120"},    // no leading zero
        {"x 7!0", "70"},    // nor blanks or signs other than "-" and "."
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        box->selectAll();
        QTest::keyClick(spin, Qt::Key_Backspace);
        // The clearing must leave the box empty, or the next case would append to the previous
        // number.
        ASSERT_EQ(box->text(), QString());
        QTest::keyClicks(spin, QString::fromLatin1(c.typed));
        EXPECT_EQ(box->text(), QString::fromLatin1(c.shown));
    }
    // A zero after the first digit is a digit like any other.
    box->setCursorPosition(0);
    // At position 0 a zero would become a leading zero, so "70" stays. At position 2, the end of
    // "70", the zero is appended and gives "700".
    QTest::keyClick(spin, Qt::Key_0);
    EXPECT_EQ(box->text(), QStringLiteral("70"));
    box->setCursorPosition(2);
    QTest::keyClick(spin, Qt::Key_0);
    EXPECT_EQ(box->text(), QStringLiteral("700"));
    click("btnOK");
    // 700 lies within the 10 to 1000 range, so OK stores it unchanged.
    EXPECT_EQ(user.speed, 700);
}

TEST_F(InterfaceSettingsTest, SpinButtonsStayWithinTenToOneThousand)
{
    // Ten presses up from 995 or down from 13 would pass the limits even with a step of one, so
    // each run ends clamped at 1000 or 10.
    for (const auto &[start, key, expected] :
         {std::tuple{995, Qt::Key_Up, 1000}, std::tuple{13, Qt::Key_Down, 10}}) {
        user.speed = start;
        open();
        auto *spin = get<QSpinBox>("udMoveSpeed");
        for (int i = 0; i < 10; ++i)
            QTest::keyClick(spin, key);
        EXPECT_EQ(spin->value(), expected);
        click("btnOK");
        // OK stores the clamped value, not the one the presses aimed at.
        EXPECT_EQ(user.speed, expected);
    }
}

} // namespace
