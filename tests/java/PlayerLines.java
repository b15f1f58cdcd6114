import javax.swing.JLabel;

/**
 * Swing, headless, judges how the player's label shows a scene's text: a
 * line break (\n) is a line of its own, and markup in a text is shown as
 * text, not obeyed. Exits 1 when it is not so.
 */
public final class PlayerLines {
    private PlayerLines() {
    }

    private static int height(String text) {
        return new JLabel(ScenePlayer.html(text)).getPreferredSize().height;
    }

    private static int width(String text) {
        return new JLabel(ScenePlayer.html(text)).getPreferredSize().width;
    }

    public static void main(String[] args) {
        int one = height("The storm has passed.");
        int two = height("The storm has passed.\nThe sea is grey.");
        int three = height("The storm\nhas passed.\nThe sea is grey.");
        int spaced = height("The storm has passed. The sea is grey.");
        StringBuilder failures = new StringBuilder();
        if (!(two > one && three > two)) {
            failures.append(String.format("line breaks add no lines: %d, %d, %d px%n", one, two, three));
        }
        if (spaced != one) {
            failures.append(String.format("one line of text is %d px high, not %d%n", spaced, one));
        }
        // Markup is text: "<b>" is as wide as those three characters, not bold.
        if (width("a <b>b</b> c") <= width("a b c")) {
            failures.append("markup in a text was obeyed\n");
        }
        if (failures.length() > 0) {
            System.err.print(failures);
            System.exit(1);
        }
        System.out.println("the label shows each line break as a line, and markup as text");
    }
}
