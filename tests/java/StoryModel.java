import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Collections;
import java.util.HashMap;
import java.util.HashSet;
import java.util.List;
import java.util.Map;
import java.util.Random;
import java.util.Set;

/**
 * A plain model of how a story plays, written from the README's rules for
 * the blocks, not from the generated Java; a generator of stories that use
 * every rule; and random walks through a story, as actions for SceneWalk
 * and the trace it must print.
 *
 * <pre>
 * java StoryModel generate SCENES SEED STORY       (writes the story)
 * java StoryModel walk STORY WALKS STEPS SEED WALK TRACE (writes the actions and the trace)
 * </pre>
 */
public final class StoryModel {
    /** One line of the script. */
    static final class Line {
        int id;
        char kind;
        int next;
        String text;
        String image; // null when the line has no fifth field
        int[] choices;
    }

    private final List<Line> lines = new ArrayList<>();
    // Where each scene's lines stand, in script order: the handler's pass
    // over every block, without looking at those of other scenes.
    private final Map<Integer, List<Integer>> linesOf = new HashMap<>();
    private int scene = 1;
    private String text = "";
    private String image = "";
    private final String[] labels = {"", "", ""};
    private final boolean[] visible = new boolean[3];

    StoryModel(String script) {
        for (String raw : script.split("\n", -1)) {
            if (raw.isEmpty()) {
                continue;
            }
            String[] f = raw.split("\t", -1);
            Line l = new Line();
            l.id = Integer.parseInt(f[0]);
            l.kind = f[1].charAt(0);
            if (l.kind == 'C') {
                String[] items = f[2].split(",", -1);
                l.choices = new int[items.length];
                for (int i = 0; i < items.length; i++) {
                    l.choices[i] = Integer.parseInt(items[i]);
                }
            } else {
                l.next = Integer.parseInt(f[2]);
                l.text = unescape(f[3]);
                l.image = f.length > 4 ? unescape(f[4]) : null;
            }
            linesOf.computeIfAbsent(l.id, k -> new ArrayList<>()).add(lines.size());
            lines.add(l);
        }
    }

    /** The first line at or after {@code from} that is for scene {@code id}, or past the end. */
    private int nextLine(int id, int from) {
        List<Integer> at = linesOf.getOrDefault(id, List.of());
        int i = Collections.binarySearch(at, from);
        i = i >= 0 ? i : -i - 1;
        return i < at.size() ? at.get(i) : lines.size();
    }

    /** The value of the text of a Java string literal, for the escapes the generator writes. */
    static String unescape(String s) {
        StringBuilder out = new StringBuilder();
        for (int i = 0; i < s.length(); i++) {
            char c = s.charAt(i);
            if (c != '\\') {
                out.append(c);
                continue;
            }
            char e = s.charAt(++i);
            switch (e) {
                case '"', '\\', '\'' -> out.append(e);
                case 'n' -> out.append('\n');
                case 't' -> out.append('\t');
                case 'u' -> {
                    while (s.charAt(i + 1) == 'u') {
                        i++;
                    }
                    out.append((char) Integer.parseInt(s.substring(i + 1, i + 5), 16));
                    i += 4;
                }
                default -> throw new IllegalArgumentException("escape the model does not know: \\" + e);
            }
        }
        return out.toString();
    }

    /**
     * One event, as the README says the handler takes it: the blocks in
     * script order; a text or button scene whose scene is current acts and
     * ends the click; a choice dispatch whose scene is current moves to the
     * pressed button's scene, hides the buttons, and the blocks after it
     * still run. {@code button} is -1 for a click beside the buttons.
     */
    void event(int button) {
        for (int at = nextLine(scene, 0); at < lines.size(); at = nextLine(scene, at + 1)) {
            Line l = lines.get(at);
            switch (l.kind) {
                case 'T' -> {
                    scene = l.next;
                    text = l.text;
                    if (l.image != null) {
                        image = l.image;
                    }
                    return;
                }
                case 'B' -> {
                    scene = l.next;
                    String[] parts = l.text.split(",", -1);
                    for (int i = 0; i < 3; i++) {
                        visible[i] = true;
                        labels[i] = i < parts.length ? parts[i] : "";
                    }
                    return;
                }
                default -> {
                    for (int i = 0; i < l.choices.length; i++) {
                        if (button == i) {
                            scene = l.choices[i];
                            visible[0] = visible[1] = visible[2] = false;
                        }
                    }
                }
            }
        }
    }

    /** Appends one step of a trace, in SceneWalk's form. */
    static void trace(StringBuilder out, int step, String action, int scene, String image, String text,
                      String[] labels, boolean[] visible) {
        out.append(String.format("%d. %s%n", step, action));
        out.append(String.format("   scene %d, image \"%s\"%n", scene, image));
        out.append(String.format("   text: %s%n", text));
        StringBuilder shown = new StringBuilder();
        for (int i = 0; i < 3; i++) {
            if (visible[i]) {
                shown.append(" [").append(labels[i]).append(']');
            }
        }
        out.append(String.format("   buttons:%s%n", shown.length() == 0 ? " none" : shown.toString()));
    }

    /**
     * A random walk: mostly a press on a shown button when there are any
     * (button 0 half the time),
     * else a click; now and then a click beside shown buttons or a press on
     * a hidden one. Returns the actions; {@code traceOut} gets the trace.
     */
    List<String> walk(int steps, long seed, StringBuilder traceOut) {
        return walk(steps, new Random(seed), traceOut, new ArrayList<>(), 0);
    }

    /**
     * Walks that start afresh before the scenes of lines spread evenly over
     * the story, the first before scene 1, so that every part of a long
     * story is walked without a click ever passing every block before it.
     */
    List<String> walks(int count, int steps, long seed, StringBuilder traceOut) {
        Random random = new Random(seed);
        List<String> actions = new ArrayList<>();
        int step = 0;
        for (int w = 0; w < count; w++) {
            if (w > 0) {
                scene = lines.get((int) ((long) lines.size() * w / count)).id;
                text = "";
                image = "";
                labels[0] = labels[1] = labels[2] = "";
                visible[0] = visible[1] = visible[2] = false;
                actions.add("start " + scene);
                traceOut.append(String.format("start %d%n", scene));
            }
            walk(steps, random, traceOut, actions, step);
            step += steps;
        }
        return actions;
    }

    private List<String> walk(int steps, Random random, StringBuilder traceOut, List<String> actions, int done) {
        for (int step = done + 1; step <= done + steps; step++) {
            boolean shown = visible[0] || visible[1] || visible[2];
            int roll = random.nextInt(100);
            int button = -1;
            if (shown ? roll < 88 : roll < 3) {
                // Button 0 leads on in generated stories: pressed as often
                // as the others together, a walk gets through a long story.
                button = Math.max(0, random.nextInt(4) - 1);
            }
            String action = button < 0 ? "click" : "press " + button;
            event(button);
            actions.add(action);
            trace(traceOut, step, action, scene, image, text, labels, visible);
        }
        return actions;
    }

    // ---- the generator ----

    /** Texts that look like the Java around them, escapes, and non-ASCII. */
    private static final String[] PIECES = {
        "if( m_scene == 7 ){", "}", "return;", "\\\"Quoted,\\\" she said.", "a back\\\\slash",
        "Straße, café, 東京", "\uD83D\uDE00 at sea", "100% sure", "{ m_scene = 3; }", "\\u00e4 as an escape",
        "SceneSplitPart1 and sceneSplitRanOff are only words here", "setText( jl0, \\\"x\\\" );"};

    /**
     * A story of {@code scenes} lines starting at scene 1: text scenes with
     * and without images (and some with an empty one), button scenes with
     * their dispatches standing after them and before them, choices that
     * lead forward, back and to the very next line; identifiers small,
     * large and negative; every text distinct.
     */
    static String generate(int scenes, long seed, int[] drawn) {
        Random random = new Random(seed);
        int[] ids = new int[scenes];
        Set<Integer> used = new HashSet<>();
        ids[0] = 1;
        used.add(1);
        for (int p = 1; p < scenes; p++) {
            int id;
            do {
                int shape = random.nextInt(10);
                id = shape < 5 ? p + 1 : shape < 7 ? 100_000 + random.nextInt(Integer.MAX_VALUE - 100_000)
                        : shape < 9 ? -1 - random.nextInt(Integer.MAX_VALUE) : random.nextBoolean() ? Integer.MAX_VALUE : Integer.MIN_VALUE;
            } while (!used.add(id));
            ids[p] = id;
        }
        // Where the button scenes and their dispatches stand (a pair of
        // lines, in one order or the other); text scenes in between.
        boolean[] pairAt = new boolean[scenes];
        boolean[] dispatchFirst = new boolean[scenes];
        for (int p = 0; p + 1 < scenes; p++) {
            if (random.nextInt(100) < 25) {
                pairAt[p] = true;
                dispatchFirst[p] = random.nextInt(3) == 0;
                p++;
            }
        }
        StringBuilder out = new StringBuilder();
        int lastButtons = -1;
        for (int p = 0; p < scenes; p++) {
            if (pairAt[p]) {
                int buttons = dispatchFirst[p] ? p + 1 : p;
                int dispatch = dispatchFirst[p] ? p : p + 1;
                drawn[dispatchFirst[p] ? 0 : 1]++;
                // The next question's button scene: the first choice leads
                // there, past every text scene that leads back to this one,
                // so that every loop has a way out.
                int nextButtons = p + 2;
                while (nextButtons < scenes && !pairAt[nextButtons]) {
                    nextButtons++;
                }
                nextButtons = nextButtons >= scenes ? p + 2 : nextButtons + (dispatchFirst[nextButtons] ? 1 : 0);
                String[] lines = new String[2];
                lines[buttons - p] = ids[buttons] + "\tB\t" + ids[dispatch] + "\tYes " + buttons + ",No " + buttons
                        + (random.nextInt(8) == 0 ? "" : ",Later " + buttons);
                int items = random.nextInt(8) == 0 ? 1 + random.nextInt(2) : 3;
                StringBuilder list = new StringBuilder();
                for (int i = 0; i < items; i++) {
                    int to;
                    int where = i == 0 ? 0 : random.nextInt(3);
                    if (where == 0) {
                        to = i == 0 ? nextButtons : p + 2 + random.nextInt(40);
                        drawn[2]++;
                    } else if (where == 1) {
                        to = Math.max(0, p - random.nextInt(40));
                        drawn[3]++;
                    } else {
                        to = p + 2;
                        drawn[4]++;
                    }
                    list.append(i == 0 ? "" : ",").append(ids[Math.min(scenes - 1, to)]);
                }
                lines[dispatch - p] = ids[dispatch] + "\tC\t" + list;
                out.append(lines[0]).append('\n').append(lines[1]).append('\n');
                lastButtons = buttons;
                p++;
                continue;
            }
            int next = p + 1 < scenes ? p + 1 : 0;
            if (lastButtons >= 0 && random.nextInt(12) == 0) {
                // Back to the last question.
                next = lastButtons;
                drawn[5]++;
            }
            String text = "Scene " + p + ": " + PIECES[random.nextInt(PIECES.length)];
            out.append(ids[p]).append("\tT\t").append(ids[next]).append('\t').append(text);
            int pictures = random.nextInt(10);
            if (pictures < 4) {
                out.append("\tpicture").append(p % 17).append(".png");
            } else if (pictures == 4) {
                out.append('\t');
            }
            out.append('\n');
        }
        return out.toString();
    }

    public static void main(String[] args) throws IOException {
        if (args.length == 4 && args[0].equals("generate")) {
            Files.writeString(Path.of(args[3]), generate(Integer.parseInt(args[1]), Long.parseLong(args[2]), new int[6]),
                    StandardCharsets.UTF_8);
        } else if (args.length == 7 && args[0].equals("walk")) {
            StoryModel model = new StoryModel(Files.readString(Path.of(args[1]), StandardCharsets.UTF_8));
            StringBuilder trace = new StringBuilder();
            List<String> actions = model.walks(Integer.parseInt(args[2]), Integer.parseInt(args[3]),
                    Long.parseLong(args[4]), trace);
            Files.write(Path.of(args[5]), actions, StandardCharsets.UTF_8);
            Files.writeString(Path.of(args[6]), trace.toString(), StandardCharsets.UTF_8);
        } else {
            System.err.println("usage: StoryModel generate SCENES SEED STORY | walk STORY WALKS STEPS SEED WALK TRACE");
            System.exit(2);
        }
    }
}
