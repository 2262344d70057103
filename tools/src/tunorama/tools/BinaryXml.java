package tunorama.tools;

import java.io.ByteArrayOutputStream;
import java.nio.ByteBuffer;
import java.nio.ByteOrder;
import java.nio.charset.StandardCharsets;
import java.util.HashMap;
import java.util.Map;

import tunorama.tools.ToolSupport.ToolException;

/**
 * A compiled Android XML file (such as AndroidManifest.xml) whose string pool can be rewritten.
 * Everything after the pool refers to strings by index, so those bytes are kept as they are.
 */
final class BinaryXml {
    static final int RES_XML_TYPE = 0x0003;
    static final int RES_STRING_POOL_TYPE = 0x0001;
    static final int UTF8_FLAG = 0x100;
    static final int SORTED_FLAG = 0x1;
    private static final int POOL_HEADER_SIZE = 28;

    private final byte[] data;
    private final int poolStart;
    private final int poolHeaderSize;
    private final int poolSize;
    private final int stringCount;
    private final int styleCount;
    private final int flags;
    private final int stringsStart;
    private final int stylesStart;

    BinaryXml(byte[] data) throws ToolException {
        this.data = data;
        if (data.length < 8 + POOL_HEADER_SIZE) throw new ToolException("not a binary XML file: too short");
        if (u16(0) != RES_XML_TYPE || u16(2) != 8) throw new ToolException("not a binary XML file: wrong header");
        if (u32(4) != data.length) throw new ToolException("not a binary XML file: size " + u32(4) + " does not match the file");
        poolStart = 8;
        if (u16(poolStart) != RES_STRING_POOL_TYPE) throw new ToolException("binary XML file does not begin with a string pool");
        poolHeaderSize = u16(poolStart + 2);
        poolSize = u32(poolStart + 4);
        stringCount = u32(poolStart + 8);
        styleCount = u32(poolStart + 12);
        flags = u32(poolStart + 16);
        stringsStart = u32(poolStart + 20);
        stylesStart = u32(poolStart + 24);
        if (poolHeaderSize < POOL_HEADER_SIZE || poolSize < poolHeaderSize || poolSize > data.length - poolStart
                || poolSize % 4 != 0)
            throw new ToolException("string pool has a bad size");
        long tables = poolHeaderSize + 4L * stringCount + 4L * styleCount;
        if (stringCount < 0 || styleCount < 0 || tables > poolSize)
            throw new ToolException("string pool has bad counts");
        if (stringCount > 0 && (stringsStart < tables || stringsStart > poolSize))
            throw new ToolException("string pool has a bad string offset");
        if (styleCount > 0 && (stylesStart < tables || stylesStart > poolSize || stylesStart < stringsStart))
            throw new ToolException("string pool has a bad style offset");
        for (int i = 0; i < stringCount; i++) stringEnd(i); // every string must be readable
    }

    int stringCount() { return stringCount; }

    boolean isUtf8() { return (flags & UTF8_FLAG) != 0; }

    private int u16(int p) { return (data[p] & 0xFF) | (data[p + 1] & 0xFF) << 8; }

    private int u32(int p) {
        return (data[p] & 0xFF) | (data[p + 1] & 0xFF) << 8 | (data[p + 2] & 0xFF) << 16 | (data[p + 3] & 0xFF) << 24;
    }

    /** Where string i's data lies, relative to the strings area. */
    private int stringOffset(int i) { return u32(poolStart + poolHeaderSize + 4 * i); }

    private int stringsEnd() { return styleCount > 0 ? stylesStart : poolSize; }

    /** The end (exclusive, absolute) of string i's data including its terminator. */
    private int stringEnd(int i) throws ToolException {
        int limit = poolStart + stringsEnd();
        int off = stringOffset(i);
        if (off < 0 || off >= stringsEnd() - stringsStart) throw new ToolException("string " + i + " lies outside the pool");
        int p = poolStart + stringsStart + off;
        long end;
        if (isUtf8()) {
            int[] pos = {p};
            utf8Length(pos, limit);               // length in UTF-16 units
            int bytes = utf8Length(pos, limit);   // length in bytes
            end = (long) pos[0] + bytes + 1;
        } else {
            if (p + 2 > limit) throw new ToolException("string " + i + " is cut off");
            int len = u16(p);
            p += 2;
            if ((len & 0x8000) != 0) {
                if (p + 2 > limit) throw new ToolException("string " + i + " is cut off");
                len = ((len & 0x7FFF) << 16) | u16(p);
                p += 2;
            }
            end = p + 2L * len + 2;
        }
        if (end > limit) throw new ToolException("string " + i + " is cut off");
        return (int) end;
    }

    private int utf8Length(int[] pos, int limit) throws ToolException {
        if (pos[0] >= limit) throw new ToolException("string is cut off");
        int len = data[pos[0]++] & 0xFF;
        if ((len & 0x80) != 0) {
            if (pos[0] >= limit) throw new ToolException("string is cut off");
            len = ((len & 0x7F) << 8) | (data[pos[0]++] & 0xFF);
        }
        return len;
    }

    String string(int i) throws ToolException {
        int start = poolStart + stringsStart + stringOffset(i);
        int end = stringEnd(i);
        if (isUtf8()) {
            int[] pos = {start};
            utf8Length(pos, end);
            int bytes = utf8Length(pos, end);
            return new String(data, pos[0], bytes, StandardCharsets.UTF_8);
        }
        int p = start + ((u16(start) & 0x8000) != 0 ? 4 : 2);
        return new String(data, p, end - 2 - p, StandardCharsets.UTF_16LE);
    }

    /** The file with the given strings replaced; every other string keeps its exact bytes. */
    byte[] withStrings(Map<Integer, String> replacements) throws ToolException {
        for (int index : replacements.keySet())
            if (index < 0 || index >= stringCount)
                throw new ToolException("string index " + index + " out of range 0.." + (stringCount - 1));

        ByteArrayOutputStream strings = new ByteArrayOutputStream();
        int[] offsets = new int[stringCount];
        Map<Integer, Integer> moved = new HashMap<>(); // old offset -> new offset, for shared data
        for (int i = 0; i < stringCount; i++) {
            String repl = replacements.get(i);
            if (repl != null) {
                offsets[i] = strings.size();
                strings.writeBytes(encode(repl));
            } else {
                int old = stringOffset(i);
                Integer already = moved.get(old);
                if (already != null) {
                    offsets[i] = already;
                } else {
                    offsets[i] = strings.size();
                    moved.put(old, offsets[i]);
                    int start = poolStart + stringsStart + old;
                    strings.write(data, start, stringEnd(i) - start);
                }
            }
        }
        while (strings.size() % 4 != 0) strings.write(0);

        int tableStart = poolStart + poolHeaderSize;
        int newStringsStart = poolHeaderSize + 4 * stringCount + 4 * styleCount;
        int stylesLength = styleCount > 0 ? poolSize - stylesStart : 0;
        int newStylesStart = styleCount > 0 ? newStringsStart + strings.size() : 0;
        int newPoolSize = newStringsStart + strings.size() + stylesLength;

        ByteBuffer pool = ByteBuffer.allocate(newPoolSize).order(ByteOrder.LITTLE_ENDIAN);
        pool.put(data, poolStart, poolHeaderSize);
        pool.putInt(4, newPoolSize);
        // Changed strings may break the sort order, so the pool no longer claims it.
        pool.putInt(16, flags & ~SORTED_FLAG);
        pool.putInt(20, stringCount > 0 ? newStringsStart : 0);
        pool.putInt(24, newStylesStart);
        for (int off : offsets) pool.putInt(off);
        pool.put(data, tableStart + 4 * stringCount, 4 * styleCount); // style offsets are relative to the styles area
        pool.put(strings.toByteArray());
        if (styleCount > 0) pool.put(data, poolStart + stylesStart, stylesLength);

        int rest = poolStart + poolSize;
        int total = 8 + newPoolSize + (data.length - rest);
        ByteBuffer out = ByteBuffer.allocate(total).order(ByteOrder.LITTLE_ENDIAN);
        out.put(data, 0, 8);
        out.putInt(4, total);
        out.put(pool.array());
        out.put(data, rest, data.length - rest);
        return out.array();
    }

    private byte[] encode(String s) throws ToolException {
        ByteArrayOutputStream out = new ByteArrayOutputStream();
        if (isUtf8()) {
            byte[] bytes = s.getBytes(StandardCharsets.UTF_8);
            if (s.length() > 0x7FFF || bytes.length > 0x7FFF) throw new ToolException("text too long for the string pool");
            writeUtf8Length(out, s.length());
            writeUtf8Length(out, bytes.length);
            out.writeBytes(bytes);
            out.write(0);
        } else {
            byte[] chars = s.getBytes(StandardCharsets.UTF_16LE);
            int len = s.length();
            if (len > 0x7FFF) {
                out.write(len >>> 16 & 0xFF);
                out.write(0x80 | (len >>> 24 & 0x7F));
            }
            out.write(len & 0xFF);
            out.write(len >>> 8 & 0xFF);
            out.writeBytes(chars);
            out.write(0);
            out.write(0);
        }
        return out.toByteArray();
    }

    private static void writeUtf8Length(ByteArrayOutputStream out, int len) {
        if (len > 0x7F) out.write(0x80 | (len >>> 8));
        out.write(len & 0xFF);
    }
}
