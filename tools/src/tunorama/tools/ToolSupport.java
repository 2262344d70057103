package tunorama.tools;

import java.io.File;
import java.io.IOException;
import java.io.OutputStream;
import java.nio.file.AtomicMoveNotSupportedException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.nio.file.StandardCopyOption;
import java.security.Key;
import java.security.KeyStore;
import java.security.UnrecoverableKeyException;
import java.text.Normalizer;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Locale;
import java.util.Map;

/** Pieces the packaging tools share: option parsing, error text, safe file replacement. */
public final class ToolSupport {
    private ToolSupport() {}

    /** Callers judge a run only by this word (and the tool's name) in its output. */
    public static final String FAILURE_MARKER = "Exception";

    /** A failure in the tool's own terms; the message becomes the output. */
    public static final class ToolException extends Exception {
        public ToolException(String message) { super(message); }
        public ToolException(String message, Throwable cause) { super(message, cause); }
    }

    public interface Body { void run() throws Exception; }

    /** Runs a tool's body; any failure prints one text that always holds the failure marker. */
    public static int runTool(String toolName, Body body) {
        try {
            body.run();
            System.out.flush();
            return 0;
        } catch (Throwable t) {
            System.out.flush();
            System.out.println(toolName + " error: " + describe(t));
            System.out.flush();
            return 1;
        }
    }

    public static String describe(Throwable t) {
        String text = t.toString();
        if (t instanceof ToolException) text = "Exception: " + t.getMessage();
        Throwable cause = t.getCause();
        if (cause != null && cause != t && !text.contains(cause.toString())) text += " (caused by " + cause + ")";
        if (!text.contains(FAILURE_MARKER)) text = FAILURE_MARKER + ": " + text;
        return text;
    }

    /** Options of the form -name value or -flag, plus the remaining plain arguments. */
    public static final class Options {
        public final Map<String, String> values = new LinkedHashMap<>();
        public final java.util.List<String> plain = new java.util.ArrayList<>();
        public final java.util.Set<String> flags = new java.util.HashSet<>();

        public static Options parse(String[] args, java.util.Set<String> withValue, java.util.Set<String> flagNames)
                throws ToolException {
            Options o = new Options();
            for (int i = 0; i < args.length; i++) {
                String a = args[i];
                if (a.startsWith("-") && a.length() > 1) {
                    if (flagNames.contains(a)) {
                        o.flags.add(a);
                    } else if (withValue.contains(a)) {
                        if (i + 1 >= args.length) throw new ToolException("option " + a + " needs a value");
                        if (o.values.put(a, args[++i]) != null) throw new ToolException("option " + a + " given twice");
                    } else {
                        throw new ToolException("unknown option " + a);
                    }
                } else {
                    o.plain.add(a);
                }
            }
            return o;
        }

        public String required(String name) throws ToolException {
            String v = values.get(name);
            if (v == null) throw new ToolException("option " + name + " is missing");
            return v;
        }

        public String get(String name, String fallback) { return values.getOrDefault(name, fallback); }
    }

    /** Accepts both separators, so folder texts written for Windows still work. */
    public static Path path(String text) {
        return Paths.get(File.separatorChar == '/' ? text.replace('\\', '/') : text);
    }

    public interface Writer { void write(OutputStream out) throws Exception; }

    /** Writes beside the target under a temporary name and renames it into place, so a failure leaves the target as it was. */
    public static void replaceFile(Path target, Writer writer) throws Exception {
        Path absolute = target.toAbsolutePath();
        Path dir = absolute.getParent();
        if (dir == null || !Files.isDirectory(dir)) throw new ToolException("folder does not exist: " + dir);
        Path temp = Files.createTempFile(dir, "." + absolute.getFileName() + ".", ".tmp");
        boolean done = false;
        try {
            try (OutputStream out = Files.newOutputStream(temp)) {
                writer.write(out);
            }
            try {
                Files.move(temp, absolute, StandardCopyOption.ATOMIC_MOVE, StandardCopyOption.REPLACE_EXISTING);
            } catch (AtomicMoveNotSupportedException e) {
                Files.move(temp, absolute, StandardCopyOption.REPLACE_EXISTING);
            }
            done = true;
        } finally {
            if (!done) {
                try { Files.deleteIfExists(temp); } catch (IOException ignored) { /* the original failure matters more */ }
            }
        }
    }

    /**
     * The characters a key store is given for a password. PKCS12 in this runtime takes printable
     * ASCII only ("Password is not ASCII"), so any other password is spelt in printable ASCII, the
     * same way by every tool: NFC first (one letter typed two ways is one password), then each
     * other character as a backslash, "u" and four hex digits, and the backslash doubled. A
     * printable ASCII password is used as it is, so stores made by other tools keep opening.
     */
    public static char[] passwordChars(String password) throws ToolException {
        // U+FFFD stands for bytes the runtime could not decode: two different passwords would
        // arrive as the same text, so refuse rather than make or open a store with it.
        if (password.indexOf('\uFFFD') >= 0)
            throw new ToolException("a password reached the tool damaged; start the tool in a UTF-8 locale");
        if (isPrintableAscii(password)) return password.toCharArray();
        String nfc = Normalizer.normalize(password, Normalizer.Form.NFC);
        StringBuilder sb = new StringBuilder();
        for (int i = 0; i < nfc.length(); i++) {
            char c = nfc.charAt(i);
            if (c == '\\') sb.append("\\\\");
            else if (c >= 0x20 && c <= 0x7E) sb.append(c);
            else sb.append(String.format(Locale.ROOT, "\\u%04x", (int) c));
        }
        return sb.toString().toCharArray();
    }

    static boolean isPrintableAscii(String text) {
        return text.chars().allMatch(c -> c >= 0x20 && c <= 0x7E);
    }

    /** The spellings to try when opening: ours first, then the password as typed (a JKS store made elsewhere). */
    public static List<char[]> passwordCandidates(String password) throws ToolException {
        char[] ours = passwordChars(password);
        List<char[]> all = new ArrayList<>();
        all.add(ours);
        if (!Arrays.equals(ours, password.toCharArray())) all.add(password.toCharArray());
        return all;
    }

    /** A store opened, with the password spelling that opened it (needed to write it back). */
    public static final class OpenStore {
        public final KeyStore store;
        public final char[] password;
        OpenStore(KeyStore store, char[] password) { this.store = store; this.password = password; }

        /** The key of alias; null when the alias holds none. Wrong password: UnrecoverableKeyException. */
        public Key key(String alias, String keyPassword) throws Exception {
            Exception first = null;
            for (char[] candidate : passwordCandidates(keyPassword)) {
                try {
                    return store.getKey(alias, candidate);
                } catch (UnrecoverableKeyException e) {
                    if (first == null) first = e;
                }
            }
            throw first;
        }
    }

    /** Opens a JKS or PKCS12 store, whichever the file is. */
    public static OpenStore openKeyStore(String file, String storePassword) throws Exception {
        Path p = path(file);
        if (!Files.isRegularFile(p)) throw new java.io.FileNotFoundException("keystore file does not exist: " + file);
        Exception first = null;
        for (char[] candidate : passwordCandidates(storePassword)) {
            try {
                return new OpenStore(KeyStore.getInstance(p.toFile(), candidate), candidate);
            } catch (IOException e) {
                if (first == null) first = e;
            }
        }
        throw first;
    }

    public static KeyStore loadKeyStore(String file, String storePassword) throws Exception {
        return openKeyStore(file, storePassword).store;
    }
}
