#pragma once
// Free-standing file, path and text routines shared by every unit.
// None of them keeps state (except the program-folder override for tests).
#include <QString>
#include <QStringList>
#include <string_view>

// Folders. Folder paths handed around carry a trailing separator.
QString AddTrailingBackslash(const QString &path);   // appends "/" unless it ends in "/" or "\"
QString GetMyDocumentsFolder();                       // the user's documents folder + "/"
QString getDocumentPath();                            // documents + "vexlo/Tunorama/" (not created)
QString GetTempFolder();                              // the system temporary folder + "/"
QString ProgramFolder();                              // folder of the running executable + "/"
void SetProgramFolder(const QString &folder);         // override (tests); empty text clears it

// File name of a path without its extension; splits after the last "/", "\" or ":".
QString GetBaseFileName(const QString &path);

// Copies a folder tree (".svn" entries left out, hidden files included); false when a file copy failed.
bool CopyFolder(const QString &source, const QString &destination);
// Deletes a folder with everything in it; true when the folder itself is gone.
bool DeleteFolder(const QString &path);
// Opens a document, address or program with the desktop; the outcome is not checked.
void ShellOpen(const QString &item, const QString &parameters);

// Numbers as text, always with "." as the decimal separator whatever the locale.
bool IsNumberText(const QString &text);
bool IsNumberText(std::string_view text);
double TextToFloat(const QString &text);
double TextToFloat(std::string_view text);            // no allocation: for hot readers
QString FloatToText(double value, int minLength, int decimals);
// Writes the same text as above into out (no terminator); returns its length.
// out must hold at least max(minLength, 40) + decimals characters.
int FloatToText(double value, int minLength, int decimals, char *out);

// Names typed by the author.
QString RemoveInvalidFileChars(const QString &text);
bool IsValidPathText(const QString &text);
void SplitString(const QString &text, const QString &separator, QStringList *list);
QString NumberToLetters(qint32 number);
QString MakeRandomName();

// "major.minor.patch " followed by "Beta" for a pre-release build.
QString GetVersionText();
