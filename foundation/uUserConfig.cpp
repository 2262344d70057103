/*
 * Pairs each of TUser's settings with its stored name and the address of the matching field of
 * this object.
 */
#include "uUserConfig.h"

// Only hands the extensionless path to TConfigUtil. Every field keeps its in-class default until
// the settings are loaded, which main does with LoadConfigs right after constructing.
TUser::TUser(const QString &path)
    : TConfigUtil(path)
{
}

std::vector<TPublishedProperty> TUser::publishedProperties()
{
    // The addresses point into this object, so the list is good only while it lives. Entries
    // follow the header's declaration order, which the header gives as the order of elements in
    // the file, so a new setting goes in both places at the same position. Names are spelled as
    // stored, capitals included.
    return {
        {"loadProjectFile", &loadProjectFile},
        {"saveProjectFile", &saveProjectFile},
        {"loadPackageFile", &loadPackageFile},
        {"savePackageFile", &savePackageFile},
        {"keyStorePath", &keyStorePath},
        {"newKeyStorePath", &newKeyStorePath},
        {"keyStorePassword", &keyStorePassword},
        {"apkPath", &apkPath},
        {"admobPublishId", &admobPublishId},
        {"packageName", &packageName},
        {"PackagePrefix", &PackagePrefix},
        {"ApplicationName", &ApplicationName},
        {"applicationIcon", &applicationIcon},
        {"applicationType", &applicationType},
        {"VersionCode", &VersionCode},
        {"VersionName", &VersionName},
        {"androidSdk", &androidSdk},
        {"musicFile", &musicFile},
        {"musicFolder", &musicFolder},
        {"musicIcon", &musicIcon},
        {"addStaticUrl", &addStaticUrl},
        {"adUrl", &adUrl},
        {"adBarImage", &adBarImage},
        {"gameLogo", &gameLogo},
        {"adPosition", &adPosition},
        {"speed", &speed},
        {"lng_Exit", &lng_Exit},
        {"lng_WantExit", &lng_WantExit},
        {"lng_OK", &lng_OK},
        {"lng_Cancel", &lng_Cancel},
        {"lng_Song", &lng_Song},
        {"lng_Time", &lng_Time},
        {"lng_Difficult", &lng_Difficult},
        {"lng_Record", &lng_Record},
        {"lng_Combo", &lng_Combo},
        {"lng_Accuracy", &lng_Accuracy},
        {"lng_Fraction", &lng_Fraction},
        {"keyupIcon", &keyupIcon},
        {"keydownIcon", &keydownIcon},
        {"backgroundIcon", &backgroundIcon},
    };
}
