package tunorama.tools;

/** Just enough DER reading to step through structures we made or the JDK made. */
final class DerReader {
    private DerReader() {}

    /** Reads a tag and length at pos, checks the tag, leaves pos at the content and returns its length. */
    static int expect(byte[] der, int[] pos, int tag) {
        int p = pos[0];
        if (p + 2 > der.length || (der[p] & 0xFF) != tag) throw new IllegalArgumentException("unexpected DER tag");
        p++;
        int len = der[p++] & 0xFF;
        if (len >= 0x80) {
            int count = len & 0x7F;
            if (count == 0 || count > 4 || p + count > der.length) throw new IllegalArgumentException("bad DER length");
            len = 0;
            for (int i = 0; i < count; i++) len = (len << 8) | (der[p++] & 0xFF);
        }
        if (len < 0 || p + len > der.length) throw new IllegalArgumentException("DER length beyond the data");
        pos[0] = p;
        return len;
    }
}
