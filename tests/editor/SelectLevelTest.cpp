// The level dialog: which star half gives which value, and what OK, Cancel and
// Escape hand back.
#include "AppUtils.h"
#include "EditorFixture.h"


using namespace editortest;

namespace {

// Which of the three star pictures a star of the dialog shows: 'F', 'H', 'E' or '?'.
char starShown(TfrmSelectLevel &dialog, int star)
{
    // The label for star n is named imgLevel with the number 2n.
    const QLabel *label = child<QLabel>(&dialog, QStringLiteral("imgLevel%1").arg(2 * star));
    // The picture's background colour is see-through; every pixel that shows must match.
    const QImage shown = label->pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
    // Pictures of another size are skipped. If none of the three matches, the result is '?'.
    const std::pair<char, const char *> pictures[] = {
        {'F', "full_star.bmp"}, {'H', "half_star.bmp"}, {'E', "empty_star.bmp"}};
    for (const auto &[kind, file] : pictures) {
        const QImage picture = QImage(ProgramFolder() + "icons/" + file).convertToFormat(QImage::Format_ARGB32);
        if (picture.size() != shown.size())
            continue;
        bool same = true;
        for (int y = 0; y < shown.height() && same; ++y)
            for (int x = 0; x < shown.width() && same; ++x)
                same = qAlpha(shown.pixel(x, y)) == 0 || shown.pixel(x, y) == picture.pixel(x, y);
        if (same)
            return kind;
    }
    return '?';
}

QString starsShown(TfrmSelectLevel &dialog)
{
    // One letter per star, from 1 to 5.
    QString out;
    for (int star = 1; star <= 5; ++star)
        out += QLatin1Char(starShown(dialog, star));
    return out;
}

} // namespace

TEST(SelectLevel, EachHalfOfEachStarGivesItsValue)
{
    TfrmSelectLevel dialog;
    dialog.show();
    EXPECT_EQ(dialog.objectName(), "frmSelectLevel");
    EXPECT_EQ(dialog.size(), QSize(271, 111));
    EXPECT_EQ(starsShown(dialog), "EEEEE");
    // All five stars start empty, and OK stays disabled until a star is clicked.
    EXPECT_FALSE(child<QPushButton>(&dialog, "btnOK")->isEnabled());

    struct Case { int star, x, value; const char *stars; };
    // x 0 to 15 is a star's left half, giving 2n − 1 and a half star. x 16 and above is the right
    // half, giving 2n and a full star. So star 3 at x 15 gives 5 ("FFHEE") and at x 16 gives 6
    // ("FFFEE").
    const Case cases[] = {
        {1, 0, 1, "HEEEE"}, {1, 15, 1, "HEEEE"}, {1, 16, 2, "FEEEE"}, {1, 29, 2, "FEEEE"},
        {3, 15, 5, "FFHEE"}, {3, 16, 6, "FFFEE"}, {2, 5, 3, "FHEEE"}, {4, 20, 8, "FFFFE"},
        {5, 15, 9, "FFFFH"}, {5, 16, 10, "FFFFF"},
    };
    for (const Case &c : cases) {
        QTest::mouseClick(child<QWidget>(&dialog, QStringLiteral("imgLevel%1").arg(2 * c.star)), Qt::LeftButton, {},
                          QPoint(c.x, 15));
        EXPECT_EQ(dialog.level(), c.value) << "star " << c.star << " x " << c.x;
        EXPECT_EQ(starsShown(dialog), c.stars) << "star " << c.star << " x " << c.x;
        EXPECT_TRUE(child<QPushButton>(&dialog, "btnOK")->isEnabled());
    }
}

TEST(SelectLevel, ChangingALevelOfSevenShowsItsStarsAndWaitsForAClick)
{
    TfrmSelectLevel dialog;
    // A preset level of 7 is shown as three full stars and a half, but OK is still disabled until
    // a click.
    dialog.setLevel(7);
    QString shown;
    bool okEnabledAtFirst = true;
    QTimer::singleShot(0, &dialog, [&] {
        shown = starsShown(dialog);
        okEnabledAtFirst = child<QPushButton>(&dialog, "btnOK")->isEnabled();
        // imgLevel8 is star 4. x 10 is its left half, giving 7 again.
        QTest::mouseClick(child<QWidget>(&dialog, "imgLevel8"), Qt::LeftButton, {}, QPoint(10, 15));
        QTest::mouseClick(child<QPushButton>(&dialog, "btnOK"), Qt::LeftButton);
    });
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
    EXPECT_EQ(shown, "FFFHE");
    EXPECT_FALSE(okEnabledAtFirst);
    EXPECT_EQ(dialog.level(), 7);
}

TEST(SelectLevel, CancelAndEscapeGiveNoAnswer)
{
    // Both Cancel and Escape give Rejected, even after a star has been picked.
    for (const bool escape : {false, true}) {
        TfrmSelectLevel dialog;
        QTimer::singleShot(0, &dialog, [&] {
            QTest::mouseClick(child<QWidget>(&dialog, "imgLevel6"), Qt::LeftButton, {}, QPoint(20, 15));
            if (escape)
                QTest::keyClick(&dialog, Qt::Key_Escape);
            else
                QTest::mouseClick(child<QPushButton>(&dialog, "btnCancel"), Qt::LeftButton);
        });
        EXPECT_EQ(dialog.exec(), QDialog::Rejected) << (escape ? "escape" : "cancel");
    }
}
