/*
 * Edits the game's look and texts held in a TUser: five pictures, a static ad with its URL, the
 * note move speed, and translations of the game's own menu texts. The constructor builds three tab
 * pages once, and addPictureRow ties each TPictureSetting's edit box to a live preview, a "..."
 * browse button and a Default button. showEvent reloads every widget from fUser each time the
 * window opens and records each picture's starting state. btnOKClick writes everything back
 * through pointers to TUser members, with valueToStore deciding what each picture keeps. Cancel
 * rejects without writing, and the next showEvent discards the leftover edits.
 */
#include "uFrmInterface.h"

#include "AppUtils.h"
#include "uUserConfig.h"
#include "uWinDialogs.h"
#include "uWinTranslate.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// Pairs an English text with a pointer to the TUser member holding its translation, so one loop
// can read or write every text. Row i of lvInMenus always belongs to menuTexts[i].
struct TMenuText {
    const char *english;
    QString TUser::*property;
};

// The game's own texts, in the order the game's language file lists them.
const TMenuText menuTexts[] = {
    {"Exit", &TUser::lng_Exit},
    {"Do you want to exit game?", &TUser::lng_WantExit},
    {"OK", &TUser::lng_OK},
    {"Cancel", &TUser::lng_Cancel},
    {"Song name", &TUser::lng_Song},
    {"Time", &TUser::lng_Time},
    {"Difficult", &TUser::lng_Difficult},
    {"Record", &TUser::lng_Record},
    {"Combo", &TUser::lng_Combo},
    {"Accuracy", &TUser::lng_Accuracy},
    {"Fraction", &TUser::lng_Fraction},
};

// Description and pattern pairs separated by '|'; browsePicture passes it through QtFileFilter
// before handing it to the open dialog.
const char *pictureFilter =
    "Android Image files(*.png,*.jpg,*.gif)|*.png;*.jpg;*.gif|PNG files(*.png)|*.png|"
    "JPEG files(*.jpg)|*.jpg|GIF files(*.gif)|*.gif";

// Red text marks a path that names no existing file; refreshPreview sets or clears it on every
// change.
const char *missingStyle = "QLineEdit { color: #C62828; }";

// Compares the two paths after making them absolute and cleaning them, so "/p/res/./icon.png"
// equals "/p/res/icon.png". The comparison is case-sensitive and symlinks are not followed.
bool samePath(const QString &a, const QString &b)
{
    return QDir::cleanPath(QFileInfo(a).absoluteFilePath()) == QDir::cleanPath(QFileInfo(b).absoluteFilePath());
}

// A grey, word-wrapped hint label; the layout it is added to gives it a parent.
QLabel *note(const QString &text, const QString &name)
{
    auto *label = new QLabel(text);
    label->setObjectName(name);
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("color: #546E7A;"));
    return label;
}

QFrame *horizontalRule()
{
    auto *rule = new QFrame;
    rule->setFrameShape(QFrame::HLine);
    rule->setFrameShadow(QFrame::Sunken);
    return rule;
}

// A tab page that starts with its note; the caller fills the rest of the returned layout.
QVBoxLayout *notedPage(QTabWidget *tabs, const QString &name, const QString &caption, const QString &noteName,
                       const QString &noteText)
{
    // addTab makes the tab widget the page's parent; the returned layout already holds the note as
    // its first item.
    auto *page = new QWidget;
    page->setObjectName(name);
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(16, 14, 16, 14);
    layout->setSpacing(10);
    layout->addWidget(note(noteText, noteName));
    tabs->addTab(page, caption);
    return layout;
}

// Spacing shared by the picture grids; addPictureRow sets their columns and rows.
QGridLayout *pictureGrid()
{
    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(6);
    return grid;
}

} // namespace

TfrmInterface::TfrmInterface(TUser &user, QWidget *parent)
    : QDialog(parent), fUser(user)
{
    // The default pictures come from the template's folders: the icon from res/drawable, the
    // others from res/drawable-mdpi.
    const QString templateRoot = ProgramFolder() + QStringLiteral("Resources/Pulsora/");
    FdrawablePath = templateRoot + QStringLiteral("res/drawable/");
    FmdrawablePath = templateRoot + QStringLiteral("res/drawable-mdpi/");

    setObjectName(QStringLiteral("frmInterface"));
    setWindowTitle(QStringLiteral("Set game interface"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);

    // Sized before any addPictureRow call and never resized afterwards. The lambdas there capture
    // references to these elements, so a reallocation would leave them pointing at freed memory.
    fPictures.resize(5);
    fPictures[0] = {nullptr, nullptr, FdrawablePath + QStringLiteral("icon.png"), &TUser::applicationIcon, true,
                    QStringLiteral("Game icon"), {}, {}};
    fPictures[1] = {nullptr, nullptr, FmdrawablePath + QStringLiteral("welcomelogo.png"), &TUser::gameLogo, true,
                    QStringLiteral("Game logo"), {}, {}};
    fPictures[2] = {nullptr, nullptr, FmdrawablePath + QStringLiteral("ad_preload.jpg"), &TUser::adBarImage, true,
                    QStringLiteral("Ad bar"), {}, {}};
    // The key pictures have browseFromStored false, so with an empty box "..." does not start in
    // the stored file's folder.
    fPictures[3] = {nullptr, nullptr, FmdrawablePath + QStringLiteral("piano.jpg"), &TUser::keyupIcon, false,
                    QStringLiteral("Key up icon"), {}, {}};
    fPictures[4] = {nullptr, nullptr, FmdrawablePath + QStringLiteral("piano_down.jpg"), &TUser::keydownIcon, false,
                    QStringLiteral("Key down icon"), {}, {}};

    // Title band.
    auto *band = new QWidget;
    // A white band of fixed height holding the title icon and text.
    band->setObjectName(QStringLiteral("pnlTitle"));
    band->setFixedHeight(56);
    band->setAutoFillBackground(true);
    // The palette colour is painted only because autoFillBackground is on.
    QPalette bandPalette = band->palette();
    bandPalette.setColor(QPalette::Window, Qt::white);
    band->setPalette(bandPalette);
    auto *bandLayout = new QHBoxLayout(band);
    bandLayout->setContentsMargins(16, 0, 16, 0);
    bandLayout->setSpacing(12);
    auto *imgTitle = new QLabel;
    imgTitle->setObjectName(QStringLiteral("imgTitle"));
    imgTitle->setPixmap(QIcon(ProgramFolder() + QStringLiteral("icons/interface_palette.svg")).pixmap(32, 32));
    auto *lblTitle = new QLabel(QStringLiteral("Set icons and language."));
    lblTitle->setObjectName(QStringLiteral("lblTitle"));
    QFont titleFont = lblTitle->font();
    titleFont.setBold(true);
    titleFont.setPixelSize(16);
    lblTitle->setFont(titleFont);
    bandLayout->addWidget(imgTitle);
    bandLayout->addWidget(lblTitle, 1);

    // Created here but added to the main layout later, between the band and the tabs.
    QFrame *rule = horizontalRule();

    pgcInterface = new QTabWidget;
    pgcInterface->setObjectName(QStringLiteral("pgcInterface"));

    // Page "Basic info": three pictures, the static ad and the move speed.
    QVBoxLayout *basicLayout =
        notedPage(pgcInterface, QStringLiteral("tsBasicInfo"), QStringLiteral("Basic info"), QStringLiteral("lblBasicNote"),
                  QStringLiteral("Pictures of your game. \"Default\" uses the game's own picture; "
                                 "\"...\" chooses a PNG, JPEG or GIF file."));
    // Each picture takes two grid rows, controls on row r and its preview on r+1, so the rows
    // start at 0, 2 and 4.
    QGridLayout *basicGrid = pictureGrid();
    // The hint text gives the recommended picture size. The preview box is smaller, and
    // refreshPreview scales the picture into it while keeping its aspect ratio.
    addPictureRow(basicGrid, 0, fPictures[0], QStringLiteral("GameIcon"), QStringLiteral("Game icon:"),
                  QStringLiteral("edtGameIcon"), QStringLiteral("imgGameIcon"), QSize(48, 48),
                  QStringLiteral("(48x48)"));
    addPictureRow(basicGrid, 2, fPictures[1], QStringLiteral("GameLogo"), QStringLiteral("Game logo:"),
                  QStringLiteral("edtGamelogo"), QStringLiteral("imgGameLogo"), QSize(160, 79),
                  QStringLiteral("(480x200)"));
    addPictureRow(basicGrid, 4, fPictures[2], QStringLiteral("AdBar"), QStringLiteral("Ad bar:"),
                  QStringLiteral("edtAdBar"), QStringLiteral("imgAdBar"), QSize(160, 48),
                  QStringLiteral("(640x100)"));
    basicLayout->addLayout(basicGrid);

    basicLayout->addWidget(horizontalRule());

    auto *otherGrid = new QGridLayout;
    otherGrid->setHorizontalSpacing(8);
    otherGrid->setVerticalSpacing(8);
    // Enables the URL label and box through chkStaticAdClick.
    chkStaticAd = new QCheckBox(QStringLiteral("Add static ad"));
    chkStaticAd->setObjectName(QStringLiteral("chkStaticAd"));
    lblAdUrl = new QLabel(QStringLiteral("Url:"));
    lblAdUrl->setObjectName(QStringLiteral("lblAdUrl"));
    edtAdUrl = new QLineEdit;
    edtAdUrl->setObjectName(QStringLiteral("edtAdUrl"));
    edtAdUrl->setPlaceholderText(QStringLiteral("https://"));
    lblAdUrl->setBuddy(edtAdUrl);
    otherGrid->addWidget(chkStaticAd, 0, 0, 1, 2);
    otherGrid->addWidget(lblAdUrl, 1, 0);
    otherGrid->addWidget(edtAdUrl, 1, 1, 1, 2);

    auto *lblMoveSpeed = new QLabel(QStringLiteral("Move speed:"));
    lblMoveSpeed->setObjectName(QStringLiteral("lblMoveSpeed"));
    udMoveSpeed = new QSpinBox;
    udMoveSpeed->setObjectName(QStringLiteral("udMoveSpeed"));
    // Range 10..1000 with CorrectToNearestValue: an out-of-range entry is pulled to the nearest
    // bound when editing ends, so 2000 becomes 1000.
    udMoveSpeed->setRange(10, 1000);
    // Only a starting value; showEvent replaces it with fUser.speed.
    udMoveSpeed->setValue(150);
    udMoveSpeed->setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
    udMoveSpeed->setMinimumWidth(90);
    // The spin box's own line edit, found among its children; eventFilter reads its cursor and
    // selection.
    edtMoveSpeed = udMoveSpeed->findChild<QLineEdit *>();
    edtMoveSpeed->setObjectName(QStringLiteral("edtMoveSpeed"));
    // Keys reach the spin control first, which hands them to its box directly.
    udMoveSpeed->installEventFilter(this);
    lblMoveSpeed->setBuddy(udMoveSpeed);
    auto *lblSpeedUnit = new QLabel(QStringLiteral("Pixel per second"));
    lblSpeedUnit->setObjectName(QStringLiteral("lblSpeedUnit"));
    otherGrid->addWidget(lblMoveSpeed, 2, 0);
    auto *speedRow = new QHBoxLayout;
    speedRow->addWidget(udMoveSpeed);
    speedRow->addWidget(lblSpeedUnit);
    speedRow->addStretch(1);
    otherGrid->addLayout(speedRow, 2, 1, 1, 2);
    // Matches the 96-pixel minimum width of the captions in the picture rows, so the columns line
    // up.
    otherGrid->setColumnMinimumWidth(0, 96);
    otherGrid->setColumnStretch(2, 1);
    basicLayout->addLayout(otherGrid);
    basicLayout->addStretch(1);

    // Page "Game interface": the keys of the five lanes.
    QVBoxLayout *gameLayout = notedPage(pgcInterface, QStringLiteral("tsGameInterface"),
                                        QStringLiteral("Game interface"), QStringLiteral("lblGameNote"),
                                        QStringLiteral("The keys at the bottom of the five lanes. The key up "
                                                       "picture is also used for the falling notes."));
    QGridLayout *gameGrid = pictureGrid();
    addPictureRow(gameGrid, 0, fPictures[3], QStringLiteral("KeyupIcon"), QStringLiteral("Key up icon:"),
                  QStringLiteral("edtKeyupIcon"), QStringLiteral("ieKeyupIcon"), QSize(44, 66),
                  QStringLiteral("(60x90)"));
    addPictureRow(gameGrid, 2, fPictures[4], QStringLiteral("KeydownIcon"), QStringLiteral("Key down icon:"),
                  QStringLiteral("edtKeydownIcon"), QStringLiteral("ieKeydownIcon"), QSize(44, 66),
                  QStringLiteral("(60x90)"));
    gameLayout->addLayout(gameGrid);
    gameLayout->addStretch(1);

    // Page "Language": the game's texts.
    QVBoxLayout *languageLayout = notedPage(pgcInterface, QStringLiteral("tsLanguage"), QStringLiteral("Language"),
                                            QStringLiteral("lblLanguageNote"),
                                            QStringLiteral("Choose a row and type its text in your language. A "
                                                           "row left empty shows the English text in the game."));
    auto *valueRow = new QHBoxLayout;
    auto *lblMenuValue = new QLabel(QStringLiteral("Value:"));
    lblMenuValue->setObjectName(QStringLiteral("lblMenuValue"));
    edtMenuValue = new QLineEdit;
    edtMenuValue->setObjectName(QStringLiteral("edtMenuValue"));
    lblMenuValue->setBuddy(edtMenuValue);
    valueRow->addWidget(lblMenuValue);
    valueRow->addWidget(edtMenuValue, 1);
    languageLayout->addLayout(valueRow);
    // The row count comes from menuTexts, which keeps table rows and menuTexts entries in step.
    lvInMenus = new QTableWidget(int(std::size(menuTexts)), 2);
    lvInMenus->setObjectName(QStringLiteral("lvInMenus"));
    lvInMenus->setHorizontalHeaderLabels({QStringLiteral("English"), QStringLiteral("Your language")});
    lvInMenus->verticalHeader()->hide();
    lvInMenus->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    lvInMenus->verticalHeader()->setDefaultSectionSize(24);
    lvInMenus->horizontalHeader()->setSectionsClickable(false);
    lvInMenus->horizontalHeader()->setHighlightSections(false);
    lvInMenus->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    lvInMenus->setColumnWidth(0, 200);
    lvInMenus->horizontalHeader()->setStretchLastSection(true);
    lvInMenus->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvInMenus->setSelectionMode(QAbstractItemView::SingleSelection);
    // Cells cannot be edited in place; text reaches column 1 only through edtMenuValue.
    lvInMenus->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvInMenus->setShowGrid(true);
    lvInMenus->setWordWrap(false);
    lvInMenus->setStyleSheet(QStringLiteral("QTableWidget::item { border: 0px; padding-left: 6px; } "
                                            "QHeaderView::section { padding-left: 9px; }"));
    // Column 1 gets an empty item now, so item(row, 1) is never null in showEvent,
    // edtMenuValueChange or btnOKClick.
    for (int row = 0; row < lvInMenus->rowCount(); ++row) {
        lvInMenus->setItem(row, 0, new QTableWidgetItem(QString::fromLatin1(menuTexts[row].english)));
        lvInMenus->setItem(row, 1, new QTableWidgetItem);
    }
    languageLayout->addWidget(lvInMenus, 1);

    auto *btnOK = new QPushButton(QStringLiteral("OK"));
    btnOK->setObjectName(QStringLiteral("btnOK"));
    // As the default button, OK is triggered by Enter pressed in a line edit.
    btnOK->setDefault(true);
    auto *btnCancel = new QPushButton(QStringLiteral("Cancel"));
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnOK->setMinimumWidth(88);
    btnCancel->setMinimumWidth(88);
    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(16, 0, 16, 14);
    buttons->addStretch(1);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);

    auto *body = new QVBoxLayout;
    body->setContentsMargins(12, 12, 12, 12);
    body->addWidget(pgcInterface);

    auto *main = new QVBoxLayout(this);
    main->setContentsMargins(0, 0, 0, 0);
    main->setSpacing(0);
    main->addWidget(band);
    main->addWidget(rule);
    main->addLayout(body, 1);
    main->addLayout(buttons);

    // clicked fires only on user clicks, not on setChecked, so showEvent calls chkStaticAdClick
    // itself.
    connect(chkStaticAd, &QCheckBox::clicked, this, &TfrmInterface::chkStaticAdClick);
    connect(lvInMenus, &QTableWidget::itemSelectionChanged, this, &TfrmInterface::lvInMenusSelectItem);
    // textEdited is not emitted by setText, so filling the box in lvInMenusSelectItem does not
    // write back into the table.
    connect(edtMenuValue, &QLineEdit::textEdited, this, &TfrmInterface::edtMenuValueChange);
    connect(btnOK, &QPushButton::clicked, this, &TfrmInterface::btnOKClick);
    // Closes without touching fUser.
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    // At least 712x566, larger if the content needs it, and fixed so the window cannot be resized.
    const QSize wanted = sizeHint().expandedTo(QSize(712, 566));
    setFixedSize(wanted);
}

// Lays out one picture: caption, edit box, "..." and Default on row, then the preview and size
// hint on row+1 across columns 1-3. It stores the edit and preview pointers into picture, and name
// forms the object names of the created widgets.
void TfrmInterface::addPictureRow(QGridLayout *grid, int row, TPictureSetting &picture, const QString &name,
                                  const QString &label, const QString &editName, const QString &previewName,
                                  QSize previewSize, const QString &sizeHint)
{
    auto *caption = new QLabel(label);
    caption->setObjectName(QStringLiteral("lbl") + name);
    caption->setMinimumWidth(96);
    picture.edit = new QLineEdit;
    picture.edit->setObjectName(editName);
    caption->setBuddy(picture.edit);
    auto *browse = new QPushButton(QStringLiteral("..."));
    browse->setObjectName(QStringLiteral("btnBrowse") + name);
    browse->setToolTip(QStringLiteral("Choose a picture file"));
    browse->setFixedWidth(36);
    auto *reset = new QPushButton(QStringLiteral("Default"));
    reset->setObjectName(QStringLiteral("btnDefault") + name);
    reset->setToolTip(QStringLiteral("Use the game's own picture"));

    picture.preview = new QLabel;
    picture.preview->setObjectName(previewName);
    // The extra 2x2 leaves room for the 1-pixel border on each side; refreshPreview subtracts it
    // again.
    picture.preview->setFixedSize(previewSize + QSize(2, 2));
    picture.preview->setAlignment(Qt::AlignCenter);
    picture.preview->setFrameShape(QFrame::Box);
    picture.preview->setStyleSheet(QStringLiteral("QLabel { background: #ECEFF1; border: 1px solid #B0BEC5; "
                                                  "color: #78909C; }"));
    auto *hint = new QLabel(sizeHint);
    hint->setObjectName(QStringLiteral("lblSize") + name);
    hint->setStyleSheet(QStringLiteral("color: #546E7A;"));

    grid->addWidget(caption, row, 0, Qt::AlignVCenter);
    grid->addWidget(picture.edit, row, 1);
    grid->addWidget(browse, row, 2);
    grid->addWidget(reset, row, 3);
    auto *previewRow = new QHBoxLayout;
    previewRow->setSpacing(10);
    previewRow->addWidget(picture.preview, 0, Qt::AlignTop);
    previewRow->addWidget(hint, 0, Qt::AlignTop);
    previewRow->addStretch(1);
    grid->addLayout(previewRow, row + 1, 1, 1, 3);
    grid->setColumnStretch(1, 1);
    // Reserves the preview row; for the key icons that is 66 + 8 = 74 pixels.
    grid->setRowMinimumHeight(row + 1, previewSize.height() + 8);

    // textChanged also fires on setText, so showEvent, "..." and Default all refresh the preview.
    // The captured reference ties this connection to the fPictures element's address.
    connect(picture.edit, &QLineEdit::textChanged, this, [this, &picture] { refreshPreview(picture); });
    connect(browse, &QPushButton::clicked, this, [this, &picture] { browsePicture(picture); });
    // Puts the default path in the box; valueToStore later turns it into an empty setting.
    connect(reset, &QPushButton::clicked, this, [&picture] { picture.edit->setText(picture.defaultPath); });
}

// Runs on every show, so the widgets always start from fUser's current values.
void TfrmInterface::showEvent(QShowEvent *event)
{
    // Translates before filling, so the values set below are not overwritten by translated texts.
    TranslateWindow(this, QStringLiteral("uFrmInterface"));
    pgcInterface->setCurrentIndex(0);

    // The box shows defaultPath unless TUser holds a path. With an empty applicationIcon, the box
    // shows the template's icon.png, shownAtStart is that path and storedAtStart is empty.
    for (TPictureSetting &picture : fPictures) {
        const QString &stored = fUser.*picture.property;
        picture.edit->setText(picture.defaultPath);
        if (!stored.isEmpty())
            picture.edit->setText(stored);
        picture.shownAtStart = picture.edit->text();
        picture.storedAtStart = stored;
    }

    chkStaticAd->setChecked(fUser.addStaticUrl);
    // setChecked does not emit clicked, so the URL controls are enabled or disabled here directly.
    chkStaticAdClick();
    edtAdUrl->setText(fUser.adUrl);
    // QSpinBox clamps the stored speed into 10..1000.
    udMoveSpeed->setValue(fUser.speed);

    for (int row = 0; row < lvInMenus->rowCount(); ++row)
        lvInMenus->item(row, 1)->setText(fUser.*menuTexts[row].property);
    // A row is always chosen, so what the author types in the value box goes somewhere.
    lvInMenus->clearSelection();
    lvInMenus->selectRow(0);
    // Fills the value box from row 0 directly, without relying on the selection signal.
    lvInMenusSelectItem();

    QDialog::showEvent(event);
}

// Filters key presses on the move speed box. Returning true swallows the key; returning false lets
// the spin box handle it. Typing "a" is dropped. A '0' with the cursor at position 0 and nothing
// selected is dropped, so "150" cannot become "0150". With text selected, '0' passes through.
bool TfrmInterface::eventFilter(QObject *watched, QEvent *event)
{
    // The move speed takes digits, "-", "." and backspace; a leading zero is refused.
    if (watched == udMoveSpeed && event->type() == QEvent::KeyPress) {
        const QString text = static_cast<QKeyEvent *>(event)->text();
        if (!text.isEmpty()) {
            const QChar c = text.front();
            // Characters below 0x20 and 0x7F are control keys: backspace, delete and Ctrl
            // shortcuts.
            if (c.unicode() < 0x20 || c.unicode() == 0x7F)
                return false; // backspace, delete and control shortcuts
            const bool allowed = (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('-') ||
                                 c == QLatin1Char('.');
            if (!allowed)
                return true;
            if (c == QLatin1Char('0') && edtMoveSpeed->cursorPosition() == 0 && !edtMoveSpeed->hasSelectedText())
                return true;
        }
    }
    // All other events and objects go to the base filter.
    return QDialog::eventFilter(watched, event);
}

// Marks the edit box and updates the preview. An empty path clears the red mark and leaves the
// preview alone. A missing file is marked red and the preview keeps its old picture. An unreadable
// file shows "?". Otherwise the picture is scaled into the box: a 480x200 logo in the 160x79 room
// comes out 160 wide and about 66 high.
void TfrmInterface::refreshPreview(TPictureSetting &picture)
{
    const QString path = picture.edit->text();
    const bool exists = !path.isEmpty() && QFileInfo(path).isFile();
    picture.edit->setStyleSheet(path.isEmpty() || exists ? QString() : QString::fromLatin1(missingStyle));
    picture.edit->setToolTip(path.isEmpty() || exists ? path : QStringLiteral("This file does not exist."));
    if (!exists)
        return; // the preview keeps what it showed

    QImageReader reader(path);
    // Applies the file's orientation metadata, so rotated JPEGs preview upright.
    reader.setAutoTransform(true);
    const QImage image = reader.read();
    if (image.isNull()) {
        picture.preview->setPixmap(QPixmap());
        picture.preview->setText(QStringLiteral("?"));
        picture.preview->setToolTip(QStringLiteral("This file is not a picture."));
        return;
    }
    // The preview's fixed size minus its border, which is previewSize as passed to addPictureRow.
    const QSize room = picture.preview->size() - QSize(2, 2);
    picture.preview->setPixmap(
        QPixmap::fromImage(image.scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    // The tooltip gives the file's real pixel size, not the preview size.
    picture.preview->setToolTip(QStringLiteral("%1 x %2").arg(image.width()).arg(image.height()));
}

// The dialog starts in the folder of the path in the box. If the box is empty and browseFromStored
// is set, it starts in the stored file's folder; otherwise the folder is left empty. The first
// chosen file fills the box, and a cancelled dialog leaves the box unchanged.
void TfrmInterface::browsePicture(TPictureSetting &picture)
{
    const QString text = picture.edit->text();
    QString folder;
    if (!text.isEmpty())
        folder = QFileInfo(text).absolutePath();
    else if (picture.browseFromStored && !(fUser.*picture.property).isEmpty())
        folder = QFileInfo(fUser.*picture.property).absolutePath();
    const QStringList chosen =
        Dialogs().openFiles(this, picture.caption, folder, QtFileFilter(QString::fromLatin1(pictureFilter)), false);
    if (!chosen.isEmpty())
        picture.edit->setText(chosen.front());
}

// A box that still shows its starting text returns what TUser held, so a default shown for an
// empty setting stays empty. Text naming the default file, even spelled differently, gives an
// empty setting. Any other text, including an empty box, is stored as typed.
QString TfrmInterface::valueToStore(const TPictureSetting &picture) const
{
    const QString text = picture.edit->text();
    if (text == picture.shownAtStart)
        return picture.storedAtStart;
    // The game's own picture stays the game's own: an empty setting keeps the
    // template's picture in the package, and no path into the program folder is kept.
    if (!text.isEmpty() && samePath(text, picture.defaultPath))
        return QString();
    return text;
}

// Only enables or disables the URL controls; btnOKClick stores the URL text whether or not the box
// is checked.
void TfrmInterface::chkStaticAdClick()
{
    lblAdUrl->setEnabled(chkStaticAd->isChecked());
    edtAdUrl->setEnabled(chkStaticAd->isChecked());
}

// Disables and clears the value box when no row is selected. Otherwise it shows the row's
// translation, or the English text when the row has none.
void TfrmInterface::lvInMenusSelectItem()
{
    const QList<QTableWidgetItem *> selected = lvInMenus->selectedItems();
    if (selected.isEmpty()) {
        edtMenuValue->clear();
        edtMenuValue->setEnabled(false);
        return;
    }
    const int row = selected.front()->row();
    const QString translation = lvInMenus->item(row, 1)->text();
    edtMenuValue->setEnabled(true);
    edtMenuValue->setText(translation.isEmpty() ? lvInMenus->item(row, 0)->text() : translation);
}

// Writes into column 1 of the selected row. Typing "Okay" on the "OK" row stores "Okay"; typing
// "OK" back stores an empty cell.
void TfrmInterface::edtMenuValueChange(const QString &text)
{
    const QList<QTableWidgetItem *> selected = lvInMenus->selectedItems();
    if (selected.isEmpty())
        return;
    const int row = selected.front()->row();
    // The English text itself means "no translation": the game then shows its English text.
    lvInMenus->item(row, 1)->setText(text == lvInMenus->item(row, 0)->text() ? QString() : text);
}

// Writes all settings into fUser, then accepts the dialog.
void TfrmInterface::btnOKClick()
{
    for (const TPictureSetting &picture : fPictures)
        fUser.*picture.property = valueToStore(picture);
    fUser.addStaticUrl = chkStaticAd->isChecked();
    fUser.adUrl = edtAdUrl->text();
    // Commits the text in the spin box, so value() includes digits the author typed but has not
    // yet confirmed.
    udMoveSpeed->interpretText();
    fUser.speed = udMoveSpeed->value();
    for (int row = 0; row < lvInMenus->rowCount(); ++row)
        fUser.*menuTexts[row].property = lvInMenus->item(row, 1)->text();
    accept();
}
