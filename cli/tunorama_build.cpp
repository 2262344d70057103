// tunorama-build: builds a project into a signed, aligned package without windows.
#include "AppError.h"
#include "AppUtils.h"
#include "uAudioReader.h"
#include "uAutoRhythm.h"
#include "uFindJre.h"
#include "uKeyTool.h"
#include "uLanguage.h"
#include "uMusicPublish.h"
#include "uPreviewServer.h"
#include "uProjectFile.h"
#include "uPublishRules.h"
#include "uRhythmPool.h"
#include "uUserConfig.h"
#include "uXmlHelper.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QTextStream>

#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>
#include <initializer_list>
#include <utility>

namespace {

// Created on first use. Callers flush it explicitly because QTextStream buffers, so progress
// appears before slow steps and before any error text.
QTextStream &out()
{
    static QTextStream s(stdout);
    return s;
}

// Same as out(), for standard error.
QTextStream &err()
{
    static QTextStream s(stderr);
    return s;
}

// A configuration read from any file name, not only "<name>.xml".
class TConfigFile : public TUser {
public:
    // Puts the given path straight into the inherited FUserConfigFilePath. readProjectWithConfig
    // reads it back through userConfigFilePath().
    explicit TConfigFile(const QString &file) { FUserConfigFilePath = file; }
};

// Given to the parser as its description, so it heads the --help text.
const char kUsage[] =
    "Builds a Tunorama project into a signed, aligned Android package.\n"
    "\n"
    "  tunorama-build PROJECT.xml -o OUT.apk --keystore STORE --storepass PASS [options]\n"
    "  tunorama-build --info PROJECT.xml\n"
    "  tunorama-build --preview PROJECT.xml [--port N] [--config USERCONFIG.xml]\n"
    "  tunorama-build --new-project OUT.xml [--levels 3,6,9] SONG...\n"
    "\n"
    "The game's name, package, version and icon come from the project. Its in-game\n"
    "texts, pictures, note speed and ad link come from the user configuration.\n"
    "Progress goes to standard output; a failure exits non-zero with the message on\n"
    "standard error.\n"
    "\n"
    "--preview writes the game as a build would, without packing or signing, serves it\n"
    "to this machine only and prints the address to open in a browser on a line of its\n"
    "own. Adding #song=N&level=M to the address opens that level straight away (N: the\n"
    "song's place in the game's list, M: the level's place in the song, both from 1).\n"
    "It serves until interrupted (Ctrl+C).\n"
    "\n"
    "--new-project makes a project from songs (MP3, WAV, WMA or OGG) with dots placed\n"
    "from each song's own onsets; it then builds like any other.";

// The self-pipe that turns SIGINT and SIGTERM into the end of the event loop.
int signalPipe[2] = {-1, -1};

// Runs in signal context, so it only writes one byte: write is async-signal-safe, while calling
// quit() here would not be. The result is ignored because nothing useful can be done inside the
// handler.
void onStopSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(signalPipe[0], &byte, 1);
}

// Quits app on SIGINT or SIGTERM, also when one arrives before the loop runs.
void quitOnStopSignals(QCoreApplication &app)
{
    // If socketpair fails, no handler is installed and both signals keep their default action,
    // which ends the process.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0)
        return;
    // The notifier on the other end fires inside the event loop. A byte written before exec()
    // waits in the socket, so quit still runs once the loop starts. Parenting to app ties the
    // notifier's life to app.
    auto *notifier = new QSocketNotifier(signalPipe[1], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
    struct sigaction action = {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    // Makes system calls interrupted by the signal restart instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

// The checks the publish wizard makes on its package page, with its messages.
QString packageProblem(const TUser &user, const QString &destPath, bool withAd, const QString &publishId)
{
    // PackageSettingsProblem returns a message number, where 0 means no problem. MessageText looks
    // that number up in the table loaded by main.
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
    // Values are checked in the order given, and only the first failing one is reported.
    for (const auto &[name, value] : values)
        if (BreaksCommandLine(value))
            return QString::fromUtf8(name) + QStringLiteral(": ") + MessageText(kQuoteMessage);
    return QString();
}

int printInfo(const QString &projectPath)
{
    TUser user;
    TProject project(user);
    // readProject also fills user, which is why the project's settings are printed from user.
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
        // Songs are numbered from 1, the same numbering --preview's #song=N uses.
        o << (i + 1) << ". " << song->musicName << '\n'
          << "   file: " << song->musicFile << '\n'
          << "   icon: " << song->musicIcon << '\n';
        for (qint32 l = 0; l < song->levelCount(); ++l) {
            const TLevelInfo *level = song->levelInfo(l);
            // level->level is the difficulty in half stars.
            o << "   level " << level->level << ": " << level->dotCount() << " dots\n";
        }
    }
    o.flush();
    return 0;
}

const QStringList kSongExtensions = {QStringLiteral("mp3"), QStringLiteral("wav"), QStringLiteral("wma"),
                                     QStringLiteral("ogg")};

// "3,6,9" as difficulties in half stars; empty when the text is not such a list.
QList<int> parseLevels(const QString &text)
{
    QList<int> levels;
    // A part that is empty or not a number fails toInt, so "" or "3,,6" rejects the whole list, as
    // does any value outside 1–10. Duplicates are kept. For example, "3, 6 ,9" gives {3, 6, 9} and
    // "0,5" gives {}.
    for (const QString &part : text.split(QLatin1Char(','))) {
        bool ok = false;
        const int value = part.trimmed().toInt(&ok);
        if (!ok || value < 1 || value > 10)
            return {};
        levels.append(value);
    }
    return levels;
}

// A project with one song per file, each with one level per value, dots placed from its onsets.
// Nothing is written unless every song decodes.
int newProject(const QString &outArgument, const QStringList &songFiles, const QList<int> &levels)
{
    const QString outPath = QFileInfo(outArgument).absoluteFilePath();
    // Checked before any song is decoded, so an existing file is never touched and no decoding is
    // wasted.
    if (QFileInfo::exists(outPath))
        throw EAppError(QStringLiteral("%1 exists already; a new project never replaces a file.").arg(outPath));
    TUser user;
    user.ApplicationName = GetBaseFileName(outPath);
    // Each new project gets a fresh package name, while PackagePrefix keeps TUser's default.
    user.packageName = MakeRandomName();
    // trimmed() makes a name of only spaces fail as well.
    if (user.ApplicationName.trimmed().isEmpty())
        throw EAppError(QStringLiteral("The game is named after the project file, and %1 gives no name.").arg(outPath));
    // One default icon is shared by every song and must sit in the program's folder.
    const QString icon = ProgramFolder() + QStringLiteral("icons/music.png");
    if (!QFileInfo(icon).isFile())
        throw EAppError(FormatMessage(70, {icon}));

    TProject project(user);
    for (const QString &argument : songFiles) {
        const QFileInfo info(argument);
        const QString file = info.absoluteFilePath();
        // The suffix is lower-cased first, so SONG.MP3 passes. Files are checked one at a time, so
        // earlier songs may already be decoded when a later file is refused.
        if (!kSongExtensions.contains(info.suffix().toLower()))
            throw EAppError(QStringLiteral("%1 is not a song: songs are MP3, WAV, WMA or OGG files.").arg(file));
        out() << "Placing dots from " << file << '\n';
        out().flush();
        const std::vector<TOnset> onsets = DetectOnsets(DecodeAudioFile(file));
        auto song = std::make_unique<TRhythmInfo>();
        song->musicName = GetBaseFileName(file);
        song->musicFile = file;
        song->musicIcon = icon;
        // Every level is filled from the same onsets. Per the help text, the level's value sets
        // how many are kept, from 1 (sparse) to 10 (every onset).
        for (int value : levels) {
            auto level = std::make_unique<TLevelInfo>(value);
            FillLevelFromOnsets(*level, onsets);
            out() << "   level " << value << ": " << level->dotCount() << " dots\n";
            song->addLevel(std::move(level));
        }
        project.addSong(std::move(song));
    }
    // Creates the output folder first, so writeProject can write into a folder that did not exist.
    QDir().mkpath(QFileInfo(outPath).absolutePath());
    if (!project.writeProject(outPath))
        throw EAppError(QStringLiteral("The project %1 could not be written.").arg(outPath));
    out() << "Wrote " << outPath << " (" << user.ApplicationName << ", package " << user.PackagePrefix << '.'
          << user.packageName << ") with " << project.songCount() << " songs\n";
    out().flush();
    return 0;
}

// The appearance first; the project then sets its own eleven settings over it.
void readProjectWithConfig(TProject &project, TConfigFile &user, const QString &projectPath,
                           bool configGiven)
{
    const QString configPath = user.userConfigFilePath();
    // Only a configuration given with --config must exist. The default user configuration may be
    // missing.
    if (configGiven && !QFileInfo::exists(configPath))
        throw EAppError(QStringLiteral("The configuration file %1 does not exist.").arg(configPath));
    if (QFileInfo::exists(configPath))
        TXmlHelper(configPath, xhm_read_file).release();  // an unreadable file stops here, untouched
    // Loaded only after the readability check above has passed.
    user.LoadConfigs();
    project.readProject(projectPath);
}

int runPreview(QCoreApplication &app, const QString &projectPath, const QString &configPath,
               bool configGiven, quint16 port)
{
    // Installed before anything is loaded, so a Ctrl+C during loading still ends the run as soon
    // as the loop starts.
    quitOnStopSignals(app);
    TConfigFile user(configPath);
    TProject project(user);
    readProjectWithConfig(project, user, projectPath, configGiven);
    // songs is declared before preview, so it is destroyed after the server that serves from it.
    std::unique_ptr<TRhythmInfoPool> songs = project.sharedPool();

    TPreviewServer preview;
    preview.setPort(port);
    QObject::connect(&preview, &TPreviewServer::progress, [](const QString &text) {
        out() << text << '\n';
        out().flush();
    });
    // The address goes on its own line, as the usage text promises.
    const QUrl address = preview.startPreview(*songs, user);
    out() << address.toString() << '\n' << "Serving the game until interrupted (Ctrl+C).\n";
    out().flush();
    // Blocks until quit() arrives through the signal pipe.
    app.exec();
    // The preview's folder goes with the server.
    return 0;
}

// Runs work; a failure is its message on the error stream and exit code 1.
template <typename Work>
int reportingFailures(Work work)
{
    // EAppError is caught before std::exception so its own message() is printed. Both paths return
    // 1; any other exception type is not caught here.
    try {
        return work();
    } catch (const EAppError &e) {
        // Flushing out first keeps the progress lines ahead of the error text.
        out().flush();
        err() << e.message() << '\n';
        err().flush();
    } catch (const std::exception &e) {
        out().flush();
        err() << e.what() << '\n';
        err().flush();
    }
    return 1;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tunorama-build"));
    // Loaded before any MessageText or FormatMessage call, which the build, the checks and
    // newProject all use.
    LoadMessageTable(ProgramFolder() + QStringLiteral("Language/English.lng"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QString::fromLatin1(kUsage));
    parser.addPositionalArgument(QStringLiteral("PROJECT.xml"),
        QStringLiteral("The project file to build (with --new-project: the songs)."));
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
    const QCommandLineOption previewOption(QStringLiteral("preview"),
        QStringLiteral("Writes the game without packing or signing and serves it on 127.0.0.1 until "
                       "interrupted; prints the address to open."));
    const QCommandLineOption portOption(QStringLiteral("port"),
        QStringLiteral("With --preview: the port to listen on (default: a free one)."), QStringLiteral("N"));
    const QCommandLineOption publishIdOption(QStringLiteral("publish-id"),
        QStringLiteral("Embeds an AdMob advertisement with this publisher id (default: the project's, "
                       "when the project embeds ads)."), QStringLiteral("ID"));
    const QCommandLineOption newProjectOption(QStringLiteral("new-project"),
        QStringLiteral("Writes a new project to OUT.xml from the songs given instead of a project: one song "
                       "per file, named after it, with the default icon and one level per --levels value, "
                       "its dots placed from the song's onsets. The game is named after OUT.xml, with the "
                       "default package prefix and a fresh package name. Refused when OUT.xml exists."),
        QStringLiteral("OUT.xml"));
    const QCommandLineOption levelsOption(QStringLiteral("levels"),
        QStringLiteral("With --new-project: the levels of every song, as difficulties in half stars from "
                       "1 (sparse) to 10 (every onset), separated by commas (default: 3,6,9)."),
        QStringLiteral("LIST"), QStringLiteral("3,6,9"));
    parser.addOptions({helpOption, infoOption, outOption, storeOption, storePassOption, aliasOption,
                       keyPassOption, newStoreOption, ownerOption, configOption, publishIdOption,
                       previewOption, portOption, newProjectOption, levelsOption});

    // parse reports errors without exiting, so this code picks exit code 2 and prints its own
    // hint.
    if (!parser.parse(app.arguments())) {
        err() << parser.errorText() << "\nSee tunorama-build --help.\n";
        return 2;
    }
    if (parser.isSet(helpOption)) {
        out() << parser.helpText();
        return 0;
    }
    const QStringList positional = parser.positionalArguments();
    // With --new-project, the positional arguments are songs rather than a project.
    if (parser.isSet(newProjectOption)) {
        const QList<int> levels = parseLevels(parser.value(levelsOption));
        if (levels.isEmpty()) {
            err() << "--levels takes difficulties from 1 to 10 separated by commas, such as 3,6,9."
                  << "\nSee tunorama-build --help.\n";
            return 2;
        }
        if (positional.isEmpty()) {
            err() << "No song given.\nSee tunorama-build --help.\n";
            return 2;
        }
        // names().last() is the long name, so -o is reported as --output.
        for (const QCommandLineOption *other :
             {&infoOption, &outOption, &storeOption, &storePassOption, &previewOption, &portOption}) {
            if (parser.isSet(*other)) {
                err() << "--new-project builds nothing: leave out --" << other->names().last()
                      << ".\nSee tunorama-build --help.\n";
                return 2;
            }
        }
        return reportingFailures([&] { return newProject(parser.value(newProjectOption), positional, levels); });
    }
    // isSet is true only when --levels is typed, not for its default "3,6,9", so this check never
    // fires by default.
    if (parser.isSet(levelsOption)) {
        err() << "--levels goes with --new-project.\nSee tunorama-build --help.\n";
        return 2;
    }
    if (positional.size() != 1) {
        err() << (positional.isEmpty() ? "No project file given." : "Give exactly one project file.")
              << "\nSee tunorama-build --help.\n";
        return 2;
    }
    const QString projectPath = positional.first();

    return reportingFailures([&]() -> int {
        // --info reads only the project and ignores every other option.
        if (parser.isSet(infoOption))
            return printInfo(projectPath);

        // An explicit --config path is made absolute. Otherwise UserConfig.xml in the documents
        // folder is used.
        const QString configPath = parser.isSet(configOption)
            ? QFileInfo(parser.value(configOption)).absoluteFilePath()
            : getDocumentPath() + QStringLiteral("UserConfig.xml");
        if (parser.isSet(portOption) && !parser.isSet(previewOption)) {
            err() << "--port goes with --preview.\nSee tunorama-build --help.\n";
            return 2;
        }
        if (parser.isSet(previewOption)) {
            quint16 port = 0;
            if (parser.isSet(portOption)) {
                bool ok = false;
                // toUInt rejects negative and non-numeric text. The default 0 stands for a free
                // port, per the help text.
                const uint value = parser.value(portOption).toUInt(&ok);
                if (!ok || value > 65535) {
                    err() << "The port must be a number from 0 to 65535: " << parser.value(portOption)
                          << "\nSee tunorama-build --help.\n";
                    return 2;
                }
                port = quint16(value);
            }
            return runPreview(app, projectPath, configPath, parser.isSet(configOption), port);
        }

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
        // Per the help text, the default alias is the store's file name in lower case without its
        // extension; for example, Keys/MyGame.jks gives mygame.
        const QString defaultAlias = GetBaseFileName(storeFile).toLower();
        const QString keyName = parser.isSet(aliasOption) ? parser.value(aliasOption) : defaultAlias;
        const QString keyPassword = parser.isSet(keyPassOption) ? parser.value(keyPassOption) : storePassword;

        TConfigFile user(configPath);
        TProject project(user);
        readProjectWithConfig(project, user, projectPath, parser.isSet(configOption));

        // applicationType 1 means the project embeds ads. --publish-id turns ads on even when the
        // project doesn't, and replaces the project's id.
        bool withAd = user.applicationType == 1;
        QString publishId = withAd ? user.admobPublishId : QString();
        if (parser.isSet(publishIdOption)) {
            withAd = true;
            publishId = parser.value(publishIdOption);
        }
        const QString owner = parser.isSet(ownerOption) ? parser.value(ownerOption) : user.ApplicationName;
        // The checks run in order: how every value quotes, then --owner only when a store is
        // created, then the package settings. The first problem stops the build before Java is
        // looked for or any key store is made.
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
        // Java is located before any key store is created or the package is built.
        InitJavaCommand(javaPath);

        // A new store is refused if the file exists or the password is under 6 characters. The
        // alias must be the default because the key is named after the store file.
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

        // songs is declared before publisher, so the pool outlives the publisher that receives its
        // raw pointer.
        std::unique_ptr<TRhythmInfoPool> songs = project.sharedPool();
        TPulsoraPublish publisher(songs.get(), user, [](const QString &text) {
            out() << text << '\n';
            out().flush();
        });
        // The identity and signing settings are filled in before PublishApplication, which builds
        // from them.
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
        // Passes 1 when an ad is embedded and 0 otherwise; the result is the path of the built
        // package.
        const QString built = publisher.PublishApplication(withAd ? 1 : 0, publishId);
        // Message 55 names the package's file, and the full path follows on a line of its own.
        out() << FormatMessage(55, {QFileInfo(built).fileName()}) << '\n' << built << '\n';
        out().flush();
        return 0;
    });
}
