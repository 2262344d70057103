#include "uProjectFile.h"

#include "AppError.h"
#include "AppUtils.h"
#include "uUserConfig.h"
#include "uXmlHelper.h"

#include <QFileInfo>

#include <charconv>
#include <cstring>
#include <string>
#include <string_view>

namespace {

// A decimal whole number in the 32-bit range, blanks around it allowed; false otherwise.
bool parseInt32(std::string_view s, qint32 *value)
{
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ')
        s.remove_prefix(1);
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ')
        s.remove_suffix(1);
    if (!s.empty() && s.front() == '+') {
        s.remove_prefix(1);
        // One sign only: "+-3" is no whole number.
        if (!s.empty() && s.front() == '-')
            return false;
    }
    if (s.empty() || s.front() == '+')
        return false;
    qint32 v = 0;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v, 10);
    if (r.ec != std::errc() || r.ptr != s.data() + s.size())
        return false;
    *value = v;
    return true;
}

bool parseInt32(const QString &text, qint32 *value)
{
    const QByteArray bytes = text.toUtf8();
    return parseInt32(std::string_view(bytes.constData(), size_t(bytes.size())), value);
}

qint32 intOr(const char *text, qint32 fallback)
{
    qint32 v = 0;
    return parseInt32(std::string_view(text), &v) ? v : fallback;
}

// Inlined name test for the million-point loop (a library strcmp per name showed up there).
inline bool sameName(const char *a, const char *b)
{
    while (*a && *a == *b) {
        ++a;
        ++b;
    }
    return *a == *b;
}

// The usual "123.456" and "2" are converted on the spot (one scan, no length count);
// anything else takes the full rules. Up to 15 digits are an exact integer, so one
// division gives the correctly rounded value, as the full rules do.
double timeValue(const char *text)
{
    quint64 digits = 0;
    int count = 0;
    int fraction = -1;
    const char *p = text;
    for (; *p; ++p) {
        if (*p >= '0' && *p <= '9') {
            digits = digits * 10 + quint64(*p - '0');
            ++count;
            if (fraction >= 0)
                ++fraction;
        } else if (*p == '.' && fraction < 0) {
            fraction = 0;
        } else {
            break;
        }
    }
    if (*p || count == 0 || count > 15 || fraction > 3)
        return TextToFloat(std::string_view(text));
    constexpr double kScale[] = {1, 10, 100, 1000};
    return fraction > 0 ? double(digits) / kScale[fraction] : double(digits);
}

qint32 laneValue(const char *text)
{
    if (text[0] >= '0' && text[0] <= '9' && text[1] == '\0')
        return text[0] - '0';
    return intOr(text, 0);
}

// Room one point's markup can take: the fixed text, a time of at most 41 characters and
// an 11-character lane.
constexpr size_t kPointMarkupMax = 22 + 48 + 12 + 11 + 3;

template <size_t N>
inline char *appendText(char *out, const char (&text)[N])
{
    std::memcpy(out, text, N - 1);
    return out + N - 1;
}

// The folder part of a path: everything up to its last separator.
QString folderOf(const QString &path)
{
    const qsizetype slash = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    return slash < 0 ? QString() : path.left(slash + 1);
}

QString existingFileOrEmpty(const QString &path)
{
    return !path.isEmpty() && QFileInfo(path).isFile() ? path : QString();
}

// The eleven settings a project file carries, staged so a failed load changes nothing.
struct ProjectSettings {
    QString ApplicationName;
    qint32 VersionCode = 1;
    QString VersionName;
    QString packageName;
    QString PackagePrefix;
    QString applicationIcon;
    QString keyStorePath;
    QString newKeyStorePath;
    QString apkPath;
    qint32 applicationType = 0;
    QString admobPublishId;
};

// What is wrong with a file that parsed; the load turns it into the message.
struct TProjectProblem {
    QString text;
};

// Everything a read produces, applied to the open project only when all of it was read.
struct LoadedProject {
    ProjectSettings settings;
    std::vector<std::unique_ptr<TRhythmInfo>> songs;
};

void readSettings(const TXmlHelper &xml, ProjectSettings &settings)
{
    const pugi::xml_node config = xml.getChildOfRoot(QStringLiteral("config"), 0);
    if (!config)
        throw TProjectProblem{QStringLiteral("it has no \"config\" element.")};
    const auto value = [&](const char *name) { return xml.getValueOfChild(config, QString::fromLatin1(name)); };
    settings.ApplicationName = value("ApplicationName");
    if (!parseInt32(value("VersionCode"), &settings.VersionCode))
        settings.VersionCode = 1;
    settings.VersionName = value("VersionName");
    settings.packageName = value("packageName");
    settings.PackagePrefix = value("PackagePrefix");
    settings.applicationIcon = existingFileOrEmpty(value("ApplicationIcon"));
    settings.keyStorePath = existingFileOrEmpty(value("keyStorePath"));
    settings.newKeyStorePath = existingFileOrEmpty(value("newKeyStorePath"));
    settings.apkPath = value("apkPath");
    const QString apkFolder = folderOf(settings.apkPath);
    if (apkFolder.isEmpty() || !QFileInfo(apkFolder).isDir())
        settings.apkPath.clear();
    const QString applicationType = value("ApplicationType");
    if (!parseInt32(applicationType, &settings.applicationType))
        throw TProjectProblem{QStringLiteral("its \"ApplicationType\" value \"%1\" is not a whole number.")
                                  .arg(applicationType)};
    settings.admobPublishId = value("admobPublishId");
}

pugi::xml_node musicsOf(const TXmlHelper &xml)
{
    const pugi::xml_node musics = xml.getChildOfRoot(QStringLiteral("musics"), 0);
    if (!musics)
        throw TProjectProblem{QStringLiteral("it has no \"musics\" element.")};
    return musics;
}

std::unique_ptr<TRhythmInfo> readMusic(pugi::xml_node music)
{
    auto s = std::make_unique<TRhythmInfo>();
    s->musicName = QString::fromUtf8(TXmlHelper::getAttributeChars(music, "musicName"));
    s->musicFile = QString::fromUtf8(TXmlHelper::getAttributeChars(music, "musicFile"));
    s->musicIcon = QString::fromUtf8(TXmlHelper::getAttributeChars(music, "musicIcon"));
    for (pugi::xml_node rhythm = music.child("rhythm"); rhythm; rhythm = rhythm.next_sibling("rhythm")) {
        auto level = std::make_unique<TLevelInfo>(intOr(TXmlHelper::getAttributeChars(rhythm, "level"), 1));
        for (pugi::xml_node point = rhythm.first_child(); point; point = point.next_sibling()) {
            if (point.type() != pugi::node_element || !sameName(point.name(), "point"))
                continue;
            // One pass over the attributes instead of a lookup per name; the first of a
            // name counts, as with a lookup.
            const char *time = nullptr;
            const char *position = nullptr;
            for (pugi::xml_attribute a = point.first_attribute(); a; a = a.next_attribute()) {
                const char *name = a.name();
                if (!time && sameName(name, "time"))
                    time = a.value();
                else if (!position && sameName(name, "position"))
                    position = a.value();
            }
            level->addDot(std::make_unique<TDotInfo>(time ? timeValue(time) : 0.0,
                                                     position ? laneValue(position) : 0));
        }
        s->addLevel(std::move(level));
    }
    return s;
}

void readWhole(const TXmlHelper &xml, LoadedProject &loaded)
{
    readSettings(xml, loaded.settings);
    const pugi::xml_node musics = musicsOf(xml);
    // Walking siblings is the same as fetching child i for each i, without going quadratic.
    for (pugi::xml_node music = musics.child("music"); music; music = music.next_sibling("music"))
        loaded.songs.push_back(readMusic(music));
}

// Reading song by song. The "musics" content is cut into its "music" elements by
// looking at the text only; every way such a cut can go wrong (markers inside
// comments, CDATA, instructions or attribute values, nested or foreign elements,
// other encodings) shows as a head that does not put "musics" where it was cut, a
// piece that does not parse as one "music" element, or pieces that do not cover the
// content with nothing but blanks between them. Then the caller parses the whole file.

inline bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Position just behind the '>' that ends the tag opened at from, skipping quoted
// attribute values; npos when the text ends first.
size_t tagEnd(std::string_view text, size_t from)
{
    char quote = 0;
    for (size_t i = from; i < text.size(); ++i) {
        const char c = text[i];
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            return i + 1;
        }
    }
    return std::string_view::npos;
}

// Whether text at pos opens (or, with a slash, closes) an element of exactly this name.
bool tagAt(std::string_view text, size_t pos, std::string_view open)
{
    if (text.compare(pos, open.size(), open) != 0 || pos + open.size() >= text.size())
        return false;
    const char next = text[pos + open.size()];
    return isBlank(next) || next == '>' || next == '/';
}

// Where "<musics" first opens outside values, comments and instructions (the settings
// before it may well hold such text); npos when it cannot be found.
size_t findMusics(std::string_view text)
{
    const auto skipPast = [&](size_t from, std::string_view end) {
        const size_t at = text.find(end, from);
        return at == std::string_view::npos ? at : at + end.size();
    };
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t lt = text.find('<', pos);
        if (lt == std::string_view::npos)
            break;
        if (text.compare(lt, 9, "<![CDATA[") == 0)
            pos = skipPast(lt + 9, "]]>");
        else if (text.compare(lt, 4, "<!--") == 0)
            pos = skipPast(lt + 4, "-->");
        else if (text.compare(lt, 2, "<?") == 0)
            pos = skipPast(lt + 2, "?>");
        else if (tagAt(text, lt, "<musics"))
            return lt;
        else
            pos = tagEnd(text, lt + 1);
    }
    return std::string_view::npos;
}

bool readBySong(const QString &path, const TXmlFileBytes &bytes, LoadedProject &loaded)
{
    const std::string_view text(bytes.data(), bytes.size());
    // The parser takes a zero byte for the end of its text and forgives some cut-off
    // tags there, so a piece holding one could pass where the whole file does not.
    if (text.find('\0') != std::string_view::npos)
        return false;
    const size_t open = findMusics(text);
    if (open == std::string_view::npos)
        return false;
    const size_t contentBegin = tagEnd(text, open);
    if (contentBegin == std::string_view::npos || text[contentBegin - 2] == '/')
        return false;  // no content worth cutting

    // The pieces, each one "music" element, with only blanks around them.
    std::vector<std::pair<size_t, size_t>> pieces;
    size_t pos = contentBegin;
    while (true) {
        while (pos < text.size() && isBlank(text[pos]))
            ++pos;
        if (tagAt(text, pos, "</musics"))
            break;
        if (!tagAt(text, pos, "<music"))
            return false;
        const size_t startEnd = tagEnd(text, pos);
        if (startEnd == std::string_view::npos)
            return false;
        size_t end = startEnd;
        if (text[startEnd - 2] != '/') {
            const size_t close = text.find("</music>", startEnd);
            if (close == std::string_view::npos)
                return false;
            end = close + 8;
        }
        pieces.emplace_back(pos, end);
        pos = end;
    }
    const size_t contentEnd = pos;

    // The head: the file without the content of "musics". It must parse as UTF-8 (the
    // pieces are parsed as such) and put its first "musics" exactly where the cut is.
    std::string head;
    head.reserve(contentBegin + (text.size() - contentEnd));
    head.append(text.substr(0, contentBegin)).append(text.substr(contentEnd));
    try {
        TXmlHelper xml(path, head.data(), head.size());
        if (xml.encoding() != pugi::encoding_utf8)
            return false;
        readSettings(xml, loaded.settings);
        const pugi::xml_node musics = musicsOf(xml);
        if (musics.offset_debug() != ptrdiff_t(open + 1) || musics.first_child())
            return false;
    } catch (const TProjectProblem &) {
        return false;  // the whole document gives the message
    } catch (const EAppError &) {
        return false;
    }
    head = std::string();

    std::string piece;
    pugi::xml_document doc;
    for (const auto &[begin, end] : pieces) {
        piece.assign(text.substr(begin, end - begin));
        doc.reset();
        if (!doc.load_buffer_inplace(piece.data(), piece.size(), pugi::parse_default, pugi::encoding_utf8))
            return false;
        const pugi::xml_node music = doc.first_child();
        if (music.type() != pugi::node_element || !sameName(music.name(), "music") || music.next_sibling())
            return false;
        loaded.songs.push_back(readMusic(music));
    }
    return true;
}

} // namespace

TRhythmInfo *TProject::song(qint32 index) const
{
    if (index < 0 || index >= songCount())
        return nullptr;
    return fSongs[size_t(index)].get();
}

void TProject::addSong(std::unique_ptr<TRhythmInfo> song)
{
    if (song)
        fSongs.push_back(std::move(song));
}

void TProject::removeSong(qint32 index)
{
    if (index >= 0 && index < songCount())
        fSongs.erase(fSongs.begin() + index);
}

void TProject::exchangeSongs(qint32 a, qint32 b)
{
    if (a >= 0 && a < songCount() && b >= 0 && b < songCount())
        std::swap(fSongs[size_t(a)], fSongs[size_t(b)]);
}

void TProject::clearSongs()
{
    fSongs.clear();
}

std::unique_ptr<TRhythmInfoPool> TProject::sharedPool() const
{
    auto pool = std::make_unique<TRhythmInfoPool>(TRhythmInfoPool::SharesSongs);
    for (const auto &s : fSongs)
        pool->put(s.get());
    return pool;
}

QString TProject::caption() const
{
    return QStringLiteral("Tunorama-") + fUser.ApplicationName;
}

QString TProject::projectFileName() const
{
    if (fProjectPath.trimmed().isEmpty())
        return QStringLiteral("New game");
    const qsizetype slash = std::max(fProjectPath.lastIndexOf(u'/'), fProjectPath.lastIndexOf(u'\\'));
    return fProjectPath.mid(slash + 1);
}

bool TProject::writeProject(const QString &path)
{
    TXmlHelper xml(path, xhm_write_file);
    try {
        xml.CreateRoot(QStringLiteral("project"));
        const pugi::xml_node config = xml.AddEmptyNodeToRoot(QStringLiteral("config"));
        xml.AddNodeWithValue(config, QStringLiteral("ApplicationName"), fUser.ApplicationName);
        xml.AddNodeWithValue(config, QStringLiteral("VersionCode"), QString::number(fUser.VersionCode));
        xml.AddNodeWithValue(config, QStringLiteral("VersionName"), fUser.VersionName);
        xml.AddNodeWithValue(config, QStringLiteral("packageName"), fUser.packageName);
        xml.AddNodeWithValue(config, QStringLiteral("PackagePrefix"), fUser.PackagePrefix);
        xml.AddNodeWithValue(config, QStringLiteral("ApplicationIcon"), fUser.applicationIcon);
        xml.AddNodeWithValue(config, QStringLiteral("keyStorePath"), fUser.keyStorePath);
        xml.AddNodeWithValue(config, QStringLiteral("newKeyStorePath"), fUser.newKeyStorePath);
        xml.AddNodeWithValue(config, QStringLiteral("apkPath"), fUser.apkPath);
        xml.AddNodeWithValue(config, QStringLiteral("ApplicationType"), QString::number(fUser.applicationType));
        xml.AddNodeWithValue(config, QStringLiteral("admobPublishId"), fUser.admobPublishId);

        const pugi::xml_node musics = xml.AddEmptyNodeToRoot(QStringLiteral("musics"));
        std::vector<char> points;
        for (const auto &s : fSongs) {
            const pugi::xml_node music = xml.AddEmptyNode(musics, QStringLiteral("music"));
            xml.AddAttribute(music, QStringLiteral("musicName"), s->musicName);
            xml.AddAttribute(music, QStringLiteral("musicFile"), s->musicFile);
            xml.AddAttribute(music, QStringLiteral("musicIcon"), s->musicIcon);
            for (qint32 l = 0; l < s->levelCount(); ++l) {
                const TLevelInfo *level = s->levelInfo(l);
                pugi::xml_node rhythm = xml.AddEmptyNode(music, QStringLiteral("rhythm"));
                TXmlHelper::AddAttribute(rhythm, "level", level->level);
                if (level->dotCount() == 0)
                    continue;
                // Millions of points: a level's points are written out as markup that goes into
                // the file as it stands, far cheaper than a node and three attributes each.
                // Times and lanes need no escaping.
                points.resize(std::max(points.size(), size_t(level->dotCount()) * kPointMarkupMax));
                char *out = points.data();
                for (qint32 d = 0; d < level->dotCount(); ++d) {
                    const TDotInfo *dot = level->dotInfo(d);
                    out = appendText(out, "<point flag=\"1\" time=\"");
                    out += DotTimeText(dot->dotTime, out);
                    out = appendText(out, "\" position=\"");
                    out = std::to_chars(out, out + 11, dot->dotPosition).ptr;
                    out = appendText(out, "\"/>");
                }
                xml.AddRawMarkup(rhythm, std::string(points.data(), size_t(out - points.data())));
            }
        }
    } catch (const std::exception &) {
        // A document that failed to build never replaces the file.
        xml.discard();
        return false;
    }
    xml.release();  // throws EAppError when the file cannot be written
    fProjectPath = path;
    fModified = false;
    return true;
}

void TProject::readProject(const QString &path)
{
    readProject(path, ReadBySong);
}

void TProject::readProject(const QString &path, ReadStrategy strategy)
{
    LoadedProject loaded;
    bool bySong = false;
    const auto notEnoughMemory = [&] {
        return EAppError(QStringLiteral("The project \"%1\" cannot be loaded: there is not enough memory.").arg(path));
    };
    TXmlFileBytes bytes = TXmlHelper::ReadFileBytes(path);  // names the file when it cannot be read
    if (strategy == ReadBySong) {
        try {
            bySong = readBySong(path, bytes, loaded);
        } catch (const std::bad_alloc &) {
            throw notEnoughMemory();
        }
    }
    if (!bySong) {
        loaded = LoadedProject();
        const TXmlHelper xml(path, std::move(bytes));  // names the file when it does not parse
        try {
            readWhole(xml, loaded);
        } catch (const TProjectProblem &problem) {
            throw EAppError(QStringLiteral("The project \"%1\" cannot be loaded: %2").arg(path, problem.text));
        } catch (const EAppError &e) {
            throw EAppError(QStringLiteral("The project \"%1\" cannot be loaded: %2").arg(path, e.message()));
        } catch (const std::bad_alloc &) {
            throw notEnoughMemory();
        }
    }
    const ProjectSettings &settings = loaded.settings;
    std::vector<std::unique_ptr<TRhythmInfo>> &songs = loaded.songs;

    // Everything was read: only now does the open project change.
    fUser.ApplicationName = settings.ApplicationName;
    fUser.VersionCode = settings.VersionCode;
    fUser.VersionName = settings.VersionName;
    fUser.packageName = settings.packageName;
    fUser.PackagePrefix = settings.PackagePrefix;
    fUser.applicationIcon = settings.applicationIcon;
    fUser.keyStorePath = settings.keyStorePath;
    fUser.newKeyStorePath = settings.newKeyStorePath;
    fUser.apkPath = settings.apkPath;
    fUser.applicationType = settings.applicationType;
    fUser.admobPublishId = settings.admobPublishId;
    fSongs.swap(songs);
    fProjectPath = path;
    fModified = false;
    fReadBySong = bySong;
}
