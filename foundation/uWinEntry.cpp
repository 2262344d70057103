// The window program: settings and messages first, one instance per user,
// then the main window until it closes.
#include "AppUtils.h"
#include "uLanguage.h"
#include "uMain.h"
#include "uUserConfig.h"
#include "uWinDialogs.h"
#include "uWinFirstPaint.h"
#include "uWinIcons.h"
#include "uWinStyle.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QStandardPaths>
#include <QTimer>

namespace {

// Held for the life of the process; a second start of the same user finds it taken.
QString instanceLockPath()
{
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty())
        dir = QDir::tempPath();
    QString user = qEnvironmentVariable("USER");
    if (user.isEmpty())
        user = QDir::home().dirName();
    return dir + QStringLiteral("/Tunorama-") + user + QStringLiteral(".lock");
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tunorama"));
    QApplication::setApplicationDisplayName(QStringLiteral("Tunorama"));
    QApplication::setApplicationVersion(GetVersionText().trimmed());

    TUser user(getDocumentPath() + QStringLiteral("UserConfig"));
    user.LoadConfigs();

    LoadMessageTable(QStringLiteral("Language/English.lng"));

    QLockFile instance(instanceLockPath());
    instance.setStaleLockTime(0);
    if (!instance.tryLock(0))
        return 0;

    QApplication::setStyle(CreateProgramStyle());
    QApplication::setWindowIcon(ProgramIcon(QStringLiteral("about.png")));

    TfrmMain window(user);
    TQuitOnFirstPaint quitter;
    if (qEnvironmentVariableIsSet("TUNORAMA_QUIT_WHEN_SHOWN"))
        window.installEventFilter(&quitter);
    window.showMaximized();
    // A project named on the command line opens as soon as the window is up.
    const QStringList args = QApplication::arguments();
    if (args.size() > 1) {
        const QString path = QFileInfo(args.at(1)).absoluteFilePath();
        QTimer::singleShot(0, &window, [&window, path] { window.readProject(path); });
    }
    if (!user.loadProblem().isEmpty())
        QTimer::singleShot(0, &window, [&window, &user] { ShowInformation(&window, user.loadProblem()); });
    return app.exec();
}
