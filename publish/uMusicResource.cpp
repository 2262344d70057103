#include "uMusicResource.h"

#include "PulsoraTemplate.h"

TPulsoraAdmobResource::TPulsoraAdmobResource()
    : TAppResource(QStringLiteral("Pulsora"))
{
    TClassesInfo classes;
    classes.INFO_INDEX = 1;
    classes.INFO_MD5 = QString::fromLatin1(kPulsoraClassesMd5);
    classes.INFO_FILE = QString::fromLatin1(kPulsoraClassesFile);
    fClasses.append(classes);

    // Where the template's binary manifest keeps what the manifest tool rewrites.
    fPackageIndex = 17;
    fVersionNameIndex = 18;
    fAppIndex = 21;
    fShowIndex = 24;
    fVersionCodePosition = 1736;
}
