// Window tests need a QApplication before any widget exists, a fixed locale,
// and a home folder of their own so that documents and settings of the machine
// are never touched.
#include "AppUtils.h"
#include "GuiTestSupport.h"
#include "uLanguage.h"
#include "uWinStyle.h"

#include <QApplication>
#include <QDir>
#include <QLocale>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
QString homeFolder;
}

QString testsupport::testHome() { return homeFolder; }

int main(int argc, char **argv)
{
    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/tunorama-home-XXXXXX"));
    homeFolder = home.path();
    qputenv("HOME", homeFolder.toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (homeFolder + QStringLiteral("/.config")).toLocal8Bit());
    qunsetenv("XDG_DOCUMENTS_DIR");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QLocale::setDefault(QLocale::c());
    QApplication app(argc, argv);
    QApplication::setEffectEnabled(Qt::UI_AnimateCombo, false);
    // The program's own look, so that pictures taken in tests show what authors see.
    QApplication::setStyle(CreateProgramStyle());
    SetProgramFolder(QStringLiteral(TUNORAMA_BIN_DIR) + QLatin1Char('/'));
    LoadMessageTable(ProgramFolder() + QStringLiteral("Language/English.lng"));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
