import java.io.DataInputStream;
import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.stream.Stream;

/**
 * Stories of the shapes that fill a method fastest go through scene2java
 * and scenesplit into a host that declares the names they use as instance
 * fields (the dearest to reach), and javac judges: each must compile. For
 * each, the largest method and constant pool of any class javac wrote are
 * read off the class files and printed beside the limits, to show the
 * margin scenesplit leaves. A choice dispatch too large for any method must
 * be refused, with its block's number.
 *
 * <pre>java SplitLimits SCENE2JAVA SCENESPLIT HOST-TEMPLATE</pre>
 */
public final class SplitLimits {
    private static final int NAMES = 64;

    private SplitLimits() {
    }

    /** A probe: its name, its script, and scenesplit's options. */
    record Probe(String name, String script, List<String> options) {
    }

    static String id(String shape, int i) {
        return switch (shape) {
            case "small" -> Integer.toString(i % 100);
            case "large" -> Integer.toString(1_000_000_007 + i);
            case "negative" -> Integer.toString(-2_000_000_000 + i);
            case "names" -> "N" + (i % NAMES);
            case "qualified" -> "Scenes.Q" + (i % NAMES);
            default -> throw new IllegalArgumentException(shape);
        };
    }

    static String texts(String shape, int blocks, boolean images, int textLength) {
        StringBuilder out = new StringBuilder();
        String filler = "x".repeat(textLength);
        for (int i = 0; i < blocks; i++) {
            out.append(id(shape, i)).append("\tT\t").append(id(shape, i + 1)).append('\t').append("Text ").append(i)
                    .append(' ').append(filler);
            if (images) {
                out.append("\timage").append(i).append(".png");
            }
            out.append('\n');
        }
        return out.toString();
    }

    static String buttonsAndChoices(String shape, int pairs) {
        StringBuilder out = new StringBuilder();
        for (int i = 0; i < pairs; i++) {
            out.append(id(shape, 2 * i)).append("\tB\t").append(id(shape, 2 * i + 1)).append("\tA").append(i)
                    .append(",B,C\n");
            out.append(id(shape, 2 * i + 1)).append("\tC\t").append(id(shape, 2 * i + 2)).append(',')
                    .append(id(shape, 2 * i + 3)).append(',').append(id(shape, 2 * i + 4)).append('\n');
        }
        return out.toString();
    }

    static String dispatch(String shape, int items) {
        StringBuilder out = new StringBuilder(id(shape, 0)).append("\tC\t");
        for (int i = 0; i < items; i++) {
            out.append(i == 0 ? "" : ",").append(id(shape, i + 1));
        }
        return out.append('\n').toString();
    }

    /** The host: the player's, with the names the probes use. */
    static String host(String template) {
        StringBuilder names = new StringBuilder("    protected int m_scene;\n");
        for (int i = 0; i < NAMES; i++) {
            names.append("    int N").append(i).append(" = ").append(i).append(";\n");
        }
        names.append("    static final class Scenes {\n");
        for (int i = 0; i < NAMES; i++) {
            names.append("        static int Q").append(i).append(" = ").append(i).append(";\n");
        }
        names.append("    }\n");
        return template.replace("    protected int m_scene;\n", names.toString());
    }

    /** The largest method code and the constant pool of one class file. */
    static int[] measure(Path classFile) throws IOException {
        try (DataInputStream in = new DataInputStream(Files.newInputStream(classFile))) {
            in.readInt();
            in.readUnsignedShort();
            in.readUnsignedShort();
            int pool = in.readUnsignedShort();
            String[] utf8 = new String[pool];
            for (int i = 1; i < pool; i++) {
                int tag = in.readUnsignedByte();
                switch (tag) {
                    case 1 -> utf8[i] = in.readUTF();
                    case 3, 4, 9, 10, 11, 12, 17, 18 -> in.skipNBytes(4);
                    case 5, 6 -> {
                        in.skipNBytes(8);
                        i++;
                    }
                    case 7, 8, 16, 19, 20 -> in.skipNBytes(2);
                    case 15 -> in.skipNBytes(3);
                    default -> throw new IOException("constant pool tag " + tag + " in " + classFile);
                }
            }
            in.skipNBytes(6);
            in.skipNBytes(2L * in.readUnsignedShort());
            int largest = 0;
            for (int group = 0; group < 2; group++) { // fields, then methods
                int members = in.readUnsignedShort();
                for (int m = 0; m < members; m++) {
                    in.skipNBytes(6);
                    int attributes = in.readUnsignedShort();
                    for (int a = 0; a < attributes; a++) {
                        String name = utf8[in.readUnsignedShort()];
                        int length = in.readInt();
                        if (name.equals("Code")) {
                            in.skipNBytes(4);
                            int code = in.readInt();
                            largest = Math.max(largest, code);
                            in.skipNBytes(length - 8L);
                        } else {
                            in.skipNBytes(length);
                        }
                    }
                }
            }
            return new int[] {largest, pool - 1};
        }
    }

    /** scenesplit's exit status for a script. */
    static int splitStatus(String scene2java, String scenesplit, String script) throws Exception {
        byte[] blocks = SplitWalks.run(List.of(scene2java), script.getBytes(StandardCharsets.UTF_8));
        Process split = new ProcessBuilder(scenesplit).redirectOutput(ProcessBuilder.Redirect.DISCARD)
                .redirectError(ProcessBuilder.Redirect.DISCARD).start();
        try (var in = split.getOutputStream()) {
            in.write(blocks);
        }
        return split.waitFor();
    }

    /** The most items of one dispatch that scenesplit takes, found by halving. */
    static int largestAccepted(String[] args, String shape) throws Exception {
        int taken = 1;
        int refused = 4000;
        while (refused - taken > 1) {
            int middle = (taken + refused) / 2;
            if (splitStatus(args[0], args[1], dispatch(shape, middle)) == 0) {
                taken = middle;
            } else {
                refused = middle;
            }
        }
        return taken;
    }

    static boolean compile(Path source, Path classes) throws IOException {
        String errors = SplitWalks.compile(source, classes);
        if (!errors.isEmpty()) {
            System.out.println("  javac: " + errors);
        }
        return errors.isEmpty();
    }

    public static void main(String[] args) throws Exception {
        if (args.length != 3) {
            System.err.println("usage: SplitLimits SCENE2JAVA SCENESPLIT HOST-TEMPLATE");
            System.exit(2);
        }
        String template = host(Files.readString(Path.of(args[2]), StandardCharsets.UTF_8));
        List<Probe> probes = new ArrayList<>();
        for (String shape : List.of("small", "large", "negative", "names", "qualified")) {
            probes.add(new Probe("text scenes with images, " + shape + " ids", texts(shape, 4000, true, 20), List.of()));
            probes.add(new Probe("buttons and choices, " + shape + " ids", buttonsAndChoices(shape, 1500), List.of()));
        }
        probes.add(new Probe("text scenes without images, long texts", texts("small", 3000, false, 3000), List.of()));
        probes.add(new Probe("text scenes with images, names, groups of two (classes five deep)",
                texts("names", 12000, true, 5), List.of("--parts=2")));
        probes.add(new Probe("buttons and choices, names, groups of two", buttonsAndChoices("names", 5000),
                List.of("--parts=2")));
        // The smallest parts nest deepest: classes twelve deep, whose file
        // names javac must still be able to write.
        probes.add(new Probe("text scenes, parts of one block, groups of two (classes twelve deep)",
                texts("small", 4100, false, 5), List.of("--blocks=1", "--parts=2")));
        // The largest dispatch that scenesplit takes, of each kind of id.
        for (String shape : List.of("large", "names", "qualified")) {
            int items = largestAccepted(args, shape);
            probes.add(new Probe("the largest dispatch it takes, " + items + " items, " + shape + " ids",
                    dispatch(shape, items), List.of()));
        }

        Path work = Files.createTempDirectory("split-limits");
        int failures = 0;
        System.out.printf("%-70s %6s %6s %13s %13s%n", "probe", "blocks", "parts", "largest code", "largest pool");
        for (int p = 0; p < probes.size(); p++) {
            Probe probe = probes.get(p);
            byte[] blocks = SplitWalks.run(List.of(args[0]), probe.script().getBytes(StandardCharsets.UTF_8));
            List<String> command = new ArrayList<>(List.of(args[1]));
            command.addAll(probe.options());
            String body = new String(SplitWalks.run(command, blocks), StandardCharsets.UTF_8);
            Path folder = Files.createDirectories(work.resolve(Integer.toString(p)));
            Path source = folder.resolve("SceneLogic.java");
            Files.writeString(source, template.replace("// @SCENE_BLOCKS@\n", body), StandardCharsets.UTF_8);
            Path classes = Files.createDirectories(folder.resolve("classes"));
            if (!compile(source, classes)) {
                System.out.println(probe.name() + ": javac refused the split body (kept in " + folder + ")");
                failures++;
                continue;
            }
            int code = 0;
            int pool = 0;
            int parts = 0;
            int longestName = 0;
            try (Stream<Path> files = Files.list(classes)) {
                for (Path f : (Iterable<Path>) files::iterator) {
                    int[] m = measure(f);
                    code = Math.max(code, m[0]);
                    pool = Math.max(pool, m[1]);
                    parts += f.getFileName().toString().matches(".*\\$P[0-9]+\\.class") ? 1 : 0;
                    longestName = Math.max(longestName, f.getFileName().toString().length());
                }
            }
            long lines = probe.script().lines().count();
            System.out.printf("%-70s %6d %6d %6d (%3.0f%%) %6d (%3.0f%%)%n", probe.name(), lines, parts, code,
                    100.0 * code / 65535, pool, 100.0 * pool / 65535);
            if (parts < 2 && lines > 1) {
                System.out.println(probe.name() + ": expected more than one part");
                failures++;
            }
            if (probe.options().contains("--blocks=1")) {
                System.out.println(probe.name() + ": the longest class file name has " + longestName + " bytes");
            }
        }

        // A dispatch no method holds: refused, naming its block (line 3).
        String tooLarge = texts("small", 2, false, 1) + dispatch("large", 3000);
        byte[] blocks = SplitWalks.run(List.of(args[0]), tooLarge.getBytes(StandardCharsets.UTF_8));
        Process split = new ProcessBuilder(args[1]).redirectOutput(ProcessBuilder.Redirect.DISCARD).start();
        try (var in = split.getOutputStream()) {
            in.write(blocks);
        }
        String error = new String(split.getErrorStream().readAllBytes(), StandardCharsets.UTF_8);
        int status = split.waitFor();
        System.out.println("a dispatch of 3000 items: status " + status + ", " + error.strip());
        if (status != 1 || !error.startsWith("scenesplit: block 3: too large for any Java method")) {
            failures++;
        }

        // Refused input leaves nothing that javac takes for a story: what
        // was written before the refusal does not compile.
        String[][] refused = {
            {"a story of one line, cut short", "1\tT\n", "block 1 "},
            {"a last line cut short", texts("small", 3000, true, 20) + "3001\tT\n", "block 3001 "},
            {"a line without a kind among others", texts("small", 2000, true, 20) + "2001\tX\t1\tHello\n"
                    + texts("small", 2000, true, 20), "block 2001 "}};
        for (String[] r : refused) {
            byte[] input = SplitWalks.run(List.of(args[0]), r[1].getBytes(StandardCharsets.UTF_8));
            Process cut = new ProcessBuilder(args[1]).start();
            Thread feeder = new Thread(() -> {
                try (var in = cut.getOutputStream()) {
                    in.write(input);
                } catch (IOException e) {
                    // scenesplit stops reading once it refuses
                }
            });
            feeder.start();
            byte[] written = cut.getInputStream().readAllBytes();
            String message = new String(cut.getErrorStream().readAllBytes(), StandardCharsets.UTF_8).strip();
            int code = cut.waitFor();
            feeder.join();
            Path folder = Files.createDirectories(work.resolve("refused-" + r[2].strip().replace(' ', '-')));
            Path source = folder.resolve("SceneLogic.java");
            Files.writeString(source, template.replace("// @SCENE_BLOCKS@\n",
                    new String(written, StandardCharsets.UTF_8)), StandardCharsets.UTF_8);
            boolean compiles = compile(source, Files.createDirectories(folder.resolve("classes")));
            System.out.println(r[0] + ": status " + code + ", " + written.length + " bytes written, "
                    + (compiles ? "COMPILES" : "javac refuses them") + "; " + message);
            if (code != 1 || compiles || !message.startsWith("scenesplit: " + r[2])) {
                failures++;
            }
        }
        System.out.println(failures + " failures" + (failures == 0 ? "" : " (kept in " + work + ")"));
        if (failures == 0) {
            SplitWalks.deleteTree(work.toFile());
        }
        System.exit(failures == 0 ? 0 : 1);
    }
}
