#pragma once
// Wrappers over the key-store tool, the jar signer and the alignment tool.
// Tools are judged only by marker words in their output.
#include <QString>
#include <QStringList>
#include <QtGlobal>

class TKeyTool {
public:
    TKeyTool();  // creates the key folder when missing

    // Creates KeyPath with one RSA key; KeyName becomes its alias. Raises EAppError
    // with the tool's output on failure.
    void CreateKey();
    void GetKeyList(const QString &name, const QString &password, QStringList *keys) const;
    bool ValidateStorePassword(const QString &name, const QString &password) const;
    bool ValidateKeyPassword(const QString &name, const QString &password,
                             const QString &key, const QString &keypass) const;

    // Command lines, exposed so their exact form can be checked.
    QString createKeyCommand() const;
    static QString listCommand(const QString &name, const QString &password);
    static QString keyPasswordCommand(const QString &name, const QString &password,
                                      const QString &key, const QString &keypass);
    QString ownerName() const;  // the -dname text

    QString KeyRootPath() const { return fKeyRootPath; }
    QString ToolPath() const { return fToolPath; }

    QString KeyPath() const { return FKeyPath; }
    void setKeyPath(const QString &v) { FKeyPath = v; }
    QString Organizational() const { return FOrganizational; }
    void setOrganizational(const QString &v) { FOrganizational = v; }
    QString OrganizationalUnit() const { return FOrganizationalUnit; }
    void setOrganizationalUnit(const QString &v) { FOrganizationalUnit = v; }
    QString CityOrLocality() const { return FCityOrLocality; }
    void setCityOrLocality(const QString &v) { FCityOrLocality = v; }
    qint32 Validity() const { return FValidity; }
    void setValidity(qint32 v) { FValidity = v; }
    QString StateOrProvince() const { return FStateOrProvince; }
    void setStateOrProvince(const QString &v) { FStateOrProvince = v; }
    QString CreatorName() const { return FCreatorName; }
    void setCreatorName(const QString &v) { FCreatorName = v; }
    QString KeyPassword() const { return FKeyPassword; }
    void setKeyPassword(const QString &v) { FKeyPassword = v; }
    QString CountryCode() const { return FCountryCode; }
    void setCountryCode(const QString &v) { FCountryCode = v; }
    QString KeyName() const { return FKeyName; }
    void setKeyName(const QString &v) { FKeyName = v; }

private:
    QString run(const QString &commandLine) const;

    QString fKeyRootPath;
    QString fToolPath;
    QString FKeyPath;
    QString FOrganizational;
    QString FOrganizationalUnit;
    QString FCityOrLocality;
    qint32 FValidity = 25;
    QString FStateOrProvince;
    QString FCreatorName;
    QString FKeyPassword;
    QString FCountryCode;
    QString FKeyName;
};

class TJarSigner {
public:
    TJarSigner();

    // Signs apkFile in place, aligns it into destApk (overwritten) and deletes apkFile.
    // Raises EAppError on any failure.
    void signApkFile(const QString &storeFile, const QString &storePassword,
                     const QString &keyName, const QString &keyPassword,
                     const QString &apkFile, const QString &destApk) const;

    static QString signCommand(const QString &storeFile, const QString &storePassword,
                               const QString &keyName, const QString &keyPassword,
                               const QString &apkFile);
    QString alignCommand(const QString &apkFile, const QString &destApk) const;

    QString ToolPath() const { return fToolPath; }

private:
    QString fToolPath;
};
