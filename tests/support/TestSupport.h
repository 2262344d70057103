#pragma once
#include <QString>
#include <QTemporaryDir>
#include <string>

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

} // namespace testsupport
