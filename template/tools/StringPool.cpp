/*
 * Reads and writes the string pool chunk. The chunk is a little-endian header (type, header size,
 * chunk size, string count, style count, flags, strings start, styles start), then one 32-bit
 * offset per string, then the string data. readStringPool finds each string through the offset
 * table, which begins at the header size, and decodes it as UTF-8 or UTF-16 according to the flag.
 * writeStringPool lays out the same structure with a fixed header and no styles, so strings and an
 * encoding read from one pool can be written back. Every failure is thrown as std::runtime_error
 * through fail.
 */
#include "StringPool.h"

#include <stdexcept>

namespace {

constexpr quint16 kStringPoolType = 0x0001;
constexpr quint32 kUtf8Flag = 0x100;

[[noreturn]] void fail(const QString &why)
{
    throw std::runtime_error(why.toStdString());
}

// Little-endian: the low byte goes first, as the chunk format stores every field.
void append16(QByteArray &b, quint16 v)
{
    b.append(char(v & 0xff));
    b.append(char(v >> 8));
}

void append32(QByteArray &b, quint32 v)
{
    append16(b, quint16(v & 0xffff));
    append16(b, quint16(v >> 16));
}

// UTF-8 pools store lengths in one byte, or two with the high bit set.
void appendLength8(QByteArray &b, qsizetype n)
{
    // Two bytes carry 15 bits, so 0x7fff (32767) is the largest length that fits.
    if (n > 0x7fff)
        fail(QStringLiteral("string too long for the pool"));
    // Example: 300 is 0x12C, written as 0x81 then 0x2C; the reader masks off 0x80 and rebuilds (1
    // << 8) | 0x2C = 300.
    if (n > 0x7f)
        b.append(char(0x80 | (n >> 8)));
    b.append(char(n & 0xff));
}

} // namespace

quint16 readU16(const QByteArray &b, qsizetype at)
{
    // The check covers both bytes, and readU32 inherits it because it reads through two readU16
    // calls.
    if (at < 0 || at + 2 > b.size())
        fail(QStringLiteral("truncated file (offset %1)").arg(at));
    return quint16(quint8(b[at])) | quint16(quint8(b[at + 1])) << 8;
}

quint32 readU32(const QByteArray &b, qsizetype at)
{
    return quint32(readU16(b, at)) | quint32(readU16(b, at + 2)) << 16;
}

void writeU32(QByteArray &b, qsizetype at, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = char((v >> (8 * i)) & 0xff);
}

StringPool readStringPool(const QByteArray &b, qsizetype pool)
{
    if (readU16(b, pool) != kStringPoolType)
        fail(QStringLiteral("no string pool at offset %1").arg(pool));
    StringPool out;
    out.size = readU32(b, pool + 4);
    const quint32 count = readU32(b, pool + 8);
    const quint32 styles = readU32(b, pool + 12);
    const quint32 flags = readU32(b, pool + 16);
    const quint32 stringsStart = readU32(b, pool + 20);
    // Offsets in the table are counted from the header size read from the chunk, not from a fixed
    // 28, so pools with longer headers are read as well.
    const quint16 headerSize = readU16(b, pool + 2);
    if (styles != 0)
        fail(QStringLiteral("styled strings are not expected here"));
    if (pool + out.size > b.size())
        fail(QStringLiteral("the string pool runs past the end"));
    out.utf8 = flags & kUtf8Flag;
    for (quint32 i = 0; i < count; ++i) {
        // Each table entry is relative to stringsStart, which is itself relative to the chunk
        // start.
        qsizetype at = pool + stringsStart + readU32(b, pool + headerSize + 4 * qsizetype(i));
        if (out.utf8) {
            auto len8 = [&]() {
                if (at >= b.size())
                    fail(QStringLiteral("string %1 runs past the end").arg(i));
                quint32 n = quint8(b[at++]);
                if (n & 0x80) {
                    if (at >= b.size())
                        fail(QStringLiteral("string %1 runs past the end").arg(i));
                    n = ((n & 0x7f) << 8) | quint8(b[at++]);
                }
                return n;
            };
            // The first length counts UTF-16 units and is skipped. The second is the byte count
            // actually decoded, and the trailing NUL is not read.
            len8(); // length in UTF-16 units
            const quint32 bytes = len8();
            if (at + bytes > b.size())
                fail(QStringLiteral("string %1 runs past the end").arg(i));
            out.strings << QString::fromUtf8(b.mid(at, bytes));
        } else {
            quint32 n = readU16(b, at);
            at += 2;
            // With the high bit set, the 15 low bits of the first unit become the high half of the
            // length and the next unit becomes the low half.
            if (n & 0x8000) {
                n = ((n & 0x7fff) << 16) | readU16(b, at);
                at += 2;
            }
            if (at + 2 * qsizetype(n) > b.size())
                fail(QStringLiteral("string %1 runs past the end").arg(i));
            QString s;
            for (quint32 k = 0; k < n; ++k)
                s += QChar(readU16(b, at + 2 * k));
            out.strings << s;
        }
    }
    return out;
}

QByteArray writeStringPool(const QStringList &strings, bool utf8)
{
    QByteArray data;
    QList<quint32> offsets;
    for (const QString &s : strings) {
        // Offsets are relative to the start of the string data, which is where the header's
        // strings start field points.
        offsets << quint32(data.size());
        if (utf8) {
            const QByteArray bytes = s.toUtf8();
            // The first length is in UTF-16 units (QString::size) and the second in UTF-8 bytes,
            // the same order in which readStringPool skips one and uses the other.
            appendLength8(data, s.size());
            appendLength8(data, bytes.size());
            data.append(bytes);
            data.append('\0');
        } else {
            // Example: 40000 units (0x9C40) are written as 0x8000 then 0x9C40, which the reader
            // turns back into 40000.
            if (s.size() > 0x7fff) {
                append16(data, quint16(0x8000 | (s.size() >> 16)));
                append16(data, quint16(s.size() & 0xffff));
            } else {
                append16(data, quint16(s.size()));
            }
            for (QChar c : s)
                append16(data, c.unicode());
            append16(data, 0);
        }
    }
    // Padding the data to a multiple of four keeps the chunk size 4-byte aligned.
    while (data.size() % 4)
        data.append('\0');
    // Two 16-bit fields and six 32-bit ones: 2*2 + 6*4 = 28 bytes.
    const quint32 headerSize = 28;
    QByteArray pool;
    append16(pool, kStringPoolType);
    append16(pool, quint16(headerSize));
    // Example: a single UTF-8 string "ab" gives the data 02 02 'a' 'b' 00, padded to 8 bytes, so
    // the chunk size is 28 + 4 + 8 = 40 and the strings start at 32.
    append32(pool, quint32(headerSize + 4 * strings.size() + data.size()));
    append32(pool, quint32(strings.size()));
    append32(pool, 0); // styles
    append32(pool, utf8 ? kUtf8Flag : 0);
    append32(pool, quint32(headerSize + 4 * strings.size()));
    // Styles start, left at zero because no style data follows.
    append32(pool, 0);
    for (quint32 o : offsets)
        append32(pool, o);
    pool.append(data);
    return pool;
}
