/*
 * Builds the command lines for the Java key-store tool, the jar signer and the alignment tool,
 * runs each through RunTool with the Tools folder as working folder, and judges every run only by
 * marker words in its merged output, never by exit code. TKeyTool keeps the owner fields and
 * password of a key to create, and answers store and key password checks and alias listings for an
 * existing store. TJarSigner signs an unsigned package in place, aligns it into the destination
 * and then deletes the unsigned file.
 */
#include "uKeyTool.h"

#include "AppError.h"
#include "AppUtils.h"
#include "uFindJre.h"
#include "uLanguage.h"

#include <QDir>
#include <QFile>
#include <QVariantList>

namespace {

// Any tool output containing this word counts as a failure, whatever the tool's exit code.
const QString kException = QStringLiteral("Exception");

} // namespace

// ---- TKeyTool -------------------------------------------------------------

TKeyTool::TKeyTool()
    : fKeyRootPath(AddTrailingBackslash(getDocumentPath() + QStringLiteral("Keys"))),
      fToolPath(ProgramFolder() + QStringLiteral("Tools/"))
{
    // Creates the Keys folder under the documents path, along with any missing parents.
    QDir().mkpath(fKeyRootPath);
}

// RunTool drops the exit code, so the callers see nothing but the output text.
QString TKeyTool::run(const QString &commandLine) const
{
    return RunTool(commandLine, fToolPath);
}

QString TKeyTool::ownerName() const
{
    // Pairs are separated by single spaces and followed by one trailing space, with no commas:
    // with CreatorName "Ann" and CountryCode "US" the text starts "CN = Ann OU = " and ends "C =
    // US ".
    return QStringLiteral("CN = ") + FCreatorName + QLatin1Char(' ')
         + QStringLiteral("OU = ") + FOrganizationalUnit + QLatin1Char(' ')
         + QStringLiteral("O = ") + FOrganizational + QLatin1Char(' ')
         + QStringLiteral("L = ") + FCityOrLocality + QLatin1Char(' ')
         + QStringLiteral("ST = ") + FStateOrProvince + QLatin1Char(' ')
         + QStringLiteral("C = ") + FCountryCode + QLatin1Char(' ');
}

QString TKeyTool::createKeyCommand() const
{
    // Validity counts years and is widened to 64 bits before the multiplication; the default 25
    // gives "-validity 9125". The store and the key get the same password.
    return JavaCommandPrefix + QStringLiteral("KeyTool.jar")
         + QStringLiteral("  -genkey -v -keystore ") + QuotedArgument(FKeyPath)
         + QStringLiteral(" -alias ") + QuotedArgument(FKeyName)
         + QStringLiteral(" -keyalg RSA -keysize 2048 -validity ") + QString::number(qint64(FValidity) * 365)
         + QStringLiteral(" -keypass ") + QuotedArgument(FKeyPassword)
         + QStringLiteral(" -storepass ") + QuotedArgument(FKeyPassword)
         + QStringLiteral(" -dname ") + QuotedArgument(ownerName());
}

void TKeyTool::CreateKey()
{
    // The alias is always taken from the lower-cased base name of KeyPath, replacing any KeyName
    // set earlier.
    FKeyName = GetBaseFileName(FKeyPath).toLower();
    const QString output = run(createKeyCommand());
    // Raises with the whole output, so the user sees the tool's own message.
    if (output.contains(kException))
        throw EAppError(output);
}

QString TKeyTool::listCommand(const QString &name, const QString &password)
{
    return JavaCommandPrefix + QStringLiteral("KeyTool.jar")
         + QStringLiteral(" -list -keystore ") + QuotedArgument(name)
         + QStringLiteral(" -storepass ") + QuotedArgument(password);
}

QString TKeyTool::keyPasswordCommand(const QString &name, const QString &password,
                                     const QString &key, const QString &keypass)
{
    // Tests a key password by asking the tool to change it to the same value (-new gets keypass),
    // so a successful check leaves the store as it was.
    return JavaCommandPrefix + QStringLiteral("KeyTool.jar")
         + QStringLiteral(" -keypasswd -alias ") + QuotedArgument(key)
         + QStringLiteral(" -keypass ") + QuotedArgument(keypass)
         + QStringLiteral(" -new ") + QuotedArgument(keypass)
         + QStringLiteral(" -storepass ") + QuotedArgument(password)
         + QStringLiteral(" -keystore ") + QuotedArgument(name);
}

bool TKeyTool::ValidateStorePassword(const QString &name, const QString &password) const
{
    // The listing fails with an exception when the store password does not open the store.
    return !run(listCommand(name, password)).contains(kException);
}

bool TKeyTool::ValidateKeyPassword(const QString &name, const QString &password,
                                   const QString &key, const QString &keypass) const
{
    return !run(keyPasswordCommand(name, password, key, keypass)).contains(kException);
}

void TKeyTool::GetKeyList(const QString &name, const QString &password, QStringList *keys) const
{
    // A null list makes this return at once, without running the tool; aliases are appended to
    // whatever the list already holds.
    if (!keys)
        return;
    const QString output = run(listCommand(name, password));
    // Java tools here end lines with a bare line feed; splitting only at "\r\n" would glue
    // the whole listing into one line and return its header as an alias.
    QStringList lines;
    SplitString(output, QStringLiteral("\n"), &lines);
    for (QString line : lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        // Each line holding a comma contributes the text before its first comma; lines without
        // one, such as headers and blank lines, are skipped.
        const qsizetype comma = line.indexOf(QLatin1Char(','));
        if (comma >= 0)
            keys->append(line.left(comma));
    }
}

// ---- TJarSigner -----------------------------------------------------------

TJarSigner::TJarSigner()
    : fToolPath(ProgramFolder() + QStringLiteral("Tools/"))
{
}

QString TJarSigner::signCommand(const QString &storeFile, const QString &storePassword,
                                const QString &keyName, const QString &keyPassword,
                                const QString &apkFile)
{
    // No separate output file is named, so the package is signed in place; the archive comes
    // before the alias, which is the last argument.
    return JavaCommandPrefix + QStringLiteral("JarSigner.jar")
         + QStringLiteral(" -verbose -keystore ") + QuotedArgument(storeFile)
         + QStringLiteral(" -storepass ") + QuotedArgument(storePassword)
         + QStringLiteral(" -keypass ") + QuotedArgument(keyPassword)
         + QLatin1Char(' ') + QuotedArgument(apkFile)
         + QLatin1Char(' ') + QuotedArgument(keyName);
}

QString TJarSigner::alignCommand(const QString &apkFile, const QString &destApk) const
{
    // The alignment tool runs directly by its path in the Tools folder, not through Java; -f lets
    // it overwrite destApk and 4 is the alignment in bytes.
    return QuotedArgument(fToolPath + QStringLiteral("zipalign"))
         + QStringLiteral(" -f -v 4 ") + QuotedArgument(apkFile)
         + QLatin1Char(' ') + QuotedArgument(destApk);
}

void TJarSigner::signApkFile(const QString &storeFile, const QString &storePassword,
                             const QString &keyName, const QString &keyPassword,
                             const QString &apkFile, const QString &destApk) const
{
    // Checked first so the error names the missing package rather than quoting the tool.
    if (!QFile::exists(apkFile))
        throw EAppError(QStringLiteral("File \"") + apkFile + QStringLiteral("\" not exists."));

    const QString signOutput = RunTool(
        signCommand(storeFile, storePassword, keyName, keyPassword, apkFile), fToolPath);
    // Output mentioning "jarsigner" is treated as a failure just like output containing
    // "Exception".
    if (signOutput.contains(kException) || signOutput.contains(QStringLiteral("jarsigner")))
        throw EAppError(signOutput);

    const QString alignOutput = RunTool(alignCommand(apkFile, destApk), fToolPath);
    // Older alignment tools misspell their success word; current ones spell it right.
    if (!alignOutput.contains(QStringLiteral("succesful"))
        && !alignOutput.contains(QStringLiteral("successful")))
        throw EAppError(FormatMessage(102, QVariantList{apkFile, alignOutput}));

    // Reached only after both signing and alignment succeeded, so any failure leaves the signed or
    // unsigned package behind; the result of the removal is not checked.
    QFile::remove(apkFile);
}
