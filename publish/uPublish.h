#pragma once
// The build pipeline: turns the open project into a signed, aligned package.
#include <QString>
#include <QtGlobal>
#include <functional>
#include <memory>

class TAppResource;
class TRhythmInfoPool;

// Receives the build's progress texts.
using TGetStrProc = std::function<void(const QString &)>;

// The settings of one build.
class TPublishInfo {
public:
    QString keyName() const { return FkeyName; }
    void setKeyName(const QString &v) { FkeyName = v; }
    QString versionName() const { return FversionName; }
    void setVersionName(const QString &v) { FversionName = v; }
    qint32 versionCode() const { return FversionCode; }
    void setVersionCode(qint32 v) { FversionCode = v; }
    QString packagePrefix() const { return FpackagePrefix; }
    void setPackagePrefix(const QString &v) { FpackagePrefix = v; }
    QString packageName() const { return FpackageName; }
    void setPackageName(const QString &v) { FpackageName = v; }
    QString destPath() const { return FdestPath; }
    void setDestPath(const QString &v) { FdestPath = v; }
    QString storePassword() const { return FstorePassword; }
    void setStorePassword(const QString &v) { FstorePassword = v; }
    QString keyPassword() const { return FkeyPassword; }
    void setKeyPassword(const QString &v) { FkeyPassword = v; }
    QString appName() const { return FappName; }
    void setAppName(const QString &v) { FappName = v; }
    QString storeFile() const { return FstoreFile; }
    void setStoreFile(const QString &v) { FstoreFile = v; }

    // Prefix without blanks, ".", name.
    QString packageId() const;

private:
    QString FkeyName;
    QString FversionName = QStringLiteral("1.0");
    qint32 FversionCode = 1;
    QString FpackagePrefix;
    QString FpackageName;
    QString FdestPath;
    QString FstorePassword;
    QString FkeyPassword;
    QString FappName;
    QString FstoreFile;
};

class TPublish {
public:
    // userData is not owned; it shares the project's songs.
    TPublish(TRhythmInfoPool *userData, TGetStrProc procMessage = {});
    virtual ~TPublish();
    TPublish(const TPublish &) = delete;
    TPublish &operator=(const TPublish &) = delete;

    TPublishInfo &publishInfo() { return *fPublishInfo; }

    // Runs the whole build and returns destPath. Every failure raises EAppError
    // whose text is the message to show; the build folder then stays for inspection.
    QString PublishApplication(qint32 appType, const QString &publishId);

    // Creates the template resource set (FappResource).
    virtual void InitAppSource(qint32 appType);
    // Writes the game content into the build folder; the base makes "assets/".
    virtual void copyResources(const QString &appTempPath, const QString &publishId);
    // copyResources between its two progress texts: the step a build and a preview
    // of the game share.
    void WriteGameContent(const QString &folder, const QString &publishId);

    TAppResource *appResource() const { return FappResource.get(); }

    // Temporary folder + "vexlo/Tunorama/": holds the build folders and the manifest work copy.
    static QString WorkFolder();
    // Program folder + "Tools/".
    static QString ToolsFolder();

    // The steps, reachable one by one so each can be checked on its own.
    // Copies the template's binary manifest to the work folder with versionCode
    // patched in; returns the work folder, or empty text on any failure.
    QString PrepareManifest(const QString &templateRoot);
    void RewriteManifest(const QString &templateRoot, const QString &buildFolder,
                         const QString &publishId);
    QString manifestCommand(const QString &workFolder, const QString &buildFolder,
                            const QString &publishId) const;

    // Packs buildFolder into buildFolder + file name of destPath; creates the folder
    // of destPath. Returns the package path, or empty text when nothing was packed.
    static QString PackFolder(const QString &buildFolder, const QString &destPath);
    // Copies a picture, converting it to PNG, or JPEG for ".jpg"/".jpeg" targets.
    // Raises message 70 when the source is missing; false when nothing could be written.
    static bool ConvertImage(const QString &source, const QString &destination);
    // ConvertImage, raising message 95 on failure.
    static void CopyImage(const QString &source, const QString &destination);

protected:
    void DoPublishMessage(const QString &text) const;
    void SignPackage(const QString &storeFile, const QString &storePassword,
                     const QString &keyName, const QString &keyPassword,
                     const QString &apkFile, const QString &destApk) const;

    std::unique_ptr<TPublishInfo> fPublishInfo;
    TGetStrProc FOnPublishMessage;
    TRhythmInfoPool *FuserData = nullptr;
    std::unique_ptr<TAppResource> FappResource;
};

// Path helpers that split at "/" and "\" alike.
QString PathFileName(const QString &path);   // after the last separator
QString PathExtension(const QString &path);  // from the last dot of the file name, or empty
