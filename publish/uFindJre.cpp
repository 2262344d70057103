#include "uFindJre.h"

#include "AppError.h"
#include "AppUtils.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringDecoder>
#include <QThread>

QString JavaCommandPrefix = QStringLiteral("java -jar ");

void InitJavaCommand(QString &javaPath)
{
    javaPath = ProgramFolder() + QStringLiteral("jre/bin/java");
    // Without the runtime beside the program, the one on the search path still works.
    JavaCommandPrefix = QFileInfo(javaPath).isFile() ? QuotedArgument(javaPath) + QStringLiteral(" -jar ")
                                                     : QStringLiteral("java -jar ");
}

QStringList SplitCommandLine(const QString &commandLine)
{
    QStringList args;
    QString current;
    bool inQuotes = false;
    bool started = false;  // so that "" still yields an (empty) argument
    for (QChar c : commandLine) {
        if (c == QLatin1Char('"')) {
            inQuotes = !inQuotes;
            started = true;
        } else if (!inQuotes && (c == QLatin1Char(' ') || c == QLatin1Char('\t')
                                 || c == QLatin1Char('\r') || c == QLatin1Char('\n'))) {
            if (started) {
                args << current;
                current.clear();
                started = false;
            }
        } else {
            current += c;
            started = true;
        }
    }
    if (started)
        args << current;
    return args;
}

QProcessEnvironment ToolEnvironment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The locale that decides the character type is the first one set of these.
    QString ctype;
    for (const char *name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        ctype = env.value(QString::fromLatin1(name));
        if (!ctype.isEmpty())
            break;
    }
    const QString lower = ctype.toLower();
    if (!lower.contains(QStringLiteral("utf-8")) && !lower.contains(QStringLiteral("utf8")))
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    return env;
}

namespace {

QString decodeOutput(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return QString();
    QStringConverter::Encoding encoding = QStringConverter::Utf8;
    qsizetype skip = 0;
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        skip = 3;
    } else if (bytes.startsWith("\xFF\xFE")) {
        encoding = QStringConverter::Utf16LE;
        skip = 2;
    } else if (bytes.startsWith("\xFE\xFF")) {
        encoding = QStringConverter::Utf16BE;
        skip = 2;
    }
    // Invalid sequences become replacement characters rather than emptying the
    // output: callers look for marker words in it, and empty output reads as success.
    QStringDecoder decoder(encoding, QStringDecoder::Flag::Stateless);
    return decoder.decode(QByteArrayView(bytes).sliced(skip));
}

} // namespace

void RunCommand(const QString &commandLine, quint32 &exitCode,
                const QString &workingFolder, QString &output)
{
    output.clear();
    exitCode = 0;

    const QStringList args = SplitCommandLine(commandLine);
    if (args.isEmpty() || args.first().isEmpty())
        throw EAppError(QStringLiteral("No program to run."));

    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setProcessEnvironment(ToolEnvironment());
    process.setWorkingDirectory(workingFolder.isEmpty() ? ProgramFolder() : workingFolder);
    process.setProgram(args.first());
    process.setArguments(args.mid(1));
    process.start(QIODevice::ReadWrite);
    // The system's text alone ("execvp: No such file or directory") does not say which
    // program was missing.
    if (!process.waitForStarted(-1))
        throw EAppError(args.first() + QStringLiteral(": ") + process.errorString());
    // The hidden child has no one to answer it: a prompt sees end of input instead of hanging.
    process.closeWriteChannel();

    QCoreApplication *app = QCoreApplication::instance();
    if (app && QThread::currentThread() == app->thread()) {
        // Keep the windows responsive while the tool works.
        QEventLoop loop;
        QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
        if (process.state() != QProcess::NotRunning)
            loop.exec();
    }
    // Also when the loop was left early (the application quitting): the output must be whole.
    if (process.state() != QProcess::NotRunning)
        process.waitForFinished(-1);

    exitCode = static_cast<quint32>(process.exitCode());
    output = decodeOutput(process.readAll());
}

QString RunTool(const QString &commandLine, const QString &workingFolder)
{
    quint32 exitCode = 0;
    QString output;
    RunCommand(commandLine, exitCode, workingFolder, output);
    return output;
}

QString QuotedArgument(const QString &value)
{
    return QLatin1Char('"') + value + QLatin1Char('"');
}
