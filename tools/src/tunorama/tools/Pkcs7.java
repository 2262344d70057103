package tunorama.tools;

import java.security.PrivateKey;
import java.security.Signature;
import java.security.cert.Certificate;
import java.security.cert.X509Certificate;

/** The PKCS#7 SignedData block of a v1 JAR signature: detached, no signed attributes. */
final class Pkcs7 {
    private Pkcs7() {}

    private static final String SIGNED_DATA = "1.2.840.113549.1.7.2";
    private static final String DATA = "1.2.840.113549.1.7.1";
    private static final String SHA256 = "2.16.840.1.101.3.4.2.1";
    private static final String RSA_ENCRYPTION = "1.2.840.113549.1.1.1";
    private static final String EC_PUBLIC_KEY = "1.2.840.10045.2.1";

    static byte[] signedData(byte[] content, PrivateKey key, X509Certificate signerCert, Certificate[] chain)
            throws Exception {
        boolean rsa = key.getAlgorithm().equals("RSA");
        Signature s = Signature.getInstance(rsa ? "SHA256withRSA" : "SHA256withECDSA");
        s.initSign(key);
        s.update(content);
        byte[] signature = s.sign();

        byte[] digestAlgorithm = Der.algorithm(SHA256, true);
        byte[] signerInfo = Der.sequence(
            Der.integer(1),
            Der.sequence(signerCert.getIssuerX500Principal().getEncoded(), Der.integer(signerCert.getSerialNumber())),
            digestAlgorithm,
            rsa ? Der.algorithm(RSA_ENCRYPTION, true) : Der.algorithm(EC_PUBLIC_KEY, false),
            Der.octetString(signature));
        byte[][] certs = new byte[chain.length][];
        for (int i = 0; i < chain.length; i++) certs[i] = chain[i].getEncoded();
        byte[] signedData = Der.sequence(
            Der.integer(1),
            Der.setOf(digestAlgorithm),
            Der.sequence(Der.oid(DATA)),
            Der.implicitConstructed(0, Der.concat(certs)),
            Der.setOf(signerInfo));
        return Der.sequence(Der.oid(SIGNED_DATA), Der.explicit(0, signedData));
    }
}
