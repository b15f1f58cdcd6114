import java.io.File;
import java.io.IOException;
import java.io.InputStream;
import java.lang.reflect.Method;
import java.net.URL;
import java.net.URLClassLoader;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.Locale;
import javax.tools.DiagnosticCollector;
import javax.tools.JavaCompiler;
import javax.tools.JavaFileObject;
import javax.tools.StandardJavaFileManager;
import javax.tools.ToolProvider;

/**
 * Plays generated stories small enough for one handler through the blocks
 * as they are and through scenesplit's body with parts as small as one
 * block and groups of two, compiled in the player's host, and checks that
 * every walk gives, step for step, the trace of the model.
 *
 * <pre>java SplitWalks SCENE2JAVA SCENESPLIT HOST-TEMPLATE STORIES SEED</pre>
 */
public final class SplitWalks {
    /** The ways each story is built: null for the blocks as they are. */
    private static final String[][] VARIANTS = {
        null, {"--blocks=1", "--parts=2"}, {"--blocks=2", "--parts=2"}, {"--blocks=3", "--parts=3"},
        {"--blocks=7"}, {}};

    private SplitWalks() {
    }

    static byte[] run(List<String> command, byte[] input) throws IOException, InterruptedException {
        Process p = new ProcessBuilder(command).redirectError(ProcessBuilder.Redirect.INHERIT).start();
        Thread feeder = new Thread(() -> {
            try (var in = p.getOutputStream()) {
                in.write(input);
            } catch (IOException e) {
                throw new IllegalStateException(e);
            }
        });
        feeder.start();
        byte[] out;
        try (InputStream stdout = p.getInputStream()) {
            out = stdout.readAllBytes();
        }
        feeder.join();
        if (p.waitFor() != 0) {
            throw new IllegalStateException(command + " failed with status " + p.exitValue());
        }
        return out;
    }

    /**
     * Compiles a source as the player's build does (warnings are errors) into
     * {@code classes}; returns javac's first message, or "" when it compiled.
     */
    static String compile(Path source, Path classes) throws IOException {
        JavaCompiler compiler = ToolProvider.getSystemJavaCompiler();
        DiagnosticCollector<JavaFileObject> diagnostics = new DiagnosticCollector<>();
        try (StandardJavaFileManager files = compiler.getStandardFileManager(diagnostics, Locale.ROOT, null)) {
            List<String> options = List.of("-encoding", "UTF-8", "-Xlint:all", "-Werror", "-d", classes.toString());
            boolean ok = compiler.getTask(null, files, diagnostics, options, null,
                    files.getJavaFileObjects(source.toFile())).call();
            if (ok && diagnostics.getDiagnostics().isEmpty()) {
                return "";
            }
            return diagnostics.getDiagnostics().isEmpty() ? "failed"
                    : diagnostics.getDiagnostics().get(0).getMessage(Locale.ROOT).lines().findFirst().orElse("failed");
        }
    }

    /** Compiles the host with the given body into a fresh folder and walks it. */
    static String walkCompiled(String template, String body, List<String> actions, Path work)
            throws Exception {
        Path source = work.resolve("SceneLogic.java");
        Files.writeString(source, template.replace("// @SCENE_BLOCKS@\n", body), StandardCharsets.UTF_8);
        Path classes = Files.createDirectories(work.resolve("classes"));
        String errors = compile(source, classes);
        if (!errors.isEmpty()) {
            throw new IllegalStateException("javac: " + errors + " in " + source);
        }
        try (URLClassLoader loader = new URLClassLoader(new URL[] {classes.toUri().toURL()})) {
            Class<?> logicClass = loader.loadClass("SceneLogic");
            Object logic = logicClass.getConstructor(int.class).newInstance(1);
            Method click = logicClass.getMethod("clickWindow");
            Method press = logicClass.getMethod("pressButton", int.class);
            Method scene = logicClass.getMethod("scene");
            Method text = logicClass.getMethod("text");
            Method image = logicClass.getMethod("image");
            Method button = logicClass.getMethod("button", int.class);
            Class<?> buttonClass = button.getReturnType();
            Method isVisible = buttonClass.getMethod("isVisible");
            Method label = buttonClass.getMethod("getText");
            StringBuilder trace = new StringBuilder();
            int step = 0;
            for (String action : actions) {
                if (action.equals("click")) {
                    click.invoke(logic);
                } else {
                    press.invoke(logic, Integer.parseInt(action.substring(6)));
                }
                String[] labels = new String[3];
                boolean[] visible = new boolean[3];
                for (int i = 0; i < 3; i++) {
                    Object b = button.invoke(logic, i);
                    labels[i] = (String) label.invoke(b);
                    visible[i] = (Boolean) isVisible.invoke(b);
                }
                StoryModel.trace(trace, ++step, action, (Integer) scene.invoke(logic), (String) image.invoke(logic),
                        (String) text.invoke(logic), labels, visible);
            }
            return trace.toString();
        }
    }

    public static void main(String[] args) throws Exception {
        if (args.length != 5) {
            System.err.println("usage: SplitWalks SCENE2JAVA SCENESPLIT HOST-TEMPLATE STORIES SEED");
            System.exit(2);
        }
        String template = Files.readString(Path.of(args[2]), StandardCharsets.UTF_8);
        int stories = Integer.parseInt(args[3]);
        long seed = Long.parseLong(args[4]);
        Path work = Files.createTempDirectory("split-walks");
        int[] drawn = new int[6];
        int failures = 0;
        for (int s = 0; s < stories; s++) {
            String story = StoryModel.generate(5 + (int) ((seed + s * 7919L) % 56), seed + s, drawn);
            StringBuilder expected = new StringBuilder();
            List<String> actions = new StoryModel(story).walk(400, seed * 31 + s, expected);
            byte[] blocks = run(List.of(args[0]), story.getBytes(StandardCharsets.UTF_8));
            for (int v = 0; v < VARIANTS.length; v++) {
                String body;
                if (VARIANTS[v] == null) {
                    body = new String(blocks, StandardCharsets.UTF_8);
                } else {
                    List<String> command = new ArrayList<>(List.of(args[1]));
                    command.addAll(List.of(VARIANTS[v]));
                    body = new String(run(command, blocks), StandardCharsets.UTF_8);
                }
                String name = "story " + s + (VARIANTS[v] == null ? " unsplit" : " split " + String.join(" ", VARIANTS[v]));
                String actual = walkCompiled(template, body, actions, Files.createDirectories(work.resolve(s + "-" + v)));
                if (!actual.equals(expected.toString())) {
                    failures++;
                    String[] a = actual.split("\n");
                    String[] e = expected.toString().split("\n");
                    int line = 0;
                    while (line < a.length && line < e.length && a[line].equals(e[line])) {
                        line++;
                    }
                    System.out.println(name + ": differs from the model at trace line " + (line + 1) + ":\n  model: "
                            + (line < e.length ? e[line] : "(end)") + "\n  Java:  " + (line < a.length ? a[line] : "(end)"));
                    Files.writeString(work.resolve(s + ".tsv"), story, StandardCharsets.UTF_8);
                }
            }
        }
        // What the stories drew: every shape the walk must prove.
        String[] shapes = {"dispatches before their button scene", "dispatches after it", "choices forward",
            "choices back", "choices to the next line but one", "text scenes leading back"};
        for (int i = 0; i < shapes.length; i++) {
            System.out.println(shapes[i] + ": " + drawn[i]);
            if (drawn[i] == 0) {
                System.out.println("the stories drew no " + shapes[i]);
                failures++;
            }
        }
        System.out.println(stories + " stories, " + VARIANTS.length + " builds each, " + failures + " failures (kept in "
                + work + ")");
        if (failures == 0) {
            deleteTree(work.toFile());
        }
        System.exit(failures == 0 ? 0 : 1);
    }

    static void deleteTree(File f) {
        File[] children = f.listFiles();
        if (children != null) {
            for (File c : children) {
                deleteTree(c);
            }
        }
        if (!f.delete()) {
            f.deleteOnExit();
        }
    }
}
