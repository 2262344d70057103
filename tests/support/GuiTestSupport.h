#pragma once
// Window tests: scripted answers for every dialog, and small helpers to
// drive real widgets.
#include "uWinDialogs.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <deque>
#include <functional>

class QWidget;
class QAction;

namespace testsupport {

// Records what the program asked and answers from queues. An unexpected
// question or dialog fails the running test and answers "cancel".
class ScriptedDialogs : public TDialogs {
public:
    ScriptedDialogs();  // installs itself
    ~ScriptedDialogs() override; // goes back to Qt's dialogs

    std::deque<QMessageBox::StandardButton> answers;
    std::deque<QStringList> openAnswers;
    std::deque<QString> saveAnswers;
    std::deque<QString> folderAnswers;

    struct Asked { QString kind, text, folder, filter; };
    QList<Asked> asked;      // every question, message and dialog, in order
    QList<QUrl> opened;      // addresses handed to the desktop

    QStringList questions() const; // texts of the questions asked
    QStringList messages() const;  // texts of the message boxes shown

    QMessageBox::StandardButton question(QWidget *parent, const QString &text,
                                         QMessageBox::StandardButtons buttons) override;
    void message(QWidget *parent, QMessageBox::Icon icon, const QString &text) override;
    QStringList openFiles(QWidget *parent, const QString &caption, const QString &folder,
                          const QString &filter, bool multiple) override;
    QString saveFile(QWidget *parent, const QString &caption, const QString &folder,
                     const QString &filter) override;
    QString chooseFolder(QWidget *parent, const QString &title, const QString &folder) override;
    bool openUrl(const QUrl &url) override;
};

// A child of root by object name (letter case as given); fails the test when missing.
template <typename T> T *child(QObject *root, const QString &name);
QAction *action(QObject *root, const QString &name);

// Processes pending events until pred holds or timeoutMs passes; returns pred().
bool waitFor(const std::function<bool()> &pred, int timeoutMs = 5000);

// The private home folder the test program runs in (documents under it).
QString testHome();

} // namespace testsupport

#include "GuiTestSupport.inl"
