/*
 * A wizard dialog that picks or creates a signing key and then builds the package: keystore
 * choice, then either key choice or new key, then package settings, then the result. Every edit,
 * check box or radio change calls UpdateButtons, which first lets UpdateInformation put one hint
 * in the header and then enables Next only when the current page's fields pass its rules.
 * btnNextClick runs the current page's step inside the busy state and shows any failure after that
 * state ends. The key pages fill fStoreName, fStorePass, fKeyName and fKeyPass, and
 * nextFromCreateAndSign reads them. nextFromCreateAndSign writes the settings to the user record
 * and to the publisher, routes the publisher's progress texts to the bar and runs the build
 * through PublishWhileEventsFlow.
 */
#include "uFrmPublish.h"

#include "AppError.h"
#include "AppUtils.h"
#include "uKeyTool.h"
#include "uLanguage.h"
#include "uPublish.h"
#include "uPublishRules.h"
#include "uPublishWorker.h"
#include "uWinDialogs.h"
#include "uWinTranslate.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <functional>
#include <initializer_list>

namespace {

// The smallest client size; createControls grows it to the layout's size hint when the texts need
// more room.
const QSize kClientSize(671, 497);
const int kHeaderHeight = 70;
// Six progress texts, then the signed package.
const int kProgressSteps = 7;

// Characters that eventFilter refuses when typed into the destination path; each key press is
// checked on its own.
const QString kBadPathKeys = QStringLiteral("\"*:<>?|");

// Renders an icon from the program's icons folder as a square pixmap, size pixels wide and high.
QPixmap iconPixmap(const QString &name, int size)
{
    return QIcon(ProgramFolder() + QStringLiteral("icons/") + name).pixmap(size, size);
}

// The folder part of a path with its separator, or empty text.
QString folderOf(const QString &path)
{
    // The later of either separator wins, so mixed paths work: "C:\apps/x.apk" gives "C:\apps/",
    // and "x.apk" gives empty text.
    const qsizetype cut = qMax(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return cut < 0 ? QString() : path.left(cut + 1);
}

// The text as a whole number, 0 when it is not one.
int wholeNumber(const QString &text)
{
    bool ok = false;
    // toInt fails on blanks, signs of other kinds, fractions and values out of int range: "25"
    // gives 25, while "2.5" and "" give 0.
    const int value = text.toInt(&ok);
    return ok ? value : 0;
}

// A file name the author typed without extension gets the dialog's own.
QString withDefaultExtension(const QString &path, const QString &extension)
{
    // Only the file name's suffix counts: "C:/my.dir/key" gets ".key" appended, while "mykey.jks"
    // stays as it is.
    if (path.isEmpty() || !QFileInfo(path).suffix().isEmpty())
        return path;
    return path + extension;
}

QLabel *fieldLabel(const QString &name, const QString &text, QWidget *buddy)
{
    auto *label = new QLabel(text);
    label->setObjectName(name);
    // The buddy receives the focus when the label's & mnemonic is pressed.
    label->setBuddy(buddy);
    return label;
}

QLineEdit *edit(const QString &name)
{
    auto *e = new QLineEdit;
    e->setObjectName(name);
    return e;
}

QPushButton *button(const QString &name, const QString &text)
{
    auto *b = new QPushButton(text);
    b->setObjectName(name);
    // Enter in an edit acts through Next only; no button may take it as the default.
    b->setAutoDefault(false);
    b->setDefault(false);
    return b;
}

// The "..." button beside a path: as high as the edit, as wide as its text.
QToolButton *smallButton(const QString &name)
{
    auto *b = new QToolButton;
    b->setObjectName(name);
    b->setText(QStringLiteral("..."));
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    b->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    b->setMinimumWidth(30);
    // Takes the height from a default line edit's hint, so the button lines up with the edit
    // beside it.
    b->setFixedHeight(QLineEdit().sizeHint().height());
    return b;
}

QLabel *requiredMark()
{
    // The red star beside a field the new key page requires.
    auto *mark = new QLabel(QStringLiteral("*"));
    mark->setStyleSheet(QStringLiteral("color: #D32F2F; font-weight: bold;"));
    return mark;
}

} // namespace

// ---- TLinkLabel -------------------------------------------------------------

TLinkLabel::TLinkLabel(const QString &text, QWidget *parent) : QLabel(text, parent)
{
    setCursor(Qt::PointingHandCursor);
    setStyleSheet(QStringLiteral("color: #1E88E5;"));
    QFont f = font();
    f.setUnderline(true);
    setFont(f);
    // Never takes the keyboard focus, so the Tab order and setBusy's search for a first field pass
    // over links.
    setFocusPolicy(Qt::NoFocus);
}

void TLinkLabel::mouseReleaseEvent(QMouseEvent *event)
{
    QLabel::mouseReleaseEvent(event);
    // Emits only when the left button is released inside the label: pressing and then dragging
    // away cancels the click, as it does on a button.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
}

// ---- TfrmPublish: controls --------------------------------------------------

TfrmPublish::TfrmPublish(QWidget *parent) : QDialog(parent)
{
    // Object names are the keys through which TranslateWindow reaches the controls, so renaming
    // one cuts it off from its translation.
    setObjectName(QStringLiteral("frmPublish"));
    setWindowTitle(QStringLiteral("Build book"));
    // A fixed border with the system menu only.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    // The line edits get their texts in createControls before their textChanged signals are
    // connected, so keyToolChange cannot run before fKeytool exists.
    createControls();
    fKeytool = std::make_unique<TKeyTool>();
    setPage(pgSelectKeystore);
    // All three stay disabled until showEvent fills the fields and calls UpdateButtons.
    btnBack->setEnabled(false);
    btnNext->setEnabled(false);
    btnOK->setEnabled(false);
}

TfrmPublish::~TfrmPublish() = default;

void TfrmPublish::createControls()
{
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    root->addWidget(createHeader());
    auto *line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    root->addWidget(line);

    nbPublish = new QStackedWidget;
    nbPublish->setObjectName(QStringLiteral("nbPublish"));
    // The insertion order sets the page indexes, which must match the Page values used by setPage
    // and currentPage.
    nbPublish->addWidget(createSelectKeystorePage());
    nbPublish->addWidget(createSelectKeyPage());
    nbPublish->addWidget(createNewKeyPage());
    nbPublish->addWidget(createCreateAndSignPage());
    nbPublish->addWidget(createSignResultPage());
    root->addWidget(nbPublish, 1);

    auto *bottomLine = new QFrame;
    bottomLine->setFrameShape(QFrame::HLine);
    bottomLine->setFrameShadow(QFrame::Sunken);
    root->addWidget(bottomLine);

    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(16, 10, 16, 12);
    pbBuild = new QProgressBar;
    pbBuild->setObjectName(QStringLiteral("pbBuild"));
    // Runs from 0 to kProgressSteps; showProgress stops one short, so only a finished build fills
    // the bar.
    pbBuild->setRange(0, kProgressSteps);
    pbBuild->setTextVisible(false);
    pbBuild->setFixedWidth(220);
    // Keeps its place in the row while hidden, so the buttons never move.
    QSizePolicy keepPlace = pbBuild->sizePolicy();
    keepPlace.setRetainSizeWhenHidden(true);
    pbBuild->setSizePolicy(keepPlace);
    pbBuild->hide();
    buttons->addWidget(pbBuild);
    buttons->addStretch(1);
    btnBack = button(QStringLiteral("btnBack"), QStringLiteral("&Back"));
    btnNext = button(QStringLiteral("btnNext"), QStringLiteral("&Next"));
    btnOK = button(QStringLiteral("btnOK"), QStringLiteral("&Finish"));
    btnCancel = button(QStringLiteral("btnCancel"), QStringLiteral("&Cancel"));
    for (QPushButton *b : {btnBack, btnNext, btnOK, btnCancel}) {
        b->setMinimumWidth(88);
        buttons->addWidget(b);
    }
    // A gap before Finish sets Back and Next apart from Finish and Cancel.
    buttons->insertSpacing(buttons->indexOf(btnOK), 12);
    root->addLayout(buttons);

    connect(btnBack, &QPushButton::clicked, this, &TfrmPublish::btnBackClick);
    connect(btnNext, &QPushButton::clicked, this, &TfrmPublish::btnNextClick);
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    // Goes to the overridden reject, which does nothing while the dialog is busy.
    connect(btnCancel, &QPushButton::clicked, this, &TfrmPublish::reject);

    // The size is fixed, matching the window flags that forbid resizing.
    setFixedSize(kClientSize.expandedTo(sizeHint()));
}

QWidget *TfrmPublish::createHeader()
{
    // The white header holds the page title and one information line, which shows red hints and,
    // during a build, its progress texts.
    pnlHint = new QFrame;
    pnlHint->setObjectName(QStringLiteral("pnlHint"));
    pnlHint->setFixedHeight(kHeaderHeight);
    pnlHint->setAutoFillBackground(true);
    QPalette white = pnlHint->palette();
    white.setColor(QPalette::Window, Qt::white);
    pnlHint->setPalette(white);

    imgHeader = new QLabel;
    imgHeader->setObjectName(QStringLiteral("imgHeader"));
    imgHeader->setPixmap(iconPixmap(QStringLiteral("wizard_header.svg"), 40));
    imgHeader->setFixedSize(40, 40);

    lblCreateNewHint = new QLabel(QStringLiteral("Create as android application.."));
    lblCreateNewHint->setObjectName(QStringLiteral("lblCreateNewHint"));
    QFont bold = lblCreateNewHint->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.15);
    lblCreateNewHint->setFont(bold);

    imgError = new QLabel;
    imgError->setObjectName(QStringLiteral("imgError"));
    imgError->setPixmap(iconPixmap(QStringLiteral("wizard_error.svg"), 16));
    imgError->setFixedSize(16, 16);
    imgError->hide();

    lblInformation = new QLabel;
    lblInformation->setObjectName(QStringLiteral("lblInformation"));
    // UpdateInformation and showProgress switch this colour between hint red and progress grey.
    lblInformation->setStyleSheet(QStringLiteral("color: #D32F2F;"));

    lblHowToBuild = new TLinkLabel(QStringLiteral("How to build?"));
    lblHowToBuild->setObjectName(QStringLiteral("lblHowToBuild"));
    connect(lblHowToBuild, &TLinkLabel::clicked, this, &TfrmPublish::lblHowToBuildClick);

    auto *hintRow = new QHBoxLayout;
    hintRow->setSpacing(6);
    hintRow->addWidget(imgError);
    hintRow->addWidget(lblInformation, 1);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(6);
    texts->addStretch(1);
    auto *titleRow = new QHBoxLayout;
    titleRow->addWidget(lblCreateNewHint, 1);
    titleRow->addWidget(lblHowToBuild, 0, Qt::AlignTop | Qt::AlignRight);
    texts->addLayout(titleRow);
    // Holds its height while empty, so the title does not jump when a hint comes and goes.
    auto *hintHolder = new QWidget;
    hintHolder->setFixedHeight(18);
    hintHolder->setLayout(hintRow);
    hintRow->setContentsMargins(0, 0, 0, 0);
    texts->addWidget(hintHolder);
    texts->addStretch(1);

    auto *layout = new QHBoxLayout(pnlHint);
    layout->setContentsMargins(16, 8, 16, 8);
    layout->setSpacing(14);
    layout->addWidget(imgHeader, 0, Qt::AlignVCenter);
    layout->addLayout(texts, 1);
    return pnlHint;
}

QWidget *TfrmPublish::createSelectKeystorePage()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("SelectKeystore"));

    rbUseExistsStore = new QRadioButton(QStringLiteral("&Use existing keystore"));
    rbUseExistsStore->setObjectName(QStringLiteral("rbUseExistsStore"));
    // Checked before the toggled signals are connected, so no storeChoiceClick runs during
    // construction.
    rbUseExistsStore->setChecked(true);
    edtLocation = edit(QStringLiteral("edtLocation"));
    lblSelectKey = fieldLabel(QStringLiteral("lblSelectKey"), QStringLiteral("Location:"), edtLocation);
    btnSelLocation = button(QStringLiteral("btnSelLocation"), QStringLiteral("Browse..."));
    edtPassword = edit(QStringLiteral("edtPassword"));
    edtPassword->setEchoMode(QLineEdit::Password);
    lblPassword = fieldLabel(QStringLiteral("lblPassword"), QStringLiteral("&Password:"), edtPassword);
    rbCreateNewStore = new QRadioButton(QStringLiteral("C&reate new keystore"));
    rbCreateNewStore->setObjectName(QStringLiteral("rbCreateNewStore"));
    imgKeystore = new QLabel;
    imgKeystore->setObjectName(QStringLiteral("imgKeystore"));
    imgKeystore->setPixmap(iconPixmap(QStringLiteral("wizard_keystore.svg"), 96));
    imgKeystore->setAlignment(Qt::AlignCenter);

    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(10);
    grid->setColumnMinimumWidth(0, 22);
    grid->addWidget(rbUseExistsStore, 0, 0, 1, 4);
    grid->addWidget(lblSelectKey, 1, 1);
    grid->addWidget(edtLocation, 1, 2);
    grid->addWidget(btnSelLocation, 1, 3);
    grid->addWidget(lblPassword, 2, 1);
    grid->addWidget(edtPassword, 2, 2);
    grid->setRowMinimumHeight(3, 14);
    grid->addWidget(rbCreateNewStore, 4, 0, 1, 4);
    grid->setColumnStretch(2, 1);
    edtPassword->setMaximumWidth(220);

    auto *column = new QVBoxLayout;
    column->addLayout(grid);
    column->addStretch(1);

    auto *layout = new QHBoxLayout(page);
    layout->setContentsMargins(24, 24, 24, 16);
    layout->setSpacing(24);
    layout->addLayout(column, 1);
    layout->addWidget(imgKeystore, 0, Qt::AlignTop);

    // Both radio buttons emit toggled on a switch; reacting only to the one turning on runs
    // storeChoiceClick once per change.
    connect(rbUseExistsStore, &QRadioButton::toggled, this, [this](bool on) { if (on) storeChoiceClick(); });
    connect(rbCreateNewStore, &QRadioButton::toggled, this, [this](bool on) { if (on) storeChoiceClick(); });
    for (QLineEdit *e : {edtLocation, edtPassword})
        connect(e, &QLineEdit::textChanged, this, &TfrmPublish::keyToolChange);
    connect(btnSelLocation, &QPushButton::clicked, this, &TfrmPublish::btnSelLocationClick);
    // The filter turns an Enter released here into Next.
    edtPassword->installEventFilter(this);
    return page;
}

QWidget *TfrmPublish::createSelectKeyPage()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("SelectKey"));
    lblSelectKeyHint = new QLabel(QStringLiteral("Select key from the keystore "));
    lblSelectKeyHint->setObjectName(QStringLiteral("lblSelectKeyHint"));
    cbbSelectKey = new QComboBox;
    cbbSelectKey->setObjectName(QStringLiteral("cbbSelectKey"));
    cbbSelectKey->setEditable(false);  // a choice from the list only
    cbbSelectKey->setMinimumWidth(260);
    Label1 = fieldLabel(QStringLiteral("Label1"), QStringLiteral("Select key:"), cbbSelectKey);
    edtKeyPassword = edit(QStringLiteral("edtKeyPassword"));
    edtKeyPassword->setEchoMode(QLineEdit::Password);
    edtKeyPassword->setMaximumWidth(260);
    lblKeyPassword = fieldLabel(QStringLiteral("lblKeyPassword"), QStringLiteral("Password:"), edtKeyPassword);

    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(10);
    grid->addWidget(Label1, 0, 0);
    grid->addWidget(cbbSelectKey, 0, 1, Qt::AlignLeft);
    grid->addWidget(lblKeyPassword, 1, 0);
    grid->addWidget(edtKeyPassword, 1, 1);
    grid->setColumnStretch(2, 1);

    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(24, 24, 24, 16);
    layout->setSpacing(16);
    layout->addWidget(lblSelectKeyHint);
    layout->addLayout(grid);
    layout->addStretch(1);

    // Any change of the chosen key or its password checks the page again.
    connect(cbbSelectKey, &QComboBox::currentTextChanged, this, &TfrmPublish::UpdateButtons);
    connect(edtKeyPassword, &QLineEdit::textChanged, this, &TfrmPublish::UpdateButtons);
    edtKeyPassword->installEventFilter(this);
    return page;
}

QWidget *TfrmPublish::createNewKeyPage()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("NewKey"));
    edtNewLocation = edit(QStringLiteral("edtNewLocation"));
    lblLocation = fieldLabel(QStringLiteral("lblLocation"), QStringLiteral("Location:"), edtNewLocation);
    btnSelNewLocation = smallButton(QStringLiteral("btnSelNewLocation"));
    edtNewPassword = edit(QStringLiteral("edtNewPassword"));
    lblNewPassword = fieldLabel(QStringLiteral("lblNewPassword"), QStringLiteral("Password:"), edtNewPassword);
    chkShowPswd = new QCheckBox(QStringLiteral("Show password"));
    chkShowPswd->setObjectName(QStringLiteral("chkShowPswd"));
    // The passwords start readable, matching the edits' default echo mode; chkShowPswdClick
    // changes the mode only on a toggle.
    chkShowPswd->setChecked(true);
    edtNewConfirm = edit(QStringLiteral("edtNewConfirm"));
    lblNewConfirm = fieldLabel(QStringLiteral("lblNewConfirm"), QStringLiteral("Confirm:"), edtNewConfirm);
    edtVaidity = edit(QStringLiteral("edtVaidity"));
    // The default of 25 is also the smallest validity that UpdateButtons accepts.
    edtVaidity->setText(QStringLiteral("25"));
    lblValidity = fieldLabel(QStringLiteral("lblValidity"), QStringLiteral("&Validity(Years):"), edtVaidity);
    edtCN = edit(QStringLiteral("edtCN"));
    edtOU = edit(QStringLiteral("edtOU"));
    edtO = edit(QStringLiteral("edtO"));
    edtL = edit(QStringLiteral("edtL"));
    edtST = edit(QStringLiteral("edtST"));
    edtC = edit(QStringLiteral("edtC"));
    for (QLineEdit *e : {edtNewPassword, edtNewConfirm, edtVaidity})
        e->setFixedWidth(180);

    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(7);
    int row = 0;
    grid->addWidget(lblLocation, row, 0);
    auto *locationRow = new QHBoxLayout;
    locationRow->setSpacing(4);
    locationRow->addWidget(edtNewLocation, 1);
    locationRow->addWidget(btnSelNewLocation);
    grid->addLayout(locationRow, row++, 1, 1, 3);
    grid->addWidget(lblNewPassword, row, 0);
    grid->addWidget(edtNewPassword, row, 1);
    grid->addWidget(requiredMark(), row, 2);
    grid->addWidget(chkShowPswd, row++, 3);
    grid->addWidget(lblNewConfirm, row, 0);
    grid->addWidget(edtNewConfirm, row, 1);
    grid->addWidget(requiredMark(), row++, 2);
    grid->addWidget(lblValidity, row, 0);
    grid->addWidget(edtVaidity, row, 1);
    grid->addWidget(requiredMark(), row++, 2);
    grid->setRowMinimumHeight(row++, 6);
    // Each owner edit with its label's object name and caption, the & marking the mnemonic.
    const struct { QLineEdit *edit; const char *name; const char *caption; } owners[] = {
        {edtCN, "lblCN", "F&irst and Last Name:"},
        {edtOU, "lblOU", "Organizational &Unit:"},
        {edtO, "lblO", "&Organizational:"},
        {edtL, "lblL", "City or &Locality:"},
        {edtST, "lblST", "&State or Province:"},
        {edtC, "lblC", "Coun&try Code(XX):"},
    };
    for (const auto &o : owners) {
        // fieldLabel sets the edit as the label's buddy, so each caption's mnemonic jumps to its
        // own edit.
        grid->addWidget(fieldLabel(QString::fromLatin1(o.name), QString::fromUtf8(o.caption), o.edit), row, 0);
        grid->addWidget(o.edit, row++, 1, 1, 3);
    }
    grid->setColumnStretch(3, 1);

    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(24, 16, 24, 12);
    layout->addLayout(grid);
    layout->addStretch(1);

    for (QLineEdit *e : {edtNewLocation, edtNewPassword, edtNewConfirm, edtVaidity, edtCN, edtOU, edtO, edtL,
                         edtST, edtC})
        connect(e, &QLineEdit::textChanged, this, &TfrmPublish::keyToolChange);
    connect(chkShowPswd, &QCheckBox::toggled, this, &TfrmPublish::chkShowPswdClick);
    connect(btnSelNewLocation, &QPushButton::clicked, this, &TfrmPublish::btnSelNewLocationClick);
    // The filter handles Enter for these edits and, for edtVaidity, also the digit rules; Enter in
    // the location and password edits does not press Next.
    for (QLineEdit *e : {edtVaidity, edtCN, edtOU, edtO, edtL, edtST, edtC})
        e->installEventFilter(this);
    return page;
}

QFrame *TfrmPublish::createTipPanel(const QString &name, const QStringList &lines, QWidget *page)
{
    // A child of the page but outside its layout, so it floats over the other controls where
    // eventFilter moves it.
    auto *panel = new QFrame(page);
    panel->setObjectName(name);
    panel->setFrameShape(QFrame::Box);
    panel->setAutoFillBackground(true);
    // The selector names the panel itself, so the inner label gets neither the border nor the
    // background.
    panel->setStyleSheet(QStringLiteral("QFrame#%1 { background: #FFFDE7; border: 1px solid #B0BEC5; }").arg(name));
    // Joined without a separator: each piece carries its own trailing blank, and word wrap makes
    // the lines.
    auto *text = new QLabel(lines.join(QString()), panel);
    text->setObjectName(name + QStringLiteral("Text"));
    text->setWordWrap(true);
    const int textWidth = 200;
    // The width is fixed at 200 and the height follows from wrapping the text at that width.
    text->setFixedSize(textWidth, text->heightForWidth(textWidth));
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(10, 8, 10, 8);
    layout->addWidget(text);
    // The panel takes the size of its content; eventFilter calls adjustSize before placing it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    panel->hide();
    return panel;
}

QWidget *TfrmPublish::createCreateAndSignPage()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("CreateAndSign"));
    edtMagazineName = edit(QStringLiteral("edtMagazineName"));
    lblMagazineName = fieldLabel(QStringLiteral("lblMagazineName"), QStringLiteral("App name:"), edtMagazineName);
    edtDestPath = edit(QStringLiteral("edtDestPath"));
    lblDestPath = fieldLabel(QStringLiteral("lblDestPath"), QStringLiteral("&Destination APK file:"), edtDestPath);
    btnBrowse = smallButton(QStringLiteral("btnBrowse"));
    edtPackagePrefix = edit(QStringLiteral("edtPackagePrefix"));
    lblPackagePrefix = fieldLabel(QStringLiteral("lblPackagePrefix"), QStringLiteral("Package prefix:"), edtPackagePrefix);
    edtPackageName = edit(QStringLiteral("edtPackageName"));
    lblPackageName = fieldLabel(QStringLiteral("lblPackageName"), QStringLiteral("Package name:"), edtPackageName);
    udVersionCode = new QSpinBox;
    udVersionCode->setObjectName(QStringLiteral("udVersionCode"));
    // The version code can only be between 1 and 1000.
    udVersionCode->setRange(1, 1000);
    udVersionCode->setValue(1);
    udVersionCode->setFixedWidth(100);
    // The spin box's own edit carries the edit's name, so translation files reach both.
    if (auto *inner = udVersionCode->findChild<QLineEdit *>())
        inner->setObjectName(QStringLiteral("edtVersionCode"));
    lblVersionCode = fieldLabel(QStringLiteral("lblVersionCode"), QStringLiteral("Version code:"), udVersionCode);
    edtVersionName = edit(QStringLiteral("edtVersionName"));
    edtVersionName->setFixedWidth(100);
    lblVersionName = fieldLabel(QStringLiteral("lblVersionName"), QStringLiteral("Version name:"), edtVersionName);
    chkEmbedAd = new QCheckBox(QStringLiteral("&Embedding ads in application"));
    chkEmbedAd->setObjectName(QStringLiteral("chkEmbedAd"));
    chkEmbedAd->setChecked(true);
    grpAdCompany = new QGroupBox;
    grpAdCompany->setObjectName(QStringLiteral("grpAdCompany"));
    rbAdmob = new QRadioButton(QStringLiteral("Admob"));
    rbAdmob->setObjectName(QStringLiteral("rbAdmob"));
    rbAdmob->setChecked(true);
    edtAdmobPublish = edit(QStringLiteral("edtAdmobPublish"));
    lblAdmobPublish = fieldLabel(QStringLiteral("lblAdmobPublish"), QStringLiteral("&Publish ID:"), edtAdmobPublish);
    for (QWidget *w : std::initializer_list<QWidget *>{rbAdmob, lblAdmobPublish, edtAdmobPublish})
        w->setEnabled(false);
    auto *adLayout = new QHBoxLayout(grpAdCompany);
    adLayout->setContentsMargins(10, 6, 10, 6);
    adLayout->setSpacing(8);
    adLayout->addWidget(rbAdmob);
    adLayout->addSpacing(16);
    adLayout->addWidget(lblAdmobPublish);
    adLayout->addWidget(edtAdmobPublish, 1);

    auto tipIcon = [](const QString &name) {
        auto *icon = new QLabel;
        icon->setObjectName(name);
        icon->setPixmap(iconPixmap(QStringLiteral("wizard_tip.svg"), 18));
        icon->setFixedSize(18, 18);
        // The tip cursor hints that resting the mouse on the icon shows its panel.
        icon->setCursor(Qt::WhatsThisCursor);
        return icon;
    };
    imgNameTips = tipIcon(QStringLiteral("imgNameTips"));
    imgPackageTips = tipIcon(QStringLiteral("imgPackageTips"));
    imgPackageNameTips = tipIcon(QStringLiteral("imgPackageNameTips"));

    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(8);
    int row = 0;
    grid->addWidget(lblMagazineName, row, 0);
    grid->addWidget(edtMagazineName, row, 1);
    grid->addWidget(imgNameTips, row++, 2);
    grid->addWidget(lblDestPath, row, 0);
    auto *destRow = new QHBoxLayout;
    destRow->setSpacing(4);
    destRow->addWidget(edtDestPath, 1);
    destRow->addWidget(btnBrowse);
    grid->addLayout(destRow, row++, 1, 1, 3);
    grid->addWidget(lblPackagePrefix, row, 0);
    grid->addWidget(edtPackagePrefix, row, 1);
    grid->addWidget(imgPackageTips, row++, 2);
    grid->addWidget(lblPackageName, row, 0);
    grid->addWidget(edtPackageName, row, 1);
    grid->addWidget(imgPackageNameTips, row++, 2);
    grid->addWidget(lblVersionCode, row, 0);
    grid->addWidget(udVersionCode, row++, 1, Qt::AlignLeft);
    grid->addWidget(lblVersionName, row, 0);
    grid->addWidget(edtVersionName, row++, 1, Qt::AlignLeft);
    // Keeps the edit column wide even when the labels are short.
    grid->setColumnMinimumWidth(1, 300);
    grid->setColumnStretch(3, 1);

    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(24, 16, 24, 12);
    layout->setSpacing(10);
    layout->addLayout(grid);
    layout->addSpacing(4);
    layout->addWidget(chkEmbedAd);
    // Indented under the check box it belongs to.
    auto *adRow = new QHBoxLayout;
    adRow->addSpacing(22);
    adRow->addWidget(grpAdCompany, 1);
    layout->addLayout(adRow);
    layout->addStretch(1);

    pnlNameTips = createTipPanel(QStringLiteral("pnlNameTips"),
                                 {QStringLiteral("Application name "), QStringLiteral("shown in android "),
                                  QStringLiteral("system.")}, page);
    pnlPackageTips = createTipPanel(QStringLiteral("pnlPackageTips"),
                                    {QStringLiteral("Package prefix and "), QStringLiteral("package name is the "),
                                     QStringLiteral("unique id of android"), QStringLiteral("application.")}, page);
    pnlPackageNameTips = createTipPanel(QStringLiteral("pnlPackageNameTips"),
                                        {QStringLiteral("We create a new random "), QStringLiteral("package name when "),
                                         QStringLiteral("creating a new "), QStringLiteral("application, when you "),
                                         QStringLiteral("save or export "), QStringLiteral("application, we save "),
                                         QStringLiteral("package name for it")}, page);
    for (QLabel *icon : {imgNameTips, imgPackageTips, imgPackageNameTips})
        icon->installEventFilter(this);

    for (QLineEdit *e : {edtDestPath, edtPackagePrefix, edtPackageName, edtVersionName, edtAdmobPublish})
        connect(e, &QLineEdit::textChanged, this, &TfrmPublish::UpdateButtons);
    // The name edit also rewrites the destination file name, so it goes to its own handler, which
    // then calls UpdateButtons.
    connect(edtMagazineName, &QLineEdit::textChanged, this, &TfrmPublish::edtMagazineNameChange);
    connect(chkEmbedAd, &QCheckBox::toggled, this, &TfrmPublish::UpdateButtons);
    connect(rbAdmob, &QRadioButton::toggled, this, &TfrmPublish::UpdateButtons);
    connect(btnBrowse, &QPushButton::clicked, this, &TfrmPublish::btnBrowseClick);
    // The filter blocks path characters in the destination edit and turns Enter into Next.
    edtDestPath->installEventFilter(this);
    return page;
}

QWidget *TfrmPublish::createSignResultPage()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("SignResult"));
    lblSuccess = new QLabel;
    lblSuccess->setObjectName(QStringLiteral("lblSuccess"));
    lblSuccess->setWordWrap(true);
    QFont bold = lblSuccess->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.15);
    lblSuccess->setFont(bold);
    lblOpenFolder = new TLinkLabel(QStringLiteral("Open folder"));
    lblOpenFolder->setObjectName(QStringLiteral("lblOpenFolder"));
    lblOpenFolder->setWordWrap(true);
    lblOpenMarket = new TLinkLabel(QStringLiteral("How to publish android application."));
    lblOpenMarket->setObjectName(QStringLiteral("lblOpenMarket"));
    lblTestSuggest = new TLinkLabel(QStringLiteral("How to test android application on a real device or emulator."));
    lblTestSuggest->setObjectName(QStringLiteral("lblTestSuggest"));

    auto *links = new QGridLayout;
    links->setHorizontalSpacing(6);
    links->setVerticalSpacing(12);
    int row = 0;
    for (TLinkLabel *link : {lblOpenFolder, lblOpenMarket, lblTestSuggest}) {
        auto *bullet = new QLabel;
        // The bullets are named imgBullet1 to imgBullet3 by row.
        bullet->setObjectName(QStringLiteral("imgBullet%1").arg(row + 1));
        bullet->setPixmap(iconPixmap(QStringLiteral("wizard_bullet.svg"), 16));
        bullet->setFixedSize(16, 16);
        links->addWidget(bullet, row, 0, Qt::AlignTop);
        // Only the text is the link, not the empty row beside it; the folder may need
        // the whole width and more than one line.
        if (link == lblOpenFolder)
            links->addWidget(link, row++, 1);
        else
            links->addWidget(link, row++, 1, Qt::AlignLeft);
    }
    links->setColumnStretch(1, 1);

    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(24, 24, 24, 16);
    layout->setSpacing(22);
    layout->addWidget(lblSuccess);
    layout->addLayout(links);
    layout->addStretch(1);

    connect(lblOpenFolder, &TLinkLabel::clicked, this, &TfrmPublish::lblOpenFolderClick);
    connect(lblOpenMarket, &TLinkLabel::clicked, this, &TfrmPublish::lblOpenMarketClick);
    connect(lblTestSuggest, &TLinkLabel::clicked, this, &TfrmPublish::lblTestSuggestClick);
    return page;
}

// ---- TfrmPublish: state -----------------------------------------------------

void TfrmPublish::setPublisher(TPublish *publisher) { Fpublisher = publisher; }

// When false, showEvent hides the ad check box and its group.
void TfrmPublish::setAdAds(bool adAds) { FadAds = adAds; }

// The stack's index, which equals a Page value because of the insertion order in createControls.
int TfrmPublish::currentPage() const { return nbPublish->currentIndex(); }

TUser &TfrmPublish::user()
{
    // The publisher's user record when there is one, else the dialog's own fOwnUser, so the wizard
    // also works without a publisher.
    TUser *own = Fpublisher ? Fpublisher->user() : nullptr;
    return own ? *own : fOwnUser;
}

void TfrmPublish::setPage(Page page) { nbPublish->setCurrentIndex(page); }

void TfrmPublish::setBusy(bool busy)
{
    // QApplication keeps a stack of override cursors; returning on an unchanged state keeps each
    // set matched by exactly one restore.
    if (busy == fBusy)
        return;
    fBusy = busy;
    if (busy) {
        // Remembered so the author goes on typing where they were when a step ends on the same
        // page.
        fFocusBeforeBusy = QApplication::focusWidget();
        QApplication::setOverrideCursor(Qt::WaitCursor);
        for (QPushButton *b : {btnBack, btnNext, btnOK, btnCancel})
            b->setEnabled(false);
        // Disabling the stack disables every field of every page while a step runs.
        nbPublish->setEnabled(false);
    } else {
        nbPublish->setEnabled(true);
        QApplication::restoreOverrideCursor();
        if (fFocusBeforeBusy && fFocusBeforeBusy->isVisible() && fFocusBeforeBusy->isEnabled()) {
            fFocusBeforeBusy->setFocus();
        } else {
            // Another page came up: the keyboard goes to its first field.
            QWidget *page = nbPublish->currentWidget();
            // Walks the focus chain from the page until it comes back to the page or ends, taking
            // the first enabled, visible descendant that accepts Tab.
            for (QWidget *w = page->nextInFocusChain(); w && w != page; w = w->nextInFocusChain()) {
                if (page->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) && w->isEnabled()
                    && w->isVisible()) {
                    w->setFocus();
                    break;
                }
            }
        }
        fFocusBeforeBusy = nullptr;
    }
}

// A text that is not a whole number counts as 0, which fails the minimum of 25.
int TfrmPublish::validity() const { return wholeNumber(edtVaidity->text()); }

// ---- TfrmPublish: showing and closing ---------------------------------------

void TfrmPublish::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A spontaneous show, such as restoring a minimized window, must not refill the fields and
    // wipe what the author typed.
    if (event->spontaneous())
        return;
    TranslateWindow(this, QStringLiteral("uFrmPublish"));
    TUser &u = user();
    // The title is message 50 with the application name, set after translation so that translation
    // cannot overwrite it.
    setWindowTitle(FormatMessage(50, {u.ApplicationName}));

    QString location = u.keyStorePath;
    // A remembered store that is no longer a file falls back to default.key in the documents Keys
    // folder, and to empty text when that does not exist either.
    if (location.isEmpty() || !QFileInfo(location).isFile()) {
        const QString defaultStore = getDocumentPath() + QStringLiteral("Keys/default.key");
        location = QFileInfo(defaultStore).isFile() ? defaultStore : QString();
    }
    edtLocation->setText(location);
    edtPassword->setText(u.keyStorePassword);

    QString packageFolder = folderOf(u.apkPath);
    // The folder of the last package is reused only while it exists; otherwise the Applications
    // folder under the documents path is used and created.
    if (u.apkPath.isEmpty() || packageFolder.isEmpty() || !QFileInfo(packageFolder).isDir()) {
        packageFolder = getDocumentPath() + QStringLiteral("Applications/");
        QDir().mkpath(packageFolder);
    }
    edtPackagePrefix->setText(u.PackagePrefix.isEmpty() ? QStringLiteral("com.vexlo.musicgame") : u.PackagePrefix);
    // The folder plus the application name with invalid file characters removed plus ".apk";
    // "D:/Apps/" and a name give "D:/Apps/" + cleaned name + ".apk".
    edtDestPath->setText(packageFolder + RemoveInvalidFileChars(u.ApplicationName) + QStringLiteral(".apk"));
    edtMagazineName->setText(u.ApplicationName);
    edtPackageName->setText(u.packageName);
    udVersionCode->setValue(u.VersionCode);
    edtVersionName->setText(u.VersionName);
    // Type 0 clears the ad check box and type 1 sets it along with rbAdmob; any other value leaves
    // both as they are.
    if (u.applicationType == 0) {
        chkEmbedAd->setChecked(false);
    } else if (u.applicationType == 1) {
        chkEmbedAd->setChecked(true);
        rbAdmob->setChecked(true);
    }
    edtAdmobPublish->setText(u.admobPublishId);
    // With no store to offer, the wizard starts on creating a new one; this also fires
    // storeChoiceClick.
    if (edtLocation->text().isEmpty())
        rbCreateNewStore->setChecked(true);
    if (!FadAds) {
        chkEmbedAd->hide();
        grpAdCompany->hide();
    }
    // Brings the buttons and the hint in line with the fields just filled.
    UpdateButtons();
}

void TfrmPublish::closeEvent(QCloseEvent *event)
{
    // A tool or the build is still working for this window.
    if (fBusy) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void TfrmPublish::reject()
{
    // Escape and Cancel are ignored while a step or the build is running.
    if (fBusy)
        return;
    QDialog::reject();
}

bool TfrmPublish::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::Enter || type == QEvent::Leave) {
        // Only the three tip icons have panels; other watched widgets fall through to the key
        // handling below.
        QFrame *panel = watched == imgNameTips ? pnlNameTips
                      : watched == imgPackageTips ? pnlPackageTips
                      : watched == imgPackageNameTips ? pnlPackageNameTips : nullptr;
        if (panel) {
            if (type == QEvent::Enter) {
                // Below the icon, right edges aligned: never over the icon (the mouse would
                // leave it at once) and never past the page's edge.
                auto *icon = static_cast<QWidget *>(watched);
                panel->adjustSize();
                // The icon's bottom right corner plus 4 pixels down, in page coordinates; an icon
                // at page x 400 with a 220 wide panel puts the panel at x 198, and a result below
                // 0 is clamped to 0.
                const QPoint corner = icon->mapTo(panel->parentWidget(), QPoint(icon->width(), icon->height() + 4));
                panel->move(qMax(0, corner.x() - panel->width()), corner.y());
                // Raised above the page's other children, since the panel is not in the layout.
                panel->raise();
                panel->show();
            } else {
                panel->hide();
            }
        }
        // Returns false so the icon still receives its own enter and leave events.
        return false;
    }
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease)
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    if (enter) {
        // Only a release that follows a press in the same edit: the release of the Enter
        // that closed a message box lands here too and must not start Next again.
        if (type == QEvent::KeyPress) {
            // Auto repeats are ignored, so holding Enter starts Next at most once.
            if (!key->isAutoRepeat())
                fEnterPressedIn = watched;
        } else if (!key->isAutoRepeat()) {
            const bool pressedHere = fEnterPressedIn == watched;
            fEnterPressedIn = nullptr;
            // Next runs only when it is enabled and nothing is running, matching a click on the
            // button.
            if (pressedHere && !fBusy && btnNext->isEnabled())
                btnNextClick();
        }
        // Enter is not consumed; the edit still sees it.
        return false;
    }
    if (type != QEvent::KeyPress)
        return false;
    const QString typed = key->text();
    // Returning true swallows the key, so the character never reaches the edit.
    if (watched == edtDestPath && typed.size() == 1 && kBadPathKeys.contains(typed.front())) {
        ShowError(this, QStringLiteral("A Directory cannot contain any of the following characters :,*,?,\",<,>,|!"));
        return true;
    }
    if (watched == edtVaidity && typed.size() == 1 && typed.front().isPrint()) {
        const QChar c = typed.front();
        // Only ASCII digits and "." get through; digits of other scripts, letters and signs are
        // dropped, while control keys such as Backspace are not printable and pass.
        if (!(c.isDigit() && c.unicode() < 128) && c != QLatin1Char('.'))
            return true;
        // A 0 typed before the first character is refused, so the number cannot start with 0; with
        // a selection the typed 0 replaces it and is allowed.
        if (c == QLatin1Char('0') && edtVaidity->cursorPosition() == 0 && !edtVaidity->hasSelectedText())
            return true;
    }
    return false;
}

// ---- TfrmPublish: checks ----------------------------------------------------

void TfrmPublish::UpdateButtons()
{
    // Runs first, so the hint line stays current even while busy.
    UpdateInformation();
    if (fBusy)
        return;  // setBusy keeps every button disabled until the work is done
    const int page = currentPage();
    // Back has nowhere to go from the first page, and Cancel is pointless once the package is
    // built.
    btnBack->setEnabled(page != pgSelectKeystore);
    btnCancel->setEnabled(page != pgSignResult);
    bool next = false;
    switch (page) {
    case pgSelectKeystore:
        if (rbUseExistsStore->isChecked()) {
            // An existing store needs a file at its location, a password of at least 6 characters
            // and no character that BreaksCommandLine rejects in either field.
            next = !edtLocation->text().isEmpty() && QFileInfo(edtLocation->text()).isFile()
                && edtPassword->text().size() >= 6 && !BreaksCommandLine(edtLocation->text())
                && !BreaksCommandLine(edtPassword->text());
        } else {
            next = rbCreateNewStore->isChecked();
        }
        break;
    case pgSelectKey:
        next = !edtKeyPassword->text().isEmpty() && !BreaksCommandLine(edtKeyPassword->text())
            && !BreaksCommandLine(cbbSelectKey->currentText());
        break;
    case pgNewKey: {
        bool anyOwner = false, quote = false;
        for (QLineEdit *e : {edtCN, edtOU, edtO, edtL, edtST, edtC}) {
            anyOwner = anyOwner || !e->text().isEmpty();
            quote = quote || BreaksCommandLine(e->text());
        }
        const QString location = edtNewLocation->text();
        quote = quote || BreaksCommandLine(location) || BreaksCommandLine(edtNewPassword->text());
        // The new location must not exist yet, so an existing store is never overwritten; both
        // passwords need 6 or more characters and must match, validity must be 25 or more and at
        // least one owner field must be filled. Validity "24" keeps Next disabled.
        next = !location.isEmpty() && !QFileInfo::exists(location) && edtNewPassword->text().size() >= 6
            && edtNewConfirm->text().size() >= 6 && edtNewConfirm->text() == edtNewPassword->text()
            && validity() >= 25 && anyOwner && !quote;
        break;
    }
    case pgCreateAndSign: {
        TPackageSettings s{edtDestPath->text(), edtMagazineName->text(), edtPackagePrefix->text(),
                           edtPackageName->text(), edtVersionName->text(), false, edtAdmobPublish->text()};
        // Ads count only when both the check box and rbAdmob are on; PackageSettingsProblem
        // returns 0 when the settings pass.
        s.embedAd = chkEmbedAd->isChecked() && rbAdmob->isChecked();
        next = PackageSettingsProblem(s) == 0 && (!chkEmbedAd->isChecked() || rbAdmob->isChecked());
        const bool ads = chkEmbedAd->isChecked();
        // The ad controls follow chkEmbedAd here, since its toggle only reaches UpdateButtons.
        rbAdmob->setEnabled(ads);
        lblAdmobPublish->setEnabled(ads && rbAdmob->isChecked());
        edtAdmobPublish->setEnabled(ads && rbAdmob->isChecked());
        break;
    }
    default:
        break;
    }
    // Next stays off on the result page, where only Finish is enabled.
    btnNext->setEnabled(page != pgSignResult && next);
    btnOK->setEnabled(page == pgSignResult);
    if (page == pgSignResult)
        btnBack->setEnabled(false);
}

void TfrmPublish::UpdateInformation()
{
    QString line;
    // set replaces the line and offer fills it only while empty, so the last set wins over
    // everything, and among offers the first one wins.
    const auto set = [&line](int message) { line = MessageText(message); };
    const auto offer = [&line](int message) {
        if (line.isEmpty())
            line = MessageText(message);
    };
    switch (currentPage()) {
    case pgSelectKeystore:
        if (rbUseExistsStore->isChecked()) {
            if (edtLocation->text().isEmpty()) {
                set(36);
            } else {
                if (!QFileInfo(edtLocation->text()).isFile())
                    set(37);
                if (edtPassword->text().isEmpty())
                    offer(39);
            }
            if (BreaksCommandLine(edtLocation->text()) || BreaksCommandLine(edtPassword->text()))
                offer(kQuoteMessage);
        }
        break;
    case pgSelectKey:
        if (cbbSelectKey->currentText().isEmpty())
            set(49);
        // A later set replaces an earlier one, so a missing key password shows message 42 even
        // when no key is chosen.
        if (edtKeyPassword->text().isEmpty())
            set(42);
        if (BreaksCommandLine(cbbSelectKey->currentText()) || BreaksCommandLine(edtKeyPassword->text()))
            offer(kQuoteMessage);
        break;
    case pgNewKey: {
        const QString location = edtNewLocation->text();
        // With the location empty, message 36 stays and every offer below is skipped.
        if (location.isEmpty())
            set(36);
        if (!location.isEmpty() && QFileInfo::exists(location))
            set(38);
        if (edtNewPassword->text().isEmpty())
            offer(39);
        // Example: a new location, password "abc" and confirm "abc": the password is not empty, so
        // message 40 is offered first and wins over every later offer.
        if (edtNewPassword->text().size() < 6)
            offer(40);
        if (edtNewPassword->text() != edtNewConfirm->text())
            offer(41);
        if (edtVaidity->text().isEmpty())
            offer(46);
        if (validity() < 25)
            offer(47);
        bool allOwnersEmpty = true, quote = BreaksCommandLine(location) || BreaksCommandLine(edtNewPassword->text());
        for (QLineEdit *e : {edtCN, edtOU, edtO, edtL, edtST, edtC}) {
            allOwnersEmpty = allOwnersEmpty && e->text().isEmpty();
            quote = quote || BreaksCommandLine(e->text());
        }
        if (quote)
            offer(kQuoteMessage);
        // The owner hint comes only when every other rule passes.
        if (line.isEmpty() && allOwnersEmpty) {
            set(48);
            // When the hint comes up, but never out of another field the author is typing
            // in: the next keys would land in the name field.
            QWidget *focus = QApplication::focusWidget();
            const bool typingElsewhere = focus == edtNewLocation || focus == edtNewPassword
                                      || focus == edtNewConfirm || focus == edtVaidity;
            // The focus moves only when the hint first appears, so it is not pulled back to the
            // name on every key press; it also stays put while the author types in the location,
            // password, confirm or validity edit.
            if (lblInformation->text() != line && !typingElsewhere)
                edtCN->setFocus();
        }
        break;
    }
    case pgCreateAndSign: {
        TPackageSettings s{edtDestPath->text(), edtMagazineName->text(), edtPackagePrefix->text(),
                           edtPackageName->text(), edtVersionName->text(), false, edtAdmobPublish->text()};
        s.embedAd = chkEmbedAd->isChecked() && rbAdmob->isChecked();
        // PackageSettingsProblem returns the number of the message to show, or 0.
        if (const int message = PackageSettingsProblem(s))
            set(message);
        break;
    }
    default:
        break;
    }
    // Once the first progress text has come, the build owns the line; before that the hints still
    // show.
    if (fBusy && fProgressSteps > 0)
        return;  // the build's progress holds the line
    lblInformation->setStyleSheet(QStringLiteral("color: #D32F2F;"));
    lblInformation->setText(line);
    imgError->setVisible(!line.isEmpty());
}

void TfrmPublish::showProgress(const QString &text)
{
    ++fProgressSteps;
    // Each text moves the bar one step, held at kProgressSteps minus 1: with eight texts it stops
    // at 6, and only nextFromCreateAndSign fills it after success.
    pbBuild->setValue(qMin(fProgressSteps, kProgressSteps - 1));
    imgError->hide();
    lblInformation->setStyleSheet(QStringLiteral("color: #37474F;"));
    lblInformation->setText(text);
}

// ---- TfrmPublish: events of the controls ------------------------------------

void TfrmPublish::storeChoiceClick()
{
    const bool existing = rbUseExistsStore->isChecked();
    for (QWidget *w : std::initializer_list<QWidget *>{lblSelectKey, edtLocation, btnSelLocation, lblPassword,
                                                       edtPassword})
        w->setEnabled(existing);
    UpdateButtons();
}

void TfrmPublish::keyToolChange()
{
    // The sender tells which edit changed; the first page's edits match none of the branches and
    // only reach UpdateButtons.
    auto *source = qobject_cast<QLineEdit *>(sender());
    TKeyTool &tool = *fKeytool;
    if (source == edtNewLocation)
        tool.setKeyPath(source->text());
    else if (source == edtNewPassword)
        tool.setKeyPassword(source->text());
    else if (source == edtVaidity)
        tool.setValidity(wholeNumber(source->text()));
    else if (source == edtCN)
        tool.setCreatorName(source->text());
    else if (source == edtOU)
        tool.setOrganizationalUnit(source->text());
    else if (source == edtO)
        tool.setOrganizational(source->text());
    else if (source == edtL)
        tool.setCityOrLocality(source->text());
    else if (source == edtST)
        tool.setStateOrProvince(source->text());
    else if (source == edtC)
        tool.setCountryCode(source->text());
    UpdateButtons();
}

void TfrmPublish::edtMagazineNameChange()
{
    UpdateButtons();
    // The file name follows the application name only while the whole page passes its checks, and
    // the folder is kept: "D:/Apps/Old.apk" with the name "New" becomes "D:/Apps/New.apk"; the new
    // text calls UpdateButtons again through its own signal.
    if (btnNext->isEnabled())
        edtDestPath->setText(folderOf(edtDestPath->text()) + RemoveInvalidFileChars(edtMagazineName->text())
                             + QStringLiteral(".apk"));
}

void TfrmPublish::chkShowPswdClick()
{
    const QLineEdit::EchoMode mode = chkShowPswd->isChecked() ? QLineEdit::Normal : QLineEdit::Password;
    edtNewPassword->setEchoMode(mode);
    edtNewConfirm->setEchoMode(mode);
}

void TfrmPublish::btnSelLocationClick()
{
    const QString current = edtLocation->text();
    // The dialog opens in the folder of the current store, or in the documents Keys folder when no
    // store is entered.
    const QString folder = current.isEmpty() ? getDocumentPath() + QStringLiteral("Keys/") : folderOf(current);
    const QStringList chosen = Dialogs().openFiles(this, QString(), folder,
        QtFileFilter(QStringLiteral("Key store files(*.key;*.keystore;*.jks)|*.key;*.keystore;*.jks|All files(*)|*")),
        false);
    if (!chosen.isEmpty())
        edtLocation->setText(chosen.first());
}

void TfrmPublish::btnSelNewLocationClick()
{
    const QString remembered = user().newKeyStorePath;
    // Opens in the folder of the store made last time, or in the documents Keys folder.
    const QString folder = remembered.isEmpty() ? getDocumentPath() + QStringLiteral("Keys/") : folderOf(remembered);
    const QString chosen = Dialogs().saveFile(this, QString(), folder,
                                              QtFileFilter(QStringLiteral("Key store files(*.key)|*.key")));
    if (!chosen.isEmpty())
        edtNewLocation->setText(withDefaultExtension(chosen, QStringLiteral(".key")));
}

void TfrmPublish::btnBrowseClick()
{
    // The folder with the current file name proposed.
    const QString chosen = Dialogs().saveFile(this, QString(), edtDestPath->text(),
                                              QtFileFilter(QStringLiteral("Android app file(*.apk)|*.apk")));
    if (!chosen.isEmpty())
        edtDestPath->setText(withDefaultExtension(chosen, QStringLiteral(".apk")));
}

// The help file's path relative to the program folder is message 62.
void TfrmPublish::lblHowToBuildClick() { OpenLocalPath(ProgramFolder() + MessageText(62)); }

// Opens the folder of the package stored in the user record by the last build.
void TfrmPublish::lblOpenFolderClick() { OpenLocalPath(folderOf(user().apkPath)); }

void TfrmPublish::lblOpenMarketClick() { OpenLocalPath(ProgramFolder() + MessageText(57)); }

void TfrmPublish::lblTestSuggestClick() { OpenLocalPath(ProgramFolder() + MessageText(58)); }

void TfrmPublish::ShowToolError(const QString &text)
{
    // The text of a failed key tool run is searched for these class error names.
    const bool noJava = text.contains(QStringLiteral("UnsupportedClassVersionError"))
        || text.contains(QStringLiteral("ClassNotFoundException"))
        || text.contains(QStringLiteral("NoClassDefFoundError"));
    if (noJava) {
        // Message 59 is shown, the address in message 60 is opened and the whole dialog closes as
        // rejected; any other text is shown inside message 103.
        ShowInformation(this, MessageText(59));
        Dialogs().openUrl(QUrl(MessageText(60)));
        done(QDialog::Rejected);
    } else {
        ShowError(this, FormatMessage(103, {text}));
    }
}

// ---- TfrmPublish: Back and Next ---------------------------------------------

void TfrmPublish::btnBackClick()
{
    // Enter in a watched edit can call this directly, so the busy check is repeated here.
    if (fBusy)
        return;
    switch (currentPage()) {
    case pgSelectKey:
    case pgNewKey:
        setPage(pgSelectKeystore);
        break;
    case pgCreateAndSign:
        setPage(pgSelectKeystore);
        // The store was just created: the first page switches to the existing store with the new
        // location, so the next Next opens it instead of creating it again.
        if (rbCreateNewStore->isChecked()) {
            rbUseExistsStore->setChecked(true);
            edtLocation->setText(edtNewLocation->text());
        }
        break;
    default:
        break;
    }
    // Refreshes Back, Next and the hint for the page now shown.
    UpdateButtons();
}

void TfrmPublish::btnNextClick()
{
    if (fBusy)
        return;
    // From here until setBusy(false) no button, field or close works, so a step cannot start
    // twice.
    setBusy(true);
    // Message boxes of a step come after the busy state ends: the author answers them
    // with the normal cursor, and a failure leaves the page as it was.
    std::function<void()> afterwards;
    try {
        switch (currentPage()) {
        case pgSelectKeystore:
            nextFromSelectKeystore();
            break;
        case pgSelectKey:
            nextFromSelectKey();
            break;
        case pgNewKey:
            // Failures of the new key step go to ShowToolError, which knows the key tool's error
            // texts; all others are shown as they are.
            try {
                nextFromNewKey();
            } catch (const EAppError &e) {
                const QString text = e.message();
                afterwards = [this, text] { ShowToolError(text); };
            }
            break;
        case pgCreateAndSign:
            nextFromCreateAndSign();
            break;
        default:
            break;
        }
    } catch (const EAppError &e) {
        const QString text = e.message();
        afterwards = [this, text] { ShowError(this, text); };
    } catch (const std::exception &e) {
        const QString text = QString::fromUtf8(e.what());
        afterwards = [this, text] { ShowError(this, text); };
    }
    // Cleared before the busy state ends, so UpdateInformation again writes hints into the line
    // the build used.
    fProgressSteps = 0;
    pbBuild->hide();
    setBusy(false);
    UpdateButtons();
    // Runs after the busy state so a message box shows the normal cursor and the page as it now
    // is.
    if (afterwards)
        afterwards();
}

void TfrmPublish::nextFromSelectKeystore()
{
    if (!rbUseExistsStore->isChecked()) {
        TUser &u = user();
        // Proposes default.key in the folder of the store made last time, or in the documents Keys
        // folder; if that file exists, Next stays off until the author picks another location.
        const QString folder = u.newKeyStorePath.isEmpty() ? getDocumentPath() + QStringLiteral("Keys/")
                                                           : folderOf(u.newKeyStorePath);
        setPage(pgNewKey);
        edtNewLocation->setText(folder + QStringLiteral("default.key"));
        chkShowPswd->setChecked(true);
        // No password is proposed: one known to everybody would let anyone holding a copy
        // of the store sign updates in the author's name.
        edtNewPassword->clear();
        edtNewConfirm->clear();
        // Fills one owner field, so the rule that at least one must be filled is already met.
        edtCN->setText(QStringLiteral("vexlo"));
        return;
    }
    const QString store = edtLocation->text();
    const QString password = edtPassword->text();
    // A wrong store password raises message 52 and the page stays.
    if (!fKeytool->ValidateStorePassword(store, password))
        throw EAppError(MessageText(52));
    const QString alias = GetBaseFileName(store).toLower();
    // A key named like the store's file in lower case, with the store's password, skips the key
    // choice page.
    if (fKeytool->ValidateKeyPassword(store, password, alias, password)) {
        fStoreName = store;
        fStorePass = password;
        fKeyName = alias;
        fKeyPass = password;
        setPage(pgCreateAndSign);
    } else {
        QStringList keys;
        fKeytool->GetKeyList(store, password, &keys);
        cbbSelectKey->clear();
        cbbSelectKey->addItems(keys);
        // The first key is chosen; with no keys the combo box stays empty.
        if (cbbSelectKey->count() > 0)
            cbbSelectKey->setCurrentIndex(0);
        setPage(pgSelectKey);
    }
    // Remembered after the store password passed, whichever page comes next.
    user().keyStorePath = store;
    user().keyStorePassword = password;
}

void TfrmPublish::nextFromSelectKey()
{
    const QString alias = cbbSelectKey->currentText();
    const QString keyPassword = edtKeyPassword->text();
    // Checks the chosen key with the store's location and password from the first page; a failure
    // raises message 52.
    if (!fKeytool->ValidateKeyPassword(edtLocation->text(), edtPassword->text(), alias, keyPassword))
        throw EAppError(MessageText(52));
    fStoreName = edtLocation->text();
    fStorePass = edtPassword->text();
    fKeyName = alias;
    fKeyPass = keyPassword;
    setPage(pgCreateAndSign);
}

void TfrmPublish::nextFromNewKey()
{
    // Uses the values keyToolChange gave the tool; when it raises, the lines below are skipped, so
    // nothing is stored and the page stays.
    fKeytool->CreateKey();
    // The names used for signing are read back from the tool, not from the edits.
    fStoreName = fKeytool->KeyPath();
    fStorePass = fKeytool->KeyPassword();
    fKeyName = fKeytool->KeyName();
    fKeyPass = fKeytool->KeyPassword();
    user().keyStorePath = edtNewLocation->text();
    // The store just made becomes both the remembered store and the folder for the next new one.
    user().newKeyStorePath = edtNewLocation->text();
    setPage(pgCreateAndSign);
}

void TfrmPublish::nextFromCreateAndSign()
{
    const QString dest = edtDestPath->text();
    if (QFileInfo::exists(dest)) {
        // Answered with the normal cursor; the busy state comes back for the build.
        setBusy(false);
        const bool replace = AskQuestion(this, FormatMessage(45, {dest})) == QMessageBox::Yes;
        UpdateButtons();
        // Answering No returns with the page unchanged.
        if (!replace)
            return;
        setBusy(true);
    }
    // Checked after the question, so a dialog opened without a publisher still asks but neither
    // stores nor builds.
    if (!Fpublisher)
        return;  // opened without a game to build: nothing to store or run

    const bool withAd = chkEmbedAd->isChecked() && rbAdmob->isChecked();
    // The application type is 1 with ads and 0 without; the publish id is passed only with ads.
    const qint32 appType = withAd ? 1 : 0;
    const QString publishId = withAd ? edtAdmobPublish->text() : QString();

    TUser &u = user();
    // The settings are stored in the user record before the build, so they are kept even if it
    // fails.
    u.PackagePrefix = edtPackagePrefix->text();
    u.apkPath = dest;
    u.admobPublishId = edtAdmobPublish->text();
    u.applicationType = appType;
    u.packageName = edtPackageName->text();
    u.ApplicationName = edtMagazineName->text();
    u.VersionCode = udVersionCode->value();
    u.VersionName = edtVersionName->text();

    // The signing values come from whichever key page was passed last.
    TPublishInfo &info = Fpublisher->publishInfo();
    info.setStoreFile(fStoreName);
    info.setStorePassword(fStorePass);
    info.setKeyName(fKeyName);
    info.setKeyPassword(fKeyPass);
    info.setAppName(u.ApplicationName);
    info.setDestPath(u.apkPath);
    info.setPackagePrefix(u.PackagePrefix);
    info.setPackageName(u.packageName);
    info.setVersionCode(u.VersionCode);
    info.setVersionName(u.VersionName);

    // The opener's own callback still hears every text.
    const TGetStrProc opener = Fpublisher->onPublishMessage();
    // Each text first moves this dialog's bar and line, then goes on to the callback the publisher
    // had before.
    Fpublisher->setOnPublishMessage([this, opener](const QString &text) {
        showProgress(text);
        if (opener)
            opener(text);
    });
    // Restarts the count, so the bar starts from 0 on every build.
    fProgressSteps = 0;
    pbBuild->setValue(0);
    pbBuild->show();
    struct RestoreCallback {
        TPublish *publisher;
        TGetStrProc callback;
        // Runs on a normal return and when the build raises, so the publisher never keeps a
        // callback that points into this dialog.
        ~RestoreCallback() { publisher->setOnPublishMessage(callback); }
    } restore{Fpublisher, opener};

    // A failure raises out of here to btnNextClick, which shows it, and the page stays as it was.
    PublishWhileEventsFlow(*Fpublisher, appType, publishId);

    // Only a successful build fills the bar to its last step.
    pbBuild->setValue(kProgressSteps);
    setPage(pgSignResult);
    // Message 55 names the package file, and message 56 names its folder for the open folder link.
    lblSuccess->setText(FormatMessage(55, {PathFileName(dest)}));
    lblOpenFolder->setText(FormatMessage(56, {folderOf(dest)}));
}
