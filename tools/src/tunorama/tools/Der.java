package tunorama.tools;

import java.io.ByteArrayOutputStream;
import java.math.BigInteger;
import java.nio.charset.StandardCharsets;
import java.time.ZoneOffset;
import java.time.ZonedDateTime;
import java.time.format.DateTimeFormatter;
import java.util.Arrays;
import java.util.Comparator;
import java.util.Date;

/** The few DER encodings a self-signed certificate and a PKCS#7 signature block need. */
public final class Der {
    private Der() {}

    public static final int INTEGER = 0x02;
    public static final int BIT_STRING = 0x03;
    public static final int OCTET_STRING = 0x04;
    public static final int NULL = 0x05;
    public static final int OID = 0x06;
    public static final int UTF8_STRING = 0x0C;
    public static final int PRINTABLE_STRING = 0x13;
    public static final int IA5_STRING = 0x16;
    public static final int UTC_TIME = 0x17;
    public static final int GENERALIZED_TIME = 0x18;
    public static final int SEQUENCE = 0x30;
    public static final int SET = 0x31;

    public static byte[] tlv(int tag, byte[] content) {
        ByteArrayOutputStream out = new ByteArrayOutputStream(content.length + 6);
        out.write(tag);
        int len = content.length;
        if (len < 0x80) {
            out.write(len);
        } else {
            int bytes = 0;
            for (int v = len; v != 0; v >>>= 8) bytes++;
            out.write(0x80 | bytes);
            for (int i = bytes - 1; i >= 0; i--) out.write(len >>> (8 * i));
        }
        out.writeBytes(content);
        return out.toByteArray();
    }

    public static byte[] concat(byte[]... parts) {
        ByteArrayOutputStream out = new ByteArrayOutputStream();
        for (byte[] p : parts) out.writeBytes(p);
        return out.toByteArray();
    }

    public static byte[] sequence(byte[]... parts) { return tlv(SEQUENCE, concat(parts)); }

    /** A SET OF: DER wants its members sorted by their encodings. */
    public static byte[] setOf(byte[]... parts) {
        byte[][] sorted = parts.clone();
        Arrays.sort(sorted, Comparator.comparing((byte[] b) -> b, Arrays::compareUnsigned));
        return tlv(SET, concat(sorted));
    }

    /** [n] EXPLICIT: wraps a complete encoding. */
    public static byte[] explicit(int n, byte[] inner) { return tlv(0xA0 | n, inner); }

    /** [n] IMPLICIT constructed: replaces the SET/SEQUENCE tag, content given without it. */
    public static byte[] implicitConstructed(int n, byte[] content) { return tlv(0xA0 | n, content); }

    public static byte[] integer(BigInteger v) { return tlv(INTEGER, v.toByteArray()); }

    public static byte[] integer(long v) { return integer(BigInteger.valueOf(v)); }

    public static byte[] nullValue() { return new byte[] {NULL, 0}; }

    public static byte[] octetString(byte[] v) { return tlv(OCTET_STRING, v); }

    public static byte[] bitString(byte[] v) {
        byte[] content = new byte[v.length + 1];
        System.arraycopy(v, 0, content, 1, v.length); // no unused bits
        return tlv(BIT_STRING, content);
    }

    public static byte[] oid(String dotted) {
        String[] parts = dotted.split("\\.");
        if (parts.length < 2) throw new IllegalArgumentException("bad object identifier " + dotted);
        ByteArrayOutputStream out = new ByteArrayOutputStream();
        writeBase128(out, new BigInteger(parts[0]).multiply(BigInteger.valueOf(40)).add(new BigInteger(parts[1])));
        for (int i = 2; i < parts.length; i++) writeBase128(out, new BigInteger(parts[i]));
        return tlv(OID, out.toByteArray());
    }

    private static void writeBase128(ByteArrayOutputStream out, BigInteger v) {
        int groups = Math.max(1, (v.bitLength() + 6) / 7);
        for (int g = groups - 1; g >= 0; g--) {
            int b = v.shiftRight(7 * g).intValue() & 0x7F;
            out.write(g == 0 ? b : (b | 0x80));
        }
    }

    public static byte[] string(int tag, String s) { return tlv(tag, s.getBytes(StandardCharsets.UTF_8)); }

    /** UTCTime up to 2049, GeneralizedTime from 2050 on, as certificates require. */
    public static byte[] time(Date when) {
        ZonedDateTime t = when.toInstant().atZone(ZoneOffset.UTC).withNano(0);
        if (t.getYear() >= 1950 && t.getYear() < 2050)
            return string(UTC_TIME, t.format(DateTimeFormatter.ofPattern("yyMMddHHmmss")) + "Z");
        return string(GENERALIZED_TIME, t.format(DateTimeFormatter.ofPattern("yyyyMMddHHmmss")) + "Z");
    }

    public static byte[] algorithm(String oid, boolean withNullParameters) {
        return withNullParameters ? sequence(oid(oid), nullValue()) : sequence(oid(oid));
    }
}
