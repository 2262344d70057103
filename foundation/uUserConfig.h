#pragma once
// The author's settings, kept across runs in UserConfig.xml. Callers own one
// TUser and pass it by reference.
#include "ConfigUtil.h"

class TUser : public TConfigUtil {
public:
    // path is without extension (e.g. getDocumentPath() + "UserConfig").
    explicit TUser(const QString &path);
    // Defaults only, bound to no file.
    TUser() = default;

    std::vector<TPublishedProperty> publishedProperties() override;

    // Declaration order is the order of the elements in the file.
    QString loadProjectFile;
    QString saveProjectFile;
    QString loadPackageFile;
    QString savePackageFile;
    QString keyStorePath;
    QString newKeyStorePath;
    QString keyStorePassword;
    QString apkPath;
    QString admobPublishId;
    QString packageName;
    QString PackagePrefix = QStringLiteral("com.vexlo.musicgame");
    QString ApplicationName = QStringLiteral("New game");
    QString applicationIcon;
    int applicationType = 0;
    int VersionCode = 1;
    QString VersionName = QStringLiteral("1.0");
    QString androidSdk;
    QString musicFile;
    QString musicFolder;
    QString musicIcon;
    bool addStaticUrl = false;
    QString adUrl;
    QString adBarImage;
    QString gameLogo;
    QString adPosition = QStringLiteral("bottom");
    int speed = 150;
    QString lng_Exit;
    QString lng_WantExit;
    QString lng_OK;
    QString lng_Cancel;
    QString lng_Song;
    QString lng_Time;
    QString lng_Difficult;
    QString lng_Record;
    QString lng_Combo;
    QString lng_Accuracy;
    QString lng_Fraction;
    QString keyupIcon;
    QString keydownIcon;
    QString backgroundIcon;
};
