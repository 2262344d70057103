#pragma once
// Access to one prebuilt game template under the program's Resources folder.
#include <QList>
#include <QString>
#include <QtGlobal>

struct TClassesInfo {
    qint32 INFO_INDEX = 0;
    QString INFO_MD5;   // digest of the stored (encrypted) file, lower-case hex
    QString INFO_FILE;  // relative to the template root
};
using TClassesInfoList = QList<TClassesInfo>;

// Copies a file over an existing one by way of a temporary name, so a failed copy
// never leaves a half-written target; false on any error (errno tells which).
bool CopyFileReplacing(const QString &source, const QString &target);

class TAppResource {
public:
    explicit TAppResource(const QString &folder);
    virtual ~TAppResource() = default;

    QString getRootPath() const;   // with a trailing separator
    QString ApplicationFolder() const;  // folder name + ten random digits 1..8
    bool ValidateClasses(qint32 index) const;
    bool CopyResources(const QString &destPath, qint32 index) const;
    // The parts the game itself reads (assets/ and res/): the first step of CopyResources,
    // and all a preview of the game needs.
    bool CopyGameFolders(const QString &destPath) const;

    // Decrypts (or encrypts: the cipher is symmetric) a class file; false on any error.
    static bool DecryptClassFile(const QString &source, const QString &target);

    qint32 PackageIndex() const { return fPackageIndex; }
    void setPackageIndex(qint32 v) { fPackageIndex = v; }
    qint32 AppIndex() const { return fAppIndex; }
    void setAppIndex(qint32 v) { fAppIndex = v; }
    qint32 ShowIndex() const { return fShowIndex; }
    void setShowIndex(qint32 v) { fShowIndex = v; }
    qint32 VersionNameIndex() const { return fVersionNameIndex; }
    void setVersionNameIndex(qint32 v) { fVersionNameIndex = v; }
    qint32 ServiceIndex() const { return fServiceIndex; }
    void setServiceIndex(qint32 v) { fServiceIndex = v; }
    qint32 VersionCodePosition() const { return fVersionCodePosition; }
    void setVersionCodePosition(qint32 v) { fVersionCodePosition = v; }

    const TClassesInfoList &classes() const { return fClasses; }

protected:
    // First entry carrying index, or an empty entry.
    TClassesInfo findEntry(qint32 index) const;

    QString fResourceRoot;
    QString fAppFolder;
    TClassesInfoList fClasses;
    qint32 fPackageIndex = 0;
    qint32 fAppIndex = 0;
    qint32 fShowIndex = 0;
    qint32 fVersionNameIndex = 0;
    qint32 fServiceIndex = 0;
    qint32 fVersionCodePosition = 0;
};
