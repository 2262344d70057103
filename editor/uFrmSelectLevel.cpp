/*
 * Lets the author pick a difficulty, in half stars, by clicking one of five star labels. Each
 * TStarImage reports the x of a mouse press inside itself. The constructor's lambda adds the
 * star's number, and starPressed turns the pair into a value from 1 to 10. It repaints the stars,
 * then stores the value and enables OK. Star pictures are read from disk on every repaint; if one
 * cannot be read, an error is shown.
 */
#include "uFrmSelectLevel.h"

#include "AppError.h"
#include "AppUtils.h"
#include "uWinDialogs.h"
#include "uWinTranslate.h"

#include <QBitmap>
#include <QMouseEvent>
#include <QPushButton>

namespace {

// Read from disk each time, as the star strip of the main window does. The colour of
// the lower left pixel is the picture's transparent colour.
QPixmap starPicture(const char *name)
{
    const QString path = ProgramFolder() + QStringLiteral("icons/") + QLatin1String(name);
    const QImage image(path);
    if (image.isNull())
        throw EAppError(QStringLiteral("Cannot open file \"%1\".").arg(path));
    QPixmap picture = QPixmap::fromImage(image);
    const QRgb transparent = image.pixel(0, image.height() - 1);
    picture.setMask(QBitmap::fromImage(image.createMaskFromColor(transparent, Qt::MaskInColor)));
    return picture;
}

} // namespace

void TStarImage::mousePressEvent(QMouseEvent *event)
{
    // The position is in the star's own coordinates, so x runs from 0 across the star's 30-pixel
    // width.
    emit pressedAt(event->position().toPoint().x());
    event->accept();
}

TfrmSelectLevel::TfrmSelectLevel(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmSelectLevel"));
    setWindowTitle(tr("Select level"));
    setFixedSize(271, 111);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    for (int k = 0; k < 5; ++k) {
        auto *star = new TStarImage(this);
        // Names run imgLevel2 to imgLevel10, the value a full star k gives.
        star->setObjectName(QStringLiteral("imgLevel%1").arg(2 * (k + 1)));
        star->setGeometry(50 + 34 * k, 24, 30, 30);
        star->setScaledContents(true);
        star->setAttribute(Qt::WA_TranslucentBackground);
        star->setCursor(Qt::PointingHandCursor);
        connect(star, &TStarImage::pressedAt, this, [this, k](int x) { starPressed(k + 1, x); });
        fStars[k] = star;
    }

    btnOK = new QPushButton(tr("OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setGeometry(104, 76, 75, 25);
    btnOK->setDefault(true);
    btnOK->setEnabled(false);
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);

    btnCancel = new QPushButton(tr("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setGeometry(185, 76, 75, 25);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TfrmSelectLevel::showEvent(QShowEvent *event)
{
    TranslateWindow(this, QStringLiteral("uFrmSelectLevel"));
    QDialog::showEvent(event);
    // OK starts disabled on every showing, even with a level already set, until a star is pressed.
    btnOK->setEnabled(false);
    try {
        // Showing 0 first leaves five empty stars when the stored level is outside 1 to 10.
        showStars(0);
        if (Flevel >= 1 && Flevel <= 10)
            showStars(Flevel);
    } catch (const EAppError &e) {
        ShowError(this, e);
        // Without its stars the dialog cannot be answered; the caller changes nothing.
        QMetaObject::invokeMethod(this, &QDialog::reject, Qt::QueuedConnection);
    }
}

void TfrmSelectLevel::showStars(qint32 v)
{
    const QPixmap full = starPicture("full_star.bmp");
    const QPixmap half = starPicture("half_star.bmp");
    const QPixmap empty = starPicture("empty_star.bmp");
    for (int k = 1; k <= 5; ++k) {
        if (2 * k <= v)
            fStars[k - 1]->setPixmap(full);
        else if (2 * k - 1 == v)
            fStars[k - 1]->setPixmap(half);
        else
            fStars[k - 1]->setPixmap(empty);
    }
}

void TfrmSelectLevel::starPressed(int star, int x)
{
    // Star 3 pressed at x = 20 gives 6; at x = 10, or exactly 15, it gives 5.
    const qint32 value = x > 15 ? 2 * star : 2 * star - 1;
    try {
        showStars(value);
    } catch (const EAppError &e) {
        ShowError(this, e);
        return;
    }
    // Stored only after the pictures loaded, so a failed read keeps the previous level and the
    // state of OK.
    Flevel = value;
    btnOK->setEnabled(true);
}
