// scenecheck's verdict on whether a script's Java compiles, against javac's
// own: many generated scripts with awkward scene identifiers and texts are
// translated, pasted into a host class like the player's, and compiled one
// by one in a single JVM (tests/java/CompileEach.java).

#include "common/java_name_table.h"
#include "common/line_reader.h"
#include "scene2java/driver.h"
#include "scenecheck/file_encoding.h"
#include "scenecheck/repair_story.h"
#include "scenecheck/script_check.h"

#include "memory_input.h"
#include "memory_sink.h"
#include "process.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Scene identifiers by the form the rule gives them: a Java int literal
// (in range), signed once, blanks around, or a Java name the host declares,
// possibly qualified, in any script Java allows. And what is no scene:
// malformed literals, words that are no names, and the forms javac would
// compute an int from that are errors on purpose (`on_purpose`).
struct id_form {
    const char* form; // its kind, for the count of what was drawn
    const char* text;
};
const std::vector<id_form> id_cores = {
    {"decimal", "1"},
    {"decimal", "2147483647"},
    {"decimal", "2147483648"}, // only negated
    {"decimal", "2147483649"},
    {"octal", "0"},
    {"octal", "00"},
    {"octal", "010"},
    {"octal", "0_7"},
    {"octal", "037777777777"},
    {"octal", "017777777777"},
    {"octal", "08"},
    {"octal", "09"},
    {"octal", "0_8"},
    {"octal", "040000000000"},
    {"underscores", "1_000"},
    {"underscores", "1_"},
    {"underscores", "0_"},
    {"hex", "0x1F"},
    {"hex", "0X7fff_ffff"},
    {"hex", "0xFFFFFFFF"},
    {"hex", "0x80000000"},
    {"hex", "0x"},
    {"hex", "0x_1"},
    {"hex", "0x1_"},
    {"hex", "0x100000000"},
    {"binary", "0b101"},
    {"binary", "0b"},
    {"binary", "0b2"},
    {"binary", "0b111111111111111111111111111111111"},
    {"binary", "0b11111111111111111111111111111111"},
    {"name", "START"},
    {"name", "_"},
    {"name", "true"},
    {"name", "null"},
    {"name", "int"},
    {"qualified_name", "Scenes.START"},
    {"qualified_name", "Scenes.END"},
    {"qualified_name", "Scenes."},
    {"unicode_name", "\xC3\x89TAGE"},     // ÉTAGE
    {"unicode_name", "\xE2\x84\x95"},     // ℕ, a letter-like symbol
    {"unicode_name", "\xF0\x9D\x91\xA5"}, // a mathematical letter past U+FFFF
    {"unicode_name", "A\xC2\xAD"
                     "B"},      // a soft hyphen: the name AB
    {"unicode_name", "X\x01Y"}, // a control character javac ignores: XY
    {"unicode_name", "\xC2\xAD"
                     "AB"},          // an ignorable character cannot start a name
    {"unicode_name", "\xC3\x97"},    // ×, no letter
    {"unicode_name", "i\xC2\xADnt"}, // int to javac, a keyword
    {"malformed", "12a"},
    {"malformed", "1 2"},
    {"malformed", ""},
    {"malformed", "--1"},
    {"malformed", "++1"},
    {"on_purpose", "12L"},
    {"on_purpose", "1.5"},
    {"on_purpose", "(5)"},
    {"on_purpose", "2+3"},
    {"on_purpose", "+-1"},
    {"on_purpose", "~5"},
    {"on_purpose", "-+5"},
    {"on_purpose", "- -5"},
    {"on_purpose", "'a'"},
    {"on_purpose", "\\u0031"},
    {"on_purpose", "A\\u0042"},
    {"on_purpose", "/*c*/1"},
    {"on_purpose", "1/**/"},
    {"on_purpose", "\\u002d1"},
    {"on_purpose", "(int) 5L"},
};

// The host declares these names: the generated blocks compile when the
// rest of them does.
const std::string declared_names = "    static final int START = 1;\n"
                                   "    static final class Scenes { static final int START = 2; static final int END "
                                   "= 3; }\n"
                                   "    static final int \xC3\x89TAGE = 4;\n"
                                   "    static final int \xE2\x84\x95 = 5;\n"
                                   "    static final int \xF0\x9D\x91\xA5 = 6;\n"
                                   "    static final int AB = 7;\n"
                                   "    static final int XY = 8;\n"
                                   // The scenes of the authors' story of names.
                                   "    static final int HALL = 9, HALL_CHOICE = 10, LEFT_ROOM = 11, RIGHT_ROOM = 12, "
                                   "RIGHTROOM = 13, END = 14, end = 15;\n";

// Pieces of texts: escapes of every kind, Unicode escapes read before them,
// quotes, and bytes that are and are not UTF-8.
const std::vector<std::string> text_pieces = {"ab",
                                              " ",
                                              "\xC3\xA4",
                                              "\xE2\x82\xAC",
                                              "\xF0\x9F\x98\x80",
                                              "\"",
                                              "\\\"",
                                              "\\\\",
                                              "\\",
                                              "\\n",
                                              "\\t",
                                              "\\b",
                                              "\\f",
                                              "\\r",
                                              "\\s",
                                              "\\'",
                                              "\\0",
                                              "\\7",
                                              "\\377",
                                              "\\400",
                                              "\\8",
                                              "\\q",
                                              "\\x",
                                              "\\u0041",
                                              "\\uu0041",
                                              "\\u005c",
                                              "\\u005cn",
                                              "\\u0022",
                                              "\\u000a",
                                              "\\u000D",
                                              "\\u00",
                                              "\\u12G4",
                                              "\\\\u0022",
                                              "\\u005c\\u0022",
                                              "\\u005c\\u005c",
                                              "\xFF",
                                              "\xC3",
                                              "\xED\xA0\x80",
                                              "\xC0\xAF",
                                              "\xF4\x90\x80\x80",
                                              "%s",
                                              "{",
                                              "}",
                                              "/*",
                                              "//",
                                              "u0041",
                                              "'",
                                              "\"+\""}; // a concatenation to javac: one string, on purpose

class script_generator {
public:
    explicit script_generator(unsigned seed) : random_(seed) { }

    // The forms of identifier the last script drew, and whether it holds a
    // form that is an error on purpose.
    std::map<std::string, int> drawn;
    bool on_purpose = false;

    std::string script()
    {
        std::string s;
        const int lines = pick(1, 3);
        for (int i = 0; i < lines; ++i) {
            s += line() + "\n";
        }
        return s;
    }

private:
    std::string line()
    {
        switch (pick(0, 17)) {
        case 0:
            return id() + "\tT\t" + id(); // cut short
        case 1:
            return pick(0, 1) == 0 ? "" : id() + "\tt\t" + id() + "\tx";
        case 2:
        case 3:
            return id() + "\tB\t" + id() + "\t" + text();
        case 4:
        case 5: {
            std::string list = id();
            const int items = pick(0, 3);
            for (int i = 0; i < items; ++i) {
                list += ',';
                list += id();
            }
            return id() + "\tC\t" + list;
        }
        default: {
            std::string s = id() + "\tT\t" + id() + "\t" + text();
            if (pick(0, 2) == 0) {
                s += '\t';
                s += text();
            }
            return s;
        }
        }
    }

    std::string id()
    {
        // Mostly well-formed, so that a script's other faults get their turn.
        if (pick(0, 3) != 0) {
            return std::to_string(pick(-40, 40));
        }
        std::string s(static_cast<std::size_t>(pick(0, 1)), ' ');
        if (pick(0, 2) == 0) {
            s += pick(0, 1) == 0 ? '-' : '+';
            s.append(static_cast<std::size_t>(pick(0, 1)), ' ');
        }
        const id_form& core = id_cores[static_cast<std::size_t>(pick(0, static_cast<int>(id_cores.size()) - 1))];
        s += core.text;
        ++drawn[core.form];
        on_purpose = on_purpose || std::string_view(core.form) == "on_purpose";
        s.append(static_cast<std::size_t>(pick(0, 1)), ' ');
        return s;
    }

    std::string text()
    {
        std::string s;
        const int pieces = pick(0, 3);
        for (int i = 0; i < pieces; ++i) {
            const auto piece = static_cast<std::size_t>(pick(0, static_cast<int>(text_pieces.size()) - 1));
            if (pick(0, 3) != 0) {
                s += "ab";
                continue;
            }
            s += text_pieces[piece];
            if (piece + 1 == text_pieces.size()) {
                ++drawn["on_purpose_text"];
                on_purpose = true;
            }
        }
        return s;
    }

    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }

    std::mt19937 random_;
};

std::string translate(const std::string& script)
{
    memory_input in{script};
    memory_sink sink(1 << 16);
    EXPECT_EQ(translate_stream(memory_input::read, &in, sink.out), stream_result::done);
    return sink.text;
}

// The compile-class diagnostics scenecheck gives, one per line. A header
// row is one when its kind is none; one whose kind begins with T, B or C
// makes a block that compiles and a story that breaks.
std::string compile_errors(const std::string& script)
{
    const std::size_t tab = script.find('\t');
    const bool header_is_open = tab == std::string::npos || tab + 1 >= script.size() ||
                                std::string_view("TBC").find(script[tab + 1]) == std::string_view::npos;
    const check_options options;
    script_checker checker(options);
    memory_input in{script};
    EXPECT_EQ(checker.read(memory_input::read, &in), read_result::done);
    struct collected {
        std::string out;
        bool header_is_open;
    } found{{}, header_is_open};
    checker.finish(
        [](void* context, const diagnostic& d) {
            auto* f = static_cast<collected*>(context);
            if (d.what == rule::open_block || d.what == rule::bad_scene_id || d.what == rule::bad_string ||
                d.what == rule::encoding || d.what == rule::not_tab_separated || d.what == rule::blank_separated ||
                d.what == rule::spreadsheet_quotes || (d.what == rule::header_row && f->header_is_open)) {
                f->out += format_diagnostic("script", d);
            }
        },
        &found);
    return found.out;
}

const std::string host_before = "class Host {\n" + declared_names + R"(    static final class Label { }
    static final class Button { void setVisible(boolean visible) { } }
    static final class Event { Object getSource() { return this; } }
    int m_scene;
    final Label jl0 = new Label();
    final Button[] jb = {new Button(), new Button(), new Button()};
    void setText(Label label, String text) { }
    void setText(Button[] buttons, String text) { }
    void setImage(String name) { }
    void repaint() { }
    void handle(Event e) {
)";
const std::string host_after = "    }\n}\n";

// The script's bytes with the unprintable ones escaped, for a failure.
std::string shown(const std::string& bytes)
{
    std::ostringstream out;
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (c == '\t') {
            out << "\\t";
        } else if (c == '\n') {
            out << "\\n";
        } else if (b < 0x20 || b >= 0x7F) {
            out << "\\x" << std::hex << static_cast<int>(b) << std::dec;
        } else {
            out << c;
        }
    }
    return out.str();
}

// Compiles each script in the host with javac, one JVM for all; the
// verdicts in order ("ok" or "fail" and javac's first error).
std::vector<std::string> javac_verdicts(const std::vector<std::string>& scripts, const std::string& label,
                                        const std::string& more_declared = {})
{
    const std::filesystem::path folder = temporary_path(label);
    std::filesystem::create_directories(folder);
    for (std::size_t i = 0; i < scripts.size(); ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "Host%04zu.java", i);
        std::string source = "class Host {\n" + more_declared + host_before.substr(std::strlen("class Host {\n"));
        source += translate(scripts[i]);
        source += host_after;
        write_file((folder / name).string(), source);
    }
    const std::string out_path = temporary_path(label + ".out");
    const int out = open_checked(out_path, O_WRONLY | O_CREAT | O_TRUNC);
    const exit_state end = wait_program(
        start_program({JAVA_EXECUTABLE, JAVA_TEXT_OPTIONS, COMPILE_EACH, folder.string()}, {-1, out, STDERR_FILENO}));
    close(out);
    EXPECT_EQ(end.status, 0) << "the compiler harness failed";
    std::vector<std::string> verdicts(scripts.size());
    std::istringstream lines(read_file(out_path));
    for (std::string line; std::getline(lines, line);) {
        verdicts.at(static_cast<std::size_t>(std::stoi(line.substr(4, 4)))) = line.substr(line.find('\t') + 1);
    }
    std::filesystem::remove_all(folder);
    std::filesystem::remove(out_path);
    return verdicts;
}

TEST(javac_agreement, compile_errors_reported_exactly_when_javac_fails)
{
    constexpr int scripts = 1000;
    std::vector<std::string> generated;
    std::vector<bool> on_purpose;
    std::map<std::string, int> drawn; // scripts that drew each form
    for (int i = 0; i < scripts; ++i) {
        script_generator generate(20261211U + static_cast<unsigned>(i));
        generated.push_back(generate.script());
        on_purpose.push_back(generate.on_purpose);
        for (const auto& [form, times] : generate.drawn) {
            drawn[form] += times > 0 ? 1 : 0;
        }
    }
    const std::vector<std::string> verdicts = javac_verdicts(generated, "javac-agreement");

    int failing = 0;
    for (std::size_t i = 0; i < generated.size(); ++i) {
        const bool javac_fails = verdicts[i].rfind("fail", 0) == 0;
        failing += javac_fails ? 1 : 0;
        const std::string reported = compile_errors(generated[i]);
        // A form that is an error on purpose is one whatever javac says.
        EXPECT_EQ(javac_fails || on_purpose[i], !reported.empty())
            << "script " << i << ": " << shown(generated[i]) << "\njavac: " << verdicts[i]
            << "\nscenecheck: " << (reported.empty() ? "nothing\n" : reported);
    }
    // Both verdicts must be well represented, and every form the rule
    // covers drawn often, or the agreement proves little.
    EXPECT_GT(failing, scripts / 5);
    EXPECT_LT(failing, scripts * 4 / 5);
    for (const char* form : {"decimal", "octal", "underscores", "hex", "binary", "name", "qualified_name",
                             "unicode_name", "malformed", "on_purpose", "on_purpose_text"}) {
        EXPECT_GE(drawn[form], 10) << form << " is drawn by too few scripts";
        std::printf("%-16s drawn by %3d scripts\n", form, drawn[form]);
    }
}

// Whether every compile error scenecheck reports in a script has a repair
// that keeps what the story does.
bool only_safely_repairable_errors(const std::string& script)
{
    const check_options options;
    script_checker checker(options);
    memory_input in{script};
    EXPECT_EQ(checker.read(memory_input::read, &in), read_result::done);
    bool only = true;
    checker.finish(
        [](void* context, const diagnostic& d) {
            if (is_error(d.what) && d.repairable != repair::safe) {
                *static_cast<bool*>(context) = false;
            }
        },
        &only);
    return only;
}

TEST(javac_agreement, repaired_scripts_compile)
{
    // The generator's scripts, repaired: each whose errors all had a safe
    // repair now compiles, a second repair changes nothing, and a script
    // that scenecheck now passes javac passes too.
    constexpr int scripts = 1000;
    std::vector<std::string> repaired;
    std::vector<bool> safely;
    int changed = 0;
    for (int i = 0; i < scripts; ++i) {
        script_generator generate(20261212U + static_cast<unsigned>(i));
        const std::string script = generate.script();
        const check_options options;
        const repaired_story r = repair_story({script}, {"script"}, options, false);
        const std::string& after = r.scripts[0].after;
        EXPECT_EQ(repair_story({after}, {"script"}, options, false).scripts[0].after, after)
            << "a second repair changed " << shown(after);
        changed += after != script ? 1 : 0;
        safely.push_back(only_safely_repairable_errors(script));
        if (safely.back()) {
            EXPECT_EQ(compile_errors(after), "") << shown(script) << " -> " << shown(after);
        }
        repaired.push_back(after);
    }
    const std::vector<std::string> verdicts = javac_verdicts(repaired, "javac-repaired");
    int judged = 0;
    for (std::size_t i = 0; i < repaired.size(); ++i) {
        if (compile_errors(repaired[i]).empty()) {
            ++judged;
            EXPECT_EQ(verdicts[i], "ok") << shown(repaired[i]);
        }
        if (safely[i]) {
            EXPECT_EQ(verdicts[i], "ok") << shown(repaired[i]);
        }
    }
    // Enough of them were repaired, and judged, for this to prove much.
    std::printf("%d of %d scripts repaired, %d judged by javac\n", changed, scripts, judged);
    EXPECT_GE(changed, scripts / 5);
    EXPECT_GE(judged, scripts / 3);
}

TEST(javac_agreement, repaired_author_stories_compile)
{
    // The authors' stories whose only errors have safe repairs compile
    // once repaired.
    std::vector<std::string> repaired;
    for (const char* name : {"spreadsheet_export", "named_scenes", "one_typo", "typo_to_a_scene", "unicode_text",
                             "chapter1", "comma_separated"}) {
        const std::string script = read_file(std::string(FIXTURE_DIR "/authors/") + name + ".tsv");
        const check_options options;
        for (const bool unsafe : {false, true}) {
            const std::string after = repair_story({script}, {name}, options, unsafe).scripts[0].after;
            if (compile_errors(after).empty()) {
                repaired.push_back(after);
            } else {
                EXPECT_FALSE(only_safely_repairable_errors(script)) << name;
            }
        }
    }
    EXPECT_GE(repaired.size(), 6U);
    const std::vector<std::string> verdicts = javac_verdicts(repaired, "javac-authors");
    for (std::size_t i = 0; i < repaired.size(); ++i) {
        EXPECT_EQ(verdicts[i], "ok") << shown(repaired[i]);
    }
}

TEST(javac_agreement, what_spreadsheets_write_javac_refuses)
{
    // Each of these is said once by scenecheck, as a compile error: javac
    // must refuse each. A header row whose kind begins with T compiles
    // when the host declares its names; scenecheck calls it an error of
    // the story (where it leads no line defines), not of the Java.
    const std::vector<std::string> refused{
        "1\tT\t1\t\"He said \"\"run\"\"\"\n",                     // a quoted cell
        "1\tT\t1\t\"You walk out.\nNobody stops you.\"\tx.png\n", // a quoted cell over two lines
        "id\tkind\tnext\ttext\n1\tT\t1\tHi\n",                    // a header row of no kind
        "1,T,1,Hello\n2,T,2,\"End, at last\"\n",                  // CSV
        "1;T;1;Hello\n",                                          // CSV with semicolons
        std::string("\xFF\xFE"
                    "1\0\t\0T\0\t\0"
                    "1\0\t\0H\0i\0\n\0",
                    20), // UTF-16
        std::string("\0"
                    "1\0\t\0T\0\t\0"
                    "1\0\t\0H\0i\0\n",
                    17), // UTF-16 without its mark
    };
    const std::string compiles = "AB\tType\tXY\tText\n1\tT\t1\tHi\n";
    std::vector<std::string> scripts = refused;
    scripts.push_back(compiles);
    const std::vector<std::string> verdicts = javac_verdicts(scripts, "spreadsheets");
    for (std::size_t i = 0; i < refused.size(); ++i) {
        EXPECT_NE(verdicts[i], "ok") << shown(refused[i]);
        EXPECT_NE(compile_errors(refused[i]), "") << shown(refused[i]);
    }
    EXPECT_EQ(verdicts.back(), "ok") << shown(compiles);
    EXPECT_EQ(compile_errors(compiles), "") << shown(compiles);
    const check_options options;
    script_checker checker(options);
    memory_input in{compiles};
    ASSERT_EQ(checker.read(memory_input::read, &in), read_result::done);
    bool header = false;
    checker.finish(
        [](void* context, const diagnostic& d) {
            *static_cast<bool*>(context) |= d.what == rule::header_row && d.line == 1;
        },
        &header);
    EXPECT_TRUE(header);
}

TEST(javac_agreement, forms_javac_takes_that_are_errors_on_purpose)
{
    // A scene is an int written as a number or a name, a text one string:
    // javac computes an int or a string from each of these, scenecheck
    // calls each an error.
    std::vector<std::string> scripts;
    for (const id_form& f : id_cores) {
        if (std::string_view(f.form) == "on_purpose") {
            scripts.push_back(std::string(f.text) + "\tT\t1\tHi\n");
        }
    }
    scripts.emplace_back("1\tT\t1\ta\"+\"b\n");
    const std::vector<std::string> verdicts = javac_verdicts(scripts, "on-purpose");
    for (std::size_t i = 0; i < scripts.size(); ++i) {
        EXPECT_EQ(verdicts[i], "ok") << shown(scripts[i]);
        EXPECT_NE(compile_errors(scripts[i]), "") << shown(scripts[i]);
    }
}

std::string repeated(const std::string& piece, std::size_t times)
{
    std::string s;
    for (std::size_t i = 0; i < times; ++i) {
        s += piece;
    }
    return s;
}

TEST(javac_agreement, string_constants_at_the_class_file_limit)
{
    // javac takes a string of at most 65534 UTF-16 units that takes at most
    // 65535 bytes of the class file's modified UTF-8. Each value at the
    // most it takes, and one more: ASCII (by its units), emoji (six bytes
    // there), NUL escapes (two), Unicode escapes, two-byte letters; as a
    // text, an image name, button labels.
    const std::string emoji = "\xF0\x9F\x98\x80";
    const std::vector<std::pair<std::string, std::string>> values = {
        {repeated("a", 65534), repeated("a", 65535)},
        {repeated(emoji, 10922) + "aaa", repeated(emoji, 10922) + "aaaa"},
        {repeated("\\0", 32767) + "a", repeated("\\0", 32768)},
        {repeated("\\u0000", 32767) + "a", repeated("\\u0000", 32768)},
        {repeated("\\377", 32767) + "a", repeated("\\377", 32768)},
        {repeated("\xC3\xA4", 32767) + "a", repeated("\xC3\xA4", 32768)},
        {repeated("\\uD83D\\uDE00", 10922) + "aaa", repeated("\\uD83D\\uDE00", 10922) + "aaaa"},
    };
    std::vector<std::string> scripts;
    std::vector<bool> too_long;
    for (const auto& [fits, over] : values) {
        for (const std::string* value : {&fits, &over}) {
            scripts.push_back("1\tT\t1\t" + *value + "\n");
            scripts.push_back("1\tT\t1\tx\t" + *value + "\n");
            scripts.push_back("1\tB\t1\t" + *value + "\n"); // one label: a warning only
            too_long.insert(too_long.end(), 3, value == &over);
        }
    }
    const std::vector<std::string> verdicts = javac_verdicts(scripts, "string-limit");
    for (std::size_t i = 0; i < scripts.size(); ++i) {
        const bool javac_fails = verdicts[i].rfind("fail", 0) == 0;
        EXPECT_EQ(javac_fails, too_long[i]) << "case " << i << ": " << verdicts[i];
        const std::string reported = compile_errors(scripts[i]);
        EXPECT_EQ(javac_fails, !reported.empty()) << "case " << i << ": javac: " << verdicts[i]
                                                  << "\nscenecheck: " << (reported.empty() ? "nothing" : reported);
    }
}

// The UTF-8 bytes of a code point.
std::string utf8(std::uint32_t code)
{
    std::string out;
    append_utf8(out, code);
    return out;
}

// Whether scenecheck takes a script's next scene for the scene its first
// line defines (no undefined-scene), and finds nothing that will not compile.
bool same_scene_and_compiles(const std::string& script)
{
    check_options options;
    options.ignored[static_cast<std::size_t>(rule::unreachable_scene)] = true;
    script_checker checker(options);
    memory_input in{script};
    checker.read(memory_input::read, &in);
    bool clean = true;
    checker.finish([](void* context, const diagnostic&) { *static_cast<bool*>(context) = false; }, &clean);
    return clean;
}

TEST(javac_agreement, characters_javac_ignores_in_names_in_both_planes)
{
    // Every code point of the table of ignorable characters (but NUL, which
    // ends a line), inside a name the host declares: the same name to
    // javac, or another one it does not know.
    std::vector<std::string> scripts;
    std::size_t supplementary = 0;
    for (const code_range& r : java_name_ignorable) {
        for (std::uint32_t code = std::max<std::uint32_t>(r.first, 1); code <= r.last; ++code) {
            scripts.push_back("\xC3\x89TAGE\tT\t\xC3\x89TA" + utf8(code) + "GE\tx\n");
            supplementary += code > 0xFFFF ? 1 : 0;
        }
    }
    const std::vector<std::string> verdicts = javac_verdicts(scripts, "ignorable");
    for (std::size_t i = 0; i < scripts.size(); ++i) {
        EXPECT_EQ(verdicts[i] == "ok", same_scene_and_compiles(scripts[i]))
            << shown(scripts[i]) << "\njavac: " << verdicts[i];
    }
    EXPECT_GT(supplementary, 100U);
    EXPECT_GT(scripts.size() - supplementary, 90U);
}

TEST(javac_agreement, the_last_edges)
{
    // Each with javac's verdict as the judge: blanks around the dots of a
    // qualified name; a backslash a Unicode escape writes, among those
    // before a second escape; the handler's own names.
    const std::vector<std::string> scripts = {
        "1\tT\tScenes . START\tx\n",
        "1\tT\tScenes.\fEND\tx\n",
        "1\tT\t-Scenes .END\tx\n",
        "1\tT\tScenes. .END\tx\n",
        "1\tT\t1\t\\u005c\\\\u0041\n",
        "1\tT\t1\t\\u005c\\u005c\n",
        "1\tT\t1\t\\u005c\\u005cn\n",
        "1\tT\t1\t\\u005c\\u0041\n",
        "1\tT\t1\t\\u005c\\\\\\u0041\n",
        "1\tT\t1\t\\\\\\u005c\\\\u0041\n",
        "1\tT\t1\t\\u005c\\u005c\\u005c\\\\u0041\n",
        "1\tT\t1\ta\\u005c\\\\\\\\u0041\n",
        "1\tT\t1\t\\u005c\\\\\\\\u0041\n",
        "1\tT\t1\t\\u005c\\\\\\\\\\u0041\n",
        "1\tT\t1\t\\u005c\\\\\\\\\\\\u0041\n",
        "1\tT\t1\t\\u005c\\u005c\\\\u0041\n",
        "1\tT\t1\t\\\\u005c\\\\\n",
        "1\tT\t1\t\\u005c\\u005c\\\\\\u0041\n",
        "1\tT\t1\t\\u005c\\u005c\\u005c\\u005c\\\\u0041\n",
        "1\tT\t1\t\\u005c\\u005cu0041\n",
        "1\tT\t1\t\\u0041\\\\u0041\n",
        "1\tT\t1\t\\u0041\\\\\\u0041\n",
        "1\tT\t1\t\\u005c\\u005c\\u005c\\u005c\n",
        "1\tT\te\tx\n",
        "1\tT\tjb\tx\n",
        "1\tT\tjl0\tx\n",
        "e\tT\t1\tx\n",
    };
    const std::vector<std::string> verdicts = javac_verdicts(scripts, "last-edges");
    for (std::size_t i = 0; i < scripts.size(); ++i) {
        const std::string reported = compile_errors(scripts[i]);
        EXPECT_EQ(verdicts[i] == "ok", reported.empty())
            << shown(scripts[i]) << "\njavac: " << verdicts[i] << "\nscenecheck: " << reported;
    }
    // The blanks and the escapes that javac takes are taken.
    EXPECT_EQ(verdicts[0], "ok");
    EXPECT_EQ(verdicts[4], "ok");
}

TEST(javac_agreement, unicode_escapes_among_backslashes)
{
    // Every text of up to four pieces of these: a backslash written and
    // one an escape writes, with what may follow them.
    const std::vector<std::string> pieces = {"\\u005c", "\\", "u0041", "\\u0041", "n", "\\u0022", "x"};
    std::vector<std::string> texts{""};
    std::vector<std::string> scripts;
    for (int length = 1; length <= 4; ++length) {
        std::vector<std::string> longer;
        for (const std::string& text : texts) {
            for (const std::string& piece : pieces) {
                longer.push_back(text + piece);
                scripts.push_back("1\tT\t1\t" + longer.back() + "\n");
            }
        }
        texts.swap(longer);
    }
    const std::vector<std::string> verdicts = javac_verdicts(scripts, "escapes");
    int failing = 0;
    for (std::size_t i = 0; i < scripts.size(); ++i) {
        failing += verdicts[i] == "ok" ? 0 : 1;
        const std::string reported = compile_errors(scripts[i]);
        EXPECT_EQ(verdicts[i] == "ok", reported.empty())
            << shown(scripts[i]) << "\njavac: " << verdicts[i] << "\nscenecheck: " << reported;
    }
    EXPECT_GT(failing, 50);
    EXPECT_LT(failing, static_cast<int>(scripts.size()) - 50);
}

TEST(javac_agreement, a_name_at_the_class_file_limit)
{
    // A name takes at most 65535 bytes of modified UTF-8 (a character past
    // U+FFFF six): one at the limit and one past it, each declared by the
    // host, in ASCII and in emoji-like letters past U+FFFF.
    const std::string letter = "\xF0\x9D\x91\xA5"; // a mathematical letter past U+FFFF
    for (const auto& [name, fits] : std::vector<std::pair<std::string, bool>>{
             {std::string(65535, 'N'), true},
             {std::string(65536, 'N'), false},
             {std::string("N").append(repeated(letter, 10922)).append("NN"), true},
             {std::string("N").append(repeated(letter, 10922)).append("NNN"), false}}) {
        const std::vector<std::string> verdicts =
            javac_verdicts({"1\tT\t" + name + "\tx\n"}, "long-name", "    static final int " + name + " = 1;\n");
        EXPECT_EQ(verdicts[0] == "ok", fits) << name.size() << " bytes: " << verdicts[0].substr(0, 200);
        EXPECT_EQ(compile_errors("1\tT\t" + name + "\tx\n").empty(), fits) << name.size() << " bytes";
    }
}

} // namespace
