import java.util.function.IntPredicate;

/**
 * Prints src/common/java_name_table.h: which code points the running JDK
 * takes as the start of a Java name, as a later part of one, and as an
 * ignorable part (which javac drops from the name), as ranges. The table in
 * the source is this program's output; a test runs it again and compares.
 */
public final class JavaNameTable {
    private JavaNameTable() {
    }

    public static void main(String[] args) {
        StringBuilder out = new StringBuilder();
        out.append("#pragma once\n\n");
        out.append("// Which characters javac takes in a name, as ranges of code points (first,\n");
        out.append("// last): made by tests/java/JavaNameTable.java from the JDK's own\n");
        out.append("// Character.isJavaIdentifierStart, isJavaIdentifierPart and\n");
        out.append("// isIdentifierIgnorable (Java ").append(Runtime.version().feature())
                .append("). Not edited by hand: a test\n");
        out.append("// derives it again and compares.\n\n");
        out.append("#include <cstdint>\n\n");
        out.append("struct code_range {\n    std::uint32_t first;\n    std::uint32_t last;\n};\n\n");
        out.append("// clang-format off\n");
        table(out, "java_name_start", Character::isJavaIdentifierStart);
        table(out, "java_name_part", Character::isJavaIdentifierPart);
        table(out, "java_name_ignorable", Character::isIdentifierIgnorable);
        out.append("// clang-format on\n");
        System.out.print(out);
    }

    private static void table(StringBuilder out, String name, IntPredicate member) {
        out.append("inline constexpr code_range ").append(name).append("[] = {\n");
        int inLine = 0;
        for (int code = 0; code <= Character.MAX_CODE_POINT; code++) {
            if (!member.test(code)) {
                continue;
            }
            int last = code;
            while (last < Character.MAX_CODE_POINT && member.test(last + 1)) {
                last++;
            }
            out.append(inLine == 0 ? "    " : " ");
            out.append(String.format("{0x%06X, 0x%06X},", code, last));
            if (++inLine == 5) {
                out.append('\n');
                inLine = 0;
            }
            code = last;
        }
        if (inLine != 0) {
            out.append('\n');
        }
        out.append("};\n");
    }
}
