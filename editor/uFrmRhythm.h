#pragma once
// The rhythm editor: the author plays a song, taps in dots, and corrects their
// times and lanes, level by level. It edits the song it is given in place and
// only reports whether it changed something.
#include "uMusicPlayer.h"
#include "uRhythmCommands.h"
#include "uRhythmPreview.h"

#include <QDialog>
#include <QPixmap>
#include <QSlider>
#include <functional>
#include <memory>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QSplitter;
class QTimer;
class QToolBar;
class QTreeView;
class QUndoStack;
class TDotListModel;
class TSongAnalyser;
struct TSongAnalysis;

// The preview: one page of the level, painted straight from the model in layers
// (lanes, an optional underlay such as a waveform, dots, playback line).
class TRhythmPreview : public QWidget {
    Q_OBJECT
public:
    explicit TRhythmPreview(QWidget *parent = nullptr);

    void setDotPictures(const QImage &dot, const QImage &selectedDot);
    // What to show; each call repaints.
    void showPage(const TLevelInfo *level, int page, qint32 selectedIndex, qint64 positionMs);
    int page() const { return fPage; }

    // Painted over the lanes and under the dots, in widget coordinates of the page shown.
    using TLayer = std::function<void(QPainter &painter, int page)>;
    void setUnderlay(TLayer layer);

signals:
    void pressed(QPoint at);
    void moved(QPoint at, bool buttonDown);
    void released(QPoint at);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    TPreviewPainter fPainter;
    QPixmap fLanes;  // drawn once
    TLayer fUnderlay;
    const TLevelInfo *fLevel = nullptr;
    int fPage = 1;
    qint32 fSelected = -1;
    qint64 fPosition = 0;
};

// The track bar: shows the position and seeks where the author clicks or drags.
class TSeekSlider : public QSlider {
    Q_OBJECT
public:
    explicit TSeekSlider(QWidget *parent = nullptr);
signals:
    void seekRequested(int ms);
};

class TfrmRhythm : public QDialog, private TRhythmEditListener {
    Q_OBJECT
public:
    // Without a player the editor plays through the program's player (Qt Multimedia).
    explicit TfrmRhythm(QWidget *parent = nullptr, std::unique_ptr<TMusicPlayer> player = nullptr);
    ~TfrmRhythm() override;

    void setRhythmInfo(TRhythmInfo *song);
    TRhythmInfo *rhythmInfo() const { return FrhythmInfo; }
    // Something was changed while the window was open; stays true once set.
    bool changed() const { return Fchanged; }

    // Opens the song and shows the editor modally. A song whose music cannot be opened
    // is reported through ShowError and gives QDialog::Rejected without showing; the
    // song is then unchanged.
    int execute();
    // The first half of execute(): opens the music and the dot pictures, and starts
    // listening to the song (its waveform and onsets) on a thread of its own. False with
    // the message to show when that fails.
    bool openSong(QString *error);

    // For commands added to the editor later.
    QUndoStack *undoStack() const { return fUndo; }
    TRhythmEdit &edit() { return fEdit; }
    TMusicPlayer *player() const { return fPlayer.get(); }
    TRhythmPreview *preview() const { return imgPreview; }
    QToolBar *dotToolBar() const { return fDotBar; }
    qint32 currentLevelIndex() const;

signals:
    // The hit sound was played for a dot the playback line passed.
    void hitSoundPlayed();
    // "Try this level": the author wants to play the selected level in the game.
    void tryLevelRequested(qint32 levelIndex);

protected:
    void showEvent(QShowEvent *event) override;
    void done(int result) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void createActions();
    void createControls();

    // What the window shows.
    void loadLevels();
    void selectLevel();
    void loadDots();
    void updateActions();
    void drawPage(int page);
    void showPosition(qint64 ms);
    QPixmap levelStrip(qint32 value) const;
    qint32 selectedLevelIndex() const;
    qint32 selectedRow() const;
    void selectRow(qint32 row);
    void rowSelected();
    bool playing() const;

    // Playback.
    void playMusic();
    void stopMusic();
    void musicTick();
    void endOfSong();
    void seek(int ms);
    void haltPlayback();
    void soundHits(qint64 from, qint64 to);

    // Listening to the song.
    void startListening();
    void listeningDone(std::shared_ptr<const TSongAnalysis> analysis, const QString &error);

    // Dots and levels.
    void addDotInLane(qint32 lane);
    void deleteDot();
    void clearDots();
    void placeDots();
    void addLevel();
    void changeLevel();
    void deleteLevel();
    void laneChosen(int lane);
    void timeEdited(const QString &text);
    void commitTypedTime(bool keepRowSelected);
    bool parseTime(const QString &text, double *seconds) const;
    void markTimeInvalid(bool invalid);
    void undo();
    void redo();

    // The preview's mouse.
    void previewPressed(QPoint at);
    void previewMoved(QPoint at, bool buttonDown);
    void previewReleased();

    // TRhythmEditListener
    void dotsAboutToChange(const TDotChange &change) override;
    void dotsChanged(const TDotChange &change) override;
    void levelsAboutToChange(const TLevelChange &change) override;
    void levelsChanged(const TLevelChange &change) override;

    TRhythmInfo *FrhythmInfo = nullptr;
    QString FtempPath;
    int FcurrentPage = 1;
    int FtotalPage = 1;
    TLevelInfo *FcurrentLevel = nullptr;
    QImage FbmpDot, FbmpSelectedDot;
    bool Fchanged = false;
    bool FbMouseDown = false;

    std::unique_ptr<TMusicPlayer> fPlayer;
    bool fSongOpen = false;
    qint64 fPosition = 0;  // what the track bar, time label and playback line show
    qint64 fLastHit = -1;  // position up to which dots have had their hit sound
    qint32 fDragFromLane = -1;
    bool fSelectingRow = false;
    struct {
        bool active = false;
        qint32 row = -1;
        double original = 0;
    } fTyped;  // a time being typed into the time box, not yet committed

    TRhythmEdit fEdit;
    QUndoStack *fUndo = nullptr;
    TDotListModel *fDots = nullptr;

    // What was heard in the song: its waveform and onsets, or why it could not be heard.
    TSongAnalyser *fAnalyser = nullptr;
    QString fHeardFile;  // the song listened to, or being listened to
    std::shared_ptr<const TSongAnalysis> fAnalysis;
    QString fAnalysisError;
    TWaveformPainter fWaveform;

    QTimer *tmrMusic = nullptr;
    QLabel *lblEditMusic = nullptr;
    QLabel *lblSongName = nullptr;
    QWidget *fListening = nullptr;  // shown while the song is being listened to
    QProgressBar *pbListening = nullptr;
    QListWidget *iemLevels = nullptr;
    QSplitter *splLevel = nullptr;
    QTreeView *lvDots = nullptr;
    QLabel *lblTime = nullptr;
    TSeekSlider *tbMusic = nullptr;
    QLineEdit *edtTime = nullptr;
    QComboBox *cbbPosition = nullptr;
    QComboBox *cbbRate = nullptr;
    QCheckBox *chkHitSound = nullptr;
    QLabel *lblCurrentPage = nullptr;
    TRhythmPreview *imgPreview = nullptr;
    QToolBar *fLevelBar = nullptr;
    QToolBar *fDotBar = nullptr;

    QAction *actAddLevel = nullptr;
    QAction *actChangeLevel = nullptr;
    QAction *actDeleteLevel = nullptr;
    QAction *actPlayMusic = nullptr;
    QAction *actStopMusic = nullptr;
    QAction *actAddDot = nullptr;
    QAction *actDeleteDot = nullptr;
    QAction *actClearDot = nullptr;
    QAction *actPlaceDots = nullptr;
    QAction *actPrevious = nullptr;
    QAction *actNext = nullptr;
    QAction *actUndo = nullptr;
    QAction *actRedo = nullptr;
    QAction *actTryLevel = nullptr;
    QAction *actLane[rhythmpreview::kLaneCount] = {};
};
