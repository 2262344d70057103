// tunorama-build: builds a project into a signed, aligned package without windows.
#include "AppError.h"
#include "AppUtils.h"
#include "uFindJre.h"
#include "uKeyTool.h"
#include "uLanguage.h"
#include "uMusicPublish.h"
#include "uProjectFile.h"
#include "uPublishRules.h"
#include "uRhythmPool.h"
#include "uUserConfig.h"
#include "uXmlHelper.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTextStream>

#include <cstdio>
#include <initializer_list>
#include <utility>

namespace {

QTextStream &out()
{
    static QTextStream s(stdout);
    return s;
}

QTextStream &err()
{
    static QTextStream s(stderr);
    return s;
}

// A configuration read from any file name, not only "<name>.xml".
class TConfigFile : public TUser {
public:
    explicit TConfigFile(const QString &file) { FUserConfigFilePath = file; }
};

const char kUsage[] =
    "Builds a Tunorama project into a signed, aligned Android package.\n"
    "\n"
    "  tunorama-build PROJECT.xml -o OUT.apk --keystore STORE --storepass PASS [options]\n"
    "  tunorama-build --info PROJECT.xml\n"
    "\n"
    "The game's name, package, version and icon come from the project. Its in-game\n"
    "texts, pictures, note speed and ad link come from the user configuration.\n"
    "Progress goes to standard output; a failure exits non-zero with the message on\n"
    "standard error.";

// The checks the publish wizard makes on its package page, with its messages.
QString packageProblem(const TUser &user, const QString &destPath, bool withAd, const QString &publishId)
{
    TPackageSettings settings;
    settings.destPath = destPath;
    settings.appName = user.ApplicationName;
    settings.packagePrefix = user.PackagePrefix;
    settings.packageName = user.packageName;
    settings.versionName = user.VersionName;
    settings.embedAd = withAd;
    settings.publishId = publishId;
    const int message = PackageSettingsProblem(settings);
    return message ? MessageText(message) : QString();
}

// The first value that would come apart on a tool's command line, named as the author gave it.
QString quoteProblem(std::initializer_list<std::pair<const char *, QString>> values)
{
    for (const auto &[name, value] : values)
        if (BreaksCommandLine(value))
            return QString::fromUtf8(name) + QStringLiteral(": ") + MessageText(kQuoteMessage);
    return QString();
}

int printInfo(const QString &projectPath)
{
    TUser user;
    TProject project(user);
    project.readProject(projectPath);
    QTextStream &o = out();
    o << "Project: " << QFileInfo(projectPath).absoluteFilePath() << '\n'
      << "ApplicationName: " << user.ApplicationName << '\n'
      << "VersionCode: " << user.VersionCode << '\n'
      << "VersionName: " << user.VersionName << '\n'
      << "PackagePrefix: " << user.PackagePrefix << '\n'
      << "packageName: " << user.packageName << '\n'
      << "ApplicationIcon: " << user.applicationIcon << '\n'
      << "ApplicationType: " << user.applicationType << '\n'
      << "admobPublishId: " << user.admobPublishId << '\n'
      << "keyStorePath: " << user.keyStorePath << '\n'
      << "newKeyStorePath: " << user.newKeyStorePath << '\n'
      << "apkPath: " << user.apkPath << '\n'
      << "Songs: " << project.songCount() << '\n';
    for (qint32 i = 0; i < project.songCount(); ++i) {
        const TRhythmInfo *song = project.song(i);
        o << (i + 1) << ". " << song->musicName << '\n'
          << "   file: " << song->musicFile << '\n'
          << "   icon: " << song->musicIcon << '\n';
        for (qint32 l = 0; l < song->levelCount(); ++l) {
            const TLevelInfo *level = song->levelInfo(l);
            o << "   level " << level->level << ": " << level->dotCount() << " dots\n";
        }
    }
    o.flush();
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tunorama-build"));
    LoadMessageTable(ProgramFolder() + QStringLiteral("Language/English.lng"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QString::fromLatin1(kUsage));
    parser.addPositionalArgument(QStringLiteral("PROJECT.xml"), QStringLiteral("The project file to build."));
    const QCommandLineOption helpOption({QStringLiteral("h"), QStringLiteral("help")},
                                        QStringLiteral("Shows this help."));
    const QCommandLineOption infoOption(QStringLiteral("info"),
        QStringLiteral("Prints the project's settings and, per song, its name, file, icon and each "
                       "level's value (half stars) and dot count; builds nothing."));
    const QCommandLineOption outOption({QStringLiteral("o"), QStringLiteral("output")},
        QStringLiteral("The package to write (replaced when it exists; its folder is created)."),
        QStringLiteral("OUT.apk"));
    const QCommandLineOption storeOption(QStringLiteral("keystore"),
        QStringLiteral("The key store holding the signing key."), QStringLiteral("STORE"));
    const QCommandLineOption storePassOption(QStringLiteral("storepass"),
        QStringLiteral("The key store's password."), QStringLiteral("PASS"));
    const QCommandLineOption aliasOption(QStringLiteral("alias"),
        QStringLiteral("The signing key's alias (default: the store's file name in lower case, "
                       "without extension)."), QStringLiteral("A"));
    const QCommandLineOption keyPassOption(QStringLiteral("keypass"),
        QStringLiteral("The signing key's password (default: the store password)."), QStringLiteral("K"));
    const QCommandLineOption newStoreOption(QStringLiteral("new-keystore"),
        QStringLiteral("Creates STORE first, with one 2048-bit RSA key valid 25 years under the default "
                       "alias; refused when STORE exists. The password needs 6 characters or more."));
    const QCommandLineOption ownerOption(QStringLiteral("owner"),
        QStringLiteral("With --new-keystore: the key owner's name (default: the game's name)."),
        QStringLiteral("NAME"));
    const QCommandLineOption configOption(QStringLiteral("config"),
        QStringLiteral("Takes the game's pictures, texts, note speed and ad link from this configuration "
                       "file instead of your own (documents folder's vexlo/Tunorama/UserConfig.xml)."),
        QStringLiteral("USERCONFIG.xml"));
    const QCommandLineOption publishIdOption(QStringLiteral("publish-id"),
        QStringLiteral("Embeds an AdMob advertisement with this publisher id (default: the project's, "
                       "when the project embeds ads)."), QStringLiteral("ID"));
    parser.addOptions({helpOption, infoOption, outOption, storeOption, storePassOption, aliasOption,
                       keyPassOption, newStoreOption, ownerOption, configOption, publishIdOption});

    if (!parser.parse(app.arguments())) {
        err() << parser.errorText() << "\nSee tunorama-build --help.\n";
        return 2;
    }
    if (parser.isSet(helpOption)) {
        out() << parser.helpText();
        return 0;
    }
    const QStringList positional = parser.positionalArguments();
    if (positional.size() != 1) {
        err() << (positional.isEmpty() ? "No project file given." : "Give exactly one project file.")
              << "\nSee tunorama-build --help.\n";
        return 2;
    }
    const QString projectPath = positional.first();

    try {
        if (parser.isSet(infoOption))
            return printInfo(projectPath);

        for (const QCommandLineOption *required : {&outOption, &storeOption, &storePassOption}) {
            if (!parser.isSet(*required)) {
                err() << "Missing --" << required->names().last() << ".\nSee tunorama-build --help.\n";
                return 2;
            }
        }
        const QString destPath = QFileInfo(parser.value(outOption)).absoluteFilePath();
        // The unsigned package takes this name inside the build folder: a name such as
        // resources.arsc would replace a part of the game.
        if (!destPath.endsWith(QStringLiteral(".apk"), Qt::CaseInsensitive)) {
            err() << "The package file name must end in .apk: " << destPath << '\n';
            return 2;
        }
        const QString storeFile = QFileInfo(parser.value(storeOption)).absoluteFilePath();
        const QString storePassword = parser.value(storePassOption);
        const QString defaultAlias = GetBaseFileName(storeFile).toLower();
        const QString keyName = parser.isSet(aliasOption) ? parser.value(aliasOption) : defaultAlias;
        const QString keyPassword = parser.isSet(keyPassOption) ? parser.value(keyPassOption) : storePassword;

        // The appearance first; the project then sets its own eleven settings over it.
        const QString configPath = parser.isSet(configOption)
            ? QFileInfo(parser.value(configOption)).absoluteFilePath()
            : getDocumentPath() + QStringLiteral("UserConfig.xml");
        TConfigFile user(configPath);
        if (parser.isSet(configOption) && !QFileInfo::exists(configPath))
            throw EAppError(QStringLiteral("The configuration file %1 does not exist.").arg(configPath));
        if (QFileInfo::exists(configPath))
            TXmlHelper(configPath, xhm_read_file).release();  // an unreadable file stops here, untouched
        user.LoadConfigs();

        TProject project(user);
        project.readProject(projectPath);

        bool withAd = user.applicationType == 1;
        QString publishId = withAd ? user.admobPublishId : QString();
        if (parser.isSet(publishIdOption)) {
            withAd = true;
            publishId = parser.value(publishIdOption);
        }
        const QString owner = parser.isSet(ownerOption) ? parser.value(ownerOption) : user.ApplicationName;
        QString problem = quoteProblem({{"--output", destPath}, {"--keystore", storeFile},
                                        {"--storepass", storePassword}, {"--alias", keyName},
                                        {"--keypass", keyPassword}, {"--publish-id", publishId},
                                        {"the project's ApplicationName", user.ApplicationName},
                                        {"the project's PackagePrefix", user.PackagePrefix},
                                        {"the project's packageName", user.packageName},
                                        {"the project's VersionName", user.VersionName}});
        if (problem.isEmpty() && parser.isSet(newStoreOption))
            problem = quoteProblem({{"--owner", owner}});
        if (problem.isEmpty())
            problem = packageProblem(user, destPath, withAd, publishId);
        if (!problem.isEmpty())
            throw EAppError(problem);

        QString javaPath;
        InitJavaCommand(javaPath);

        if (parser.isSet(newStoreOption)) {
            if (QFileInfo::exists(storeFile))
                throw EAppError(MessageText(38) + QStringLiteral(" (") + storeFile + QLatin1Char(')'));
            if (storePassword.size() < 6)
                throw EAppError(MessageText(40));
            if (keyName != defaultAlias)
                throw EAppError(QStringLiteral("A new key store's key is named after its file: %1.").arg(defaultAlias));
            QDir().mkpath(QFileInfo(storeFile).absolutePath());
            TKeyTool keys;
            keys.setKeyPath(storeFile);
            keys.setKeyPassword(storePassword);
            keys.setCreatorName(owner);
            keys.CreateKey();
            out() << "Created the key store " << storeFile << " with the key " << keys.KeyName() << '\n';
            out().flush();
        } else if (!QFileInfo(storeFile).isFile()) {
            throw EAppError(MessageText(37) + QStringLiteral(" (") + storeFile + QLatin1Char(')'));
        }

        std::unique_ptr<TRhythmInfoPool> songs = project.sharedPool();
        TPulsoraPublish publisher(songs.get(), user, [](const QString &text) {
            out() << text << '\n';
            out().flush();
        });
        TPublishInfo &info = publisher.publishInfo();
        info.setAppName(user.ApplicationName);
        info.setPackagePrefix(user.PackagePrefix);
        info.setPackageName(user.packageName);
        info.setVersionCode(user.VersionCode);
        info.setVersionName(user.VersionName);
        info.setDestPath(destPath);
        info.setStoreFile(storeFile);
        info.setStorePassword(storePassword);
        info.setKeyName(keyName);
        info.setKeyPassword(keyPassword);
        const QString built = publisher.PublishApplication(withAd ? 1 : 0, publishId);
        out() << FormatMessage(55, {QFileInfo(built).fileName()}) << '\n' << built << '\n';
        out().flush();
        return 0;
    } catch (const EAppError &e) {
        out().flush();
        err() << e.message() << '\n';
        err().flush();
        return 1;
    } catch (const std::exception &e) {
        out().flush();
        err() << e.what() << '\n';
        return 1;
    }
}
