/*
 * Copies the template's game files into a destination folder for a package build and checks the
 * template's class-file entries. CopyResources copies the assets and res folders, then
 * resources.arsc, then the class file decrypted as classes.dex, and then the assembly descriptor
 * if there is one. It stops at the first failure, and files already copied stay in place. All
 * paths come from the resource root and fAppFolder, and class entries are looked up in fClasses by
 * index.
 */
#include "uAppResource.h"

#include "AppUtils.h"
#include "ClassFileKey.h"
#include "Rc4.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>

#include <string_view>

bool CopyFileReplacing(const QString &source, const QString &target)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    // QSaveFile writes to a temporary file and replaces the target only on commit, so an existing
    // target survives any failure.
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    char buffer[64 * 1024];
    for (;;) {
        const qint64 n = in.read(buffer, sizeof buffer);
        if (n < 0) {
            out.cancelWriting();
            return false;
        }
        if (n == 0)
            break;
        if (out.write(buffer, n) != n) {
            out.cancelWriting();
            return false;
        }
    }
    return out.commit();
}

namespace {

bool copyTemplateFolder(const QString &root, const QString &destPath, const QString &name)
{
    const QString source = root + name;
    // A missing template folder counts as failure. destPath must end with a separator because the
    // name is appended directly.
    if (!QFileInfo(source).isDir())
        return false;
    return CopyFolder(source, destPath + name);
}

} // namespace

TAppResource::TAppResource(const QString &folder)
    : fResourceRoot(ProgramFolder() + QStringLiteral("Resources/")), fAppFolder(folder)
{
}

QString TAppResource::getRootPath() const
{
    return AddTrailingBackslash(fResourceRoot + fAppFolder);
}

QString TAppResource::ApplicationFolder() const
{
    QString name = fAppFolder;
    // The result is fAppFolder followed by ten random digits from 1 to 8, because bounded excludes
    // its upper limit. Each call gives a new name, and none is stored.
    for (int i = 0; i < 10; ++i)
        name += QChar(u'0' + QRandomGenerator::global()->bounded(1, 9));
    return name;
}

TClassesInfo TAppResource::findEntry(qint32 index) const
{
    // Each entry is taken by value, so the separator rewrite never changes fClasses. When no entry
    // matches, the result is a default entry whose empty INFO_FILE callers treat as not found.
    for (TClassesInfo info : fClasses)
        if (info.INFO_INDEX == index) {
            // Entries may be written with either separator.
            info.INFO_FILE.replace(QLatin1Char('\\'), QLatin1Char('/'));
            return info;
        }
    return TClassesInfo();
}

bool TAppResource::ValidateClasses(qint32 index) const
{
    const TClassesInfo info = findEntry(index);
    if (info.INFO_FILE.isEmpty())
        return false;
    QFile file(getRootPath() + info.INFO_FILE);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QCryptographicHash md5(QCryptographicHash::Md5);
    if (!md5.addData(&file))
        return false;
    // toHex gives lowercase hex and the comparison is case-sensitive, so INFO_MD5 must be
    // lowercase. The hash covers the stored, still encrypted file.
    return QString::fromLatin1(md5.result().toHex()) == info.INFO_MD5;
}

bool TAppResource::DecryptClassFile(const QString &source, const QString &target)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    QByteArray bytes = in.readAll();
    if (in.error() != QFileDevice::NoError)
        return false;
    // RC4 is symmetric, so this same call also encrypts. The key length leaves out the terminator,
    // giving 11 bytes.
    rc4::apply(std::string_view(kClassFileKey, sizeof kClassFileKey - 1),
               reinterpret_cast<std::uint8_t *>(bytes.data()), static_cast<std::size_t>(bytes.size()));
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    if (out.write(bytes) != bytes.size()) {
        out.cancelWriting();
        return false;
    }
    return out.commit();
}

bool TAppResource::CopyGameFolders(const QString &destPath) const
{
    const QString root = getRootPath();
    return copyTemplateFolder(root, destPath, QStringLiteral("assets"))
        && copyTemplateFolder(root, destPath, QStringLiteral("res"));
}

bool TAppResource::CopyResources(const QString &destPath, qint32 index) const
{
    const QString root = getRootPath();
    if (!CopyGameFolders(destPath))
        return false;

    const QString arsc = root + QStringLiteral("resources.arsc");
    if (!QFileInfo(arsc).isFile())
        return false;
    if (!CopyFileReplacing(arsc, destPath + QStringLiteral("resources.arsc")))
        return false;

    const TClassesInfo info = findEntry(index);
    const QString classes = root + info.INFO_FILE;
    if (info.INFO_FILE.isEmpty() || !QFileInfo(classes).isFile())
        return false;
    if (!DecryptClassFile(classes, destPath + QStringLiteral("classes.dex")))
        return false;

    const QString descriptor = root + QStringLiteral("assembly-descriptor.xml");
    // The descriptor is optional; only a failed copy of one that exists fails the build.
    if (QFileInfo(descriptor).isFile())
        return CopyFileReplacing(descriptor, destPath + QStringLiteral("assembly-descriptor.xml"));
    return true;
}
