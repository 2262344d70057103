#pragma once
#include <QByteArray>
#include <QColor>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <map>
#include <string>
#include <zip.h>

namespace testsupport {

// A fresh temporary folder per test, removed afterwards.
class TempDir {
public:
    TempDir();
    QString path() const;                  // without trailing separator
    QString file(const QString &name) const; // path + "/" + name
private:
    QTemporaryDir m_dir;
};

void writeFile(const QString &path, const QByteArray &bytes);
QByteArray readFile(const QString &path);

QString sourceDir();   // repository root
QString programDir();  // <build>/bin

// A program's exit code (-1 when it did not start or crashed) and its output, both streams.
struct ToolRun {
    int exitCode;
    QString output;
};
ToolRun runProgram(const QString &program, const QStringList &args);

// A WAV file around 16-bit little-endian samples (channels interleaved).
QByteArray wavContainer(const QByteArray &pcm16, int rate, int channels = 1);
// A short mono 16-bit 8 kHz WAV of a square wave: a valid song for packages and the game.
QByteArray wavBytes(int milliseconds);

// A picture of one colour in the given format ("PNG", "JPEG").
QByteArray pictureBytes(QColor colour, const char *format, QSize size = {8, 6});

struct ZipEntry {
    QByteArray data;
    zip_uint16_t method;
};
// Every entry of an archive by name; empty when the archive cannot be opened.
std::map<QString, ZipEntry> readZip(const QString &path);

} // namespace testsupport
