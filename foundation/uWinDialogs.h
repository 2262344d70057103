#pragma once
// The one seam through which windows ask the author something or open things
// outside the program. The program uses Qt's own dialogs and the desktop;
// tests install scripted answers.
#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <QUrl>

class QWidget;
class EAppError;

class TDialogs {
public:
    virtual ~TDialogs() = default;
    // A question with the question icon; returns the button pressed.
    virtual QMessageBox::StandardButton question(QWidget *parent, const QString &text,
                                                 QMessageBox::StandardButtons buttons) = 0;
    // information, warning or critical box with one OK button.
    virtual void message(QWidget *parent, QMessageBox::Icon icon, const QString &text) = 0;
    // Open-file dialog; an empty list when cancelled.
    virtual QStringList openFiles(QWidget *parent, const QString &caption, const QString &folder,
                                  const QString &filter, bool multiple) = 0;
    // Save-file dialog; empty when cancelled. The caller asks about replacing.
    virtual QString saveFile(QWidget *parent, const QString &caption, const QString &folder,
                             const QString &filter) = 0;
    // Folder chooser; empty when cancelled.
    virtual QString chooseFolder(QWidget *parent, const QString &title, const QString &folder) = 0;
    // A document, folder or web address, through the desktop.
    virtual bool openUrl(const QUrl &url) = 0;
};

// The dialogs in use (Qt's own unless a test installed others).
TDialogs &Dialogs();
// Installs other dialogs; nullptr goes back to Qt's own. The caller keeps ownership.
void SetDialogs(TDialogs *dialogs);

// The application's title, the caption of every message box.
QString AppTitle();

// Shorthands over Dialogs().
QMessageBox::StandardButton AskQuestion(QWidget *parent, const QString &text,
                                        QMessageBox::StandardButtons buttons =
                                            QMessageBox::Yes | QMessageBox::No);
void ShowInformation(QWidget *parent, const QString &text);
void ShowError(QWidget *parent, const QString &text);
// The general error handler: shows the failure's text and lets the program go on.
void ShowError(QWidget *parent, const EAppError &error);

// Converts a filter in the "Text|*.a;*.b|Text|*.c" form into Qt's ";;" form.
QString QtFileFilter(const QString &pipeFilter);

// Folder chooser that remembers the last folder chosen in this run (cleared by a cancel).
QString BrowseForFolder(QWidget *parent, const QString &title);
QString LastBrowsedFolder();
void SetLastBrowsedFolder(const QString &folder);

// Opens a local file or folder through the desktop.
bool OpenLocalPath(const QString &path);
