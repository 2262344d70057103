package tunorama.tools;

import java.nio.file.Files;
import java.nio.file.Path;
import java.util.LinkedHashMap;
import java.util.Map;

import tunorama.tools.ToolSupport.ToolException;

/**
 * Rewrites the texts of a game's compiled AndroidManifest.xml: package id, application and
 * launcher labels, version name and, when the template has one, the ad publisher id.
 */
public final class ManifestTool {
    private ManifestTool() {}

    private static final String USAGE = String.join("\n",
        "Usage: java -jar Manifest.jar SOURCE_FOLDER TARGET_FOLDER PACKAGE PACKAGE_INDEX APP_NAME APP_INDEX",
        "                              LAUNCHER_LABEL LAUNCHER_INDEX VERSION_NAME VERSION_NAME_INDEX",
        "                              [PUBLISHER_ID] SERVICE_INDEX",
        "Reads SOURCE_FOLDER/AndroidManifest.xml, sets the string-pool entries at the given indices",
        "and writes TARGET_FOLDER/AndroidManifest.xml. A SERVICE_INDEX of 0 leaves the publisher id out.");

    private static final String FILE_NAME = "AndroidManifest.xml";

    public static void main(String[] args) {
        if (args.length == 0) {
            System.out.println(USAGE);
            return;
        }
        System.exit(ToolSupport.runTool("manifest", () -> run(args)));
    }

    private static int index(String text, String what) throws ToolException {
        try {
            return Integer.parseInt(text.strip());
        } catch (NumberFormatException e) {
            throw new ToolException(what + " must be a whole number: " + text);
        }
    }

    private static void run(String[] args) throws Exception {
        // The publisher id may be empty and then arrives as no argument at all.
        if (args.length != 11 && args.length != 12)
            throw new ToolException("expected 11 or 12 arguments, got " + args.length + "\n" + USAGE);
        String publisherId = args.length == 12 ? args[10] : "";
        Map<Integer, String> texts = new LinkedHashMap<>();
        put(texts, index(args[3], "package index"), args[2]);
        put(texts, index(args[5], "application index"), args[4]);
        put(texts, index(args[7], "launcher label index"), args[6]);
        put(texts, index(args[9], "version name index"), args[8]);
        int serviceIndex = index(args[args.length - 1], "service index");
        if (serviceIndex > 0) put(texts, serviceIndex, publisherId);
        // Android refuses to install a package whose id is not dot-joined Java-style names.
        if (!args[2].matches("[A-Za-z][A-Za-z0-9_]*(\\.[A-Za-z][A-Za-z0-9_]*)+"))
            throw new ToolException("not a valid package id: \"" + args[2] + "\"");

        Path source = ToolSupport.path(args[0]).resolve(FILE_NAME);
        Path targetDir = ToolSupport.path(args[1]);
        if (!Files.isRegularFile(source)) throw new java.io.FileNotFoundException("manifest does not exist: " + source);
        if (!Files.isDirectory(targetDir)) throw new java.io.FileNotFoundException("folder does not exist: " + targetDir);
        BinaryXml xml = new BinaryXml(Files.readAllBytes(source));
        byte[] rewritten = xml.withStrings(texts);
        ToolSupport.replaceFile(targetDir.resolve(FILE_NAME), out -> out.write(rewritten));
        System.out.println("Manifest rewritten: " + texts.size() + " texts set.");
    }

    /** Two texts for one index would make the result depend on argument order. */
    private static void put(Map<Integer, String> texts, int index, String text) throws ToolException {
        String before = texts.put(index, text);
        if (before != null && !before.equals(text))
            throw new ToolException("string index " + index + " given two different texts");
    }
}
