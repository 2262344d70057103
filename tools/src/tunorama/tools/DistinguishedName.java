package tunorama.tools;

import java.util.ArrayList;
import java.util.List;
import java.util.Locale;
import java.util.regex.Matcher;
import java.util.regex.Pattern;

/**
 * An owner's name for a certificate. Accepts the comma form ("CN=Ann, OU=Dev") and the
 * label form the authoring tool writes ("CN = Ann OU = Dev O = Acme "), where values are
 * separated by nothing but the next label. Empty fields are left out.
 */
public final class DistinguishedName {
    public static final class Field {
        public final String label;
        public final String value;
        Field(String label, String value) { this.label = label; this.value = value; }
    }

    private static final String[][] ATTRIBUTES = {
        {"CN", "2.5.4.3"}, {"OU", "2.5.4.11"}, {"O", "2.5.4.10"}, {"L", "2.5.4.7"},
        {"ST", "2.5.4.8"}, {"C", "2.5.4.6"}, {"STREET", "2.5.4.9"},
        {"EMAILADDRESS", "1.2.840.113549.1.9.1"}, {"DC", "0.9.2342.19200300.100.1.25"},
        {"UID", "0.9.2342.19200300.100.1.1"}, {"SERIALNUMBER", "2.5.4.5"},
    };

    // A label starts the text or follows a blank, a comma, a semicolon or a plus sign.
    private static final Pattern LABEL = Pattern.compile(
        "(?:^|(?<=[\\s,;+]))(CN|OU|O|L|ST|C|STREET|EMAILADDRESS|DC|UID|SERIALNUMBER)\\s*=",
        Pattern.CASE_INSENSITIVE);

    private final List<Field> fields;

    private DistinguishedName(List<Field> fields) { this.fields = fields; }

    public List<Field> fields() { return fields; }

    public static DistinguishedName parse(String text) {
        List<Field> fields = new ArrayList<>();
        Matcher m = LABEL.matcher(text);
        List<int[]> marks = new ArrayList<>();
        while (m.find()) {
            if (!isEscaped(text, m.start())) marks.add(new int[] {m.start(), m.end(), m.start(1), m.end(1)});
        }
        if (marks.isEmpty() || !text.substring(0, marks.get(0)[0]).isBlank())
            throw new IllegalArgumentException("owner's name must begin with a label such as CN=: " + text);
        for (int i = 0; i < marks.size(); i++) {
            int[] mk = marks.get(i);
            int end = i + 1 < marks.size() ? marks.get(i + 1)[0] : text.length();
            String label = text.substring(mk[2], mk[3]).toUpperCase(Locale.ROOT);
            String value = cleanValue(text.substring(mk[1], end));
            if (value.isEmpty()) continue;
            if (label.equals("C") && !value.matches("[A-Za-z]{2}"))
                throw new IllegalArgumentException("country code must be two letters: " + value);
            fields.add(new Field(label, value));
        }
        if (fields.isEmpty()) throw new IllegalArgumentException("owner's name has no values: " + text);
        return new DistinguishedName(fields);
    }

    private static boolean isEscaped(String text, int pos) {
        int backslashes = 0;
        for (int i = pos - 1; i >= 0 && text.charAt(i) == '\\'; i--) backslashes++;
        return backslashes % 2 == 1;
    }

    /** Drops the separator before the next label, surrounding quotes and escapes. */
    private static String cleanValue(String raw) {
        String v = raw.strip();
        if (!v.isEmpty() && ",;+".indexOf(v.charAt(v.length() - 1)) >= 0 && !isEscaped(v, v.length() - 1))
            v = v.substring(0, v.length() - 1).strip();
        if (v.length() >= 2 && v.startsWith("\"") && v.endsWith("\"")) return v.substring(1, v.length() - 1);
        StringBuilder sb = new StringBuilder();
        for (int i = 0; i < v.length(); i++) {
            char c = v.charAt(i);
            if (c == '\\' && i + 1 < v.length() && ",;+\"\\<>=# ".indexOf(v.charAt(i + 1)) >= 0) c = v.charAt(++i);
            sb.append(c);
        }
        return sb.toString();
    }

    private static String oidOf(String label) {
        for (String[] a : ATTRIBUTES) if (a[0].equals(label)) return a[1];
        throw new IllegalStateException(label);
    }

    /** X.501 Name: the RDNs in reverse of their written order, as string forms list the most specific first. */
    public byte[] encode() {
        byte[][] rdns = new byte[fields.size()][];
        for (int i = 0; i < fields.size(); i++) {
            Field f = fields.get(i);
            int tag = switch (f.label) {
                case "C" -> Der.PRINTABLE_STRING;
                case "EMAILADDRESS", "DC" -> Der.IA5_STRING;
                default -> Der.UTF8_STRING;
            };
            String value = f.label.equals("C") ? f.value.toUpperCase(Locale.ROOT) : f.value;
            rdns[fields.size() - 1 - i] = Der.setOf(Der.sequence(Der.oid(oidOf(f.label)), Der.string(tag, value)));
        }
        return Der.sequence(rdns);
    }

    @Override public String toString() {
        StringBuilder sb = new StringBuilder();
        for (Field f : fields) {
            if (sb.length() > 0) sb.append(", ");
            sb.append(f.label).append('=').append(f.value);
        }
        return sb.toString();
    }
}
