/*
 * Gives tests file and process helpers: a temporary folder per test, whole-file reads and writes
 * that throw on failure, child-process runs with merged output, and builders for WAV and
 * single-colour picture bytes. A reader loads every zip entry into memory together with its
 * compression method. The byte builders compose: wavBytes makes the samples and hands them to
 * wavContainer for the header.
 */
#include "TestSupport.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QtEndian>
#include <stdexcept>

namespace testsupport {

TempDir::TempDir() : m_dir(QDir::tempPath() + "/tunorama-test-XXXXXX")
{
    // Throwing here stops a test before it writes into a folder that does not exist.
    if (!m_dir.isValid())
        throw std::runtime_error("cannot create a temporary folder");
}

QString TempDir::path() const { return m_dir.path(); }

QString TempDir::file(const QString &name) const { return m_dir.path() + "/" + name; }

void writeFile(const QString &path, const QByteArray &bytes)
{
    // Parent folders are created first, so tests can write nested paths such as a/b/c.txt into a
    // fresh TempDir; a short write counts as a failure.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write " + path.toStdString());
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + path.toStdString());
    return f.readAll();
}

QString sourceDir() { return QStringLiteral(TUNORAMA_SOURCE_DIR); }
QString programDir() { return QStringLiteral(TUNORAMA_BIN_DIR); }

ToolRun runProgram(const QString &program, const QStringList &args)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    if (!p.waitForStarted(30000))
        return {-1, program + " did not start"};
    p.waitForFinished(180000);
    // The exit code counts only on a normal exit; a crash maps to -1, the same value as a failed
    // start, so the output is what tells the two apart.
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAll())};
}

QByteArray wavContainer(const QByteArray &pcm16, int rate, int channels)
{
    QByteArray h;
    auto u32 = [&h](quint32 v) { char b[4]; qToLittleEndian(v, b); h.append(b, 4); };
    auto u16 = [&h](quint16 v) { char b[2]; qToLittleEndian(v, b); h.append(b, 2); };
    // Builds the standard 44-byte header: the RIFF size is 36 plus the data length (44 bytes minus
    // the 8 of "RIFF" and the size field), format 1 is PCM, and the byte rate and block align
    // follow from 16-bit samples; e.g. 8000 Hz mono gives 16000 bytes per second and align 2.
    h.append("RIFF"); u32(quint32(36 + pcm16.size())); h.append("WAVEfmt "); u32(16); u16(1); u16(quint16(channels));
    u32(quint32(rate)); u32(quint32(rate * channels * 2)); u16(quint16(channels * 2)); u16(16);
    h.append("data"); u32(quint32(pcm16.size()));
    return h + pcm16;
}

QByteArray wavBytes(int milliseconds)
{
    // For 250 ms this gives 8000*250/1000 = 2000 samples and 4000 bytes; the sign flips every 20
    // samples, a square wave of 8000/40 = 200 Hz at amplitude 3000.
    const int rate = 8000, samples = rate * milliseconds / 1000;
    QByteArray data(samples * 2, 0);
    for (int i = 0; i < samples; ++i)
        qToLittleEndian<qint16>(qint16((i / 20) % 2 ? 3000 : -3000), data.data() + 2 * i);
    return wavContainer(data, rate);
}

QByteArray pictureBytes(QColor colour, const char *format, QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    // Encodes in memory through a QBuffer, so no file is involved; format is an image format name
    // Qt knows, such as "PNG".
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

std::map<QString, ZipEntry> readZip(const QString &path)
{
    std::map<QString, ZipEntry> entries;
    int error = 0;
    zip_t *archive = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error);
    if (!archive)
        return entries;
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        zip_stat_index(archive, zip_uint64_t(i), 0, &st);
        // Each buffer is sized from the uncompressed size and filled by zip_fread, so data holds
        // the decompressed bytes while method keeps how the archive stored the entry; tests can
        // check both content and stored-versus-deflated.
        ZipEntry e{QByteArray(qsizetype(st.size), 0), st.comp_method};
        // Zero-length entries skip opening and keep an empty array.
        if (st.size > 0) {
            zip_file_t *f = zip_fopen_index(archive, zip_uint64_t(i), 0);
            zip_fread(f, e.data.data(), st.size);
            zip_fclose(f);
        }
        // Entries are keyed by name, so a name that occurs twice keeps the last entry read.
        entries[QString::fromUtf8(st.name)] = e;
    }
    zip_close(archive);
    return entries;
}

} // namespace testsupport
