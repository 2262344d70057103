/*
 * Rebuilds the string pool of a compiled binary XML manifest. layoutManifest walks every chunk
 * after the pool, records each offset that holds a string index, and finds the package, version
 * name, application label, launcher activity label and the offset of the version code. It checks
 * that those four strings are used once each and fall outside the resource-id range, builds a new
 * pool order that puts them at the target indices, pads the pool with one filler string until the
 * version code reaches the target byte offset, then rewrites every recorded index to its new
 * position.
 */
#include "ManifestLayout.h"
#include "StringPool.h"

#include <QList>
#include <QMap>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <stdexcept>

namespace {

constexpr quint16 kXmlType = 0x0003;
constexpr quint16 kResourceMapType = 0x0180;
constexpr quint16 kStartNamespace = 0x0100;
constexpr quint16 kEndNamespace = 0x0101;
constexpr quint16 kStartElement = 0x0102;
constexpr quint16 kEndElement = 0x0103;
constexpr quint16 kCdata = 0x0104;
constexpr quint8 kTypeString = 0x03;
constexpr quint8 kTypeIntDec = 0x10;
constexpr quint8 kTypeIntHex = 0x11;
// Stored wherever no string is referenced; such slots are skipped both when counting uses and when
// rewriting indices.
constexpr quint32 kNoString = 0xffffffffu;

// Compared with the resource id that the resource map gives an attribute name, not with the name's
// text.
constexpr quint32 kAttrLabel = 0x01010001;
constexpr quint32 kAttrName = 0x01010003;
constexpr quint32 kAttrVersionCode = 0x0101021b;
constexpr quint32 kAttrVersionName = 0x0101021c;

[[noreturn]] void fail(const QString &why)
{
    throw std::runtime_error(why.toStdString());
}

quint16 u16(const QByteArray &b, qsizetype at) { return readU16(b, at); }
quint32 u32(const QByteArray &b, qsizetype at) { return readU32(b, at); }
// Unlike the two wrappers above it, this one does its own bounds check and reports a truncated
// file through fail.
quint8 u8(const QByteArray &b, qsizetype at)
{
    if (at < 0 || at >= b.size())
        fail(QStringLiteral("truncated manifest (offset %1)").arg(at));
    return quint8(b[at]);
}

// Byte size of a UTF-16 pool as the padding loop needs it: a 28-byte header, 4 bytes of offset per
// string, and per string a 2-byte length (4 above 0x7fff characters), 2 bytes per character and a
// 2-byte terminator, with the data rounded up to 4. Example: one string "ab" gives data 2+4+2=8,
// so 28+4+8=40.
qsizetype poolSize(const QStringList &strings)
{
    qsizetype data = 0;
    for (const QString &s : strings)
        data += (s.size() > 0x7fff ? 4 : 2) + 2 * s.size() + 2;
    return 28 + 4 * strings.size() + (data + 3) / 4 * 4;
}

// Every place in the document (after the pool) that holds a string index.
struct Refs {
    QList<qsizetype> at;
    QList<qsizetype> counted; // one per use: a string attribute's typed copy is not a second use
};

} // namespace

QByteArray layoutManifest(const QByteArray &input, const ManifestSlots &targets)
{
    const QByteArray &b = input;
    // The first chunk must be the XML type and its size field must equal the file size.
    if (b.size() < 8 || u16(b, 0) != kXmlType)
        fail(QStringLiteral("not a binary XML file"));
    if (u32(b, 4) != quint32(b.size()))
        fail(QStringLiteral("the file size does not match its header"));
    // The XML chunk's header size is where the pool starts; the pool's own size field then gives
    // its end.
    const qsizetype pool = u16(b, 2);
    const qsizetype poolEnd = pool + u32(b, pool + 4);
    const QStringList strings = readStringPool(b, pool).strings;

    QList<quint32> resIds;
    qsizetype at = poolEnd;
    // The resource map is optional; it holds one id per string index from 0 up, so string i names
    // the attribute whose id is resIds[i].
    if (u16(b, at) == kResourceMapType) {
        const qsizetype size = u32(b, at + 4);
        for (qsizetype p = at + u16(b, at + 2); p < at + size; p += 4)
            resIds << u32(b, p);
        at += size;
    }
    // Names past the map get 0, which is how the plain package attribute, carrying no resource id,
    // is told apart below.
    auto resId = [&](quint32 name) { return name < quint32(resIds.size()) ? resIds[name] : 0u; };

    Refs refs;
    std::optional<quint32> pkg, versionName, appLabel, showLabel;
    qsizetype versionCodeAt = -1;
    QList<QString> elements;                 // open element names
    std::optional<quint32> activityLabel;    // label of the activity being read
    bool hasMain = false, hasLauncher = false;

    for (; at < b.size();) {
        const quint16 type = u16(b, at);
        const quint16 header = u16(b, at + 2);
        const quint32 size = u32(b, at + 4);
        // Every chunk must be at least its own 8-byte header and stay inside the file, so the walk
        // cannot run past the end.
        if (size < 8 || at + size > quint32(b.size()))
            fail(QStringLiteral("broken chunk at offset %1").arg(at));
        // ext is the start of the chunk body, just after its header.
        const qsizetype ext = at + header;
        auto ref = [&](qsizetype p, bool counts = true) {
            refs.at << p;
            if (counts)
                refs.counted << p;
        };
        // Every node chunk type holds a comment string reference 12 bytes in.
        if (type >= kStartNamespace && type <= kCdata)
            ref(at + 12); // node comment
        switch (type) {
        case kStartNamespace:
        case kEndNamespace:
            ref(ext);
            ref(ext + 4);
            break;
        case kEndElement:
            ref(ext);
            ref(ext + 4);
            // When an activity closes, its label becomes showLabel only if it had both the MAIN
            // action and the LAUNCHER category and no launcher was found before; the first
            // launcher activity wins, and the flags reset for the next activity.
            if (!elements.isEmpty()) {
                if (elements.last() == QLatin1String("activity")) {
                    if (hasMain && hasLauncher && !showLabel && activityLabel)
                        showLabel = activityLabel;
                    activityLabel.reset();
                    hasMain = hasLauncher = false;
                }
                elements.removeLast();
            }
            break;
        case kCdata:
            ref(ext);
            // A typed string copy counts as a use only when it differs from the raw string index.
            if (u8(b, ext + 7) == kTypeString)
                ref(ext + 8, u32(b, ext + 8) != u32(b, ext));
            break;
        case kStartElement: {
            ref(ext);
            ref(ext + 4);
            const quint32 nameIdx = u32(b, ext + 4);
            if (nameIdx >= quint32(strings.size()))
                fail(QStringLiteral("element name out of range"));
            const QString name = strings[nameIdx];
            // Attributes form an array starting at an offset from ext, each attrSize bytes long.
            const qsizetype attrStart = ext + u16(b, ext + 8);
            const quint16 attrSize = u16(b, ext + 10);
            const quint16 attrCount = u16(b, ext + 12);
            for (quint16 i = 0; i < attrCount; ++i) {
                const qsizetype a = attrStart + qsizetype(i) * attrSize;
                // Namespace, name and raw value are all string references; the typed string data
                // at 16 counts only when it differs from the raw value, so one string attribute is
                // one use.
                ref(a);
                ref(a + 4);
                ref(a + 8);
                const quint8 dataType = u8(b, a + 15);
                if (dataType == kTypeString)
                    ref(a + 16, u32(b, a + 16) != u32(b, a + 8));
                const quint32 attrName = u32(b, a + 4);
                const quint32 raw = u32(b, a + 8);
                const quint32 id = resId(attrName);
                const bool stringValue = dataType == kTypeString && raw != kNoString;
                auto value = [&]() -> QString { return raw < quint32(strings.size()) ? strings[raw] : QString(); };
                // Only attributes of the root manifest element, seen while no element is open yet.
                if (name == QLatin1String("manifest") && elements.isEmpty()) {
                    if (id == 0 && attrName < quint32(strings.size()) && strings[attrName] == QLatin1String("package"))
                        pkg = raw;
                    else if (id == kAttrVersionName && stringValue)
                        versionName = raw;
                    else if (id == kAttrVersionCode) {
                        // The version code must be a plain integer; the word at a+16 is the one
                        // moved to the target offset.
                        if (dataType != kTypeIntDec && dataType != kTypeIntHex)
                            fail(QStringLiteral("android:versionCode is not a plain integer"));
                        versionCodeAt = a + 16;
                    }
                } else if (name == QLatin1String("application") && id == kAttrLabel && stringValue) {
                    appLabel = raw;
                } else if (name == QLatin1String("activity") && id == kAttrLabel && stringValue) {
                    activityLabel = raw;
                } else if (name == QLatin1String("action") && id == kAttrName
                           && value() == QLatin1String("android.intent.action.MAIN")) {
                    hasMain = true;
                } else if (name == QLatin1String("category") && id == kAttrName
                           && value() == QLatin1String("android.intent.category.LAUNCHER")) {
                    hasLauncher = true;
                }
            }
            elements << name;
            break;
        }
        default:
            fail(QStringLiteral("unexpected chunk type 0x%1").arg(type, 4, 16, QLatin1Char('0')));
        }
        at += size;
    }

    // All five findings are required; the launcher label must be a literal string for showLabel to
    // be set.
    if (!pkg || !versionName || !appLabel || !showLabel || versionCodeAt < 0)
        fail(QStringLiteral("the manifest needs package, android:versionCode, android:versionName, "
                            "a literal application label and a launcher activity with a literal label"));

    // The rewriter replaces these strings by index: none may be shared with another use.
    QMap<quint32, int> uses;
    // Counts uses per string index, so a label shared by the application and an activity reaches 2
    // and fails below.
    for (qsizetype r : refs.counted) {
        const quint32 v = u32(b, r);
        if (v != kNoString)
            ++uses[v];
    }
    const QList<QPair<int, quint32>> wanted = {
        {targets.packageIndex, *pkg},
        {targets.versionNameIndex, *versionName},
        {targets.appLabelIndex, *appLabel},
        {targets.showLabelIndex, *showLabel},
    };
    for (const auto &[slot, idx] : wanted) {
        if (uses.value(idx) > 1)
            fail(QStringLiteral("\"%1\" is used more than once; give it a value of its own").arg(strings[idx]));
        // A target below the map's length would displace an attribute name whose index the
        // resource map fixes.
        if (slot < resIds.size())
            fail(QStringLiteral("index %1 is taken by attribute names (%2 of them)").arg(slot).arg(resIds.size()));
    }
    // Two targets naming the same original string could not each get their own slot.
    for (int i = 0; i < wanted.size(); ++i)
        for (int j = i + 1; j < wanted.size(); ++j)
            if (wanted[i].second == wanted[j].second)
                fail(QStringLiteral("\"%1\" must be two separate strings").arg(strings[wanted[i].second]));

    // New order: attribute names with resource ids stay where the map needs them,
    // the four rewritten strings go to their targets, everything else keeps its order.
    QMap<int, quint32> slotOf;
    for (const auto &[slot, idx] : wanted)
        slotOf[slot] = idx;
    // The pool keeps its length when reordered, so the highest target index must already exist.
    const int highest = slotOf.lastKey();
    if (strings.size() <= highest)
        fail(QStringLiteral("too few strings to fill index %1").arg(highest));
    QList<quint32> order;
    QList<bool> placed(strings.size(), false);
    for (const auto &[slot, idx] : wanted)
        placed[idx] = true;
    // nextFree hands out the lowest original index not yet placed, so strings that are not
    // rewritten keep their relative order.
    quint32 next = 0;
    auto nextFree = [&]() {
        while (next < quint32(strings.size()) && placed[next])
            ++next;
        placed[next] = true;
        return next;
    };
    // Example: six strings with one target at slot 2 holding original 4 give the order 0, 1, 4, 2,
    // 3, 5.
    for (int slot = 0; slot < strings.size(); ++slot) {
        if (slotOf.contains(slot))
            order << slotOf[slot];
        else
            order << nextFree();
        // Slots covered by the resource map must keep their original string, or attribute names
        // would lose their ids.
        if (slot < resIds.size() && order.last() != quint32(slot))
            fail(QStringLiteral("attribute names must lead the pool"));
    }
    QList<quint32> newIndex(strings.size());
    QStringList reordered;
    for (int i = 0; i < order.size(); ++i) {
        // newIndex maps each original index to its new position, the reverse of order.
        newIndex[order[i]] = quint32(i);
        reordered << strings[order[i]];
    }

    // Pad with one unused string until the version code lands on its offset.
    const qsizetype afterPool = versionCodeAt - poolEnd;
    QStringList padded = reordered;
    const QString filler = QStringLiteral("pulsora.");
    bool fits = false;
    // Even an empty filler adds an offset and its length and terminator, so padding grows the pool
    // by at least 8 bytes, and since pool sizes are multiples of 4 only targets a multiple of 4
    // away can be met. The bound also keeps the filler's length within a 2-byte prefix.
    for (int len = 0; len < 8192; ++len) {
        QStringList trial = reordered;
        trial << filler.repeated(len / filler.size() + 1).left(len);
        // The test relies on poolSize matching what writeStringPool writes; the check at the end
        // catches any mismatch.
        if (pool + poolSize(trial) + afterPool == targets.versionCodeOffset) {
            padded = trial;
            fits = true;
            break;
        }
    }
    if (!fits)
        fail(QStringLiteral("the version code cannot be moved to offset %1 (it is at %2 without padding)")
                 .arg(targets.versionCodeOffset)
                 .arg(pool + poolSize(reordered) + afterPool));

    // Recorded offsets are into the input, so r - poolEnd locates the same word within this copy
    // of everything after the pool.
    QByteArray rest = b.mid(poolEnd);
    for (qsizetype r : refs.at) {
        const quint32 v = u32(b, r);
        if (v == kNoString)
            continue;
        // An index past the pool fails here rather than reading past newIndex.
        if (v >= quint32(strings.size()))
            fail(QStringLiteral("string reference out of range at offset %1").arg(r));
        writeU32(rest, r - poolEnd, newIndex[v]);
    }
    QByteArray out = b.left(pool);
    // Written as UTF-16, the encoding poolSize measures.
    out.append(writeStringPool(padded, false));
    out.append(rest);
    // The pool's size changed, so the file size in the XML header is rewritten.
    writeU32(out, 4, quint32(out.size()));
    // Confirms the word at the target offset is the original version code before returning.
    if (u32(out, targets.versionCodeOffset) != u32(b, versionCodeAt))
        fail(QStringLiteral("internal error: version code moved"));
    return out;
}
