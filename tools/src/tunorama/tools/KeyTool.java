package tunorama.tools;

import java.math.BigInteger;
import java.nio.file.Files;
import java.nio.file.Path;
import java.security.Key;
import java.security.KeyPair;
import java.security.KeyPairGenerator;
import java.security.KeyStore;
import java.security.MessageDigest;
import java.security.PrivateKey;
import java.security.PublicKey;
import java.security.SecureRandom;
import java.security.Signature;
import java.security.cert.Certificate;
import java.security.cert.CertificateFactory;
import java.security.cert.X509Certificate;
import java.io.ByteArrayInputStream;
import java.text.SimpleDateFormat;
import java.util.Collections;
import java.util.Date;
import java.util.Locale;
import java.util.Set;

import tunorama.tools.ToolSupport.Options;
import tunorama.tools.ToolSupport.ToolException;

/** Creates key stores with one self-signed RSA key, lists them and checks their passwords. */
public final class KeyTool {
    private KeyTool() {}

    private static final String USAGE = String.join("\n",
        "Usage:",
        "  java -jar KeyTool.jar -genkey [-v] -keystore STORE -alias ALIAS -keyalg RSA -keysize 2048",
        "                        -validity DAYS -keypass KEYPASS -storepass STOREPASS -dname OWNER",
        "  java -jar KeyTool.jar -list [-v] -keystore STORE -storepass STOREPASS",
        "  java -jar KeyTool.jar -keypasswd -alias ALIAS -keypass KEYPASS -new NEWPASS -storepass STOREPASS -keystore STORE",
        "OWNER is \"CN=Name, OU=Unit, O=Organisation, L=City, ST=State, C=CC\" or the same without commas.");

    static final long MAX_VALIDITY_DAYS = 365L * 1000;

    public static void main(String[] args) {
        if (args.length == 0) {
            System.out.println(USAGE);
            return;
        }
        System.exit(ToolSupport.runTool("keytool", () -> run(args)));
    }

    private static void run(String[] args) throws Exception {
        String command = args[0];
        String[] rest = java.util.Arrays.copyOfRange(args, 1, args.length);
        switch (command) {
            case "-genkey", "-genkeypair" -> genkey(Options.parse(rest,
                Set.of("-keystore", "-alias", "-keyalg", "-keysize", "-validity", "-keypass", "-storepass", "-dname", "-storetype"),
                Set.of("-v")));
            case "-list" -> list(Options.parse(rest, Set.of("-keystore", "-storepass", "-storetype", "-alias"), Set.of("-v")));
            case "-keypasswd" -> keypasswd(Options.parse(rest,
                Set.of("-alias", "-keypass", "-new", "-storepass", "-keystore", "-storetype"), Set.of("-v")));
            default -> throw new ToolException("unknown command " + command + "\n" + USAGE);
        }
    }

    private static void noPlainArguments(Options o) throws ToolException {
        if (!o.plain.isEmpty()) throw new ToolException("unexpected argument " + o.plain.get(0));
    }

    private static int intOption(Options o, String name, int fallback) throws ToolException {
        String v = o.values.get(name);
        if (v == null) return fallback;
        try {
            return Integer.parseInt(v.strip());
        } catch (NumberFormatException e) {
            throw new ToolException("option " + name + " needs a whole number: " + v);
        }
    }

    private static void genkey(Options o) throws Exception {
        noPlainArguments(o);
        Path store = ToolSupport.path(o.required("-keystore"));
        String alias = o.get("-alias", "mykey");
        String storePass = o.required("-storepass");
        String keyPass = o.get("-keypass", storePass);
        String keyAlg = o.get("-keyalg", "RSA");
        int keySize = intOption(o, "-keysize", 2048);
        int validity = intOption(o, "-validity", 90);
        String storeType = o.get("-storetype", "PKCS12");
        DistinguishedName owner = DistinguishedName.parse(o.required("-dname"));

        if (!keyAlg.equalsIgnoreCase("RSA")) throw new ToolException("only RSA keys are supported, not " + keyAlg);
        if (keySize < 1024 || keySize > 16384) throw new ToolException("key size out of range: " + keySize);
        if (validity < 1 || validity > MAX_VALIDITY_DAYS) throw new ToolException("validity out of range: " + validity);
        if (alias.isEmpty()) throw new ToolException("alias must not be empty");
        if (storePass.length() < 6 || keyPass.length() < 6)
            throw new ToolException("passwords must be at least 6 characters");
        if (!storeType.equalsIgnoreCase("PKCS12") && !storeType.equalsIgnoreCase("JKS"))
            throw new ToolException("unsupported store type " + storeType);
        // An existing store holds someone's key: never overwrite it.
        if (Files.exists(store)) throw new ToolException("keystore file exists already: " + o.required("-keystore"));

        KeyPairGenerator gen = KeyPairGenerator.getInstance("RSA");
        gen.initialize(keySize, new SecureRandom());
        KeyPair pair = gen.generateKeyPair();
        Date notBefore = new Date();
        Date notAfter = new Date(notBefore.getTime() + validity * 86_400_000L);
        X509Certificate cert = selfSignedCertificate(pair, owner, notBefore, notAfter);

        KeyStore ks = KeyStore.getInstance(storeType.toUpperCase(Locale.ROOT));
        ks.load(null, null);
        ks.setKeyEntry(alias, pair.getPrivate(), ToolSupport.passwordChars(keyPass), new Certificate[] {cert});
        char[] storeChars = ToolSupport.passwordChars(storePass);
        ToolSupport.replaceFile(store, out -> ks.store(out, storeChars));

        if (o.flags.contains("-v")) {
            // Owner and path stay out of the report: their text could contain a failure marker.
            System.out.printf(Locale.ROOT,
                "Generated a %d bit RSA key pair and a self-signed certificate (SHA256withRSA) valid for %d days.%n",
                keySize, validity);
            System.out.println("Key store written.");
        }
    }

    /** A self-signed X.509 v3 certificate with a subject key identifier. */
    static X509Certificate selfSignedCertificate(KeyPair pair, DistinguishedName owner, Date notBefore, Date notAfter)
            throws Exception {
        final String sha256WithRsa = "1.2.840.113549.1.1.11";
        byte[] name = owner.encode();
        byte[] serialBytes = new byte[8];
        new SecureRandom().nextBytes(serialBytes);
        BigInteger serial = new BigInteger(1, serialBytes);
        if (serial.signum() == 0) serial = BigInteger.ONE;
        PublicKey pub = pair.getPublic();
        byte[] spki = pub.getEncoded(); // already a SubjectPublicKeyInfo
        byte[] keyId = MessageDigest.getInstance("SHA-1").digest(subjectPublicKeyBits(spki));
        byte[] subjectKeyIdentifier = Der.sequence(Der.oid("2.5.29.14"), Der.octetString(Der.octetString(keyId)));
        byte[] tbs = Der.sequence(
            Der.explicit(0, Der.integer(2)),
            Der.integer(serial),
            Der.algorithm(sha256WithRsa, true),
            name,
            Der.sequence(Der.time(notBefore), Der.time(notAfter)),
            name,
            spki,
            Der.explicit(3, Der.sequence(subjectKeyIdentifier)));
        Signature signer = Signature.getInstance("SHA256withRSA");
        signer.initSign(pair.getPrivate());
        signer.update(tbs);
        byte[] certDer = Der.sequence(tbs, Der.algorithm(sha256WithRsa, true), Der.bitString(signer.sign()));
        X509Certificate cert = (X509Certificate) CertificateFactory.getInstance("X.509")
            .generateCertificate(new ByteArrayInputStream(certDer));
        cert.verify(pub); // our encoder must produce what we signed
        return cert;
    }

    /** The key bits inside a SubjectPublicKeyInfo: the BIT STRING after the algorithm. */
    private static byte[] subjectPublicKeyBits(byte[] spki) {
        int[] pos = {0};
        DerReader.expect(spki, pos, Der.SEQUENCE);
        int algStart = pos[0];
        int algLen = DerReader.expect(spki, pos, Der.SEQUENCE);
        pos[0] = pos[0] + algLen;
        if (pos[0] <= algStart) throw new IllegalStateException("bad public key");
        int bitsLen = DerReader.expect(spki, pos, Der.BIT_STRING);
        return java.util.Arrays.copyOfRange(spki, pos[0] + 1, pos[0] + bitsLen);
    }

    private static void list(Options o) throws Exception {
        noPlainArguments(o);
        KeyStore ks = ToolSupport.loadKeyStore(o.required("-keystore"), o.required("-storepass"));
        SimpleDateFormat date = new SimpleDateFormat("MMM d, yyyy", Locale.ENGLISH);
        System.out.println("Keystore type: " + ks.getType());
        System.out.println();
        int n = ks.size();
        System.out.println("Your keystore contains " + n + (n == 1 ? " entry" : " entries"));
        System.out.println();
        for (String alias : Collections.list(ks.aliases())) {
            String kind = ks.isKeyEntry(alias) ? "PrivateKeyEntry" : "trustedCertEntry";
            Date created = ks.getCreationDate(alias);
            System.out.println(alias + ", " + (created == null ? "" : date.format(created)) + ", " + kind + ", ");
            Certificate cert = ks.getCertificate(alias);
            if (cert != null) System.out.println("Certificate fingerprint (SHA-256): " + fingerprint(cert));
        }
    }

    private static String fingerprint(Certificate cert) throws Exception {
        byte[] d = MessageDigest.getInstance("SHA-256").digest(cert.getEncoded());
        StringBuilder sb = new StringBuilder();
        for (byte b : d) {
            if (sb.length() > 0) sb.append(':');
            sb.append(String.format("%02X", b & 0xFF));
        }
        return sb.toString();
    }

    /** Succeeds exactly when the store opens with the store password and the key with the key password. */
    private static void keypasswd(Options o) throws Exception {
        noPlainArguments(o);
        String storeFile = o.required("-keystore");
        String storePass = o.required("-storepass");
        String alias = o.required("-alias");
        String keyPass = o.get("-keypass", storePass);
        String newPass = o.required("-new");
        ToolSupport.OpenStore opened = ToolSupport.openKeyStore(storeFile, storePass);
        KeyStore ks = opened.store;
        if (!ks.containsAlias(alias)) throw new ToolException("alias <" + alias + "> does not exist");
        if (!ks.isKeyEntry(alias)) throw new ToolException("alias <" + alias + "> has no key");
        Key key = opened.key(alias, keyPass); // wrong password: UnrecoverableKeyException
        if (key == null) throw new ToolException("alias <" + alias + "> has no key");
        if (newPass.equals(keyPass)) return; // nothing to change: leave the file alone
        if (newPass.length() < 6) throw new ToolException("passwords must be at least 6 characters");
        ks.setKeyEntry(alias, (PrivateKey) key, ToolSupport.passwordChars(newPass), ks.getCertificateChain(alias));
        ToolSupport.replaceFile(ToolSupport.path(storeFile), out -> ks.store(out, opened.password));
    }
}
