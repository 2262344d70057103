#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <stdexcept>

namespace testsupport {

TempDir::TempDir() : m_dir(QDir::tempPath() + "/tunorama-test-XXXXXX")
{
    if (!m_dir.isValid())
        throw std::runtime_error("cannot create a temporary folder");
}

QString TempDir::path() const { return m_dir.path(); }

QString TempDir::file(const QString &name) const { return m_dir.path() + "/" + name; }

void writeFile(const QString &path, const QByteArray &bytes)
{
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

} // namespace testsupport
