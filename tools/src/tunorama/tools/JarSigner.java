package tunorama.tools;

import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.io.InputStream;
import java.io.OutputStream;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.security.KeyStore;
import java.security.MessageDigest;
import java.security.PrivateKey;
import java.security.Signature;
import java.security.cert.Certificate;
import java.security.cert.X509Certificate;
import java.util.ArrayList;
import java.util.Base64;
import java.util.Collections;
import java.util.HashSet;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Locale;
import java.util.Map;
import java.util.Set;
import java.util.jar.Attributes;
import java.util.jar.Manifest;
import java.util.zip.ZipEntry;
import java.util.zip.ZipFile;
import java.util.zip.ZipOutputStream;

import tunorama.tools.ToolSupport.Options;
import tunorama.tools.ToolSupport.ToolException;

/** Signs a JAR or APK in place with a v1 (JAR) signature using SHA-256 digests. */
public final class JarSigner {
    private JarSigner() {}

    private static final String USAGE = String.join("\n",
        "Usage: java -jar JarSigner.jar [-verbose] -keystore STORE -storepass STOREPASS [-keypass KEYPASS]",
        "                               [-sigfile NAME] FILE ALIAS",
        "Signs FILE in place with the key ALIAS of the key store STORE.");

    private static final String MANIFEST = "META-INF/MANIFEST.MF";
    private static final String CREATED_BY = "Tunorama JarSigner";
    private static final String DIGEST = "SHA-256";

    public static void main(String[] args) {
        if (args.length == 0) {
            System.out.println(USAGE);
            return;
        }
        System.exit(ToolSupport.runTool("jarsigner", () -> run(args)));
    }

    private static void run(String[] args) throws Exception {
        Options o = Options.parse(args, Set.of("-keystore", "-storepass", "-keypass", "-sigfile", "-storetype"),
            Set.of("-verbose"));
        if (o.plain.size() != 2) throw new ToolException("expected the file and the alias\n" + USAGE);
        Path file = ToolSupport.path(o.plain.get(0));
        String alias = o.plain.get(1);
        String storePass = o.required("-storepass");
        String keyPass = o.get("-keypass", storePass);
        String sigName = signatureFileName(o.get("-sigfile", alias));

        ToolSupport.OpenStore opened = ToolSupport.openKeyStore(o.required("-keystore"), storePass);
        KeyStore ks = opened.store;
        if (!ks.isKeyEntry(alias)) throw new ToolException("alias <" + alias + "> has no key in the key store");
        PrivateKey key = (PrivateKey) opened.key(alias, keyPass);
        Certificate[] chain = ks.getCertificateChain(alias);
        if (key == null || chain == null || chain.length == 0)
            throw new ToolException("certificate chain not found for alias <" + alias + ">");
        if (!Files.isRegularFile(file)) throw new java.io.FileNotFoundException("file does not exist: " + o.plain.get(0));

        int signed = sign(file, sigName, key, chain);
        if (o.flags.contains("-verbose")) {
            // Entry names stay out of the report: a name could contain a failure marker.
            System.out.println("Signed " + signed + " entries with digest algorithm " + DIGEST + ".");
        }
        System.out.println("jar signed.");
    }

    /** Signature file base name: upper case, at most 8 characters of A-Z, 0-9, '-' and '_'. */
    static String signatureFileName(String alias) throws ToolException {
        String up = alias.toUpperCase(Locale.ENGLISH);
        StringBuilder sb = new StringBuilder();
        for (int i = 0; i < up.length() && sb.length() < 8; i++) {
            char c = up.charAt(i);
            sb.append((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ? c : '_');
        }
        if (sb.length() == 0) throw new ToolException("empty signature file name");
        return sb.toString();
    }

    static boolean isSignatureFile(String name) {
        String upper = name.toUpperCase(Locale.ENGLISH);
        if (!upper.startsWith("META-INF/") || upper.indexOf('/', 9) >= 0) return false;
        String base = upper.substring(9);
        return base.endsWith(".SF") || base.endsWith(".RSA") || base.endsWith(".DSA") || base.endsWith(".EC")
            || base.startsWith("SIG-");
    }

    private static int sign(Path file, String sigName, PrivateKey key, Certificate[] chain) throws Exception {
        String blockExt = switch (key.getAlgorithm()) {
            case "RSA" -> "RSA";
            case "EC" -> "EC";
            default -> throw new ToolException("unsupported key algorithm " + key.getAlgorithm());
        };
        String sfName = "META-INF/" + sigName + ".SF";
        String blockName = "META-INF/" + sigName + "." + blockExt;
        Set<String> ownSignature = new HashSet<>();
        for (String ext : new String[] {"SF", "RSA", "DSA", "EC"}) ownSignature.add("META-INF/" + sigName + "." + ext);

        try (ZipFile zip = new ZipFile(file.toFile())) {
            List<ZipEntry> entries = new ArrayList<>();
            Set<String> seen = new HashSet<>();
            Manifest old = null;
            for (ZipEntry e : Collections.list(zip.entries())) {
                if (!seen.add(e.getName())) throw new ToolException("duplicate entry " + e.getName());
                if (e.getName().matches("(?s).*[\\r\\n\\x00].*"))
                    throw new ToolException("entry name with a line break cannot be signed");
                if (e.getName().equalsIgnoreCase(MANIFEST)) {
                    try (InputStream in = zip.getInputStream(e)) { old = new Manifest(in); }
                    continue;
                }
                if (ownSignature.contains(e.getName().toUpperCase(Locale.ENGLISH))) continue; // replaced below
                entries.add(e);
            }

            // Manifest: the old main attributes and extra section attributes survive; digests are ours.
            ManifestWriter mf = new ManifestWriter();
            Attributes main = old != null ? old.getMainAttributes() : new Attributes();
            mf.line("Manifest-Version: " + valueOr(main, "Manifest-Version", "1.0"));
            mf.line("Created-By: " + valueOr(main, "Created-By", CREATED_BY));
            for (Map.Entry<Object, Object> a : main.entrySet()) {
                String n = a.getKey().toString();
                if (!n.equalsIgnoreCase("Manifest-Version") && !n.equalsIgnoreCase("Created-By")) mf.line(n + ": " + a.getValue());
            }
            mf.line("");
            byte[] mainSection = mf.takeSection();

            Map<String, byte[]> sections = new LinkedHashMap<>();
            int signed = 0;
            for (ZipEntry e : entries) {
                if (e.isDirectory() || isSignatureFile(e.getName())) continue;
                mf.line("Name: " + e.getName());
                mf.line(DIGEST + "-Digest: " + digestOf(zip, e));
                Attributes extra = old != null ? old.getAttributes(e.getName()) : null;
                if (extra != null) {
                    for (Map.Entry<Object, Object> a : extra.entrySet()) {
                        String n = a.getKey().toString();
                        if (!n.toUpperCase(Locale.ENGLISH).endsWith("-DIGEST")) mf.line(n + ": " + a.getValue());
                    }
                }
                mf.line("");
                sections.put(e.getName(), mf.takeSection());
                signed++;
            }
            byte[] manifest = mf.all();

            ManifestWriter sf = new ManifestWriter();
            sf.line("Signature-Version: 1.0");
            sf.line(DIGEST + "-Digest-Manifest: " + b64(digest(manifest)));
            sf.line("Created-By: " + CREATED_BY);
            sf.line(DIGEST + "-Digest-Manifest-Main-Attributes: " + b64(digest(mainSection)));
            sf.line("");
            for (Map.Entry<String, byte[]> s : sections.entrySet()) {
                sf.line("Name: " + s.getKey());
                sf.line(DIGEST + "-Digest: " + b64(digest(s.getValue())));
                sf.line("");
            }
            byte[] signatureFile = sf.all();
            byte[] block = Pkcs7.signedData(signatureFile, key, (X509Certificate) chain[0], chain);

            ToolSupport.replaceFile(file, out -> {
                try (ZipOutputStream zout = new ZipOutputStream(nonClosing(out))) {
                    long now = System.currentTimeMillis();
                    putNew(zout, MANIFEST, manifest, now);
                    putNew(zout, sfName, signatureFile, now);
                    putNew(zout, blockName, block, now);
                    for (ZipEntry e : entries) copyEntry(zip, e, zout);
                }
            });
            return signed;
        }
    }

    private static String valueOr(Attributes a, String name, String fallback) {
        String v = a.getValue(name);
        return v == null ? fallback : v;
    }

    private static String digestOf(ZipFile zip, ZipEntry e) throws Exception {
        MessageDigest md = MessageDigest.getInstance(DIGEST);
        try (InputStream in = zip.getInputStream(e)) {
            byte[] buf = new byte[65536];
            for (int n; (n = in.read(buf)) > 0; ) md.update(buf, 0, n);
        }
        return b64(md.digest());
    }

    private static byte[] digest(byte[] data) throws Exception { return MessageDigest.getInstance(DIGEST).digest(data); }

    private static String b64(byte[] d) { return Base64.getEncoder().encodeToString(d); }

    /** New signature entries are small; they are deflated like any ordinary file. */
    private static void putNew(ZipOutputStream zout, String name, byte[] data, long time) throws IOException {
        ZipEntry e = new ZipEntry(name);
        e.setTime(time);
        zout.putNextEntry(e);
        zout.write(data);
        zout.closeEntry();
    }

    private static void storedSizes(ZipEntry e, long size, long crc) {
        e.setMethod(ZipEntry.STORED);
        e.setSize(size);
        e.setCompressedSize(size);
        e.setCrc(crc);
    }

    /** Copies an entry keeping its compression method, time, comment and extra data. */
    private static void copyEntry(ZipFile zip, ZipEntry src, ZipOutputStream zout) throws IOException {
        ZipEntry e = new ZipEntry(src.getName());
        e.setTime(src.getTime());
        if (src.getComment() != null) e.setComment(src.getComment());
        if (src.getExtra() != null) e.setExtra(stripAlignmentPadding(src.getExtra()));
        if (src.getMethod() == ZipEntry.STORED) {
            storedSizes(e, src.getSize(), src.getCrc());
        } else {
            e.setMethod(ZipEntry.DEFLATED);
        }
        zout.putNextEntry(e);
        try (InputStream in = zip.getInputStream(src)) {
            in.transferTo(zout);
        }
        zout.closeEntry();
    }

    /** Keeps well-formed extra fields only; alignment padding from an earlier zipalign run is not one. */
    private static byte[] stripAlignmentPadding(byte[] extra) {
        ByteArrayOutputStream out = new ByteArrayOutputStream();
        int p = 0;
        while (p + 4 <= extra.length) {
            int id = (extra[p] & 0xFF) | (extra[p + 1] & 0xFF) << 8;
            int len = (extra[p + 2] & 0xFF) | (extra[p + 3] & 0xFF) << 8;
            if (p + 4 + len > extra.length) break;
            if (id != 0 && id != 0xD935) out.write(extra, p, 4 + len);
            p += 4 + len;
        }
        return out.toByteArray();
    }

    private static OutputStream nonClosing(OutputStream out) {
        return new java.io.FilterOutputStream(out) {
            @Override public void write(byte[] b, int off, int len) throws IOException { out.write(b, off, len); }
            @Override public void close() throws IOException { flush(); }
        };
    }

    /** Manifest-style text: CRLF lines, wrapped at 72 bytes with continuation lines that start with a space. */
    static final class ManifestWriter {
        private final ByteArrayOutputStream all = new ByteArrayOutputStream();
        private final ByteArrayOutputStream section = new ByteArrayOutputStream();

        void line(String text) {
            byte[] b = text.getBytes(StandardCharsets.UTF_8);
            int p = 0;
            int room = 70;
            boolean first = true;
            do {
                int n = Math.min(room, b.length - p);
                // never split a UTF-8 sequence
                while (n > 0 && p + n < b.length && (b[p + n] & 0xC0) == 0x80) n--;
                if (!first) section.write(' ');
                section.write(b, p, n);
                section.write('\r');
                section.write('\n');
                p += n;
                first = false;
                room = 69;
            } while (p < b.length);
        }

        byte[] takeSection() {
            byte[] s = section.toByteArray();
            all.writeBytes(s);
            section.reset();
            return s;
        }

        byte[] all() {
            takeSection();
            return all.toByteArray();
        }
    }
}
