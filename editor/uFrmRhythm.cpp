/*
 * Implements the dialog that edits a song's game levels and their timed dots. It shows a list of
 * level star strips, a dot table backed by TDotListModel, a time panel with a seek slider and a
 * lane preview. Every user edit (toolbar, keys, typing, dragging on the preview) becomes a command
 * on a QUndoStack that works on fEdit, and fEdit reports each change back through
 * dotsAboutToChange/dotsChanged and levelsAboutToChange/levelsChanged, which keep the list and the
 * model in step. During playback a 25 ms timer polls the player to move the slider, time label and
 * page, and to sound hit ticks. A background analyser listens to each music file once, feeding a
 * waveform underlay and automatic dot placement. setRhythmInfo must come before execute, which
 * opens the song before showEvent loads the levels.
 */
#include "uFrmRhythm.h"

#include "AppError.h"
#include "AppUtils.h"
#include "uFrmSelectLevel.h"
#include "uLanguage.h"
#include "uMainStars.h"
#include "uSongAnalysis.h"
#include "uTickSound.h"
#include "uWinDialogs.h"
#include "uWinIcons.h"
#include "uWinTranslate.h"

#include <QAbstractTableModel>
#include <QAction>
#include <QBitmap>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QSplitter>
#include <QStyle>
#include <QProxyStyle>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QUndoStack>
#include <QVBoxLayout>

#include <limits>

using namespace rhythmpreview;

namespace {

// Period of the playback poll: about 40 updates a second, and each hit-sound window checked by
// soundHits spans roughly this many milliseconds.
constexpr int kTickMs = 25;
// Size of the strip pixmap taken from each level icon; in a 180x36 row drawn at offset (5,3), it
// leaves 5 pixels free on the right and 3 below.
constexpr int kStripWidth = 170;
constexpr int kStripHeight = 30;
// Custom role, one past Qt::UserRole, under which each level list item keeps its numeric
// difficulty value beside its icon.
constexpr int kLevelValueRole = Qt::UserRole + 1;

// Prefixes the name with "editor-", so "play" asks ProgramIcon for "editor-play"; an empty name
// gives "editor-", and actTryLevel replaces that icon afterwards.
QIcon editorIcon(const char *name)
{
    return ProgramIcon(QStringLiteral("editor-%1").arg(QLatin1String(name)));
}

QString laneText(qint32 lane) { return FormatText(QStringLiteral("Line %d"), {lane + 1}); }

// The title band: a banner with the window's headline on it.
class TBanner : public QWidget {
public:
    using QWidget::QWidget;
protected:
    // The gradient runs left to right; the five translucent strokes start 190 pixels from the
    // right edge, 34 pixels apart, each leaning 15 pixels left from top to bottom and inset 12
    // pixels from both edges.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        QLinearGradient g(0, 0, width(), 0);
        g.setColorAt(0, QColor(0x15, 0x65, 0xC0));
        g.setColorAt(1, QColor(0x1E, 0x88, 0xE5));
        p.fillRect(rect(), g);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(255, 255, 255, 60), 2));
        for (int i = 0; i < 5; ++i)
            p.drawLine(width() - 190 + i * 34, 12, width() - 205 + i * 34, height() - 12);
    }
};

// The time display's background: a fixed light panel.
class TTimePanel : public QWidget {
public:
    using QWidget::QWidget;
protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        // Vertical gradient, light at the top and slightly darker at the bottom.
        QLinearGradient g(0, 0, 0, height());
        g.setColorAt(0, QColor(0xFA, 0xFB, 0xFC));
        g.setColorAt(1, QColor(0xE3, 0xE8, 0xEC));
        p.fillRect(rect(), g);
        // Five faint lanes running into the distance, the game's own picture.
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(0x1E, 0x88, 0xE5, 28), 2));
        // The six lines are the borders of five lanes: i - 2.5 runs from -2.5 to 2.5, so the
        // bottom ends are 120 pixels apart and the top ends 36; for i = 0 the bottom end is mid -
        // 300 and the top end mid - 90.
        const qreal top = 44, bottom = height() - 52, mid = width() / 2.0;
        for (int i = 0; i < 6; ++i) {
            const qreal near = mid + (i - 2.5) * 120, far = mid + (i - 2.5) * 36;
            p.drawLine(QPointF(far, top), QPointF(near, bottom));
        }
        p.setPen(QColor(0xCF, 0xD8, 0xDC));
        // adjusted(0, 0, -1, -1) keeps the one-pixel frame's right and bottom edges inside the
        // widget.
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
};

// Level thumbnails: the star strip on white, a one-pixel grid, a red frame round the
// selected one.
class TLevelDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // A fixed hint for every row; the list uses uniform item sizes, so this one size serves the
    // whole list.
    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override { return {180, 36}; }
    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const QRect r = option.rect;
        p->fillRect(r, Qt::white);
        // The decoration is the level strip made by levelStrip; when that strip failed it is an
        // empty icon, and drawPixmap then draws nothing.
        const QPixmap strip = index.data(Qt::DecorationRole).value<QIcon>().pixmap(kStripWidth, kStripHeight);
        p->drawPixmap(r.left() + 5, r.top() + 3, strip);
        p->setPen(QColor(0xDD, 0xDD, 0xDD));
        // The bottom line of each row forms the one-pixel grid between thumbnails.
        p->drawLine(r.bottomLeft(), r.bottomRight());
        if (option.state & QStyle::State_Selected) {
            p->setPen(QPen(QColor(0xE5, 0x39, 0x35), 2));
            // The 2-pixel frame is inset by one pixel so it stays within the row, and by two at
            // the bottom so it sits above the grid line.
            p->drawRect(r.adjusted(1, 1, -1, -2));
        }
    }
};

} // namespace

// Row i is dot i of the level shown; the texts come straight from the dots.
class TDotListModel : public QAbstractTableModel {
public:
    // The model starts without a level, so rowCount is 0 until setLevel is called.
    explicit TDotListModel(QObject *parent) : QAbstractTableModel(parent) {}

    TLevelInfo *level() const { return fLevel; }
    // A full reset makes attached views drop every row and the selection; the level pointer is
    // only stored, never deleted, and nullptr empties the table.
    void setLevel(TLevelInfo *level)
    {
        beginResetModel();
        fLevel = level;
        endResetModel();
    }
    // No change signal is emitted, so the icon only shows in rows that are painted after this
    // call.
    void setDotIcon(const QIcon &icon) { fIcon = icon; }

    int rowCount(const QModelIndex &parent = {}) const override
    {
        // A flat table: only the invisible root has children, one per dot of the level.
        return parent.isValid() || !fLevel ? 0 : fLevel->dotCount();
    }
    // Two columns: the dot's time and its lane.
    int columnCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : 2; }
    QVariant data(const QModelIndex &index, int role) const override
    {
        // A null dot, or no level at all, yields an empty QVariant for every role.
        const TDotInfo *dot = fLevel ? fLevel->dotInfo(index.row()) : nullptr;
        if (!dot)
            return {};
        if (role == Qt::DisplayRole)
            return index.column() == 0 ? DotTimeText(dot->dotTime) : laneText(dot->dotPosition);
        if (role == Qt::DecorationRole && index.column() == 0)
            return fIcon;
        return {};
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
            return {};
        return section == 0 ? QStringLiteral("time") : QStringLiteral("Position");
    }

    // The edit tells before and after each change.
    void aboutToChange(const TDotChange &c)
    {
        switch (c.kind) {
        case TDotChange::Insert: beginInsertRows({}, c.index, c.index); break;
        case TDotChange::Remove: beginRemoveRows({}, c.index, c.index); break;
        // Qt's destination is the row before which the moved row lands, counted before removal:
        // moving row 2 down to 5 passes 6, moving row 5 up to 2 passes 2.
        case TDotChange::Move: beginMoveRows({}, c.index, c.index, {}, c.to > c.index ? c.to + 1 : c.to); break;
        case TDotChange::Reset: beginResetModel(); break;
        // An update changes no rows, so nothing is announced in advance.
        case TDotChange::Update: break;
        }
    }
    void changed(const TDotChange &c)
    {
        switch (c.kind) {
        case TDotChange::Insert: endInsertRows(); break;
        case TDotChange::Remove: endRemoveRows(); break;
        case TDotChange::Move: endMoveRows(); break;
        case TDotChange::Reset: endResetModel(); break;
        // Both columns of the one changed row are repainted.
        case TDotChange::Update: emit dataChanged(index(c.index, 0), index(c.index, 1)); break;
        }
    }

private:
    // Borrowed from the song; the owner of the window swaps it through setLevel before the level
    // goes away.
    TLevelInfo *fLevel = nullptr;
    QIcon fIcon;
};

// ---------------------------------------------------------------------------
// The preview

TRhythmPreview::TRhythmPreview(QWidget *parent) : QWidget(parent)
{
    // Mouse tracking makes moved fire without a button held, which the window uses for the hover
    // cursor.
    setFixedSize(kWidth, kHeight);
    setMouseTracking(true);
    // paintEvent starts by drawing the lane pixmap, so Qt need not erase the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // The lane background is built once and kept as a pixmap for every repaint.
    fLanes = QPixmap::fromImage(TPreviewPainter::laneBackground());
}

void TRhythmPreview::setDotPictures(const QImage &dot, const QImage &selectedDot)
{
    // A new painter is built from the two dot images; the repaint shows them at once.
    fPainter = TPreviewPainter(dot, selectedDot);
    update();
}

// The level is kept as a pointer, so it must stay alive until the next showPage; the other values
// are the page, the selected row and the playback time in milliseconds.
void TRhythmPreview::showPage(const TLevelInfo *level, int page, qint32 selectedIndex, qint64 positionMs)
{
    fLevel = level;
    fPage = page;
    fSelected = selectedIndex;
    fPosition = positionMs;
    update();
}

void TRhythmPreview::setUnderlay(TLayer layer)
{
    // An empty layer removes the underlay; paintEvent tests it before calling.
    fUnderlay = std::move(layer);
    update();
}

void TRhythmPreview::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // Paint order is lanes, underlay, dots, playback line, each drawn over the one before.
    p.drawPixmap(0, 0, fLanes);
    if (fUnderlay) {
        // save and restore keep any pen, brush or transform the underlay sets from leaking into
        // the dot painting.
        p.save();
        fUnderlay(p, fPage);
        p.restore();
    }
    fPainter.paintDots(p, fLevel, fPage, fSelected);
    TPreviewPainter::paintPlaybackLine(p, fPosition, fPage);
}

void TRhythmPreview::mousePressEvent(QMouseEvent *event)
{
    // Presses are reported in widget coordinates; the window decides what they hit.
    emit pressed(event->position().toPoint());
}

void TRhythmPreview::mouseMoveEvent(QMouseEvent *event)
{
    // The second argument tells whether any button is held, which lets previewMoved tell a drag
    // from a hover.
    emit moved(event->position().toPoint(), event->buttons() != Qt::NoButton);
}

void TRhythmPreview::mouseReleaseEvent(QMouseEvent *event)
{
    emit released(event->position().toPoint());
}

// ---------------------------------------------------------------------------
// The track bar

TSeekSlider::TSeekSlider(QWidget *parent) : QSlider(Qt::Horizontal, parent)
{
    // A click on the groove jumps there, as in every media program.
    class AbsoluteClicks : public QProxyStyle {
    public:
        int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                      QStyleHintReturn *returnData) const override
        {
            // With this hint a left click sets the value at the clicked point instead of stepping
            // by a page.
            if (hint == SH_Slider_AbsoluteSetButtons)
                return Qt::LeftButton;
            return QProxyStyle::styleHint(hint, option, widget, returnData);
        }
    };
    // setStyle does not take ownership of the style, so the slider is made its parent and deletes
    // it.
    auto *clicks = new AbsoluteClicks;
    clicks->setParent(this);
    setStyle(clicks);
    // The editor blocks this signal whenever it moves the bar itself.
    connect(this, &QSlider::valueChanged, this, &TSeekSlider::seekRequested);
}

// ---------------------------------------------------------------------------
// The editor

TfrmRhythm::TfrmRhythm(QWidget *parent, std::unique_ptr<TMusicPlayer> player)
    : QDialog(parent), fPlayer(player ? std::move(player) : CreateMusicPlayer())
{
    // The object names let TranslateWindow and other lookups find the widgets by name.
    setObjectName(QStringLiteral("frmRhythm"));
    setWindowTitle(tr("Edit game levels"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setFixedSize(919, 590);

    // A work folder under the temp folder; mkpath creates missing parents, and its result is not
    // checked.
    FtempPath = AddTrailingBackslash(GetTempFolder() + QStringLiteral("vexlo/Tunorama"));
    QDir().mkpath(FtempPath);

    // fEdit reports every dot and level change to this window; the destructor removes the listener
    // again.
    fEdit.setListener(this);
    // The stack is parented to the window but deleted by hand in the destructor, before fEdit,
    // because its commands refer to the edit.
    fUndo = new QUndoStack(this);

    tmrMusic = new QTimer(this);
    tmrMusic->setObjectName(QStringLiteral("tmrMusic"));
    tmrMusic->setInterval(kTickMs);
    // A precise timer keeps the 25 ms interval close, so the time label and hit ticks do not
    // drift.
    tmrMusic->setTimerType(Qt::PreciseTimer);
    connect(tmrMusic, &QTimer::timeout, this, &TfrmRhythm::musicTick);

    // The tick is written once into the work folder; the sound effect plays it from there.
    const QString tickFile = FtempPath + QStringLiteral("tick.wav");
    const QByteArray tick = TickSoundWav();
    QFile existing(tickFile);
    // The file is rewritten only when it is missing or its bytes differ, so opening the window
    // again normally leaves it alone; the read handle is closed before writing.
    if (!existing.open(QIODevice::ReadOnly) || existing.readAll() != tick) {
        existing.close();
        QSaveFile out(tickFile);
        // QSaveFile writes to a temporary file and commit replaces the target in one step; after a
        // short write commit is skipped and any old file stays.
        if (out.open(QIODevice::WriteOnly) && out.write(tick) == tick.size())
            out.commit();
    }
    // The player is given the path even if the write failed.
    fPlayer->setTick(tickFile);

    fAnalyser = new TSongAnalyser(this);
    connect(fAnalyser, &TSongAnalyser::progress, this, [this](int percent) {
        // The bar and the tool tip both show the percent, for instance 40 gives "(40%)" at the end
        // of the tip.
        pbListening->setValue(percent);
        actPlaceDots->setToolTip(tr("Place dots from the song: available once the song has been listened to (%1%)")
                                     .arg(percent));
    });
    // Success arrives with an empty error and failure with a null analysis; both end in
    // listeningDone.
    connect(fAnalyser, &TSongAnalyser::finished, this,
            [this](std::shared_ptr<const TSongAnalysis> analysis) { listeningDone(std::move(analysis), {}); });
    connect(fAnalyser, &TSongAnalyser::failed, this, [this](const QString &message) { listeningDone({}, message); });

    // Actions come first because createControls puts them on its toolbars.
    createActions();
    createControls();
    // The underlay captures this and draws whatever fWaveform holds at paint time, so replacing
    // fWaveform changes the picture on the next repaint.
    imgPreview->setUnderlay([this](QPainter &p, int page) { fWaveform.paint(p, page); });
    updateActions();
}

TfrmRhythm::~TfrmRhythm()
{
    // The timer stops first so musicTick cannot run during teardown.
    tmrMusic->stop();
    // Cancelling means no finished or failed result reaches the half-destroyed window.
    fAnalyser->cancel();
    // The underlay captures this, so it is dropped before the window's members go.
    imgPreview->setUnderlay({});
    // The widgets go after this part of the window is gone; what they signal on the way
    // out must not reach it.
    for (QObject *c : findChildren<QObject *>())
        c->disconnect(this);
    // The commands refer to the edit; they go before it.
    fEdit.setListener(nullptr);
    // Deleting the stack destroys its commands while fEdit still exists.
    delete fUndo;
    fUndo = nullptr;
}

void TfrmRhythm::setRhythmInfo(TRhythmInfo *song)
{
    // Switching song rebinds the edit, clears the undo history that belonged to the previous song
    // and drops the level and the dot table.
    FrhythmInfo = song;
    fEdit.setSong(song);
    fUndo->clear();
    FcurrentLevel = nullptr;
    fDots->setLevel(nullptr);
    // What was heard belongs to the song it was heard in.
    if (!song || song->musicFile != fHeardFile) {
        // A different music file discards the earlier listen, its waveform and any error; the same
        // file keeps them, so reopening that song needs no new listen.
        fAnalyser->cancel();
        fHeardFile.clear();
        fAnalysis.reset();
        fAnalysisError.clear();
        fWaveform = {};
        fListening->hide();
        imgPreview->update();
    }
}

qint32 TfrmRhythm::currentLevelIndex() const
{
    // Searches the song's levels by pointer identity; -1 when no song or level is set, or the
    // level is no longer in the song.
    if (!FrhythmInfo || !FcurrentLevel)
        return -1;
    // Commands address levels by index, so this index is recomputed each time instead of being
    // stored.
    for (qint32 i = 0; i < FrhythmInfo->levelCount(); ++i)
        if (FrhythmInfo->levelInfo(i) == FcurrentLevel)
            return i;
    return -1;
}

// All actions of the editor are made here, each with its button and any keys.
void TfrmRhythm::createActions()
{
    // The slot is generic, so member pointers and lambdas both fit; the hint is both text and tool
    // tip, and adding the action to the dialog makes its shortcuts work without a toolbar.
    auto make = [this](const char *name, const char *icon, const QString &hint, auto slot) {
        auto *a = new QAction(editorIcon(icon), hint, this);
        a->setObjectName(QLatin1String(name));
        a->setToolTip(hint);
        connect(a, &QAction::triggered, this, slot);
        addAction(a);
        return a;
    };
    actAddLevel = make("actAddLevel", "level-add", tr("Add game level for this music"), &TfrmRhythm::addLevel);
    actChangeLevel = make("actChangeLevel", "level-change", tr("Change selected level"), &TfrmRhythm::changeLevel);
    actDeleteLevel = make("actDeleteLevel", "level-delete", tr("Delete selected level"), &TfrmRhythm::deleteLevel);
    actPlayMusic = make("actPlayMusic", "play", tr("Play music"), &TfrmRhythm::playMusic);
    actStopMusic = make("actStopMusic", "stop", tr("Stop music"), &TfrmRhythm::stopMusic);
    actAddDot = make("actAddDot", "dot-add", tr("Add a new dot"), [this] {
        // bounded has an exclusive upper limit, so the lane is from 0 to kLaneCount - 1.
        addDotInLane(qint32(QRandomGenerator::global()->bounded(kLaneCount)));
    });
    actDeleteDot = make("actDeleteDot", "dot-delete", tr("Delete selected dot"), &TfrmRhythm::deleteDot);
    actClearDot = make("actClearDot", "dot-clear", tr("Clear all dots"), &TfrmRhythm::clearDots);
    actPlaceDots = make("actPlaceDots", "place-dots", tr("Place dots from the song"), &TfrmRhythm::placeDots);
    actPrevious = make("actPrevious", "page-previous", tr("Change to previous page"), [this] {
        // Pages run from 1 to FtotalPage; both buttons do nothing at the ends.
        if (FcurrentPage > 1)
            drawPage(FcurrentPage - 1);
    });
    actNext = make("actNext", "page-next", tr("Change to next page"), [this] {
        if (FcurrentPage < FtotalPage)
            drawPage(FcurrentPage + 1);
    });

    actTryLevel = make("actTryLevel", "", tr("Try this level"), [this] {
        // The game plays the song itself; two at once would only confuse.
        if (playing())
            stopMusic();
        // A pending typed time is committed first, so the level tried includes it.
        commitTypedTime(true);
        // Sends -1 when no level is current; updateActions disables this action then.
        emit tryLevelRequested(currentLevelIndex());
    });
    // The empty icon name given to make is replaced here with a program icon.
    actTryLevel->setIcon(ProgramIcon(QStringLiteral("try-game")));
    actTryLevel->setText(tr("Try this level"));
    actTryLevel->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_T));

    actUndo = make("actUndo", "undo", tr("Undo"), &TfrmRhythm::undo);
    actUndo->setShortcut(QKeySequence::Undo);
    actRedo = make("actRedo", "redo", tr("Redo"), &TfrmRhythm::redo);
    actRedo->setShortcuts({QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)});
    // The enabled states follow the stack, but these signals fire only on changes, so both start
    // disabled below.
    connect(fUndo, &QUndoStack::canUndoChanged, actUndo, &QAction::setEnabled);
    connect(fUndo, &QUndoStack::canRedoChanged, actRedo, &QAction::setEnabled);
    connect(fUndo, &QUndoStack::undoTextChanged, this, [this](const QString &text) {
        // The tool tip names the command, for instance "Undo: " followed by the command's text.
        actUndo->setToolTip(text.isEmpty() ? tr("Undo") : tr("Undo: %1").arg(text));
    });
    connect(fUndo, &QUndoStack::redoTextChanged, this, [this](const QString &text) {
        actRedo->setToolTip(text.isEmpty() ? tr("Redo") : tr("Redo: %1").arg(text));
    });
    actUndo->setEnabled(false);
    actRedo->setEnabled(false);

    // While the song plays, the number keys and the game's own keys put a dot in their lane.
    const char gameKeys[kLaneCount] = {'D', 'F', 'J', 'K', 'L'};
    // Lane i gets the digit key i + 1 and a letter from gameKeys; lane 2, for instance, answers to
    // 3 and J.
    for (qint32 lane = 0; lane < kLaneCount; ++lane) {
        auto *a = new QAction(tr("Add a dot in line %1").arg(lane + 1), this);
        a->setObjectName(QStringLiteral("actLane%1").arg(lane + 1));
        // Qt::Key_1 + lane relies on Qt's digit key codes being consecutive, as they follow ASCII.
        a->setShortcuts({QKeySequence(Qt::Key_1 + lane), QKeySequence(QChar(gameKeys[lane]))});
        connect(a, &QAction::triggered, this, [this, lane] { addDotInLane(lane); });
        addAction(a);
        // Kept by lane so updateActions can enable them only while the song plays.
        actLane[lane] = a;
    }
}

void TfrmRhythm::createControls()
{
    // The window stacks the banner over a body row: the left column holds the level toolbar and a
    // splitter with the level list and dot table, and the right column the time panel, the dot
    // toolbar and the preview.
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    // Title band.
    auto *banner = new TBanner(this);
    banner->setFixedHeight(60);
    auto *bannerLayout = new QHBoxLayout(banner);
    bannerLayout->setContentsMargins(20, 0, 20, 0);
    lblEditMusic = new QLabel(tr("Edit game level, manage dots for levels"), banner);
    lblEditMusic->setObjectName(QStringLiteral("lblEditMusic"));
    QFont headline = lblEditMusic->font();
    headline.setBold(true);
    headline.setPixelSize(16);
    lblEditMusic->setFont(headline);
    lblEditMusic->setStyleSheet(QStringLiteral("color: white;"));
    bannerLayout->addWidget(lblEditMusic);
    bannerLayout->addStretch();
    root->addWidget(banner);

    auto *body = new QHBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(5);
    root->addLayout(body);

    // Left column: levels, then dots.
    auto *left = new QWidget(this);
    left->setFixedWidth(209);
    auto *leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(4, 2, 0, 4);
    leftLayout->setSpacing(2);
    fLevelBar = new QToolBar(left);
    fLevelBar->setIconSize(QSize(20, 20));
    fLevelBar->addAction(actAddLevel);
    fLevelBar->addAction(actChangeLevel);
    fLevelBar->addAction(actDeleteLevel);
    fLevelBar->addSeparator();
    fLevelBar->addAction(actUndo);
    fLevelBar->addAction(actRedo);
    fLevelBar->addSeparator();
    fLevelBar->addAction(actTryLevel);
    leftLayout->addWidget(fLevelBar);

    splLevel = new QSplitter(Qt::Vertical, left);
    splLevel->setObjectName(QStringLiteral("splLevel"));
    splLevel->setChildrenCollapsible(false);
    iemLevels = new QListWidget(splLevel);
    iemLevels->setObjectName(QStringLiteral("iemLevels"));
    iemLevels->setItemDelegate(new TLevelDelegate(iemLevels));
    iemLevels->setSelectionMode(QAbstractItemView::SingleSelection);
    iemLevels->setUniformItemSizes(true);
    iemLevels->setStyleSheet(QStringLiteral("QListWidget { background: white; }"));
    // Any change of level selection goes through selectLevel; a double click opens the change
    // dialog.
    connect(iemLevels, &QListWidget::itemSelectionChanged, this, &TfrmRhythm::selectLevel);
    connect(iemLevels, &QListWidget::itemDoubleClicked, this, [this] { changeLevel(); });

    fDots = new TDotListModel(this);
    {
        // The dot image is squeezed into a 6x16 column at x = 5, centred in a transparent 16x16
        // icon (5 + 6 + 5); without the image the icon stays transparent.
        const QImage dot(ProgramFolder() + QStringLiteral("icons/yellow.bmp"));
        QPixmap icon(16, 16);
        icon.fill(Qt::transparent);
        if (!dot.isNull()) {
            QPainter p(&icon);
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.drawImage(QRect(5, 0, 6, 16), dot);
        }
        fDots->setDotIcon(QIcon(icon));
    }
    lvDots = new QTreeView(splLevel);
    lvDots->setObjectName(QStringLiteral("lvDots"));
    lvDots->setModel(fDots);
    lvDots->setRootIsDecorated(false);
    lvDots->setUniformRowHeights(true);
    lvDots->setSelectionMode(QAbstractItemView::SingleSelection);
    lvDots->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvDots->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvDots->setAllColumnsShowFocus(true);
    lvDots->header()->setSectionsClickable(false);
    lvDots->header()->setSectionsMovable(false);
    lvDots->header()->setStretchLastSection(true);
    lvDots->header()->setMinimumSectionSize(40);
    lvDots->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    lvDots->setColumnWidth(0, 96);
    // selectRow, stopMusic and previewPressed set fSelectingRow around their own selection
    // changes, so this handler does not run rowSelected for them.
    connect(lvDots->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (!fSelectingRow)
            rowSelected();
    });
    splLevel->addWidget(iemLevels);
    splLevel->addWidget(lvDots);
    // Initial heights of the level list and the dot table.
    splLevel->setSizes({170, 330});
    leftLayout->addWidget(splLevel, 1);
    body->addWidget(left);

    // Right: time display, dot toolbar, preview.
    auto *right = new QVBoxLayout;
    right->setContentsMargins(0, 0, 0, 0);
    right->setSpacing(0);
    body->addLayout(right);

    auto *timePanel = new TTimePanel(this);
    // The time panel matches the preview's width.
    timePanel->setFixedSize(kWidth, 250);
    auto *timeLayout = new QVBoxLayout(timePanel);
    timeLayout->setContentsMargins(16, 10, 16, 0);
    timeLayout->setSpacing(0);
    auto *topRow = new QHBoxLayout;
    lblSongName = new QLabel(timePanel);
    lblSongName->setObjectName(QStringLiteral("lblSongName"));
    QFont songFont = lblSongName->font();
    songFont.setBold(true);
    lblSongName->setFont(songFont);
    lblSongName->setStyleSheet(QStringLiteral("color: #37474F;"));
    topRow->addWidget(lblSongName, 1);
    auto *rateLabel = new QLabel(tr("Speed:"), timePanel);
    rateLabel->setObjectName(QStringLiteral("lblRate"));
    topRow->addWidget(rateLabel);
    cbbRate = new QComboBox(timePanel);
    cbbRate->setObjectName(QStringLiteral("cbbRate"));
    // The speed factor is kept as item data, and index 2 (1x) is the default.
    cbbRate->addItem(QStringLiteral("0.5x"), 0.5);
    cbbRate->addItem(QStringLiteral("0.75x"), 0.75);
    cbbRate->addItem(QStringLiteral("1x"), 1.0);
    cbbRate->setCurrentIndex(2);
    cbbRate->setToolTip(tr("Playback speed; dot times stay in song time"));
    // activated fires only on a user's choice, not on setCurrentIndex.
    connect(cbbRate, &QComboBox::activated, this, [this] {
        fPlayer->setPlaybackRate(cbbRate->currentData().toDouble());
    });
    rateLabel->setBuddy(cbbRate);
    topRow->addWidget(cbbRate);
    topRow->addSpacing(16);
    chkHitSound = new QCheckBox(tr("Hit sound"), timePanel);
    chkHitSound->setObjectName(QStringLiteral("chkHitSound"));
    chkHitSound->setToolTip(tr("A short tick as the playback line passes each dot"));
    topRow->addWidget(chkHitSound);
    timeLayout->addLayout(topRow);
    // While the song is listened to: why the waveform and Place dots from the song are not there yet.
    fListening = new QWidget(timePanel);
    fListening->setObjectName(QStringLiteral("pnlListening"));
    auto *listeningRow = new QHBoxLayout(fListening);
    listeningRow->setContentsMargins(0, 4, 0, 0);
    listeningRow->setSpacing(8);
    auto *listeningText = new QLabel(tr("Listening to the song for its waveform and for placing dots\u2026"), fListening);
    listeningText->setObjectName(QStringLiteral("lblListening"));
    listeningText->setStyleSheet(QStringLiteral("color: #546E7A;"));
    listeningRow->addWidget(listeningText);
    pbListening = new QProgressBar(fListening);
    pbListening->setObjectName(QStringLiteral("pbListening"));
    pbListening->setRange(0, 100);
    pbListening->setTextVisible(false);
    pbListening->setFixedSize(160, 6);
    pbListening->setStyleSheet(QStringLiteral("QProgressBar { border: none; border-radius: 3px; background: #CFD8DC; }"
                                              "QProgressBar::chunk { border-radius: 3px; background: #1E88E5; }"));
    listeningRow->addWidget(pbListening);
    listeningRow->addStretch();
    // Hidden until startListening shows it for a running listen.
    fListening->hide();
    timeLayout->addWidget(fListening);
    timeLayout->addStretch();
    lblTime = new QLabel(timePanel);
    lblTime->setObjectName(QStringLiteral("lblTime"));
    QFont timeFont = lblTime->font();
    timeFont.setBold(true);
    timeFont.setPixelSize(24);
    lblTime->setFont(timeFont);
    lblTime->setStyleSheet(QStringLiteral("color: #8B0000;"));
    lblTime->setMinimumHeight(34);
    timeLayout->addWidget(lblTime);
    timeLayout->addSpacing(6);
    tbMusic = new TSeekSlider(timePanel);
    tbMusic->setObjectName(QStringLiteral("tbMusic"));
    tbMusic->setFixedHeight(30);
    // The range stays 0 to 0 until showEvent sets it to the song length in milliseconds.
    tbMusic->setRange(0, 0);
    tbMusic->setToolTip(tr("Click or drag to move through the song"));
    connect(tbMusic, &TSeekSlider::seekRequested, this, &TfrmRhythm::seek);
    timeLayout->addWidget(tbMusic);
    right->addWidget(timePanel);

    // Dot toolbar.
    auto *dotRow = new QWidget(this);
    dotRow->setFixedSize(kWidth, 40);
    auto *dotLayout = new QHBoxLayout(dotRow);
    dotLayout->setContentsMargins(6, 0, 6, 0);
    dotLayout->setSpacing(6);
    auto *timeCaption = new QLabel(tr("Time:"), dotRow);
    timeCaption->setObjectName(QStringLiteral("lblTimeBox"));
    dotLayout->addWidget(timeCaption);
    edtTime = new QLineEdit(dotRow);
    edtTime->setObjectName(QStringLiteral("edtTime"));
    edtTime->setFixedWidth(58);
    // Keys typed into the box are filtered by eventFilter.
    edtTime->installEventFilter(this);
    // The dynamic property "invalid" switches on the red style; markTimeInvalid sets it and
    // repolishes.
    edtTime->setStyleSheet(QStringLiteral("QLineEdit[invalid=\"true\"] { background: #FFEBEE; border: 1px solid #E53935; }"));
    // textEdited fires only on user typing, not on setText, so loading a row's time starts no
    // edit.
    connect(edtTime, &QLineEdit::textEdited, this, &TfrmRhythm::timeEdited);
    // Return also ends editing, so the queued commit below may run again; by then nothing is
    // pending unless the text was invalid, and it returns again.
    connect(edtTime, &QLineEdit::returnPressed, this, [this] { commitTypedTime(true); });
    // Queued: when the box loses the focus to a click on another row, that row is
    // selected first and the typed time is committed for the row it belonged to.
    connect(edtTime, &QLineEdit::editingFinished, this, [this] { commitTypedTime(true); }, Qt::QueuedConnection);
    timeCaption->setBuddy(edtTime);
    dotLayout->addWidget(edtTime);
    dotLayout->addSpacing(6);
    auto *laneCaption = new QLabel(tr("Position:"), dotRow);
    laneCaption->setObjectName(QStringLiteral("lblPositionBox"));
    dotLayout->addWidget(laneCaption);
    cbbPosition = new QComboBox(dotRow);
    cbbPosition->setObjectName(QStringLiteral("cbbPosition"));
    for (qint32 lane = 0; lane < kLaneCount; ++lane)
        cbbPosition->addItem(laneText(lane));
    connect(cbbPosition, &QComboBox::activated, this, &TfrmRhythm::laneChosen);
    laneCaption->setBuddy(cbbPosition);
    dotLayout->addWidget(cbbPosition);

    fDotBar = new QToolBar(dotRow);
    fDotBar->setIconSize(QSize(20, 20));
    fDotBar->addSeparator();
    fDotBar->addAction(actPlayMusic);
    fDotBar->addAction(actStopMusic);
    fDotBar->addSeparator();
    fDotBar->addAction(actAddDot);
    fDotBar->addAction(actDeleteDot);
    fDotBar->addAction(actClearDot);
    fDotBar->addAction(actPlaceDots);
    dotLayout->addWidget(fDotBar);
    dotLayout->addStretch();
    auto *pageBar = new QToolBar(dotRow);
    pageBar->setIconSize(QSize(20, 20));
    pageBar->addAction(actPrevious);
    // Placeholder text; drawPage writes the real page and count.
    lblCurrentPage = new QLabel(QStringLiteral("1 / 10"), pageBar);
    lblCurrentPage->setObjectName(QStringLiteral("lblCurrentPage"));
    lblCurrentPage->setAlignment(Qt::AlignCenter);
    lblCurrentPage->setMinimumWidth(64);
    pageBar->addWidget(lblCurrentPage);
    pageBar->addAction(actNext);
    dotLayout->addWidget(pageBar);
    right->addWidget(dotRow);

    imgPreview = new TRhythmPreview(this);
    imgPreview->setObjectName(QStringLiteral("imgPreview"));
    connect(imgPreview, &TRhythmPreview::pressed, this, &TfrmRhythm::previewPressed);
    connect(imgPreview, &TRhythmPreview::moved, this, &TfrmRhythm::previewMoved);
    // The release point is not needed; only the end of a drag matters.
    connect(imgPreview, &TRhythmPreview::released, this, [this] { previewReleased(); });
    right->addWidget(imgPreview);
    right->addStretch();
}

int TfrmRhythm::execute()
{
    QString error;
    if (!openSong(&error)) {
        // The window is not shown yet, so the error appears over the parent when there is one.
        ShowError(parentWidget() ? parentWidget() : this, error);
        return QDialog::Rejected;
    }
    return exec();
}

bool TfrmRhythm::openSong(QString *error)
{
    // Stores the message only when the caller asked for it and returns false, which keeps each
    // failure to one line.
    auto fail = [error](const QString &text) {
        if (error)
            *error = text;
        return false;
    };
    if (!FrhythmInfo)
        return fail(tr("No song to edit."));
    // The pictures first: without them the window cannot show the levels or dots.
    for (const char *name : {"yellow.bmp", "pink.bmp"}) {
        const QString path = ProgramFolder() + QStringLiteral("icons/") + QLatin1String(name);
        // The first picture goes to FbmpDot and the second to FbmpSelectedDot; a null image,
        // missing or unreadable, stops with the path in the message.
        QImage &target = QLatin1String(name) == QLatin1String("yellow.bmp") ? FbmpDot : FbmpSelectedDot;
        target = QImage(path);
        if (target.isNull())
            return fail(QStringLiteral("Cannot open file \"%1\".").arg(path));
    }
    try {
        // Called only to learn whether the star strips can be made; the result is discarded and an
        // EAppError's message becomes the error.
        levelStarsBitmap(0);
    } catch (const EAppError &e) {
        return fail(e.message());
    }
    imgPreview->setDotPictures(FbmpDot, FbmpSelectedDot);

    QString why;
    // A failure to open the music returns the player's reason.
    if (!fPlayer->open(FrhythmInfo->musicFile, &why))
        return fail(why);
    // fSongOpen lets showEvent and parseTime rely on the player's length.
    fSongOpen = true;
    // The chosen speed is applied again to the newly opened music.
    fPlayer->setPlaybackRate(cbbRate->currentData().toDouble());
    startListening();
    return true;
}

void TfrmRhythm::startListening()
{
    // Heard once per song; opening the window again keeps what was heard.
    if (fHeardFile == FrhythmInfo->musicFile && (fAnalysis || fAnalyser->isRunning()))
        return;
    // A listen is started again when the file changed or an earlier one failed (no analysis, not
    // running); a finished or running listen of this file returns above.
    fHeardFile = FrhythmInfo->musicFile;
    fAnalysis.reset();
    fAnalysisError.clear();
    fWaveform = {};
    pbListening->setValue(0);
    fListening->show();
    fAnalyser->start(FrhythmInfo->musicFile);
    actPlaceDots->setToolTip(tr("Place dots from the song: available once the song has been listened to"));
    updateActions();
}

void TfrmRhythm::listeningDone(std::shared_ptr<const TSongAnalysis> analysis, const QString &error)
{
    fAnalysis = std::move(analysis);
    fAnalysisError = error;
    // The aliasing constructor makes the waveform pointer share ownership of the whole analysis,
    // which stays alive as long as the painter holds it; a null analysis gives an empty painter.
    fWaveform = fAnalysis ? TWaveformPainter(std::shared_ptr<const TWaveform>(fAnalysis, &fAnalysis->waveform))
                          : TWaveformPainter();
    fListening->hide();
    actPlaceDots->setToolTip(tr("Place dots from the song"));
    imgPreview->update();
    // Place dots becomes available now that the analyser no longer runs, whether or not the listen
    // succeeded.
    updateActions();
}

void TfrmRhythm::showEvent(QShowEvent *event)
{
    TranslateWindow(this, QStringLiteral("uFrmRhythm"));
    QDialog::showEvent(event);
    // A spontaneous show, such as a restore from minimised, keeps the current state; only a show
    // from the program resets the window below.
    if (event->spontaneous())
        return;
    const qint64 length = fSongOpen ? fPlayer->length() : 0;
    {
        const QSignalBlocker block(tbMusic);
        // The length in milliseconds is clamped to the largest int for the slider; blocking its
        // signals keeps the range change from seeking.
        tbMusic->setRange(0, int(std::min<qint64>(length, std::numeric_limits<int>::max())));
    }
    FcurrentPage = 1;
    FtotalPage = PageCount(length);
    lblSongName->setText(FrhythmInfo ? FrhythmInfo->musicName : QString());
    loadLevels();
    // The first level is ready to edit; another is one click away.
    if (iemLevels->count() > 0 && iemLevels->selectedItems().isEmpty()) {
        const QSignalBlocker block(iemLevels);
        iemLevels->setCurrentRow(0);
    }
    selectLevel();
}

void TfrmRhythm::done(int result)
{
    // A pending time is committed without reselecting its row, since the window is closing.
    commitTypedTime(false);
    if (tmrMusic->isActive()) {
        fPlayer->stop();
        tmrMusic->stop();
    }
    fPlayer->close();
    fSongOpen = false;
    FbMouseDown = false;
    // Nobody waits for an unfinished listen any more; a new open starts it again.
    if (fAnalyser->isRunning()) {
        fAnalyser->cancel();
        fListening->hide();
    }
    QDialog::done(result);
}

// The time box takes digits, ".", ",", "-" and backspace; anything else typed is
// dropped, and so is a leading zero.
bool TfrmRhythm::eventFilter(QObject *watched, QEvent *event)
{
    // Ctrl, Alt and Meta chords pass untouched, so shortcuts such as undo still reach their
    // actions; non-printing keys like backspace or the arrows pass too.
    if (watched == edtTime && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        const QString text = key->text();
        const bool command = key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
        if (!command && text.size() == 1 && text[0].isPrint()) {
            const QChar c = text[0];
            // Only ASCII digits count, so digits of other scripts are dropped; "-" passes here,
            // but parseTime rejects any text containing it.
            if (!(c.isDigit() && c.unicode() < 128) && c != u'.' && c != u',' && c != u'-')
                return true;
            // A zero at position 0 without a selection is dropped: in an empty box a half second
            // must be typed ".5", while with the whole text selected a 0 may replace it.
            if (c == u'0' && edtTime->cursorPosition() == 0 && !edtTime->hasSelectedText())
                return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------
// What the window shows

bool TfrmRhythm::playing() const { return tmrMusic->isActive(); }

// Builds the picture for a level value; a value whose strip cannot be made gives a null pixmap and
// so an empty icon.
QPixmap TfrmRhythm::levelStrip(qint32 value) const
{
    QImage strip;
    try {
        strip = levelStarsBitmap(value);
    } catch (const EAppError &) {
        // Checked when the window opened and before every level is added or changed.
        return QPixmap();
    }
    // Black is the strip's transparent colour.
    QPixmap picture = QPixmap::fromImage(strip);
    picture.setMask(QBitmap::fromImage(strip.createMaskFromColor(qRgb(0, 0, 0), Qt::MaskInColor)));
    return picture;
}

void TfrmRhythm::loadLevels()
{
    // Signals are blocked so clearing and refilling the list does not call selectLevel for each
    // item; the caller chooses the selection afterwards.
    const QSignalBlocker block(iemLevels);
    iemLevels->clear();
    for (qint32 i = 0; FrhythmInfo && i < FrhythmInfo->levelCount(); ++i) {
        const qint32 value = FrhythmInfo->levelInfo(i)->level;
        auto *item = new QListWidgetItem(QIcon(levelStrip(value)), QString());
        item->setData(kLevelValueRole, value);
        // The tool tip shows the raw level value.
        item->setToolTip(tr("Difficulty: %1 of 10 half stars").arg(value));
        iemLevels->addItem(item);
    }
    updateActions();
}

qint32 TfrmRhythm::selectedLevelIndex() const
{
    const QList<QListWidgetItem *> items = iemLevels->selectedItems();
    // Single selection, so the first selected item is the only one; -1 when nothing is selected.
    return items.isEmpty() ? -1 : iemLevels->row(items.first());
}

qint32 TfrmRhythm::selectedRow() const
{
    const QModelIndexList rows = lvDots->selectionModel()->selectedRows();
    // -1 when no dot row is selected.
    return rows.isEmpty() ? -1 : rows.first().row();
}

void TfrmRhythm::selectLevel()
{
    // A pending time belongs to a row of the old level, so it is committed before FcurrentLevel
    // changes.
    commitTypedTime(false);
    const qint32 index = selectedLevelIndex();
    haltPlayback();
    // A selected item exists only after loadLevels read it from FrhythmInfo, so the song is set
    // whenever index is not negative.
    FcurrentLevel = index < 0 ? nullptr : FrhythmInfo->levelInfo(index);
    // Each level starts from the beginning of the song, with the slider moved silently and the
    // time label cleared.
    fPlayer->setPosition(0);
    fPosition = 0;
    {
        const QSignalBlocker block(tbMusic);
        tbMusic->setValue(0);
    }
    lblTime->clear();
    loadDots();
    updateActions();
}

void TfrmRhythm::loadDots()
{
    // The model reset also clears the dot selection, so the time box is emptied and unmarked.
    fDots->setLevel(FcurrentLevel);
    edtTime->clear();
    markTimeInvalid(false);
    drawPage(1);
}

void TfrmRhythm::updateActions()
{
    // All enabled states are derived here from playback, selection and the current level; it is
    // called after every change that affects them.
    const bool isPlaying = playing();
    const bool levelSelected = selectedLevelIndex() >= 0;
    const bool rowSelected = selectedRow() >= 0;
    actNext->setEnabled(FcurrentPage < FtotalPage);
    actPrevious->setEnabled(FcurrentPage > 1);
    actChangeLevel->setEnabled(levelSelected);
    actDeleteLevel->setEnabled(levelSelected);
    actTryLevel->setEnabled(levelSelected && fDots->rowCount() > 0);
    actDeleteDot->setEnabled(rowSelected);
    // The dot fields are locked while the song plays, and dots are added only then, by tapping in
    // time.
    edtTime->setEnabled(rowSelected && !isPlaying);
    cbbPosition->setEnabled(rowSelected && !isPlaying);
    actClearDot->setEnabled(fDots->rowCount() > 0);
    // While the song is being listened to there is nothing to place yet; the row above says why.
    actPlaceDots->setEnabled(FcurrentLevel && !fAnalyser->isRunning());
    actPlayMusic->setEnabled(FcurrentLevel && !isPlaying);
    actStopMusic->setEnabled(isPlaying);
    actAddDot->setEnabled(FcurrentLevel && isPlaying);
    for (QAction *a : actLane)
        a->setEnabled(FcurrentLevel && isPlaying);
}

void TfrmRhythm::drawPage(int page)
{
    // The page is taken as given and every page change passes through here, which refreshes the
    // preview, the counter and the page buttons.
    FcurrentPage = page;
    imgPreview->showPage(FcurrentLevel, page, selectedRow(), fPosition);
    lblCurrentPage->setText(FormatText(QStringLiteral("%d / %d"), {page, FtotalPage}));
    updateActions();
}

void TfrmRhythm::showPosition(qint64 ms)
{
    fPosition = ms;
    {
        const QSignalBlocker block(tbMusic);
        // Blocked, so moving the slider from code does not come back as a seek.
        tbMusic->setValue(int(ms));
    }
    // Seconds with one decimal: 12345 ms shows "12.3", 1050 ms shows "1.0", and anything below 100
    // ms leaves the label blank.
    if (ms / 1000 == 0 && (ms / 100) % 10 == 0)
        lblTime->clear();
    else
        lblTime->setText(FormatText(QStringLiteral("%d.%d"), {ms / 1000, (ms / 100) % 10}));
    // The page follows the position, so playback turns pages by itself.
    drawPage(PageOfPosition(ms));
}

void TfrmRhythm::selectRow(qint32 row)
{
    {
        // The guard keeps the selection handler quiet, so rowSelected runs exactly once, below,
        // after the row is selected and scrolled into view.
        fSelectingRow = true;
        const QModelIndex index = fDots->index(row, 0);
        lvDots->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        lvDots->scrollTo(index);
        fSelectingRow = false;
    }
    rowSelected();
}

void TfrmRhythm::rowSelected()
{
    // A time typed for the row left behind is committed first; the selection follows
    // the rows if that moves them.
    commitTypedTime(false);
    const qint32 row = selectedRow();
    if (row < 0) {
        // With no row selected only the preview is redrawn, without a highlighted dot.
        drawPage(FcurrentPage);
        return;
    }
    // Selecting a dot stops playback and moves the player to the dot's time, so the preview shows
    // its page.
    haltPlayback();
    const TDotInfo *dot = FcurrentLevel ? FcurrentLevel->dotInfo(row) : nullptr;
    if (!dot)
        return;
    edtTime->setText(DotTimeText(dot->dotTime));
    markTimeInvalid(false);
    // The lane is clamped into the combo's range, from 0 to kLaneCount - 1.
    cbbPosition->setCurrentIndex(std::clamp(dot->dotPosition, 0, kLaneCount - 1));
    const qint64 ms = DotMilliseconds(dot->dotTime);
    fPlayer->setPosition(ms);
    showPosition(ms);
}

// ---------------------------------------------------------------------------
// Playback

void TfrmRhythm::haltPlayback()
{
    // Stops without rewinding, unlike stopMusic; the position and page stay where they are.
    if (!tmrMusic->isActive())
        return;
    fPlayer->stop();
    tmrMusic->stop();
}

void TfrmRhythm::playMusic()
{
    commitTypedTime(false);
    if (!FcurrentLevel || playing())
        return;
    // At or past the end the song starts over from 0.
    if (fPosition >= fPlayer->length()) {
        fPlayer->setPosition(0);
        fPosition = 0;
    }
    // One below the start position, so a dot exactly there still sounds: starting at 2000 sets
    // 1999, and a dot at 2000 falls in (1999, pos].
    fLastHit = fPosition - 1;
    fPlayer->setPlaybackRate(cbbRate->currentData().toDouble());
    fPlayer->play();
    tmrMusic->start();
    updateActions();
}

void TfrmRhythm::stopMusic()
{
    fPlayer->stop();
    tmrMusic->stop();
    // Unlike haltPlayback, stop rewinds to 0 and clears the dot selection under the guard, so no
    // row's time is loaded.
    fPlayer->setPosition(0);
    fPosition = 0;
    {
        const QSignalBlocker block(tbMusic);
        tbMusic->setValue(0);
    }
    lblTime->clear();
    {
        fSelectingRow = true;
        lvDots->clearSelection();
        fSelectingRow = false;
    }
    drawPage(FcurrentPage);
}

void TfrmRhythm::musicTick()
{
    const qint64 pos = fPlayer->position();
    // Also ends when the player stopped by itself, for instance at the end of the music.
    if (pos >= fPlayer->length() || !fPlayer->playing()) {
        endOfSong();
        return;
    }
    // Dots in the half-open window from the last poll to now sound once.
    soundHits(fLastHit, pos);
    fLastHit = pos;
    showPosition(pos);
}

void TfrmRhythm::endOfSong()
{
    fPlayer->stop();
    tmrMusic->stop();
    lblTime->clear();
    fPlayer->setPosition(0);
    // showPosition(0) also turns the preview back to the page of the start.
    showPosition(0);
}

void TfrmRhythm::seek(int ms)
{
    fPlayer->setPosition(ms);
    // Reset so a jump does not tick for the dots it skips: seeking from 5000 to 60000 sets 59999.
    fLastHit = ms - 1;
    showPosition(ms);
}

void TfrmRhythm::soundHits(qint64 from, qint64 to)
{
    // Nothing when the hit sound is off, no level is current or time did not move forward.
    if (!chkHitSound->isChecked() || !FcurrentLevel || to <= from)
        return;
    for (qint32 i = 0; i < FcurrentLevel->dotCount(); ++i) {
        const qint64 ms = DotMilliseconds(FcurrentLevel->dotInfo(i)->dotTime);
        // One tick at most per poll, even when several dots fall into the same 25 ms window.
        if (from < ms && ms <= to) {
            fPlayer->playTick();
            emit hitSoundPlayed();
            return;
        }
    }
}

// ---------------------------------------------------------------------------
// Dots and levels

void TfrmRhythm::addDotInLane(qint32 lane)
{
    // Dots are tapped in only while the song plays.
    if (!FcurrentLevel || !playing())
        return;
    // The player's own time, to the millisecond.
    const qint64 pos = fPlayer->position();
    // The player's milliseconds become seconds for the dot: 12345 ms gives 12.345.
    fUndo->push(new TAddDotCommand(fEdit, currentLevelIndex(), {double(pos) / 1000.0, lane}));
    drawPage(PageOfPosition(pos));
}

void TfrmRhythm::deleteDot()
{
    commitTypedTime(false);
    const qint32 row = selectedRow();
    if (row < 0 || !FcurrentLevel)
        return;
    // The delete is confirmed by the user first.
    if (AskQuestion(this, MessageText(121)) != QMessageBox::Yes)
        return;
    fUndo->push(new TDeleteDotCommand(fEdit, currentLevelIndex(), row));
    // The same row number stays selected when possible, otherwise the new last row: deleting row 4
    // of five selects row 3.
    if (fDots->rowCount() > 0)
        selectRow(std::min(row, fDots->rowCount() - 1));
    drawPage(FcurrentPage);
}

void TfrmRhythm::clearDots()
{
    commitTypedTime(false);
    if (!FcurrentLevel)
        return;
    if (AskQuestion(this, MessageText(122)) != QMessageBox::Yes)
        return;
    fUndo->push(new TClearDotsCommand(fEdit, currentLevelIndex()));
    // After clearing, the preview returns to page 1.
    drawPage(1);
}

void TfrmRhythm::placeDots()
{
    commitTypedTime(false);
    const qint32 index = currentLevelIndex();
    // Nothing happens without a level in the song or while the listen still runs.
    if (index < 0 || fAnalyser->isRunning())
        return;
    if (!fAnalysis) {
        // The song could not be heard; the message names the file and why.
        if (!fAnalysisError.isEmpty())
            ShowError(this, fAnalysisError);
        return;
    }
    const std::vector<TDotInfo> placed = PlaceDots(fAnalysis->onsets, FcurrentLevel->level);
    if (placed.empty()) {
        // No dots could be placed; the message names the analysed file.
        ShowInformation(this, FormatMessage(132, {fAnalysis->file}));
        return;
    }
    // Only a level that already has dots asks before they are replaced.
    if (FcurrentLevel->dotCount() > 0 && AskQuestion(this, MessageText(131)) != QMessageBox::Yes)
        return;
    if (playing())
        stopMusic();
    std::vector<TDotValue> values;
    values.reserve(placed.size());
    for (const TDotInfo &dot : placed)
        values.push_back({dot.dotTime, dot.dotPosition});
    // The whole replacement is one undo step, named after the action.
    fUndo->push(new TReplaceDotsCommand(fEdit, index, std::move(values), tr("Place dots from the song")));
}

void TfrmRhythm::addLevel()
{
    commitTypedTime(false);
    TfrmSelectLevel dialog(this);
    // The dialog starts at value 0 for a new level.
    dialog.setLevel(0);
    if (dialog.exec() == QDialog::Accepted) {
        try {
            // The value is tried first, so a level whose strip cannot be drawn is never added; the
            // error is shown instead.
            levelStarsBitmap(dialog.level());
            fUndo->push(new TAddLevelCommand(fEdit, dialog.level()));
        } catch (const EAppError &e) {
            ShowError(this, e);
        }
    }
    // Runs even after a cancel, reloading whatever level is selected.
    selectLevel();
}

void TfrmRhythm::changeLevel()
{
    commitTypedTime(false);
    const qint32 index = selectedLevelIndex();
    if (index >= 0) {
        TfrmSelectLevel dialog(this);
        // The old value is kept for undo.
        const qint32 old = FrhythmInfo->levelInfo(index)->level;
        dialog.setLevel(old);
        if (dialog.exec() == QDialog::Accepted) {
            try {
                // As in addLevel, a value that cannot be drawn is rejected before any command is
                // pushed.
                levelStarsBitmap(dialog.level());
                fUndo->push(new TLevelValueCommand(fEdit, index, old, dialog.level()));
            } catch (const EAppError &e) {
                ShowError(this, e);
            }
        }
    }
    selectLevel();
}

void TfrmRhythm::deleteLevel()
{
    commitTypedTime(false);
    const qint32 index = selectedLevelIndex();
    if (index < 0)
        return;
    if (AskQuestion(this, MessageText(120)) != QMessageBox::Yes)
        return;
    // The listener selects a neighbour, or empties the dot list when none is left.
    fUndo->push(new TDeleteLevelCommand(fEdit, index));
}

void TfrmRhythm::laneChosen(int lane)
{
    // Committing may move the selected dot to a new row, so the row is read after it.
    commitTypedTime(true);
    const qint32 row = selectedRow();
    const TDotInfo *dot = FcurrentLevel ? FcurrentLevel->dotInfo(row) : nullptr;
    // Choosing the lane the dot already has records nothing.
    if (!dot || dot->dotPosition == lane)
        return;
    fUndo->push(new TDotLaneCommand(fEdit, currentLevelIndex(), row, dot->dotPosition, lane));
    // The preview turns to the page that holds the changed dot.
    drawPage(PageOfPosition(DotMilliseconds(dot->dotTime)));
}

bool TfrmRhythm::parseTime(const QString &text, double *seconds) const
{
    // Rejects text without a digit or with a "-" (no negative times), and anything IsNumberText
    // refuses.
    const QString t = text.trimmed();
    bool hasDigit = false;
    for (QChar c : t)
        hasDigit = hasDigit || c.isDigit();
    if (!hasDigit || t.contains(QLatin1Char('-')) || !IsNumberText(t))
        return false;
    // The value is rounded to whole milliseconds before use; the length check that follows is
    // skipped when the song is closed or its length is 0.
    const double value = double(DotMilliseconds(TextToFloat(t))) / 1000.0;
    // A dot after the end of the song would never be played.
    if (fSongOpen && fPlayer->length() > 0 && DotMilliseconds(value) > fPlayer->length())
        return false;
    *seconds = value;
    return true;
}

void TfrmRhythm::markTimeInvalid(bool invalid)
{
    // Returns early when nothing changes, which saves a repolish.
    if (edtTime->property("invalid").toBool() == invalid)
        return;
    edtTime->setProperty("invalid", invalid);
    edtTime->setToolTip(invalid ? tr("Not a time of the song: type seconds, for instance 12.345") : QString());
    // Style sheets match dynamic properties only on polish, so the box is unpolished and polished
    // again to show the new state.
    edtTime->style()->unpolish(edtTime);
    edtTime->style()->polish(edtTime);
}

void TfrmRhythm::timeEdited(const QString &text)
{
    const qint32 row = selectedRow();
    TDotInfo *dot = FcurrentLevel ? FcurrentLevel->dotInfo(row) : nullptr;
    if (!dot)
        return;
    // The first keystroke records the row and its time before editing, which commitTypedTime later
    // uses as the undo start point.
    if (!fTyped.active)
        fTyped = {true, row, dot->dotTime};
    // The decimals are still to come.
    if (text.isEmpty() || text.indexOf(QLatin1Char('.')) == text.size() - 1) {
        // Empty text or text ending in its only point, like "12.", counts as still being typed and
        // is not marked.
        markTimeInvalid(false);
        return;
    }
    double seconds = 0;
    if (!parseTime(text, &seconds)) {
        markTimeInvalid(true);
        return;
    }
    // The dot's time is changed directly through fEdit, without an undo step, so the preview
    // follows the typing; the player and display jump to the typed time.
    markTimeInvalid(false);
    // The dot follows the typing; it takes its place in time order when the time is committed.
    if (seconds != dot->dotTime)
        fEdit.setDotTime(currentLevelIndex(), row, seconds);
    const qint64 ms = DotMilliseconds(seconds);
    fPlayer->setPosition(ms);
    showPosition(ms);
}

void TfrmRhythm::commitTypedTime(bool keepRowSelected)
{
    // Nothing is pending, or the level is gone.
    if (!fTyped.active || !FcurrentLevel)
        return;
    const qint32 row = fTyped.row;
    TDotInfo *dot = FcurrentLevel->dotInfo(row);
    if (!dot) {
        // The typed row no longer exists, so the pending edit is dropped.
        fTyped.active = false;
        return;
    }
    double seconds = 0;
    // With keepRowSelected the user stays in the box, so invalid text keeps the edit pending; when
    // leaving, invalid text is dropped but the live changes already applied stay.
    const bool valid = parseTime(edtTime->text(), &seconds);
    if (!valid && keepRowSelected)
        return;  // the author is still at it; the box shows what is wrong
    // A valid final time is applied once more in case it differs from the last live value.
    fTyped.active = false;
    if (valid && seconds != dot->dotTime)
        fEdit.setDotTime(currentLevelIndex(), row, seconds);
    const double original = fTyped.original;
    // When the dot ends at its original time no command is recorded.
    if (dot->dotTime == original) {
        if (keepRowSelected)
            selectRow(row);
        return;
    }
    // One command covers the whole edit, from the original time to the final one; newIndex is the
    // row after the dot takes its place in time order.
    auto *command = new TDotTimeCommand(fEdit, currentLevelIndex(), row, original, dot->dotTime);
    fUndo->push(command);
    if (keepRowSelected)
        selectRow(command->newIndex());
}

void TfrmRhythm::undo()
{
    // The pending time becomes its own undo step first, so undo takes back what was just typed.
    commitTypedTime(false);
    fUndo->undo();
}

void TfrmRhythm::redo()
{
    commitTypedTime(false);
    fUndo->redo();
}

// ---------------------------------------------------------------------------
// The preview's mouse

void TfrmRhythm::previewPressed(QPoint at)
{
    // A dot on the current page under the point gives its row, otherwise -1.
    const qint32 index = DotIndexAt(FcurrentLevel, FcurrentPage, at);
    if (index >= 0) {
        selectRow(index);
    } else {
        // A click beside the dots clears the selection under the guard, commits any typing and,
        // unless the song plays, rewinds to the start.
        fSelectingRow = true;
        lvDots->clearSelection();
        fSelectingRow = false;
        commitTypedTime(false);
        if (playing())
            return;
        fPlayer->setPosition(0);
        fPosition = 0;
        {
            const QSignalBlocker block(tbMusic);
            tbMusic->setValue(0);
        }
        lblTime->clear();
        drawPage(FcurrentPage);
        return;
    }
    // The row just selected is the pressed dot; its lane is remembered so the release can record
    // one lane change.
    const TDotInfo *dot = FcurrentLevel->dotInfo(selectedRow());
    fDragFromLane = dot ? dot->dotPosition : -1;
    FbMouseDown = dot != nullptr;
}

void TfrmRhythm::previewMoved(QPoint at, bool buttonDown)
{
    if (FbMouseDown && buttonDown) {
        const qint32 row = selectedRow();
        const TDotInfo *dot = FcurrentLevel ? FcurrentLevel->dotInfo(row) : nullptr;
        if (!dot)
            return;
        // The lane under the mouse; the dot changes lane through fEdit without an undo step, and
        // the combo follows.
        const qint32 lane = LaneAtY(at.y());
        if (lane != dot->dotPosition) {
            // The dot follows the mouse; one undo step is recorded when the button comes up.
            fEdit.setDotLane(currentLevelIndex(), row, lane);
            cbbPosition->setCurrentIndex(lane);
            drawPage(FcurrentPage);
        }
        return;
    }
    // Without a drag, the cursor tells whether the mouse is over a dot.
    const bool overDot = DotIndexAt(FcurrentLevel, FcurrentPage, at) >= 0;
    imgPreview->setCursor(overDot ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void TfrmRhythm::previewReleased()
{
    // Only a press that started on a dot ends a drag.
    if (!FbMouseDown)
        return;
    FbMouseDown = false;
    const qint32 row = selectedRow();
    const TDotInfo *dot = FcurrentLevel ? FcurrentLevel->dotInfo(row) : nullptr;
    // Dragging back to the lane it started in records nothing.
    if (dot && fDragFromLane >= 0 && dot->dotPosition != fDragFromLane)
        fUndo->push(new TDotLaneCommand(fEdit, currentLevelIndex(), row, fDragFromLane, dot->dotPosition));
    fDragFromLane = -1;
}

// ---------------------------------------------------------------------------
// Changes to the song, from the editor's own commands and from undo and redo

void TfrmRhythm::dotsAboutToChange(const TDotChange &change)
{
    // Only the level shown has rows in the model; changes to other levels are handled in
    // dotsChanged.
    if (change.level == FcurrentLevel)
        fDots->aboutToChange(change);
}

void TfrmRhythm::dotsChanged(const TDotChange &change)
{
    // Any change marks the song as changed.
    Fchanged = true;
    if (change.level != FcurrentLevel) {
        // Undo and redo show the level they change.
        for (qint32 i = 0; i < FrhythmInfo->levelCount(); ++i) {
            if (FrhythmInfo->levelInfo(i) == change.level) {
                const QSignalBlocker block(iemLevels);
                // The level is selected silently, and selectLevel then reloads the model from
                // scratch, so the begin call skipped in dotsAboutToChange is never needed.
                iemLevels->setCurrentRow(i);
                break;
            }
        }
        selectLevel();
        return;
    }
    fDots->changed(change);
    drawPage(FcurrentPage);
}

void TfrmRhythm::levelsAboutToChange(const TLevelChange &change)
{
    // The level being removed is the one shown: playback stops, typing is dropped and the model
    // lets go of it before it disappears.
    if (change.kind == TLevelChange::Remove && FrhythmInfo->levelInfo(change.index) == FcurrentLevel) {
        haltPlayback();
        fTyped.active = false;
        FcurrentLevel = nullptr;
        fDots->setLevel(nullptr);
    }
}

void TfrmRhythm::levelsChanged(const TLevelChange &change)
{
    Fchanged = true;
    switch (change.kind) {
    case TLevelChange::Insert: {
        // Inserted items are added silently and not selected.
        const QSignalBlocker block(iemLevels);
        const qint32 value = FrhythmInfo->levelInfo(change.index)->level;
        auto *item = new QListWidgetItem(QIcon(levelStrip(value)), QString());
        item->setData(kLevelValueRole, value);
        item->setToolTip(tr("Difficulty: %1 of 10 half stars").arg(value));
        iemLevels->insertItem(change.index, item);
        break;
    }
    case TLevelChange::Update: {
        const qint32 value = FrhythmInfo->levelInfo(change.index)->level;
        QListWidgetItem *item = iemLevels->item(change.index);
        // The item's icon, value and tool tip are refreshed; the selection is unchanged, so no
        // signals need blocking.
        item->setIcon(QIcon(levelStrip(value)));
        item->setData(kLevelValueRole, value);
        item->setToolTip(tr("Difficulty: %1 of 10 half stars").arg(value));
        break;
    }
    case TLevelChange::Remove: {
        {
            const QSignalBlocker block(iemLevels);
            // The item is removed silently; when the removed level was the current one a neighbour
            // is chosen: removing index 2 of four leaves three and selects index 2, removing index
            // 3 of four selects index 2.
            delete iemLevels->takeItem(change.index);
            if (!FcurrentLevel) {
                iemLevels->clearSelection();
                if (iemLevels->count() > 0)
                    iemLevels->setCurrentRow(std::min<qint32>(change.index, iemLevels->count() - 1));
            }
        }
        if (!FcurrentLevel)
            selectLevel();
        break;
    }
    }
    // The level count or selection may have changed, so the enabled states are derived again.
    updateActions();
}
