/*
 * Drives a whole build of one game. PublishApplication lets the subclass choose the template
 * resource, copies that template into a fresh build folder and rewrites its binary manifest
 * through Manifest.jar. It then lets the subclass write the game content, zips the folder with
 * libzip into an unsigned package inside it, and signs and aligns that package into the
 * destination before deleting the build folder. The manifest copy in the shared work folder is
 * patched under a lock file. Failures surface as EAppError carrying numbered messages.
 */
#include "uPublish.h"

#include "AppError.h"
#include "AppUtils.h"
#include "uAppResource.h"
#include "uFindJre.h"
#include "uKeyTool.h"
#include "uLanguage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLockFile>
#include <QSaveFile>
#include <QtEndian>

#include <cerrno>
#include <zip.h>

namespace {

QString withSlashes(QString path)
{
    // Makes every path use forward slashes before it reaches the Java tool or QFileInfo.
    return path.replace(QLatin1Char('\\'), QLatin1Char('/'));
}

// Writes bytes through a temporary name, so a failed write leaves the old file.
bool saveBytes(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    // commit renames the temporary over the target; without it the temporary is dropped.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

// One archive entry; store asks for no compression.
struct PackEntry {
    QString path;  // on disk
    QString name;  // in the archive, "/" separated; folders end in "/"
    bool store;
};

// Inside folders, hidden entries and anything that is neither file nor folder
// (sockets, pipes, devices) stay out; links to folders are not followed.
void collectFolder(const QString &dirPath, const QString &namePrefix, bool store,
                   std::vector<PackEntry> &out)
{
    // Sorted by name so the archive order does not depend on the file system; hidden entries stay
    // out because QDir::Hidden is not asked for.
    const QFileInfoList items = QDir(dirPath).entryInfoList(
        QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    // An empty folder gets an entry of its own, named with its trailing slash, so it is kept in
    // the archive: an empty "res/raw/" becomes a directory entry.
    if (items.isEmpty()) {
        out.push_back({dirPath, namePrefix, store});
        return;
    }
    for (const QFileInfo &info : items) {
        const QString name = namePrefix + info.fileName();
        if (info.isDir()) {
            if (!info.isSymLink())
                collectFolder(info.filePath(), name + QLatin1Char('/'), store, out);
        } else {
            out.push_back({info.filePath(), name, store});
        }
    }
}

bool writeZip(const QString &packagePath, const std::vector<PackEntry> &entries)
{
    int error = 0;
    // ZIP_TRUNCATE replaces any archive already at that path.
    zip_t *archive = zip_open(QFile::encodeName(packagePath).constData(),
                              ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive)
        return false;
    for (const PackEntry &e : entries) {
        const QByteArray name = e.name.toUtf8();
        zip_int64_t index;
        if (e.name.endsWith(QLatin1Char('/'))) {
            index = zip_dir_add(archive, name.constData(), ZIP_FL_ENC_UTF_8);
        } else {
            // libzip reads the file only when the archive is closed, so every source file must
            // still exist at zip_close.
            zip_source_t *source = zip_source_file(archive, QFile::encodeName(e.path).constData(), 0, -1);
            if (!source) {
                zip_discard(archive);
                return false;
            }
            index = zip_file_add(archive, name.constData(), source, ZIP_FL_ENC_UTF_8);
            // A source that was not added still belongs to the caller and is freed here; once
            // added, the archive owns it.
            if (index < 0)
                zip_source_free(source);
        }
        // Every entry, directories included, gets a method: stored for the assets tree, deflated
        // otherwise.
        if (index < 0
            || zip_set_file_compression(archive, zip_uint64_t(index),
                                        e.store ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0) < 0) {
            zip_discard(archive);
            return false;
        }
    }
    // libzip writes to a temporary file beside the target and renames it on success.
    if (zip_close(archive) < 0) {
        // A failed close leaves the archive open, so it is discarded to free it.
        zip_discard(archive);
        return false;
    }
    return true;
}

} // namespace

QString PathFileName(const QString &path)
{
    // Cuts after the last slash of either kind: "C:\out/game.apk" gives "game.apk"; a path with no
    // separator gives -1 and is returned whole.
    const qsizetype cut = qMax(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return path.mid(cut + 1);
}

QString PathExtension(const QString &path)
{
    const QString name = PathFileName(path);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // Looks only at the file name, so a dot in a folder name is ignored; "a.tar.gz" gives ".gz"
    // with its dot, "music" gives an empty string.
    return dot < 0 ? QString() : name.mid(dot);
}

QString TPublishInfo::packageId() const
{
    QString prefix = FpackagePrefix;
    // Only the prefix loses its spaces: "com. example" and "game" give "com.example.game".
    prefix.remove(QLatin1Char(' '));
    return prefix + QLatin1Char('.') + FpackageName;
}

TPublish::TPublish(TRhythmInfoPool *userData, TGetStrProc procMessage)
    : fPublishInfo(std::make_unique<TPublishInfo>()),
      FOnPublishMessage(std::move(procMessage)),
      FuserData(userData)
{
}

TPublish::~TPublish() = default;

QString TPublish::WorkFolder()
{
    // One folder under the temporary folder, shared by every build.
    return GetTempFolder() + QStringLiteral("vexlo/Tunorama/");
}

QString TPublish::ToolsFolder()
{
    return ProgramFolder() + QStringLiteral("Tools/");
}

// The base chooses no resource, so PublishApplication then raises message 104.
void TPublish::InitAppSource(qint32)
{
}

void TPublish::copyResources(const QString &appTempPath, const QString &)
{
    // Gives every subclass an existing assets folder to write into.
    QDir().mkpath(AddTrailingBackslash(appTempPath) + QStringLiteral("assets/"));
}

void TPublish::WriteGameContent(const QString &folder, const QString &publishId)
{
    // Progress messages 107 and 108 bracket the subclass's content step.
    DoPublishMessage(MessageText(107));
    copyResources(folder, publishId);
    DoPublishMessage(MessageText(108));
}

void TPublish::DoPublishMessage(const QString &text) const
{
    // With no callback set, messages are dropped.
    if (FOnPublishMessage)
        FOnPublishMessage(text);
}

QString TPublish::PublishApplication(qint32 appType, const QString &publishId)
{
    // The subclass sets FappResource here; when none is set the build stops.
    InitAppSource(appType);
    if (!FappResource)
        throw EAppError(FormatMessage(104, {}));
    const TPublishInfo &info = *fPublishInfo;

    // The random digits of ApplicationFolder give each build a new folder.
    const QString buildFolder = WorkFolder() + FappResource->ApplicationFolder() + QLatin1Char('/');
    QDir().mkpath(buildFolder);

    // The classes entry with index 1 is checked before anything is copied.
    if (!FappResource->ValidateClasses(1))
        throw EAppError(MessageText(51));
    if (!FappResource->CopyResources(buildFolder, 1))
        throw EAppError(MessageText(104));
    // Runs after the copy, so the manifest tool writes into a build folder that already holds the
    // template.
    RewriteManifest(FappResource->getRootPath(), buildFolder, publishId);

    DoPublishMessage(MessageText(106));
    WriteGameContent(buildFolder, publishId);
    DoPublishMessage(MessageText(109));

    // The build folder is new: whatever already bears the package's name is a part of
    // the game (classes.dex, res) that packing would delete or take for the package.
    if (QFileInfo::exists(buildFolder + PathFileName(info.destPath())))
        throw EAppError(MessageText(54));
    // An empty result means nothing was packed.
    const QString unsignedPackage = PackFolder(buildFolder, info.destPath());
    if (unsignedPackage.isEmpty())
        throw EAppError(MessageText(54));

    DoPublishMessage(FormatMessage(110, {info.storeFile()}));
    DoPublishMessage(MessageText(111));
    // Signs the unsigned package, aligns it into destPath and deletes the unsigned file.
    SignPackage(info.storeFile(), info.storePassword(), info.keyName(), info.keyPassword(),
                unsignedPackage, info.destPath());

    // Reached only on success; any earlier exception leaves the build folder in place.
    if (QFileInfo(buildFolder).isDir())
        DeleteFolder(buildFolder);
    return info.destPath();
}

QString TPublish::PrepareManifest(const QString &templateRoot)
{
    const QString source = AddTrailingBackslash(templateRoot) + QStringLiteral("AndroidManifest.xml");
    const QString workFolder = WorkFolder();
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return QString();
    QByteArray bytes = in.readAll();
    in.close();

    // With no resource the position is 0. The version code is written as four little-endian bytes
    // at this offset: position 1736 overwrites bytes 1736 to 1739, which needs a manifest of at
    // least 1740 bytes.
    const qint64 position = FappResource ? FappResource->VersionCodePosition() : 0;
    // Writing past the end would grow the manifest into something no tool can read.
    if (position < 0 || position + 4 > bytes.size())
        return QString();
    qToLittleEndian<qint32>(fPublishInfo->versionCode(), bytes.data() + position);

    // Only the work copy is patched; the template's manifest stays untouched.
    if (!QDir().mkpath(workFolder) || !saveBytes(workFolder + QStringLiteral("AndroidManifest.xml"), bytes))
        return QString();
    return workFolder;
}

QString TPublish::manifestCommand(const QString &workFolder, const QString &buildFolder,
                                  const QString &publishId) const
{
    const TPublishInfo &info = *fPublishInfo;
    const auto number = [](qint32 v) { return QString::number(v); };
    // After the two folders come value and index pairs; the application name appears twice, once
    // with AppIndex and once with ShowIndex. publishId goes in unquoted.
    QStringList args{
        QuotedArgument(withSlashes(workFolder)),
        QuotedArgument(withSlashes(buildFolder)),
        QuotedArgument(info.packageId()),
        number(FappResource->PackageIndex()),
        QuotedArgument(info.appName()),
        number(FappResource->AppIndex()),
        QuotedArgument(info.appName()),
        number(FappResource->ShowIndex()),
        QuotedArgument(info.versionName()),
        number(FappResource->VersionNameIndex()),
        publishId,
        number(FappResource->ServiceIndex()),
    };
    return JavaCommandPrefix + QStringLiteral("Manifest.jar ") + args.join(QLatin1Char(' '));
}

void TPublish::RewriteManifest(const QString &templateRoot, const QString &buildFolder,
                               const QString &publishId)
{
    // Every build shares the one work copy: another build (the command-line tool
    // beside the program) must not patch it while the manifest tool reads ours.
    QDir().mkpath(WorkFolder());
    QLockFile lock(WorkFolder() + QStringLiteral("AndroidManifest.lock"));
    // lock() waits until the lock is taken and its result is not checked; the lock is released
    // when this function returns, after the manifest tool has finished.
    lock.setStaleLockTime(0);  // only a lock whose process is gone is broken
    lock.lock();
    const QString workFolder = PrepareManifest(templateRoot);
    if (workFolder.isEmpty())
        throw EAppError(MessageText(64));
    // Runs from the Tools folder; "Exception" in the output marks a failure.
    const QString output = RunTool(manifestCommand(workFolder, buildFolder, publishId), ToolsFolder());
    if (output.contains(QStringLiteral("Exception")))
        throw EAppError(output);
}

QString TPublish::PackFolder(const QString &buildFolderIn, const QString &destPath)
{
    const QString buildFolder = AddTrailingBackslash(buildFolderIn);
    // The package is built inside the build folder, under the file name of destPath.
    const QString packagePath = buildFolder + PathFileName(destPath);
    const QFileInfo packageInfo(packagePath);

    // When the build folder is missing nothing is packed, and the result below is empty.
    if (QFileInfo(buildFolder).isDir()) {
        // Removes an old package so it cannot end up in the new archive.
        QFile::remove(packagePath);
        std::vector<PackEntry> entries;
        // At the top every entry counts, hidden or not: each is named on purpose.
        const QFileInfoList top = QDir(buildFolder).entryInfoList(
            QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
        for (const QFileInfo &info : top) {
            if (info.isDir()) {
                if (!info.isSymLink())
                    collectFolder(info.filePath(), info.fileName() + QLatin1Char('/'),
                                  info.fileName() == QLatin1String("assets"), entries);
            } else if (info.absoluteFilePath() != packageInfo.absoluteFilePath()) {
                entries.push_back({info.filePath(), info.fileName(), false});
            }
        }
        // The result of writeZip is not checked; success is judged below by whether the package
        // file exists.
        writeZip(packagePath, entries);
    }

    // Creates the destination folder ahead of the alignment step, which writes there.
    const QString destFolder = QFileInfo(withSlashes(destPath)).absolutePath();
    if (!QFileInfo(destFolder).isDir())
        QDir().mkpath(destFolder);
    // A destination naming a folder of the build (or no file at all) packs nothing.
    return QFileInfo(packagePath).isFile() ? packagePath : QString();
}

bool TPublish::ConvertImage(const QString &source, const QString &destination)
{
    if (!QFileInfo::exists(source))
        throw EAppError(FormatMessage(70, {source}));
    // On this file system letter case tells files apart, so "the same file" means
    // the same file on disk, not two names that differ only in case.
    const QString sourceReal = QFileInfo(source).canonicalFilePath();
    // When source and destination are the same file on disk, nothing needs doing.
    if (QFileInfo::exists(destination) && sourceReal == QFileInfo(destination).canonicalFilePath())
        return true;

    const QString extension = PathExtension(destination).toLower();
    // JPEG only for .jpg and .jpeg; any other extension, ".gif" for example, gets PNG data.
    const char *format = (extension == QLatin1String(".jpg") || extension == QLatin1String(".jpeg"))
                             ? "JPEG" : "PNG";
    QImage image;
    if (image.load(source)) {
        QSaveFile out(destination);
        // QSaveFile leaves the old destination as it was when encoding or saving fails.
        if (out.open(QIODevice::WriteOnly) && image.save(&out, format) && out.commit())
            return true;
    }
    // Not a picture this platform can read: ship the file as it is.
    return CopyFileReplacing(source, destination);
}

void TPublish::CopyImage(const QString &source, const QString &destination)
{
    // Cleared so that the code reported below comes from this attempt.
    errno = 0;
    if (!ConvertImage(source, destination)) {
        const int code = errno;
        // Message 95 names source, destination and the error number, which can be 0 when no call
        // set it.
        throw EAppError(FormatMessage(95, {source, destination, code}));
    }
}

void TPublish::SignPackage(const QString &storeFile, const QString &storePassword,
                           const QString &keyName, const QString &keyPassword,
                           const QString &apkFile, const QString &destApk) const
{
    // A new signer per call, taking its tools from the program's Tools folder.
    TJarSigner signer;
    signer.signApkFile(storeFile, storePassword, keyName, keyPassword, apkFile, destApk);
}
