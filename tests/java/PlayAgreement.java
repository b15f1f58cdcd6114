import java.io.IOException;
import java.lang.reflect.Field;
import java.lang.reflect.InvocationTargetException;
import java.lang.reflect.Method;
import java.lang.reflect.Modifier;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.HashMap;
import java.util.List;
import java.util.Map;
import java.util.Random;

/**
 * Plays stories compiled into the player's host with random legal clicks,
 * and writes what the player shows after each click, as sceneplay --clicks
 * writes it.
 *
 * <pre>java PlayAgreement FOLDER COUNT CLICKS SEED</pre>
 *
 * Story K is the class sK.SceneLogic. For each it writes FOLDER/story_K.clicks
 * (the clicks, comma-separated) and FOLDER/story_K.jvm (one JSON object a
 * click, the starting click first).
 */
public final class PlayAgreement {
    public static void main(String[] args) throws Exception {
        Path folder = Path.of(args[0]);
        int count = Integer.parseInt(args[1]);
        int clicks = Integer.parseInt(args[2]);
        Random random = new Random(Long.parseLong(args[3]));
        int thrown = 0;
        for (int k = 0; k < count; k++) {
            Class<?> logic = Class.forName("s" + k + ".SceneLogic");
            Map<Integer, String> names = new HashMap<>();
            for (Field f : logic.getDeclaredFields()) {
                int m = f.getModifiers();
                if (Modifier.isStatic(m) && Modifier.isFinal(m) && f.getType() == int.class) {
                    names.put(f.getInt(null), f.getName());
                }
            }
            Object story = logic.getConstructor().newInstance();
            Method clickWindow = logic.getMethod("clickWindow");
            Method pressButton = logic.getMethod("pressButton", int.class);
            StringBuilder shown = new StringBuilder();
            List<String> played = new ArrayList<>();
            thrown += click(clickWindow, story, null);
            shown.append(state(logic, story, names, "start"));
            for (int c = 0; c < clicks; c++) {
                List<Integer> legal = new ArrayList<>();
                legal.add(-1);
                for (int b = 0; b < 3; b++) {
                    if (button(logic, story, b).isVisible()) {
                        legal.add(b);
                        legal.add(b); // the buttons more often than the window, so that the story moves on
                    }
                }
                int pick = legal.get(random.nextInt(legal.size()));
                String name = pick < 0 ? "w" : Integer.toString(pick + 1);
                thrown += pick < 0 ? click(clickWindow, story, null) : click(pressButton, story, pick);
                played.add(name);
                shown.append(state(logic, story, names, name));
            }
            Files.writeString(folder.resolve("story_" + k + ".clicks"), String.join(",", played) + "\n");
            Files.write(folder.resolve("story_" + k + ".jvm"), shown.toString().getBytes(StandardCharsets.UTF_8));
        }
        System.out.println("clicks that threw: " + thrown);
    }

    /** Runs a click; 1 when the handler threw, as Swing's would, leaving what it did so far. */
    private static int click(Method m, Object story, Integer button) throws Exception {
        try {
            if (button == null) {
                m.invoke(story);
            } else {
                m.invoke(story, button);
            }
            return 0;
        } catch (InvocationTargetException e) {
            if (e.getCause() instanceof ArrayIndexOutOfBoundsException) {
                return 1;
            }
            throw e;
        }
    }

    private static SceneLogicButton button(Class<?> logic, Object story, int b) throws Exception {
        return new SceneLogicButton(logic.getMethod("button", int.class).invoke(story, b));
    }

    /** A button of any story's host, through reflection. */
    private static final class SceneLogicButton {
        private final Object button;

        SceneLogicButton(Object button) {
            this.button = button;
        }

        boolean isVisible() throws Exception {
            return (Boolean) button.getClass().getMethod("isVisible").invoke(button);
        }

        String getText() throws Exception {
            return (String) button.getClass().getMethod("getText").invoke(button);
        }
    }

    private static String state(Class<?> logic, Object story, Map<Integer, String> names, String click)
            throws Exception {
        int scene = (Integer) logic.getMethod("scene").invoke(story);
        StringBuilder j = new StringBuilder("{\"click\":").append(json(click));
        j.append(",\"scene\":").append(json(names.getOrDefault(scene, Integer.toString(scene))));
        j.append(",\"text\":").append(json((String) logic.getMethod("text").invoke(story)));
        j.append(",\"image\":").append(json((String) logic.getMethod("image").invoke(story)));
        j.append(",\"buttons\":[");
        for (int b = 0; b < 3; b++) {
            SceneLogicButton button = button(logic, story, b);
            j.append(b > 0 ? "," : "").append(button.isVisible() ? json(button.getText()) : "null");
        }
        return j.append("]}\n").toString();
    }

    /** A JSON string: quote, backslash and control characters escaped, the rest as it is. */
    private static String json(String s) {
        StringBuilder out = new StringBuilder("\"");
        for (int i = 0; i < s.length(); i++) {
            char c = s.charAt(i);
            switch (c) {
                case '"' -> out.append("\\\"");
                case '\\' -> out.append("\\\\");
                case '\b' -> out.append("\\b");
                case '\f' -> out.append("\\f");
                case '\n' -> out.append("\\n");
                case '\r' -> out.append("\\r");
                case '\t' -> out.append("\\t");
                default -> {
                    if (c < 0x20) {
                        out.append(String.format("\\u%04x", (int) c));
                    } else {
                        out.append(c);
                    }
                }
            }
        }
        return out.append('"').toString();
    }
}
