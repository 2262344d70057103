#pragma once
// The main window: the open project's song list with its detail panel, and
// every command of the program.
#include "uProjectFile.h"

#include <QImage>
#include <QMainWindow>
#include <memory>

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QTableWidget;
class QToolButton;
class TPreviewServer;
class TUser;

class TfrmMain : public QMainWindow {
    Q_OBJECT
public:
    explicit TfrmMain(TUser &user, QWidget *parent = nullptr);
    ~TfrmMain() override;

    TProject &project() { return fProject; }
    QTableWidget *songList() const { return lvMusics; }

    void addMusicFile(const QString &fileName);
    QStringList listMusicFiles(const QString &folder) const;
    void swapRows(int a, int b);
    void showSongDetails();
    void refreshActions();

    bool writeProject(const QString &path);
    bool saveProjectAs();
    // Replaces the open project with the file's; a file that cannot be read is
    // reported and changes nothing. True when it was read.
    bool readProject(const QString &path);

    // Writes the game as a build would and opens it in the browser; with a song and a
    // level (counted from 0) the game starts in that level. False when it failed (reported).
    bool tryGame(int songIndex = -1, int levelIndex = -1);
    TPreviewServer *previewServer() const { return fPreview.get(); }

    // The level picture as drawn (black where nothing is), for the detail panel.
    const QImage &levelsPicture() const { return fLevelsPicture; }

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void createActions();
    void createMenus();
    void createToolBar();
    void createCentre();
    QAction *makeAction(const char *name, const QString &caption, const QString &hint,
                        const QString &icon, const QKeySequence &shortcut = {});
    QToolButton *makeToolButton(const char *name, const QString &caption, QAction *action);

    int selectedRow() const;          // first selected row, -1 for none
    QList<bool> selectionFlags() const;
    void applySelection(const QList<bool> &selected);
    void fillRow(int row);
    void rebuildRows();
    void markMissingFiles();
    void setModified(bool modified);
    void updateCaption();
    void moveRows(int direction);
    // The settings that travel in the project file, to see whether a window changed them.
    QStringList projectSettings() const;

    void actAddMusicFilesExecute();
    void actAddMusicFolderExecute();
    void actMusicMoveupExecute();
    void actMusicMovedownExecute();
    void actDeleteMusicExecute();
    void actClearMusicExecute();
    void actEditGameLevelsExecute();
    void actSaveProjectExecute();
    void actSaveProjectAsExecute();
    void actLoadProjectExecute();
    void actConfigInterfaceExecute();
    void actBuildExecute();
    void actSetAndroidSDKExecute();
    void actHelpExecute();
    void actAboutExecute();
    void actContactExecute();
    void actExitExecute();
    void actTryGameExecute();
    void btnBrowseClick();
    void edtMusicNameChanged();

    TUser &fUser;
    TProject fProject;
    bool fFirstShowDone = false;
    QImage fLevelsPicture;

    QTableWidget *lvMusics = nullptr;
    QLineEdit *edtMusicName = nullptr;
    QLabel *imgMusicIcon = nullptr;
    QLabel *lblEmptyList = nullptr;
    QLabel *imgLevels = nullptr;
    QToolButton *btnBrowse = nullptr;
    QMenu *pmAdd = nullptr;
    QMenu *pmList = nullptr;

    QAction *actAddMusicFiles = nullptr;
    QAction *actAddMusicFolder = nullptr;
    QAction *actMusicMoveup = nullptr;
    QAction *actMusicMovedown = nullptr;
    QAction *actDeleteMusic = nullptr;
    QAction *actClearMusic = nullptr;
    QAction *actEditGameLevels = nullptr;
    QAction *actSaveProject = nullptr;
    QAction *actSaveProjectAs = nullptr;
    QAction *actLoadProject = nullptr;
    QAction *actConfigInterface = nullptr;
    QAction *actBuild = nullptr;
    QAction *actSetAndroidSDK = nullptr;
    QAction *actHelp = nullptr;
    QAction *actAbout = nullptr;
    QAction *actContact = nullptr;
    QAction *actExit = nullptr;
    QAction *actTryGame = nullptr;
    std::unique_ptr<TPreviewServer> fPreview;
};
