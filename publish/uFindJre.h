#pragma once
// Java runtime discovery and the runner every external packaging tool goes through.
#include <QString>
#include <QProcessEnvironment>
#include <QStringList>
#include <QtGlobal>

// Text that starts every Java tool's command line; the archive name follows directly.
// Starts as the runtime on the search path; InitJavaCommand points it at the one
// beside the program.
extern QString JavaCommandPrefix;

// javaPath := program folder + "jre/bin/java". When that runtime exists the prefix
// becomes "\"<javaPath>\" -jar "; otherwise "java -jar " (the runtime on the search path).
void InitJavaCommand(QString &javaPath);

// Splits a command line the way RunCommand does: blanks separate arguments,
// a double quotation mark opens or closes a quoted stretch and is dropped,
// nothing else is special. "" gives an empty argument.
QStringList SplitCommandLine(const QString &commandLine);

// Runs the command line as a child process (no shell: nothing in an argument is
// interpreted), working folder empty = the program folder. Standard output and error
// arrive merged in the order written, decoded by byte-order mark, else as UTF-8.
// Raises EAppError with the system's text when the program cannot be started.
// While the child runs, an application event loop keeps turning.
void RunCommand(const QString &commandLine, quint32 &exitCode,
                const QString &workingFolder, QString &output);

// The environment tools run in. Arguments leave this program as UTF-8 whatever the
// locale; a child that decodes them by a locale of another character set (Java in the
// C locale) turns every letter outside ASCII into the same replacement character, so
// such a locale is replaced by C.UTF-8.
QProcessEnvironment ToolEnvironment();

// RunCommand for the callers that judge a tool by its output alone.
QString RunTool(const QString &commandLine, const QString &workingFolder);

// A value between double quotation marks as it is, without escaping: a quotation mark
// inside ends the quoted stretch early.
QString QuotedArgument(const QString &value);
