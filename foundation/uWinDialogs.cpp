/*
 * Supplies the Qt-backed TDialogs and the process-wide pointer that every shorthand here goes
 * through. current starts at a file-static TQtDialogs. SetDialogs swaps it, and nullptr restores
 * the default, so Dialogs() never dereferences null. lastFolder is shared state read and written
 * by the folder browser and its getter and setter. Every message box is captioned with AppTitle().
 */
#include "uWinDialogs.h"

#include "AppError.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QRegularExpression>

namespace {

class TQtDialogs final : public TDialogs {
public:
    QMessageBox::StandardButton question(QWidget *parent, const QString &text,
                                         QMessageBox::StandardButtons buttons) override
    {
        return QMessageBox::question(parent, AppTitle(), text, buttons);
    }
    void message(QWidget *parent, QMessageBox::Icon icon, const QString &text) override
    {
        // A box built here, rather than a per-icon static helper, accepts whichever Icon the
        // caller passes, with one OK button.
        QMessageBox box(icon, AppTitle(), text, QMessageBox::Ok, parent);
        box.exec();
    }
    QStringList openFiles(QWidget *parent, const QString &caption, const QString &folder,
                          const QString &filter, bool multiple) override
    {
        if (multiple)
            return QFileDialog::getOpenFileNames(parent, caption, folder, filter);
        // The single-file dialog returns an empty string on cancel. It is turned into an empty
        // list so both modes report a cancel the same way.
        const QString one = QFileDialog::getOpenFileName(parent, caption, folder, filter);
        return one.isEmpty() ? QStringList() : QStringList{one};
    }
    QString saveFile(QWidget *parent, const QString &caption, const QString &folder,
                     const QString &filter) override
    {
        // The caller asks the replace question with its own message.
        return QFileDialog::getSaveFileName(parent, caption, folder, filter, nullptr,
                                            QFileDialog::DontConfirmOverwrite);
    }
    QString chooseFolder(QWidget *parent, const QString &title, const QString &folder) override
    {
        return QFileDialog::getExistingDirectory(parent, title, folder);
    }
    bool openUrl(const QUrl &url) override { return QDesktopServices::openUrl(url); }
};

TQtDialogs qtDialogs;
TDialogs *current = &qtDialogs;
QString lastFolder;

} // namespace

TDialogs &Dialogs() { return *current; }
void SetDialogs(TDialogs *dialogs) { current = dialogs ? dialogs : &qtDialogs; }

QString AppTitle() { return QStringLiteral("Tunorama"); }

QMessageBox::StandardButton AskQuestion(QWidget *parent, const QString &text,
                                        QMessageBox::StandardButtons buttons)
{
    return Dialogs().question(parent, text, buttons);
}

void ShowInformation(QWidget *parent, const QString &text)
{
    Dialogs().message(parent, QMessageBox::Information, text);
}

void ShowError(QWidget *parent, const QString &text)
{
    Dialogs().message(parent, QMessageBox::Critical, text);
}

void ShowError(QWidget *parent, const EAppError &error) { ShowError(parent, error.message()); }

// Parts are taken in name/pattern pairs, and an odd last part is ignored. Example:
// "Text(*.a,*.b)|*.a;*.b|All|*" splits into four parts. That gives "Text (*.a *.b)" and "All (*)",
// joined as "Text (*.a *.b);;All (*)". An empty filter gives an empty string.
QString QtFileFilter(const QString &pipeFilter)
{
    const QStringList parts = pipeFilter.split(QLatin1Char('|'));
    QStringList out;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        QString name = parts[i];
        // "Text(*.a,*.b)" already names its patterns; Qt wants them once, in its own form.
        name.remove(QRegularExpression(QStringLiteral("\\s*\\([^)]*\\)\\s*$")));
        out << name + QStringLiteral(" (") + patterns + QLatin1Char(')');
    }
    return out.join(QStringLiteral(";;"));
}

QString BrowseForFolder(QWidget *parent, const QString &title)
{
    // The last result is the starting folder, and the new result replaces it whatever it is.
    lastFolder = Dialogs().chooseFolder(parent, title, lastFolder);
    return lastFolder;
}

QString LastBrowsedFolder() { return lastFolder; }
void SetLastBrowsedFolder(const QString &folder) { lastFolder = folder; }

// fromLocalFile turns the path into a file URL, so the desktop treats it as a local file or folder
// rather than a web address.
bool OpenLocalPath(const QString &path) { return Dialogs().openUrl(QUrl::fromLocalFile(path)); }
