#pragma once
// Reading and writing the string pool chunk shared by binary XML and resources.arsc.
#include <QByteArray>
#include <QStringList>

struct StringPool {
    QStringList strings;
    bool utf8 = false;
    qsizetype size = 0; // bytes of the chunk as read
};

// Throws std::runtime_error for a broken or styled pool.
StringPool readStringPool(const QByteArray &bytes, qsizetype at);
// Unsorted, without styles.
QByteArray writeStringPool(const QStringList &strings, bool utf8);

quint16 readU16(const QByteArray &b, qsizetype at);
quint32 readU32(const QByteArray &b, qsizetype at);
void writeU32(QByteArray &b, qsizetype at, quint32 v);
