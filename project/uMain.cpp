/*
 * Keeps a table of songs in step with the project in fProject and edits them through a side panel,
 * menus, a toolbar and a context menu. Every action is made once by makeAction and shared by all
 * of these, and refreshActions decides which ones are enabled from the row count and the lowest
 * selected row. Each edit changes fProject first and then redraws the affected rows with fillRow
 * and markMissingFiles. A change of selection redraws the detail panel through showSongDetails.
 * tryGame creates a TPreviewServer on first use and keeps it, so every later preview goes through
 * the same server.
 */
#include "uMain.h"

#include "AppError.h"
#include "AppUtils.h"
#include "uFindJre.h"
#include "uLanguage.h"
#include "uMainStars.h"
#include "uUserConfig.h"
#include "uWinAbout.h"
#include "uWinDialogs.h"
#include "uWinIcons.h"
#include "uFrmInterface.h"
#include "uFrmPublishRun.h"
#include "uFrmRhythm.h"
#include "uPreviewServer.h"
#include "uFrmSetAndroidSDK.h"
#include "uWinTranslate.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPainter>
#include <QStatusBar>
#include <QTableWidget>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// Filters are written as "caption|patterns" pairs joined by '|', and QtFileFilter converts them
// before a dialog uses them.
const char *const kMusicFilter =
    "Android Audio files(*.mp3,*.wav,*.wma,*.ogg)|*.mp3;*.wav;*.wma;*.ogg|MP3 files(*.mp3)|*.mp3|"
    "WAV files(*.wav)|*.wav|WMA files(*.wma)|*.wma|OGG files(*.ogg)|*.ogg";
const char *const kIconFilter =
    "Android Image files(*.png,*.jpg,*.gif)|*.png;*.jpg;*.gif|PNG files(*.png)|*.png|"
    "JPEG files(*.jpg)|*.jpg|GIF files(*.gif)|*.gif";
const char *const kProjectFilter = "XML Documents(*.xml)|*.xml";


// An empty remembered path stays empty instead of being turned into an absolute folder; a
// non-empty one gives the folder that holds the file, which is where the next dialog starts.
QString folderOf(const QString &path)
{
    return path.isEmpty() ? QString() : QFileInfo(path).absolutePath();
}

// A link-style flat button of the detail panel.
QToolButton *linkButton(const char *name, const QString &caption, QWidget *parent)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setText(caption);
    b->setAutoRaise(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(QStringLiteral(
        "QToolButton { color: #1565C0; text-decoration: underline; border: none; padding: 0 2px; }"
        "QToolButton:disabled { color: #9E9E9E; }"));
    return b;
}

} // namespace

// Order matters: createCentre makes lvMusics, lblEmptyList and the panel widgets, which
// createMenus (the context menu), createToolBar, showSongDetails and refreshActions all use. The
// documents folder and its Projects subfolder are created so the save and load dialogs have an
// existing place to start.
TfrmMain::TfrmMain(TUser &user, QWidget *parent) : QMainWindow(parent), fUser(user), fProject(user)
{
    setObjectName(QStringLiteral("frmMain"));
    resize(898, 732);

    QString javaPath;
    InitJavaCommand(javaPath);
    QDir().mkpath(getDocumentPath());
    QDir().mkpath(getDocumentPath() + QStringLiteral("Projects"));

    createActions();
    createCentre();
    createMenus();
    createToolBar();
    auto *status = new QStatusBar(this);
    status->setObjectName(QStringLiteral("stbMain"));
    setStatusBar(status);

    setAcceptDrops(true);
    showSongDetails();
    refreshActions();
}

TfrmMain::~TfrmMain() = default;

// Every action is added to the window, so its shortcut works while the window has focus, including
// actions reached only through toolbar buttons. An empty hint sets neither a tool tip nor a status
// tip, and an empty icon name or shortcut leaves that property unset.
QAction *TfrmMain::makeAction(const char *name, const QString &caption, const QString &hint,
                              const QString &icon, const QKeySequence &shortcut)
{
    auto *a = new QAction(caption, this);
    a->setObjectName(QLatin1String(name));
    if (!hint.isEmpty()) {
        a->setToolTip(hint);
        a->setStatusTip(hint);
    }
    if (!icon.isEmpty())
        a->setIcon(ProgramIcon(icon));
    if (!shortcut.isEmpty())
        a->setShortcut(shortcut);
    addAction(a);
    return a;
}

void TfrmMain::createActions()
{
    actAddMusicFiles = makeAction("actAddMusicFiles", tr("Add music files"), {}, QStringLiteral("add-music"));
    actAddMusicFolder = makeAction("actAddMusicFolder", tr("Add music from folder"), {}, QStringLiteral("add-folder"));
    actMusicMoveup = makeAction("actMusicMoveup", tr("Move up"), {}, QStringLiteral("move-up"),
                                QKeySequence(Qt::CTRL | Qt::Key_Up));
    actMusicMovedown = makeAction("actMusicMovedown", tr("Move down"), {}, QStringLiteral("move-down"),
                                  QKeySequence(Qt::CTRL | Qt::Key_Down));
    actDeleteMusic = makeAction("actDeleteMusic", tr("Delete"), {}, QStringLiteral("delete"),
                                QKeySequence(QKeySequence::Delete));
    actClearMusic = makeAction("actClearMusic", tr("Clear"), {}, QStringLiteral("clear"));
    actEditGameLevels = makeAction("actEditGameLevels", tr("Edit game levels"), {}, QStringLiteral("edit-levels"));
    actSaveProject = makeAction("actSaveProject", tr("Save project"), tr("Save project as a config file"),
                                QStringLiteral("save"), QKeySequence(Qt::CTRL | Qt::Key_S));
    actSaveProjectAs = makeAction("actSaveProjectAs", tr("Save project as..."), {}, QStringLiteral("save-as"),
                                  QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
    actLoadProject = makeAction("actLoadProject", tr("Load project"), tr("Load project from a config file"),
                                QStringLiteral("load"), QKeySequence(Qt::CTRL | Qt::Key_O));
    actConfigInterface = makeAction("actConfigInterface", tr("Config"), {}, QStringLiteral("config"));
    actBuild = makeAction("actBuild", tr("Build game"), tr("Build as android application"), QStringLiteral("build"),
                          QKeySequence(Qt::CTRL | Qt::Key_B));
    actSetAndroidSDK = makeAction("actSetAndroidSDK", tr("Set android SDK"), {}, QStringLiteral("android-sdk"));
    actHelp = makeAction("actHelp", tr("Help"), tr("Help"), QStringLiteral("help"), QKeySequence(Qt::Key_F1));
    actAbout = makeAction("actAbout", tr("About"), tr("About"), QStringLiteral("about"));
    actContact = makeAction("actContact", tr("Contact us.."), tr("Contact us.."), QStringLiteral("contact"));
    actExit = makeAction("actExit", tr("Exit"), tr("Exit"), QStringLiteral("exit"), QKeySequence(Qt::CTRL | Qt::Key_Q));
    actTryGame = makeAction("actTryGame", tr("Try the game"), tr("Play the game in the browser before building it"),
                            QStringLiteral("try-game"), QKeySequence(Qt::CTRL | Qt::Key_T));

    connect(actAddMusicFiles, &QAction::triggered, this, &TfrmMain::actAddMusicFilesExecute);
    connect(actAddMusicFolder, &QAction::triggered, this, &TfrmMain::actAddMusicFolderExecute);
    connect(actMusicMoveup, &QAction::triggered, this, &TfrmMain::actMusicMoveupExecute);
    connect(actMusicMovedown, &QAction::triggered, this, &TfrmMain::actMusicMovedownExecute);
    connect(actDeleteMusic, &QAction::triggered, this, &TfrmMain::actDeleteMusicExecute);
    connect(actClearMusic, &QAction::triggered, this, &TfrmMain::actClearMusicExecute);
    connect(actEditGameLevels, &QAction::triggered, this, &TfrmMain::actEditGameLevelsExecute);
    connect(actSaveProject, &QAction::triggered, this, &TfrmMain::actSaveProjectExecute);
    connect(actSaveProjectAs, &QAction::triggered, this, &TfrmMain::actSaveProjectAsExecute);
    connect(actLoadProject, &QAction::triggered, this, &TfrmMain::actLoadProjectExecute);
    connect(actConfigInterface, &QAction::triggered, this, &TfrmMain::actConfigInterfaceExecute);
    connect(actBuild, &QAction::triggered, this, &TfrmMain::actBuildExecute);
    connect(actSetAndroidSDK, &QAction::triggered, this, &TfrmMain::actSetAndroidSDKExecute);
    connect(actHelp, &QAction::triggered, this, &TfrmMain::actHelpExecute);
    connect(actAbout, &QAction::triggered, this, &TfrmMain::actAboutExecute);
    connect(actContact, &QAction::triggered, this, &TfrmMain::actContactExecute);
    connect(actExit, &QAction::triggered, this, &TfrmMain::actExitExecute);
    connect(actTryGame, &QAction::triggered, this, &TfrmMain::actTryGameExecute);
}

void TfrmMain::createMenus()
{
    QMenuBar *bar = menuBar();
    QMenu *file = bar->addMenu(tr("&File"));
    file->setObjectName(QStringLiteral("mnuFile"));
    file->addActions({actAddMusicFiles, actAddMusicFolder});
    file->addSeparator();
    file->addActions({actLoadProject, actSaveProject, actSaveProjectAs});
    file->addSeparator();
    file->addAction(actExit);

    QMenu *edit = bar->addMenu(tr("&Edit"));
    edit->setObjectName(QStringLiteral("mnuEdit"));
    edit->addAction(actEditGameLevels);
    edit->addSeparator();
    edit->addActions({actMusicMoveup, actMusicMovedown, actDeleteMusic, actClearMusic});

    QMenu *build = bar->addMenu(tr("&Build"));
    build->setObjectName(QStringLiteral("mnuBuild"));
    build->addAction(actSetAndroidSDK);
    // The SDK action stays in the Build menu but is hidden; it has no shortcut, so the menu cannot
    // reach it while it is hidden.
    actSetAndroidSDK->setVisible(false);
    build->addAction(actTryGame);
    build->addAction(actBuild);

    QMenu *help = bar->addMenu(tr("&help"));
    help->setObjectName(QStringLiteral("mnuHelp"));
    help->addActions({actHelp, actAbout, actContact});

    pmList = new QMenu(this);
    pmList->setObjectName(QStringLiteral("pmList"));
    pmList->addActions({actAddMusicFiles, actAddMusicFolder});
    pmList->addSeparator();
    pmList->addAction(actEditGameLevels);
    pmList->addSeparator();
    pmList->addActions({actMusicMoveup, actMusicMovedown});
    pmList->addSeparator();
    pmList->addActions({actDeleteMusic, actClearMusic});
    // For a scroll area the requested position is in viewport coordinates, so it is mapped from
    // the viewport and not from the table to place the menu under the cursor.
    lvMusics->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(lvMusics, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { pmList->popup(lvMusics->viewport()->mapToGlobal(pos)); });

    pmAdd = new QMenu(this);
    pmAdd->setObjectName(QStringLiteral("pmAdd"));
    pmAdd->addActions({actAddMusicFiles, actAddMusicFolder});
}

// The button copies the action's icon and tool tip only once, when it is made. Afterwards only the
// enabled state follows the action, through QAction::changed. The first follow() call brings the
// button into step right away, and a click triggers the action, so a disabled action does nothing.
QToolButton *TfrmMain::makeToolButton(const char *name, const QString &caption, QAction *action)
{
    auto *b = new QToolButton(this);
    b->setObjectName(QLatin1String(name));
    b->setText(caption);
    b->setIcon(action->icon());
    b->setToolTip(action->toolTip());
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    b->setAutoRaise(true);
    b->setIconSize(QSize(24, 24));
    b->setMinimumWidth(64);
    connect(b, &QToolButton::clicked, action, &QAction::trigger);
    auto follow = [b, action] { b->setEnabled(action->isEnabled()); };
    connect(action, &QAction::changed, b, follow);
    follow();
    return b;
}

void TfrmMain::createToolBar()
{
    QToolBar *bar = addToolBar(tr("Toolbar"));
    bar->setObjectName(QStringLiteral("tbMain"));
    bar->setMovable(false);
    bar->setFloatable(false);
    bar->setContextMenuPolicy(Qt::PreventContextMenu);
    bar->setMinimumHeight(50);

    QToolButton *add = makeToolButton("btnAddMusics", tr("Add &musics"), actAddMusicFiles);
    bar->addWidget(add);
    // The narrow arrow drops the add menu under "Add musics", aligned with its left edge.
    auto *arrow = new QToolButton(this);
    arrow->setObjectName(QStringLiteral("btnAddMenu"));
    arrow->setIcon(ProgramIcon(QStringLiteral("dropdown")));
    arrow->setAutoRaise(true);
    arrow->setIconSize(QSize(12, 12));
    arrow->setFixedWidth(16);
    arrow->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    connect(arrow, &QToolButton::clicked, this,
            [this, add] { pmAdd->popup(add->mapToGlobal(QPoint(0, add->height()))); });
    bar->addWidget(arrow);
    bar->addSeparator();
    bar->addWidget(makeToolButton("btnConfig", tr("Config"), actConfigInterface));
    bar->addSeparator();
    bar->addWidget(makeToolButton("btnLoad", tr("Load"), actLoadProject));
    bar->addWidget(makeToolButton("btnSave", tr("Save"), actSaveProject));
    bar->addSeparator();
    bar->addWidget(makeToolButton("btnTryGame", tr("Try the game"), actTryGame));
    bar->addWidget(makeToolButton("btnBuild", tr("Build game"), actBuild));
    bar->addSeparator();
    bar->addWidget(makeToolButton("btnHelp", tr("Help"), actHelp));
}

void TfrmMain::createCentre()
{
    auto *centre = new QWidget(this);
    auto *layout = new QHBoxLayout(centre);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->setSpacing(8);

    // The three columns hold the file, the name and the icon, in the same order as the texts array
    // in fillRow.
    lvMusics = new QTableWidget(0, 3, centre);
    lvMusics->setObjectName(QStringLiteral("lvMusics"));
    lvMusics->setHorizontalHeaderLabels({tr("Music file"), tr("Music name"), tr("Music icon")});
    lvMusics->setColumnWidth(0, 300);
    lvMusics->setColumnWidth(1, 200);
    lvMusics->setColumnWidth(2, 400);
    lvMusics->verticalHeader()->hide();
    lvMusics->verticalHeader()->setDefaultSectionSize(24);
    lvMusics->horizontalHeader()->setSectionsClickable(false);
    lvMusics->horizontalHeader()->setHighlightSections(false);
    lvMusics->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    lvMusics->horizontalHeader()->setStretchLastSection(true);
    lvMusics->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvMusics->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lvMusics->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvMusics->setShowGrid(true);
    lvMusics->setWordWrap(false);
    lvMusics->setTextElideMode(Qt::ElideMiddle);
    lvMusics->setIconSize(QSize(16, 16));
    // Drops are turned off on the table and its viewport, so a dragged file is handled by this
    // window's dragEnterEvent and dropEvent and not by the table.
    lvMusics->setAcceptDrops(false);
    lvMusics->viewport()->setAcceptDrops(false);
    // The selection stays visible while the detail panel has the focus.
    QPalette pal = lvMusics->palette();
    pal.setColor(QPalette::Inactive, QPalette::Highlight, pal.color(QPalette::Active, QPalette::Highlight));
    pal.setColor(QPalette::Inactive, QPalette::HighlightedText,
                 pal.color(QPalette::Active, QPalette::HighlightedText));
    lvMusics->setPalette(pal);
    // A first-time author sees where to begin instead of an empty grid.
    lblEmptyList = new QLabel(tr("No songs yet.\nAdd music files with \"Add musics\", or drop them here."));
    lblEmptyList->setObjectName(QStringLiteral("lblEmptyList"));
    lblEmptyList->setAlignment(Qt::AlignCenter);
    lblEmptyList->setStyleSheet(QStringLiteral("color: #78909C;"));
    // The label lies over the viewport in its own layout. Mouse events pass through it, so clicks
    // and right-clicks still reach the table beneath.
    lblEmptyList->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *emptyLayout = new QVBoxLayout(lvMusics->viewport());
    emptyLayout->addWidget(lblEmptyList, 0, Qt::AlignCenter);
    // rebuildRows and the delete and clear actions block these signals while they rebuild the
    // table, then call showSongDetails and refreshActions themselves, once.
    connect(lvMusics->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        showSongDetails();
        refreshActions();
    });
    // The double-click goes through the action, so it does nothing while the action is disabled,
    // that is, while no row is selected.
    connect(lvMusics, &QTableWidget::cellDoubleClicked, this, [this] { actEditGameLevels->trigger(); });
    layout->addWidget(lvMusics, 1);

    auto *panel = new QFrame(centre);
    panel->setObjectName(QStringLiteral("pnlDetail"));
    panel->setFixedWidth(220);
    auto *pl = new QVBoxLayout(panel);
    pl->setContentsMargins(10, 4, 10, 4);
    pl->setSpacing(4);

    auto *lblName = new QLabel(tr("Music name:"), panel);
    lblName->setObjectName(QStringLiteral("lblMusicName"));
    edtMusicName = new QLineEdit(panel);
    edtMusicName->setObjectName(QStringLiteral("edtMusicName"));
    edtMusicName->setFixedWidth(200);
    // Key releases are filtered as well as textEdited, so one keystroke can call
    // edtMusicNameChanged twice; the second call writes the same text again.
    edtMusicName->installEventFilter(this);
    connect(edtMusicName, &QLineEdit::textEdited, this, &TfrmMain::edtMusicNameChanged);
    lblName->setBuddy(edtMusicName);
    pl->addWidget(lblName);
    pl->addWidget(edtMusicName);
    pl->addSpacing(10);

    auto *iconRow = new QHBoxLayout;
    auto *lblIcon = new QLabel(tr("Music icon:"), panel);
    lblIcon->setObjectName(QStringLiteral("lblMusicIcon"));
    btnBrowse = linkButton("btnBrowse", tr("Browse"), panel);
    connect(btnBrowse, &QToolButton::clicked, this, &TfrmMain::btnBrowseClick);
    iconRow->addWidget(lblIcon);
    iconRow->addWidget(btnBrowse);
    iconRow->addStretch();
    pl->addLayout(iconRow);
    auto *iconPicRow = new QHBoxLayout;
    imgMusicIcon = new QLabel(panel);
    imgMusicIcon->setObjectName(QStringLiteral("imgMusicIcon"));
    imgMusicIcon->setFixedSize(48, 48);
    imgMusicIcon->setScaledContents(true);
    auto *lblSize = new QLabel(tr("(48X48)"), panel);
    lblSize->setObjectName(QStringLiteral("lblIconSize"));
    lblSize->setStyleSheet(QStringLiteral("color: #757575;"));
    iconPicRow->addWidget(imgMusicIcon);
    iconPicRow->addWidget(lblSize, 0, Qt::AlignBottom);
    iconPicRow->addStretch();
    pl->addLayout(iconPicRow);
    pl->addSpacing(10);

    auto *levelRow = new QHBoxLayout;
    auto *lblLevels = new QLabel(tr("Game levels:"), panel);
    lblLevels->setObjectName(QStringLiteral("lblGameLevels"));
    QToolButton *btnEdit = linkButton("btnEditLevels", tr("Edit"), panel);
    connect(btnEdit, &QToolButton::clicked, actEditGameLevels, &QAction::trigger);
    connect(actEditGameLevels, &QAction::changed, btnEdit,
            [this, btnEdit] { btnEdit->setEnabled(actEditGameLevels->isEnabled()); });
    levelRow->addWidget(lblLevels);
    levelRow->addWidget(btnEdit);
    levelRow->addStretch();
    pl->addLayout(levelRow);
    imgLevels = new QLabel(panel);
    imgLevels->setObjectName(QStringLiteral("imgLevels"));
    // The size matches fLevelsPicture in showSongDetails. Each level takes a 35 pixel strip, so
    // 300 pixels show 8 whole levels, and a 9th starts at y 280 and is cut off.
    imgLevels->setFixedSize(200, 300);
    imgLevels->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    imgLevels->setStyleSheet(QStringLiteral("background: white;"));
    pl->addWidget(imgLevels);
    pl->addStretch();

    layout->addWidget(panel);
    setCentralWidget(centre);
}

// selectedRows is not sorted, so the smallest row is searched for: a selection of rows 5 and 2
// gives 2, and no selection gives -1. Most actions work on this lowest row.
int TfrmMain::selectedRow() const
{
    int first = -1;
    for (const QModelIndex &i : lvMusics->selectionModel()->selectedRows())
        if (first < 0 || i.row() < first)
            first = i.row();
    return first;
}

// Gives one flag per table row, true where the row is selected; moveRows reorders these flags
// together with the songs.
QList<bool> TfrmMain::selectionFlags() const
{
    QList<bool> flags(lvMusics->rowCount(), false);
    for (const QModelIndex &i : lvMusics->selectionModel()->selectedRows())
        flags[i.row()] = true;
    return flags;
}

// Each flagged row is selected across columns 0 to 2, replacing the old selection. This emits
// selectionChanged, so the detail panel and the actions refresh.
void TfrmMain::applySelection(const QList<bool> &selected)
{
    QItemSelection sel;
    for (int r = 0; r < selected.size(); ++r)
        if (selected[r])
            sel.select(lvMusics->model()->index(r, 0), lvMusics->model()->index(r, 2));
    lvMusics->selectionModel()->select(sel, QItemSelectionModel::ClearAndSelect);
}

// Rows added through insertRow or setRowCount start without items, so the items are created on
// first fill. A row with no song in fProject is left as it is, and only column 0 gets the song
// icon.
void TfrmMain::fillRow(int row)
{
    const TRhythmInfo *song = fProject.song(row);
    if (!song)
        return;
    const QString texts[3] = {song->musicFile, song->musicName, song->musicIcon};
    for (int c = 0; c < 3; ++c) {
        QTableWidgetItem *item = lvMusics->item(row, c);
        if (!item) {
            item = new QTableWidgetItem;
            lvMusics->setItem(row, c, item);
        }
        item->setText(texts[c]);
    }
    lvMusics->item(row, 0)->setIcon(ProgramIcon(QStringLiteral("song")));
}

// Signals are blocked so that clearing and refilling the table does not refresh the panel once per
// change; showSongDetails runs once at the end, and refreshActions is left to the caller.
void TfrmMain::rebuildRows()
{
    const QSignalBlocker block(lvMusics->selectionModel());
    lvMusics->clearSelection();
    lvMusics->setRowCount(fProject.songCount());
    for (int r = 0; r < fProject.songCount(); ++r)
        fillRow(r);
    markMissingFiles();
    showSongDetails();
}

// Rows whose music or icon file is missing turn red in all three cells, with one tool tip line for
// each missing file. Clearing the foreground role brings back the default colour, and the tool tip
// becomes empty.
void TfrmMain::markMissingFiles()
{
    for (int r = 0; r < lvMusics->rowCount(); ++r) {
        const TRhythmInfo *song = fProject.song(r);
        if (!song || !lvMusics->item(r, 0))
            continue;
        QStringList missing;
        if (!QFileInfo::exists(song->musicFile))
            missing << tr("The music file %1 does not exist.").arg(song->musicFile);
        if (!QFileInfo::exists(song->musicIcon))
            missing << tr("The icon file %1 does not exist.").arg(song->musicIcon);
        const QString tip = missing.join(QLatin1Char('\n'));
        for (int c = 0; c < 3; ++c) {
            QTableWidgetItem *item = lvMusics->item(r, c);
            if (missing.isEmpty())
                item->setData(Qt::ForegroundRole, QVariant());
            else
                item->setForeground(QColor(0xC6, 0x28, 0x28));
            item->setToolTip(tip);
        }
    }
}

void TfrmMain::setModified(bool modified)
{
    fProject.setModified(modified);
    actSaveProject->setEnabled(modified);
}

void TfrmMain::updateCaption() { setWindowTitle(fProject.caption()); }

// The move actions look only at the lowest selected row. With 5 rows and rows 1 and 4 selected,
// "Move down" stays enabled even though row 4 is last; moveRows then moves row 1 and leaves row 4
// in place.
void TfrmMain::refreshActions()
{
    const int rows = lvMusics->rowCount();
    const int sel = selectedRow();
    lblEmptyList->setVisible(rows == 0);
    const bool hasSel = rows > 0 && sel >= 0;
    actBuild->setEnabled(rows > 0);
    actTryGame->setEnabled(rows > 0);
    actClearMusic->setEnabled(rows > 0);
    edtMusicName->setReadOnly(!hasSel);
    btnBrowse->setEnabled(hasSel);
    actEditGameLevels->setEnabled(hasSel);
    actDeleteMusic->setEnabled(hasSel);
    actMusicMoveup->setEnabled(hasSel && sel != 0);
    actMusicMovedown->setEnabled(hasSel && sel != rows - 1);
    actSaveProject->setEnabled(fProject.isModified());
}

// The picture is reset to black on each call, and the level bitmaps are drawn into it one under
// another. An unreadable icon leaves the levels empty. showLevels runs before every error box, so
// the panel is already updated when the modal message appears.
void TfrmMain::showSongDetails()
{
    fLevelsPicture = QImage(200, 300, QImage::Format_RGB32);
    fLevelsPicture.fill(Qt::black);
    const int row = selectedRow();
    const TRhythmInfo *song = row >= 0 ? fProject.song(row) : nullptr;
    const auto showLevels = [this] {
        // Black is the picture's transparent colour.
        QImage shown = fLevelsPicture.convertToFormat(QImage::Format_ARGB32);
        // Only the colour bits are compared, so any pure black pixel, including one inside a level
        // bitmap, becomes fully transparent and the label's white background shows through.
        for (int y = 0; y < shown.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(shown.scanLine(y));
            for (int x = 0; x < shown.width(); ++x)
                if ((line[x] & 0xFFFFFF) == 0)
                    line[x] = 0;
        }
        imgLevels->setPixmap(QPixmap::fromImage(shown));
    };
    if (!song) {
        edtMusicName->clear();
        // With no song selected the panel shows an empty name and the default music icon.
        imgMusicIcon->setPixmap(ProgramPng(defaultMusicIcon()));
        showLevels();
        return;
    }
    edtMusicName->setText(song->musicName);
    const QPixmap icon(song->musicIcon);
    imgMusicIcon->setPixmap(icon);
    if (icon.isNull()) {
        showLevels();
        ShowError(this, tr("The picture %1 cannot be read.").arg(song->musicIcon));
        return;
    }
    // levelStarsBitmap may raise EAppError part way through; the levels drawn before the error are
    // still shown.
    try {
        QPainter p(&fLevelsPicture);
        for (int i = 0; i < song->levelCount(); ++i)
            p.drawImage(QPoint(0, 35 * i), levelStarsBitmap(song->levelInfo(i)->level));
    } catch (const EAppError &e) {
        showLevels();
        ShowError(this, e);
        return;
    }
    showLevels();
}

// Files that isMusicFile rejects are skipped without a message. The new song is named after the
// file's base name, gets the default icon and is added as the last row. markMissingFiles then
// checks every row, not only the new one.
void TfrmMain::addMusicFile(const QString &fileName)
{
    if (!isMusicFile(fileName))
        return;
    auto song = std::make_unique<TRhythmInfo>();
    song->musicName = GetBaseFileName(fileName);
    song->musicFile = fileName;
    song->musicIcon = defaultMusicIcon();
    fProject.addSong(std::move(song));
    const int row = lvMusics->rowCount();
    lvMusics->insertRow(row);
    fillRow(row);
    markMissingFiles();
    setModified(true);
    refreshActions();
}

// Only the files directly in the folder are taken, hidden and system files included, and
// subfolders are not searched. With QDir::Unsorted they come in whatever order the file system
// lists them.
QStringList TfrmMain::listMusicFiles(const QString &folder) const
{
    QStringList out;
    if (folder.isEmpty())
        return out;
    const QDir dir(AddTrailingBackslash(folder));
    for (const QFileInfo &fi :
         dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Unsorted))
        if (isMusicFile(fi.fileName()))
            out << fi.absoluteFilePath();
    return out;
}

void TfrmMain::swapRows(int a, int b)
{
    fProject.exchangeSongs(a, b);
    fillRow(a);
    fillRow(b);
}

// Each selected row trades places with an unselected neighbour, so a run of selected rows moves as
// one block. Moving down walks upward from the bottom: with rows 0 to 4 and rows 1 and 2 selected,
// row 2 swaps with 3 and then row 1 swaps with 2, leaving rows 2 and 3 selected. A selected row
// already at the end, or one with a selected neighbour that could not move, stays where it is.
void TfrmMain::moveRows(int direction)
{
    if (selectedRow() < 0)
        return;
    QList<bool> sel = selectionFlags();
    const int n = sel.size();
    if (direction > 0) {
        for (int i = n - 2; i >= 0; --i)
            if (sel[i] && !sel[i + 1]) {
                swapRows(i, i + 1);
                sel[i] = false;
                sel[i + 1] = true;
            }
    } else {
        for (int i = 1; i < n; ++i)
            if (sel[i] && !sel[i - 1]) {
                swapRows(i, i - 1);
                sel[i] = false;
                sel[i - 1] = true;
            }
    }
    markMissingFiles();
    applySelection(sel);
    setModified(true);
    refreshActions();
}

void TfrmMain::actMusicMoveupExecute() { moveRows(-1); }
void TfrmMain::actMusicMovedownExecute() { moveRows(+1); }

// The dialog starts in the folder of the last music file added, and the last file chosen is
// remembered for next time.
void TfrmMain::actAddMusicFilesExecute()
{
    const QStringList files = Dialogs().openFiles(this, actAddMusicFiles->text(), folderOf(fUser.musicFile),
                                                  QtFileFilter(QLatin1String(kMusicFilter)), true);
    if (!files.isEmpty()) {
        setModified(true);
        for (const QString &f : files)
            addMusicFile(f);
        fUser.musicFile = files.last();
    }
    refreshActions();
}

// The chosen folder is remembered even when it holds no music files.
void TfrmMain::actAddMusicFolderExecute()
{
    const QString folder = BrowseForFolder(this, MessageText(119));
    QStringList files;
    if (!folder.isEmpty()) {
        files = listMusicFiles(folder);
        fUser.musicFolder = folder;
    }
    if (!files.isEmpty()) {
        setModified(true);
        for (const QString &f : files)
            addMusicFile(f);
    }
    refreshActions();
}

void TfrmMain::actDeleteMusicExecute()
{
    // Whatever triggers the action, nothing happens unless a row is selected and the song table
    // has the focus.
    if (selectedRow() < 0 || focusWidget() != lvMusics)
        return;
    if (AskQuestion(this, MessageText(98)) != QMessageBox::Yes)
        return;
    const QList<bool> sel = selectionFlags();
    {
        const QSignalBlocker block(lvMusics->selectionModel());
        // Rows are removed from the bottom up so the indices still to be removed keep pointing at
        // the same songs. The table row and the project song go together, so their positions stay
        // aligned.
        for (int r = sel.size() - 1; r >= 0; --r)
            if (sel[r]) {
                lvMusics->removeRow(r);
                fProject.removeSong(r);
            }
        lvMusics->clearSelection();
    }
    setModified(lvMusics->rowCount() > 0);
    showSongDetails();
    refreshActions();
}

void TfrmMain::actClearMusicExecute()
{
    if (AskQuestion(this, MessageText(99)) != QMessageBox::Yes)
        return;
    {
        const QSignalBlocker block(lvMusics->selectionModel());
        lvMusics->setRowCount(0);
        fProject.clearSongs();
    }
    setModified(false);
    showSongDetails();
    refreshActions();
}

// The editor is modal and scoped, so it is destroyed before the panel is redrawn. While it is
// open, its tryLevelRequested signal previews the song at this row with the level it sends.
void TfrmMain::actEditGameLevelsExecute()
{
    const int row = selectedRow();
    if (row < 0)
        return;
    {
        TfrmRhythm editor(this);
        editor.setRhythmInfo(fProject.song(row));
        connect(&editor, &TfrmRhythm::tryLevelRequested, this,
                [this, row](qint32 level) { tryGame(row, level); });
        editor.execute();
        if (editor.changed())
            setModified(true);
    }
    showSongDetails();
    refreshActions();
}

// The preview server is made on first use and then kept, so later previews go through the same
// server, with its port and folders. The busy cursor is restored before any error box, and only
// EAppError is turned into a message and a false result.
bool TfrmMain::tryGame(int songIndex, int levelIndex)
{
    if (!fPreview)
        fPreview = std::make_unique<TPreviewServer>();
    QApplication::setOverrideCursor(Qt::BusyCursor);
    QUrl address;
    QString failure;
    try {
        // The pool is held through the shared handle for the length of the startPreview call.
        const auto pool = fProject.sharedPool();
        address = fPreview->startPreview(*pool, fUser, songIndex, levelIndex);
    } catch (const EAppError &e) {
        failure = e.message();
    }
    QApplication::restoreOverrideCursor();
    if (!failure.isEmpty()) {
        ShowError(this, failure);
        return false;
    }
    Dialogs().openUrl(address);
    return true;
}

void TfrmMain::actTryGameExecute() { tryGame(); }

// The caption is updated only after a successful write. An EAppError is shown to the user and
// gives false.
bool TfrmMain::writeProject(const QString &path)
{
    bool ok = false;
    try {
        ok = fProject.writeProject(path);
        if (ok)
            updateCaption();
    } catch (const EAppError &e) {
        ShowError(this, e);
        ok = false;
    }
    refreshActions();
    return ok;
}

// The dialog starts in the Projects folder the first time and afterwards in the folder of the last
// project saved. The proposed name is the base name of the current project file, or the
// application name when the project has none. A name without an extension gets ".xml". The chosen
// path is remembered even when the author then declines to overwrite an existing file.
bool TfrmMain::saveProjectAs()
{
    const QString folder = fUser.saveProjectFile.isEmpty() ? getDocumentPath() + QStringLiteral("Projects")
                                                           : folderOf(fUser.saveProjectFile);
    const QString proposed =
        GetBaseFileName(fProject.projectPath().isEmpty() ? fUser.ApplicationName : fProject.projectPath());
    QString path = Dialogs().saveFile(this, actSaveProjectAs->text(),
                                      AddTrailingBackslash(folder) + proposed + QStringLiteral(".xml"),
                                      QtFileFilter(QLatin1String(kProjectFilter)));
    if (path.isEmpty())
        return false;
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".xml");
    fUser.saveProjectFile = path;
    if (QFileInfo::exists(path) &&
        AskQuestion(this, FormatMessage(77, {path})) != QMessageBox::Yes)
        return false;
    if (!writeProject(path))
        return false;
    fProject.setProjectPath(path);
    setModified(false);
    refreshActions();
    return true;
}

void TfrmMain::actSaveProjectExecute()
{
    // A project path that is empty or only spaces goes through "Save as"; otherwise the project is
    // written to its own file.
    const bool ok = fProject.projectPath().trimmed().isEmpty() ? saveProjectAs()
                                                               : writeProject(fProject.projectPath());
    if (ok)
        setModified(false);
    refreshActions();
}

void TfrmMain::actSaveProjectAsExecute() { saveProjectAs(); }

bool TfrmMain::readProject(const QString &path)
{
    try {
        fProject.readProject(path);
    } catch (const EAppError &e) {
        ShowError(this, e);
        return false;
    }
    rebuildRows();
    updateCaption();
    refreshActions();
    return true;
}

void TfrmMain::actLoadProjectExecute()
{
    // With unsaved changes the author can cancel the load, save first, or discard the changes.
    // Only the first file chosen is read and remembered.
    if (fProject.isModified()) {
        const auto answer = AskQuestion(this, FormatMessage(72, {fProject.projectFileName()}),
                                        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        if (answer == QMessageBox::Cancel)
            return;
        if (answer == QMessageBox::Yes)
            actSaveProjectExecute();
    }
    const QString folder = fUser.loadProjectFile.isEmpty() ? getDocumentPath() + QStringLiteral("Projects")
                                                           : folderOf(fUser.loadProjectFile);
    const QStringList files = Dialogs().openFiles(this, actLoadProject->text(), folder,
                                                  QtFileFilter(QLatin1String(kProjectFilter)), false);
    if (files.isEmpty())
        return;
    fUser.loadProjectFile = files.first();
    if (!readProject(files.first()))
        return;
    setModified(false);
    refreshActions();
}

// These are the user settings that the project file also holds. The dialog and build actions
// compare a copy taken before with one taken after, and any difference marks the project as
// modified.
QStringList TfrmMain::projectSettings() const
{
    return {fUser.ApplicationName, QString::number(fUser.VersionCode), fUser.VersionName, fUser.packageName,
            fUser.PackagePrefix, fUser.applicationIcon, fUser.keyStorePath, fUser.newKeyStorePath,
            fUser.apkPath, QString::number(fUser.applicationType), fUser.admobPublishId};
}

// Settings these windows store that the project file holds would otherwise be lost
// with the next load of the project (a new package name is a different game on the phone).
void TfrmMain::actConfigInterfaceExecute()
{
    const QStringList before = projectSettings();
    {
        // Scoped so the dialog is gone before the settings are compared again.
        TfrmInterface dialog(fUser, this);
        dialog.exec();
    }
    if (projectSettings() != before)
        setModified(true);
    refreshActions();
}

void TfrmMain::actBuildExecute()
{
    if (fProject.songCount() == 0)
        return;
    // The build can change the same settings as the config dialog, so the same before-and-after
    // comparison is made.
    const QStringList before = projectSettings();
    RunBuildGame(this, fProject);
    if (projectSettings() != before)
        setModified(true);
    updateCaption();
    refreshActions();
}

void TfrmMain::actSetAndroidSDKExecute()
{
    TfrmSetAndroidSDK dialog(fUser, this);
    dialog.exec();
}

void TfrmMain::actAboutExecute()
{
    TfrmAbout dialog(this);
    dialog.exec();
}

void TfrmMain::actHelpExecute() { OpenLocalPath(ProgramFolder() + MessageText(61)); }

void TfrmMain::actContactExecute() { Dialogs().openUrl(QUrl(TfrmAbout::WebAddress())); }

// Leaving through "Exit" asks about unsaved work and keeps the settings, as closing does.
void TfrmMain::actExitExecute() { close(); }

void TfrmMain::btnBrowseClick()
{
    const int row = selectedRow();
    if (row < 0)
        return;
    const QStringList files = Dialogs().openFiles(this, tr("Music icon"), folderOf(fUser.musicIcon),
                                                  QtFileFilter(QLatin1String(kIconFilter)), false);
    if (files.isEmpty())
        return;
    // The chosen file is stored as an absolute path in three places: the remembered icon folder,
    // the selected song, and the panel's picture.
    const QString path = QFileInfo(files.first()).absoluteFilePath();
    fUser.musicIcon = path;
    imgMusicIcon->setPixmap(QPixmap(path));
    fProject.song(row)->musicIcon = path;
    fillRow(row);
    markMissingFiles();
    setModified(true);
}

void TfrmMain::edtMusicNameChanged()
{
    // Nothing is written while the field is read-only, which refreshActions sets when no row is
    // selected. With several rows selected, only the lowest one is renamed.
    const int row = selectedRow();
    if (row < 0 || edtMusicName->isReadOnly())
        return;
    fProject.song(row)->musicName = edtMusicName->text();
    fillRow(row);
    setModified(true);
}

bool TfrmMain::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == edtMusicName && event->type() == QEvent::KeyRelease)
        edtMusicNameChanged();
    // Events are always passed on and never consumed, so the line edit still receives every key.
    return QMainWindow::eventFilter(watched, event);
}

void TfrmMain::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // Runs only on the first show. The window is translated once its widgets exist, and the
    // application name, package prefix and a random package name are set here, replacing whatever
    // fUser held for those fields before.
    if (fFirstShowDone)
        return;
    fFirstShowDone = true;
    TranslateWindow(this, QStringLiteral("uMain"));
    fUser.ApplicationName = QStringLiteral("New game");
    fUser.PackagePrefix = QStringLiteral("com.vexlo.musicgame");
    fUser.packageName = MakeRandomName();
    updateCaption();
    refreshActions();
}

void TfrmMain::closeEvent(QCloseEvent *event)
{
    // Cancel keeps the window open, and Yes saves first. If the user settings then cannot be
    // saved, the error is shown and the window also stays open.
    if (fProject.isModified()) {
        const auto answer = AskQuestion(this, FormatMessage(74, {fProject.projectFileName()}),
                                        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        if (answer == QMessageBox::Cancel) {
            event->ignore();
            return;
        }
        if (answer == QMessageBox::Yes)
            actSaveProjectExecute();
    }
    try {
        fUser.SaveConfigs();
    } catch (const EAppError &e) {
        ShowError(this, e);
        event->ignore();
        return;
    }
    event->accept();
}

void TfrmMain::dragEnterEvent(QDragEnterEvent *event)
{
    // Only drags that carry URLs are accepted; what they point to is checked on drop.
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void TfrmMain::dragMoveEvent(QDragMoveEvent *event)
{
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void TfrmMain::dropEvent(QDropEvent *event)
{
    // Only local files that isMusicFile accepts are added; other URLs and files are skipped
    // without a message.
    for (const QUrl &url : event->mimeData()->urls()) {
        if (!url.isLocalFile())
            continue;
        const QString path = url.toLocalFile();
        if (isMusicFile(path))
            addMusicFile(path);
    }
    event->acceptProposedAction();
    refreshActions();
}

bool TfrmMain::event(QEvent *event)
{
    // Files may have been moved away while the author was in another program.
    if (event->type() == QEvent::WindowActivate)
        markMissingFiles();
    return QMainWindow::event(event);
}
