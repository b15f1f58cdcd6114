import java.io.File;
import java.net.URL;
import java.net.URLClassLoader;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.util.ArrayList;
import java.util.List;
import javax.tools.JavaCompiler;
import javax.tools.ToolProvider;

/**
 * Prints the value javac gives each line's field N of a TAB-separated
 * script, taken as the inside of a string literal as scene2java writes it:
 * one value a line, a line feed shown as {@code <LF>}, a CR as
 * {@code <CR>}, a TAB as {@code <TAB>} and any other control character as
 * {@code <U+XXXX>}. A line without that field prints an empty line.
 *
 * <p>Usage: {@code java StringValues.java SCRIPT N}
 */
public final class StringValues {
    private StringValues() {
    }

    public static void main(String[] args) throws Exception {
        List<String> lines = Files.readAllLines(new File(args[0]).toPath(), StandardCharsets.UTF_8);
        int field = Integer.parseInt(args[1]) - 1;
        StringBuilder source = new StringBuilder("public final class Values {\n");
        source.append("    public static final String[] ALL = {\n");
        for (String line : lines) {
            String[] fields = line.split("\t", -1);
            source.append("        \"").append(field < fields.length ? fields[field] : "").append("\",\n");
        }
        source.append("    };\n}\n");
        File folder = Files.createTempDirectory("string-values").toFile();
        File file = new File(folder, "Values.java");
        Files.writeString(file.toPath(), source, StandardCharsets.UTF_8);
        JavaCompiler javac = ToolProvider.getSystemJavaCompiler();
        if (javac.run(null, null, null, "-encoding", "UTF-8", "-d", folder.getPath(), file.getPath()) != 0) {
            System.exit(1);
        }
        try (URLClassLoader loader = new URLClassLoader(new URL[] {folder.toURI().toURL()})) {
            String[] values = (String[]) loader.loadClass("Values").getField("ALL").get(null);
            StringBuilder out = new StringBuilder();
            for (String value : values) {
                out.append(shown(value)).append('\n');
            }
            System.out.print(out);
        }
    }

    private static String shown(String value) {
        StringBuilder out = new StringBuilder();
        for (int i = 0; i < value.length(); ++i) {
            char c = value.charAt(i);
            if (c == '\n') {
                out.append("<LF>");
            } else if (c == '\r') {
                out.append("<CR>");
            } else if (c == '\t') {
                out.append("<TAB>");
            } else if (c < 0x20 || (c >= 0x7f && c < 0xa0)) {
                out.append(String.format("<U+%04X>", (int) c));
            } else {
                out.append(c);
            }
        }
        return out.toString();
    }
}
