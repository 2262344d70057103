/*
 * Provides path and folder helpers, folder copying and deletion through std::filesystem,
 * locale-independent conversion between numbers and text, and small naming helpers. QString paths
 * cross into std::filesystem through toFsPath and come back through fromFsName, both using QFile's
 * file-name encoding. CopyFolder and copyEntries call each other to walk a tree, and DeleteFolder
 * recurses on itself. TextToFloat tries the allocation-free quickDecimal path first and falls back
 * to a checked parse gated by IsNumberText. The only shared state is the program-folder override
 * read by ProgramFolder.
 */
#include "AppUtils.h"

#include "Version.h"

#include <QCoreApplication>
#include <QDate>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTime>
#include <QUrl>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// A function-local static is created on first use, so the override is ready whichever unit touches
// it first; empty text means no override.
QString &programFolderOverride()
{
    static QString folder;
    return folder;
}

fs::path toFsPath(const QString &path)
{
    // Qt's file-name encoding is used so that std::filesystem sees the same bytes Qt would pass to
    // the system; fromFsName applies the reverse mapping.
    const QByteArray encoded = QFile::encodeName(path);
    return fs::path(std::string(encoded.constData(), size_t(encoded.size())));
}

QString fromFsName(const fs::path &name)
{
    // Binding native() to a std::string relies on the narrow native path type of POSIX systems,
    // matching the /proc lookup in ProgramFolder.
    const std::string &s = name.native();
    return QFile::decodeName(QByteArray(s.data(), qsizetype(s.size())));
}

// Without trailing separators, so that a link named with a final "/" is not followed.
QString stripSeparators(const QString &path)
{
    QString clean = path;
    // The size check keeps a lone "/" so the root never becomes empty text; for example, "a/b//"
    // becomes "a/b".
    while (clean.size() > 1 && (clean.endsWith(u'/') || clean.endsWith(u'\\')))
        clean.chop(1);
    return clean;
}

// Trims characters up to the blank, as the number reader has always done.
std::string_view trimmed(std::string_view s)
{
    // Bytes are compared unsigned, so tabs, newlines and other control bytes are trimmed, but
    // bytes above 127 are kept.
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ')
        s.remove_prefix(1);
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ')
        s.remove_suffix(1);
    return s;
}

bool allDigits(std::string_view s)
{
    // Empty input yields true, so callers that need at least one digit check emptiness themselves.
    return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A decimal whole number with an optional leading sign; false when it is not one.
bool parseWhole(std::string_view s, double *value)
{
    bool negative = false;
    if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    // A bare sign such as "-" or "+" leaves s empty and fails here.
    if (s.empty() || !allDigits(s))
        return false;
    double v = 0;
    // Every character is known to be a digit, so from_chars consumes the whole range; "-0" gives
    // -0.0 through the negation below.
    std::from_chars(s.data(), s.data() + s.size(), v);
    *value = negative ? -v : v;
    return true;
}

// Texts that fail IsNumberText have no business being converted; only ASCII can pass.
template <typename F>
auto withLatin1(const QString &text, F f)
{
    char stack[64];
    // Texts of up to 64 characters go through a stack buffer without allocating, while longer ones
    // use a QByteArray. Non-ASCII characters become 0x7f, which both number checks reject.
    if (text.size() <= qsizetype(sizeof stack)) {
        qsizetype n = 0;
        for (QChar c : text)
            stack[n++] = c.unicode() < 128 ? char(c.unicode()) : '\x7f';
        return f(std::string_view(stack, size_t(n)));
    }
    QByteArray bytes;
    bytes.reserve(text.size());
    for (QChar c : text)
        bytes.append(c.unicode() < 128 ? char(c.unicode()) : '\x7f');
    return f(std::string_view(bytes.constData(), size_t(bytes.size())));
}

// The forward declaration is needed because copyEntries and CopyFolder call each other.
void copyEntries(const fs::path &source, const fs::path &destination, bool *ok);

} // namespace

QString AddTrailingBackslash(const QString &path)
{
    // Empty text stays empty rather than becoming "/", which would name the root.
    if (path.isEmpty() || path.endsWith(u'/') || path.endsWith(u'\\'))
        return path;
    return path + u'/';
}

QString GetMyDocumentsFolder()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // The home folder is used when Qt reports no documents location.
    if (folder.isEmpty())
        folder = QDir::homePath();
    return AddTrailingBackslash(folder);
}

QString getDocumentPath()
{
    return GetMyDocumentsFolder() + QStringLiteral("vexlo/Tunorama/");
}

QString GetTempFolder()
{
    return AddTrailingBackslash(QDir::tempPath());
}

QString ProgramFolder()
{
    // The lookup order is the override, then Qt's application folder, then the /proc/self/exe link
    // (usable before a QCoreApplication exists), then the current directory.
    const QString &over = programFolderOverride();
    if (!over.isEmpty())
        return AddTrailingBackslash(over);
    if (QCoreApplication::instance())
        return AddTrailingBackslash(QCoreApplication::applicationDirPath());
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec)
        return AddTrailingBackslash(QDir::currentPath());
    return AddTrailingBackslash(fromFsName(exe.parent_path()));
}

void SetProgramFolder(const QString &folder)
{
    programFolderOverride() = folder;
}

QString GetBaseFileName(const QString &path)
{
    qsizetype start = 0;
    // The scan runs backwards to the last separator, and ":" counts as one. For example,
    // "dir/a.b.txt" gives "a.b", "C:x.txt" gives "x", and ".hidden" gives empty text because its
    // only dot is at position 0.
    for (qsizetype i = path.size() - 1; i >= 0; --i) {
        const QChar c = path.at(i);
        if (c == u'/' || c == u'\\' || c == u':') {
            start = i + 1;
            break;
        }
    }
    const QString name = path.mid(start);
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot < 0 ? name : name.left(dot);
}

bool DeleteFolder(const QString &path)
{
    // Separators are stripped first so that a link given as "link/" is examined as the link
    // itself.
    const fs::path folder = toFsPath(stripSeparators(path));
    std::error_code ec;
    // A link is never followed: deleting must not reach into what it points to.
    if (!fs::is_directory(fs::symlink_status(folder, ec)))
        return false;
    fs::directory_iterator it(folder, ec);
    if (!ec) {
        // Any error ends the loop; the final remove of the non-empty folder then fails, so the
        // function returns false.
        for (; it != fs::directory_iterator(); it.increment(ec)) {
            const fs::path entry = it->path();
            // symlink_status makes a link to a folder count as a plain entry, so it is removed as
            // a link rather than recursed into.
            const fs::file_status st = fs::symlink_status(entry, ec);
            if (ec)
                break;
            if (fs::is_directory(st)) {
                if (!DeleteFolder(fromFsName(entry)))
                    break;
            } else if (!fs::remove(entry, ec) || ec) {
                break;
            }
        }
    }
    std::error_code removeError;
    // The result is true only when this last removal succeeds, so a partly emptied folder yields
    // false.
    return fs::remove(folder, removeError) && !removeError;
}

namespace {

void copyEntries(const fs::path &source, const fs::path &destination, bool *ok)
{
    std::error_code ec;
    fs::directory_iterator it(source, ec);
    // A source that cannot be listed returns without changing *ok.
    if (ec)
        return;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        const fs::path name = it->path().filename();
        // ".svn" is skipped at every level because subfolders are copied through CopyFolder, which
        // comes back here.
        if (name == ".svn")
            continue;
        const fs::path from = it->path();
        const fs::path to = destination / name;
        std::error_code stError;
        const fs::file_status st = fs::symlink_status(from, stError);
        std::error_code dstError;
        // The destination's own status, without following links, decides what has to be cleared
        // first.
        const fs::file_status dst = fs::symlink_status(to, dstError);
        if (fs::is_directory(st)) {
            // An existing destination folder is deleted first, so the copied tree replaces it
            // rather than merging with it.
            if (fs::is_directory(dst))
                DeleteFolder(fromFsName(to));
            CopyFolder(fromFsName(from), fromFsName(to));
            continue;
        }
        // is_symlink also catches dangling links, for which exists() reports false.
        if (fs::exists(dst) || fs::is_symlink(dst)) {
            std::error_code rmError;
            fs::remove(to, rmError);
        }
        std::error_code copyError;
        // Links are copied as links, not as the files they point to.
        if (fs::is_symlink(st))
            fs::copy_symlink(from, to, copyError);
        else
            fs::copy_file(from, to, fs::copy_options::overwrite_existing, copyError);
        // The first failed copy ends this level and marks the whole operation as failed.
        if (copyError) {
            *ok = false;
            return;
        }
    }
}

} // namespace

bool CopyFolder(const QString &source, const QString &destination)
{
    const fs::path from = toFsPath(stripSeparators(source));
    const fs::path to = toFsPath(stripSeparators(destination));
    std::error_code ec;
    // A destination inside the source would be copied into itself without end.
    const QString realFrom = fromFsName(fs::weakly_canonical(from, ec));
    const QString realTo = fromFsName(fs::weakly_canonical(to, ec));
    // The trailing separator in the prefix test keeps "/a/bc" from counting as inside "/a/b".
    if (!ec && fs::is_directory(from, ec)
        && (realTo == realFrom || realTo.startsWith(AddTrailingBackslash(realFrom))))
        return false;
    ec.clear();
    // Missing parents are created too; if creation fails, the file copies below fail and set ok to
    // false.
    fs::create_directories(to, ec);
    bool ok = true;
    copyEntries(from, to, &ok);
    return ok;
}

void ShellOpen(const QString &item, const QString &parameters)
{
    QString workFolder = ProgramFolder();
    // chop removes the trailing separator that ProgramFolder always adds.
    workFolder.chop(1);
    const QFileInfo info(item);
    // Executable files are started directly with the parameters split shell-style; any other item
    // is opened as a URL and the parameters go unused.
    if (info.isFile() && info.isExecutable()) {
        QProcess::startDetached(item, QProcess::splitCommand(parameters), workFolder);
        return;
    }
    // AssumeLocalFile resolves a relative name against the program folder instead of treating it
    // as a web address.
    const QUrl url = QUrl::fromUserInput(item, workFolder, QUrl::AssumeLocalFile);
    // The desktop services need a GUI application object; without one ask xdg-open.
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        QDesktopServices::openUrl(url);
    else
        QProcess::startDetached(QStringLiteral("xdg-open"), {url.toString()}, workFolder);
}

bool IsNumberText(std::string_view text)
{
    const std::string_view s = trimmed(text);
    // Only the first "-" must come first, and later ones pass the character loop. So "-1-2" is
    // accepted, as are "", "." and "-".
    const size_t minus = s.find('-');
    if (minus != std::string_view::npos && minus > 0)
        return false;
    bool seenPoint = false;
    for (char c : s) {
        if (c == '.') {
            if (seenPoint)
                return false;
            seenPoint = true;
        } else if (c != '-' && (c < '0' || c > '9')) {
            return false;
        }
    }
    return true;
}

bool IsNumberText(const QString &text)
{
    // Non-ASCII characters reach the check as 0x7f and fail it.
    return withLatin1(text, [](std::string_view s) { return IsNumberText(s); });
}

namespace {

// Plain "123.4" texts of up to 15 digits: the digits form an exact integer below 2^53
// and one division by an exact power of ten rounds correctly, as a full conversion would.
bool quickDecimal(std::string_view s, double *value)
{
    static constexpr double kPow10[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};
    // The quick path accepts no sign or blanks. More than 16 characters cannot be 15 digits plus
    // one point.
    if (s.empty() || s.size() > 16)
        return false;
    quint64 digits = 0;
    int count = 0;
    int fraction = -1;
    for (char c : s) {
        if (c >= '0' && c <= '9') {
            digits = digits * 10 + quint64(c - '0');
            ++count;
            if (fraction >= 0)
                ++fraction;
        } else if (c == '.' && fraction < 0) {
            fraction = 0;
        } else {
            return false;
        }
    }
    // Leading zeros count toward the 15 digits, and kPow10 limits the fraction to 9 digits. For
    // example, "12.50" gives digits 1250 and fraction 2, so 1250 / 100 = 12.5.
    if (count == 0 || count > 15 || fraction > 9)
        return false;
    *value = fraction > 0 ? double(digits) / kPow10[fraction] : double(digits);
    return true;
}

} // namespace

double TextToFloat(std::string_view text)
{
    double quick = 0;
    if (quickDecimal(text, &quick))
        return quick;
    // A text that IsNumberText rejects reads as 0.
    if (!IsNumberText(text))
        return 0;
    const std::string_view s = trimmed(text);
    const size_t point = s.find('.');
    if (point == std::string_view::npos) {
        double whole = 0;
        // Without a point the text must be a whole number; "" and "-" read as 0 because parseWhole
        // rejects them.
        return parseWhole(s, &whole) ? whole : 0;
    }
    const std::string_view intPart = s.substr(0, point);
    // Only the first nine fraction digits are read, so "0.1234567891" reads as 0.123456789.
    const std::string_view fracPart = s.substr(point + 1, 9);
    // Any "-" anywhere makes the result negative.
    const bool negative = s.find('-') != std::string_view::npos;
    double value = 0;
    const std::string_view intDigits = !intPart.empty() && intPart.front() == '-' ? intPart.substr(1) : intPart;
    // A sign inside the fraction, as in "1.-5", fails allDigits and takes the fallback below, as
    // does an integer part too long for buf.
    if (allDigits(intDigits) && allDigits(fracPart)) {
        // The usual case: convert "int.frac" in one correctly rounded step.
        char buf[400];
        if (intDigits.size() + fracPart.size() + 2 <= sizeof buf) {
            size_t n = 0;
            // The leading "0" keeps texts with no integer digits valid. For example, "-.5" becomes
            // "0.5" and then -0.5, and "3." becomes "03.0".
            buf[n++] = '0';
            std::memcpy(buf + n, intDigits.data(), intDigits.size());
            n += intDigits.size();
            buf[n++] = '.';
            std::memcpy(buf + n, fracPart.data(), fracPart.size());
            n += fracPart.size();
            if (fracPart.empty())
                buf[n++] = '0';
            std::from_chars(buf, buf + n, value);
            // An integer part that is only "-" or empty counts as zero.
            return negative ? -value : value;
        }
    }
    // Odd texts such as "-1.-5": the parts are read separately, as they always were.
    double whole = 0;
    // For example, "-1.-5" gives whole -1 and fracPart "-5" of size 2, so the value is 1 + (-5 /
    // 100) = 0.95, returned as -0.95.
    if (!parseWhole(intPart, &whole))
        whole = 0;
    double fraction = 0;
    if (!parseWhole(fracPart, &fraction))
        fraction = 0;
    value = std::fabs(whole) + (fracPart.empty() ? 0.0 : fraction / std::pow(10.0, double(fracPart.size())));
    return negative ? -value : value;
}

double TextToFloat(const QString &text)
{
    return withLatin1(text, [](std::string_view s) { return TextToFloat(s); });
}

int FloatToText(double value, int minLength, int decimals, char *out)
{
    char buf[64];
    int n = 0;
    if (!std::isfinite(value)) {
        // Infinity and NaN have no decimal form the readers understand.
        std::memcpy(buf, "0.00", 4);
        n = 4;
    } else if (const double tenths = std::nearbyint(value * 10);
               std::fabs(tenths) < 1e14 && tenths / 10 == value) {
        // The nearest double to a decimal of at most 15 digits prints as that decimal, so
        // whole tenths (every dot the editor makes) need no general formatting.
        const quint64 whole = quint64(std::fabs(tenths));
        if (value < 0)
            buf[n++] = '-';
        // The integer part is whole / 10 and the single decimal is whole % 10. For example, -12.3
        // gives "-12" then ".3", and -0.0 prints as "0" because it is not below zero.
        n += int(std::to_chars(buf + n, buf + sizeof buf, whole / 10).ptr - (buf + n));
        if (whole % 10 != 0) {
            buf[n++] = '.';
            buf[n++] = char('0' + whole % 10);
        }
    } else {
        // Up to 15 significant digits are used. Exponent forms such as "1e+20" or "1.23e-05" are
        // replaced by "0.00".
        const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 15);
        n = int(r.ptr - buf);
        if (std::memchr(buf, 'e', size_t(n)) || std::memchr(buf, 'E', size_t(n))) {
            std::memcpy(buf, "0.00", 4);
            n = 4;
        }
    }
    const char *point = static_cast<const char *>(std::memchr(buf, '.', size_t(n)));
    // A decimals value below 1 cuts the fraction without rounding, so 12.7 becomes "12".
    if (point && decimals < 1) {
        n = int(point - buf);
    } else if (decimals > 0) {
        if (!point) {
            buf[n++] = '.';
            point = buf + n - 1;
        }
        const int have = n - int(point - buf) - 1;
        // Extra digits are cut and missing ones padded with at most 10 zeros. For example, 3.14159
        // with decimals 2 gives "3.14", and 12.5 with decimals 3 gives "12.500".
        const int keep = std::min(decimals, have + 10);
        for (int i = have; i < keep; ++i)
            buf[n++] = '0';
        n = int(point - buf) + 1 + keep;
    }
    // Zeros are prepended up to minLength. For example, 5.5 with minLength 5 and decimals 2 gives
    // "5.50" and then "05.50".
    const int pad = std::max(0, minLength - n);
    std::memset(out, '0', size_t(pad));
    std::memcpy(out + pad, buf, size_t(n));
    return pad + n;
}

QString FloatToText(double value, int minLength, int decimals)
{
    const int capacity = std::max(minLength, 40) + std::max(decimals, 0) + 8;
    QByteArray out(capacity, '\0');
    const int n = FloatToText(value, minLength, decimals, out.data());
    // The output is plain ASCII, so Latin-1 decoding reproduces it exactly.
    return QString::fromLatin1(out.constData(), n);
}

QString RemoveInvalidFileChars(const QString &text)
{
    QString result = text;
    // Every occurrence of each listed character is removed, so "a/b:c?" becomes "abc".
    for (QChar c : {u'/', u'\\', u':', u'*', u'?', u'"', u'<', u'>', u'|'})
        result.remove(c);
    return result;
}

bool IsValidPathText(const QString &text)
{
    if (text.isEmpty())
        return false;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        // Unlike RemoveInvalidFileChars, "/", "\" and ":" are allowed because a path contains
        // them; any non-ASCII character fails the check.
        if (u >= 128 || u == u'"' || u == u'*' || u == u'<' || u == u'>' || u == u'?' || u == u'|')
            return false;
    }
    return true;
}

void SplitString(const QString &text, const QString &separator, QStringList *list)
{
    // Items are appended to the list without clearing it. Empty text adds nothing, not one empty
    // item.
    if (!list || text.isEmpty())
        return;
    if (separator.isEmpty()) {
        list->append(text);
        return;
    }
    // Empty pieces are kept. For example, "a,,b" with "," gives "a", "", "b", and a trailing
    // separator adds a final empty item.
    qsizetype from = 0;
    for (;;) {
        const qsizetype at = text.indexOf(separator, from);
        if (at < 0)
            break;
        list->append(text.mid(from, at - from));
        from = at + separator.size();
    }
    list->append(text.mid(from));
}

QString NumberToLetters(qint32 number)
{
    QString result;
    qint64 n = number;
    while (n > 0) {
        // This is base 26 without a zero digit: 1 gives "A", 26 gives "Z", 27 gives "AA", and 28
        // gives "AB". Zero and negative numbers give empty text.
        result.prepend(QChar(char16_t(65 + (n - 1) % 26)));
        n = (n - 1) / 26;
    }
    return result;
}

QString MakeRandomName()
{
    // Days are counted from 1 January of year 1, which is day 1.
    const qint64 day = QDate::currentDate().toJulianDay() - QDate(1, 1, 1).toJulianDay() + 1;
    const qint32 msecs = QTime::currentTime().msecsSinceStartOfDay();
    const auto since = std::chrono::steady_clock::now().time_since_epoch();
    const auto ticks = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
    // The tick counter is a wrapping 32-bit value; once it reads negative it adds nothing.
    const qint32 tick = static_cast<qint32>(static_cast<quint32>(quint64(ticks)));
    return NumberToLetters(qint32(day)) + NumberToLetters(msecs) + NumberToLetters(tick);
}

QString GetVersionText()
{
    // The space after the patch number stays even when no "Beta" follows.
    QString text = QStringLiteral("%1.%2.%3 ")
                       .arg(TUNORAMA_VERSION_MAJOR)
                       .arg(TUNORAMA_VERSION_MINOR)
                       .arg(TUNORAMA_VERSION_PATCH);
    if (TUNORAMA_VERSION_PRERELEASE)
        text += QStringLiteral("Beta");
    return text;
}
