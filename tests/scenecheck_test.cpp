// The checker's rules, each on a small script with one fault planted, and
// the Java syntax it judges fields by.

#include "common/java_syntax.h"
#include "common/line_reader.h"
#include "scenecheck/name_fingerprint.h"
#include "scenecheck/script_check.h"

#include "memory_input.h"

#include "xorshift.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// What scenecheck prints for `script`, named s.tsv.
std::string check(const std::string& script, const check_options& options = {})
{
    script_checker checker(options);
    memory_input in{script};
    // EXPECT rather than ASSERT, since gtest's ASSERT cannot be used in a function that returns a
    // value; when reading does not end in done, the test fails but finish still runs and its
    // output is still returned.
    EXPECT_EQ(checker.read(memory_input::read, &in), read_result::done);
    std::string out;
    // finish takes a plain function pointer and a void* context, so the lambda captures nothing
    // and reaches the output string through the context. Each diagnostic is formatted under the
    // name s.tsv and appended in the order finish reports it, which is the order the expected
    // texts below list them in.
    checker.finish([](void* context,
                      const diagnostic& d) { *static_cast<std::string*>(context) += format_diagnostic("s.tsv", d); },
                   &out);
    // An empty string means finish reported nothing.
    return out;
}

// A small story with nothing wrong: every rule's case below adds one fault.
const std::string story = "1\tT\t2\tHello\n2\tB\t3\tA,B,C\n3\tC\t4,5,6\n4\tT\t1\ta\n5\tT\t1\tb\n6\tT\t1\tc\n";
const std::string unreachable_7 = "s.tsv:7:1: warning: scene '7' cannot be reached from the start scene '1': no path "
                                  "of next scenes and choices leads here [unreachable-scene]\n";

// One case per planted fault: the script, the exact text check prints for it, and two options. An
// empty start leaves the start scene to the checker, which these cases show to be the first line's
// scene. An empty images folder leaves images unchecked: extra_field's img.png and
// unknown_escape's path draw no missing-image warning.
struct rule_case {
    // Becomes the instance's test name through the naming lambda at the end of the suite, and is
    // all that PrintTo shows.
    const char* name;
    std::string script;
    std::string expected;
    // Copied into check_options::start: start_given makes scene 2 the start, and 2 leads to 1, so
    // both are reached; start_undefined names scene 9, which no line defines.
    std::string start = {};
    // Copied into check_options::images; only missing_image sets it, to the fixture folder that
    // appears in the expected text.
    std::string images = {};
};

// gtest finds this overload by argument-dependent lookup whenever it prints a parameter, so a
// failure names the case instead of dumping its script and expected text.
void PrintTo(const rule_case& c, std::ostream* os)
{
    *os << c.name;
}

// Empty fixture: each instance reads its rule_case through GetParam.
class rule_test : public testing::TestWithParam<rule_case> { };

TEST_P(rule_test, reports_the_fault_where_it_is)
{
    const rule_case& c = GetParam();
    // Only start and images come from the case; every other option keeps its default.
    check_options options;
    options.start = c.start;
    options.images = c.images;
    // The whole output is compared at once, so a wrong column, severity, order or wording, or one
    // extra diagnostic, fails the case.
    EXPECT_EQ(check(c.script, options), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    rules, rule_test,
    testing::Values(
        rule_case{"clean_story", story, ""},
        // A leading 0 makes an octal number; said when its digits, read as
        // decimal, name a scene a line defines: in a choice, as a next
        // scene, as a line's own scene.
        rule_case{"octal_choice_beside_its_decimal",
                  "1\tB\t2\ta,b,c\n2\tC\t3,012,3\n3\tT\t3\tend\n12\tT\t3\tx\n10\tT\t3\ty\n",
                  "s.tsv:2:7: warning: '012' starts with 0, which makes it an octal number: scene 10, not scene 12, "
                  "which line 4 defines; write 10 for scene 10, or 12 for scene 12 [octal-scene]\n"
                  "s.tsv:4:1: warning: scene '12' cannot be reached from the start scene '1': no path of next scenes "
                  "and choices leads here [unreachable-scene]\n"},
        rule_case{"octal_own_scene_beside_its_decimal", "1\tT\t010\tx\n010\tT\t10\ty\n10\tT\t10\tz\n",
                  "s.tsv:1:5: warning: '010' starts with 0, which makes it an octal number: scene 8, not scene 10, "
                  "which line 3 defines; write 8 for scene 8, or 10 for scene 10 [octal-scene]\n"
                  "s.tsv:2:1: warning: '010' starts with 0, which makes it an octal number: scene 8, not scene 10, "
                  "which line 3 defines; write 8 for scene 8, or 10 for scene 10 [octal-scene]\n"},
        // What an input method types full width: the kind, and digits.
        rule_case{"full_width_kinds_and_digits",
                  "1\t\xEF\xBC\xB4\t2\tHi\n2\t \xEF\xBD\x82\t3\tA,B,C\n3\tC\t4,4,\xEF\xBC\x94\n4\tT\t4\tEnd.\n",
                  "s.tsv:1:3: error: no known kind '\xEF\xBC\xB4': only the first byte counts, and it must be T, B or "
                  "C; the block is left open and the Java will not compile; write T (the kind is a full-width letter, "
                  "as an input method types it) (--fix repairs this) [open-block]\n"
                  "s.tsv:2:3: error: no known kind ' \xEF\xBD\x82': only the first byte counts, and it must be T, B "
                  "or C; the block is left open and the Java will not compile; write B, without the blank before it "
                  "(the kind is a full-width letter, as an input method types it) (--fix repairs this) [open-block]\n"
                  "s.tsv:3:9: error: the third choice '\xEF\xBC\x94' is written in full-width digits, as an input "
                  "method types them, and javac takes only ASCII digits in a number: write 4 (--fix repairs this) "
                  "[bad-scene-id]\n"},
        // Lists separated by the commas an input method types.
        rule_case{"ideographic_commas",
                  "1\tB\t2\tA\xE3\x80\x81"
                  "B\xE3\x80\x81"
                  "C\n2\tC\t3\xEF\xBC\x8C"
                  "3\n3\tT\t3\tEnd\n",
                  "s.tsv:1:7: warning: the button labels are 1 comma-separated items, not three: the player shows one "
                  "on each of its three buttons, so the second and the third have no label; it is separated by "
                  "'\xE3\x80\x81', which is no comma to Java: write commas [button-count]\n"
                  "s.tsv:2:5: error: the first choice '3\xEF\xBC\x8C"
                  "3' is not a Java int: a scene is a Java int, a "
                  "number or the name of an int constant; it holds '\xEF\xBC\x8C', which is no comma to Java: "
                  "separate the choices with commas [bad-scene-id]\n"
                  "s.tsv:2:5: warning: the choice list has 1 item, fewer than the three buttons: a button without an "
                  "item does nothing when pressed; it is separated by '\xEF\xBC\x8C', which is no comma to Java: "
                  "write commas [button-count]\n"
                  "s.tsv:3:1: warning: scene '3' cannot be reached from the start scene '1': no path of next scenes "
                  "and choices leads here [unreachable-scene]\n"},
        // A header row in another language, or of symbols, before scenes.
        rule_case{"header_row_in_japanese",
                  "\xE7\x95\xAA\xE5\x8F\xB7\t\xE7\xA8\xAE\xE9\xA1\x9E\t\xE6\xAC\xA1\t\xE6\x9C\xAC\xE6\x96\x87\n"
                  "1\tT\t2\ta\n2\tT\t2\tb\n",
                  "s.tsv:1:1: error: this looks like a header row (the names of the columns), but scene2java reads "
                  "every line, this one too, as a scene: delete it; the lines after it are checked as if it were not "
                  "there (--fix --unsafe-fixes repairs this, and changes what the story does) [header-row]\n"},
        rule_case{"header_row_of_symbols", "#\tK\tNext\tText\n1\tT\t2\ta\n2\tT\t2\tb\n",
                  "s.tsv:1:1: error: this looks like a header row (the names of the columns), but scene2java reads "
                  "every line, this one too, as a scene: delete it; the lines after it are checked as if it were not "
                  "there (--fix --unsafe-fixes repairs this, and changes what the story does) [header-row]\n"},
        // Not a scene line that merely lacks its kind: a number where the
        // scene stands, or a next scene that a line defines.
        rule_case{"numbered_line_of_no_kind_first", "1\tX\t2\ta\n2\tT\t2\tb\n",
                  "s.tsv:1:3: error: no known kind 'X': only the first byte counts, and it must be T, B or C; the "
                  "block is left open and the Java will not compile [open-block]\n"},
        rule_case{"named_line_of_no_kind_first", "START\tX\tHALL\ta\nHALL\tT\tHALL\tb\n",
                  "s.tsv:1:7: error: no known kind 'X': only the first byte counts, and it must be T, B or C; the "
                  "block is left open and the Java will not compile [open-block]\n"},
        // Letters that look like digits: O for 0, l for 1.
        rule_case{"letter_o_among_digits", "1\tT\t4O\tHi\n4O\tT\t1\tx\n",
                  "s.tsv:1:5: error: the next scene '4O' is not a Java int: a scene is a Java int, a number or the "
                  "name of an int constant; it holds letters that look like digits (O for 0, l for 1): write 40 if "
                  "that number is meant [bad-scene-id]\n"
                  "s.tsv:2:1: error: the scene identifier '4O' is not a Java int: a scene is a Java int, a number or "
                  "the name of an int constant; it holds letters that look like digits (O for 0, l for 1): write 40 "
                  "if that number is meant [bad-scene-id]\n"},
        rule_case{"letter_l_for_one", "1\tT\t10\tHi\n10\tT\tl0\tx\n",
                  "s.tsv:2:6: error: scene 'l0' is not defined by any line: the story freezes there, as every click "
                  "falls through every block; did you mean '10'? The letters O and l look like the digits 0 and 1, "
                  "and scene 10 is defined at line 2 [undefined-scene]\n"},
        // Full-width digits beside a letter are no number.
        rule_case{"full_width_digit_and_a_letter", "1\tT\t\xEF\xBC\x94x\tHi\n",
                  "s.tsv:1:5: error: the next scene '\xEF\xBC\x94x' is not a Java int: a scene is a Java int, a "
                  "number or the name of an int constant [bad-scene-id]\n"},
        // A choice list typed into a column of numbers comes back as one
        // number: its digits are the choices run together.
        rule_case{"choices_run_together", "1\tB\t2\tA,B,C\n2\tC\t1020\n10\tT\t10\ta\n20\tT\t20\tb\n",
                  "s.tsv:2:5: warning: the choice list has 1 item, fewer than the three buttons: a button without an "
                  "item does nothing when pressed [button-count]\n"
                  "s.tsv:2:5: error: scene '1020' is not defined by any line: the story freezes there, as every click "
                  "falls through every block; it reads as the choices 10,20 run together, as a spreadsheet writes a "
                  "choice list typed into a column of numbers: format that column as text, and type the list again "
                  "[undefined-scene]\n"
                  "s.tsv:3:1: warning: scene '10' cannot be reached from the start scene '1': no path of next scenes "
                  "and choices leads here [unreachable-scene]\n"
                  "s.tsv:4:1: warning: scene '20' cannot be reached from the start scene '1': no path of next scenes "
                  "and choices leads here [unreachable-scene]\n"},
        // Not when no split of the digits names scenes that lines define.
        rule_case{"digits_that_name_no_choices", "1\tB\t2\tA,B,C\n2\tC\t1030\n10\tT\t10\ta\n",
                  "s.tsv:2:5: warning: the choice list has 1 item, fewer than the three buttons: a button without an "
                  "item does nothing when pressed [button-count]\n"
                  "s.tsv:2:5: error: scene '1030' is not defined by any line: the story freezes there, as every click "
                  "falls through every block [undefined-scene]\n"
                  "s.tsv:3:1: warning: scene '10' cannot be reached from the start scene '1': no path of next scenes "
                  "and choices leads here [unreachable-scene]\n"},
        // No other scene: 07 is 7, 00 is 0, and no line defines 10 here.
        rule_case{"octal_with_no_other_scene", "1\tT\t07\tx\n7\tT\t00\ty\n0\tT\t010\tz\n8\tT\t8\tend\n", ""},
        rule_case{"empty_line", story + "\n",
                  "s.tsv:7:1: error: empty line: its block 'if( m_scene ==  ){' is left open and the Java will not "
                  "compile; delete the line (--fix repairs this) [open-block]\n"},
        rule_case{"no_tab", story + "7\n",
                  unreachable_7 + "s.tsv:7:2: error: no kind: the line has no TAB after the scene identifier, so its "
                                  "block is left open and the Java will not compile; add a TAB and T, B or C "
                                  "[open-block]\n"},
        rule_case{"lower_case_kind", story + "7\tc\t1\n",
                  unreachable_7 +
                      "s.tsv:7:3: error: no known kind 'c': only the first byte counts, and it must be "
                      "T, B or C; the block is left open and the Java will not compile; write C (--fix repairs this) "
                      "[open-block]\n"
                      "s.tsv:7:5: warning: the choice list has 1 item, fewer than the three buttons: a "
                      "button without an item does nothing when pressed [button-count]\n"},
        rule_case{"unknown_kind", story + "7\tX\t1\ta\n",
                  unreachable_7 + "s.tsv:7:3: error: no known kind 'X': only the first byte counts, and it must be "
                                  "T, B or C; the block is left open and the Java will not compile [open-block]\n"},
        rule_case{"text_without_text", story + "7\tT\t1\n",
                  unreachable_7 + "s.tsv:7:6: error: this text scene has no field 4 (the text): its block is left "
                                  "open and the Java will not compile [open-block]\n"},
        rule_case{"text_without_next", story + "7\tT\n",
                  unreachable_7 + "s.tsv:7:4: error: this text scene has no field 3 (the next scene): its block is "
                                  "left open and the Java will not compile [open-block]\n"},
        rule_case{"buttons_without_labels", story + "7\tB\t3\n",
                  unreachable_7 + "s.tsv:7:6: error: this button scene has no field 4 (the button labels): its block "
                                  "is left open and the Java will not compile [open-block]\n"},
        rule_case{"choice_without_list", story + "7\tC\n",
                  unreachable_7 + "s.tsv:7:4: error: this choice dispatch has no field 3 (the choice list): its "
                                  "block is left open and the Java will not compile [open-block]\n"},
        // Invisible characters are named.
        rule_case{"zero_width_space_in_an_id", "1\tT\t1\tHi\n2\xE2\x80\x8B\tT\t1\tx\n",
                  "s.tsv:2:1: error: the scene identifier '2<U+200B>' is not a Java int: a scene is a Java int, a "
                  "number or the name of an int constant [bad-scene-id]\n"},
        // So are the spaces an input method types or that look like one.
        rule_case{"ideographic_space_in_an_id", "1\tT\t2\xE3\x80\x80\tHi\n2\tT\t2\tx\n",
                  "s.tsv:1:5: error: the next scene '2<U+3000>' is not a Java int: a scene is a Java int, a number or "
                  "the name of an int constant [bad-scene-id]\n"
                  "s.tsv:2:1: warning: scene '2' cannot be reached from the start scene '1': no path of next scenes "
                  "and choices leads here [unreachable-scene]\n"},
        rule_case{"thin_and_en_spaces_in_an_id", "1\tT\t1\xE2\x80\x89\xE2\x80\x82\tHi\n",
                  "s.tsv:1:5: error: the next scene '1<U+2009><U+2002>' is not a Java int: a scene is a Java int, a "
                  "number or the name of an int constant [bad-scene-id]\n"},
        rule_case{"blank_before_the_kind", "1\tT\t2\tHi\n2\t T\t3\tx\n3\tT\t3\ty\n",
                  "s.tsv:2:3: error: no known kind ' T': only the first byte counts, and it must be T, B or C; the "
                  "block is left open and the Java will not compile; write T, without the blank before it (--fix "
                  "repairs this) "
                  "[open-block]\n"},
        rule_case{"empty_next_scene", "1\tT\t\tHi\n",
                  "s.tsv:1:5: error: the next scene is empty: write a number, or the name of an int constant "
                  "[bad-scene-id]\n"},
        rule_case{"four_labels", "1\tB\t2\tYes,No,Later,Never\n2\tC\t1,1,1\n",
                  "s.tsv:1:20: warning: the button labels are 4 comma-separated items, not three: the player shows "
                  "one on each of its three buttons, so the fourth, 'Never', is not shown [button-count]\n"},
        // UTF-16 without its byte order mark, big-endian: said once.
        rule_case{"utf16_without_its_mark",
                  std::string("\0"
                              "1\0\t\0T\0\t\0"
                              "1\0\n",
                              12) +
                      std::string("\0"
                                  "2\0\n",
                                  4),
                  "s.tsv:1:1: error: this file is in UTF-16 (what spreadsheets save as \"Unicode Text\"), and "
                  "scene2java reads UTF-8: save it as tab-separated text in UTF-8; the rest of the file is not checked "
                  "(--fix repairs this) [encoding]\n"},
        // A file whose text cells a spreadsheet quoted throughout: said once,
        // and read as unquoted, each fault at its own column. A safe repair
        // only when no cell is bare text.
        rule_case{"quoted_throughout", "1\t\"T\"\t1\t\"a \\q\"\n",
                  "s.tsv:1:1: error: every text cell of this file is in double quotes, each quote inside doubled, as "
                  "a spreadsheet saves a sheet when it quotes text cells; scene2java copies the quotes into the Java, "
                  "and javac rejects them: save the sheet without quoting text (or repair the file: each cell taken "
                  "out of its quotes, each quote inside written \\\"); its lines are checked here as they read with "
                  "their cells out of their quotes (--fix repairs this) [spreadsheet-quotes]\n"
                  "s.tsv:1:12: error: the text: this backslash does not start a Java escape: write \\\\ for a "
                  "backslash (the escapes are \\b \\t \\n \\f \\r \\s \\\" \\' \\\\ and octal ones) (--fix "
                  "repairs this) [bad-string]\n"},
        rule_case{"quoted_then_bare", "\"1\"\t\"T\"\t2\t\"Hi\"\n2\tT\t2\tplain\n",
                  "s.tsv:1:1: error: the text cells of this file's first line are in double quotes, each quote "
                  "inside doubled, as a spreadsheet saves a sheet when it quotes text cells, but some cells after "
                  "it are bare text: scene2java copies the quotes into the Java, and javac rejects them; save the "
                  "sheet without quoting text (or repair the file: each cell taken out of its quotes, each quote "
                  "inside written \\\"); its lines are checked here as they read with their cells out of their "
                  "quotes (--fix --unsafe-fixes repairs this, and changes what the story does) "
                  "[spreadsheet-quotes]\n"},
        // A cell with a TAB inside in a quoted file: the next line, with
        // its quoted kind, is a scene and not the rest of the cell.
        rule_case{"quoted_cell_with_a_tab", "1\t\"T\"\t2\t\"a\tb\"\n2\t\"T\"\t2\t\"c\"\n",
                  "s.tsv:1:1: error: the text cells of this file's first line are in double quotes, each quote inside "
                  "doubled, as a spreadsheet saves a sheet when it quotes text cells, but some cells after it are bare "
                  "text: scene2java copies the quotes into the Java, and javac rejects them; save the sheet without "
                  "quoting text (or repair the file: each cell taken out of its quotes, each quote inside written "
                  "\\\"); its lines are checked here as they read with their cells out of their quotes (--fix "
                  "--unsafe-fixes repairs this, and changes what the story does) [spreadsheet-quotes]\n"
                  "s.tsv:1:9: error: the text: a double quote ends the Java string early: write \\\" for a double "
                  "quote (--fix repairs this) [bad-string]\n"
                  "s.tsv:1:13: error: the image name: a double quote ends the Java string early: write \\\" for a "
                  "double quote (--fix repairs this) [bad-string]\n"},
        // A bare kind: the file is the author's, and a quoted text is a
        // cell of its own.
        rule_case{"bare_kind_quoted_text", "1\tT\t1\t\"Hi\"\n",
                  "s.tsv:1:7: error: the text: this cell is in double quotes, each quote inside it doubled, as a "
                  "spreadsheet quotes a cell when it saves it; scene2java copies the quotes into the Java string, "
                  "and javac rejects them: save the sheet without quoting text, and write \\\" for a double quote "
                  "in a text (--fix --unsafe-fixes repairs this, and changes what the story does) "
                  "[spreadsheet-quotes]\n"},
        // Blanks for TABs are said for a file with no TAB where every line
        // reads so; a line of another shape leaves it to the other rules.
        rule_case{"blanks_in_one_line_only", "1\tT\t2\tHi\n2  T  1  Bye\n",
                  "s.tsv:2:13: error: no kind: the line has no TAB, and its fields seem separated by blanks, as an "
                  "editor that turns TABs into spaces writes them; its block is left open and the Java will not "
                  "compile: write a TAB between fields [open-block]\n"},
        rule_case{"blanks_then_a_csv_line", "1 T 2 Hi, you\n2,T,1,Bye\n",
                  "s.tsv:1:1: error: this file has no TAB, and every line holds a comma: it looks saved as CSV, and "
                  "scene2java needs a TAB between fields; save it as tab-separated text (\"Text (Tab delimited)\"); "
                  "its lines are not checked one by one [not-tab-separated]\n"},
        rule_case{"octal_looking_id", "1\tT\t08\tHi\n",
                  "s.tsv:1:5: error: the next scene '08' starts with 0, which makes it an octal number, and 8 "
                  "and 9 are no octal digits; write it without the leading 0 [bad-scene-id]\n"},
        rule_case{"id_out_of_range", "2147483648\tT\t2147483648\tHi\n",
                  "s.tsv:1:1: error: the scene identifier '2147483648' is out of the range of a Java int "
                  "(-2147483648 to 2147483647) [bad-scene-id]\n"
                  "s.tsv:1:14: error: the next scene '2147483648' is out of the range of a Java int "
                  "(-2147483648 to 2147483647) [bad-scene-id]\n"},
        rule_case{"id_with_letters", "12a\tT\t12a\tHi\n",
                  "s.tsv:1:1: error: the scene identifier '12a' is not a Java int literal [bad-scene-id]\n"
                  "s.tsv:1:7: error: the next scene '12a' is not a Java int literal [bad-scene-id]\n"},
        rule_case{"choice_target_keyword", "1\tB\t2\ta,b,c\n2\tC\t1,true,1\n",
                  "s.tsv:2:7: error: the second choice 'true' is not a Java int: a scene is a Java int, a number "
                  "or the name of an int constant [bad-scene-id]\n"},
        rule_case{"plain_quote", "1\tT\t1\tsay \"hi\"\n",
                  "s.tsv:1:11: error: the text: a double quote ends the Java string early: write \\\" for a double "
                  "quote (--fix repairs this) [bad-string]\n"
                  "s.tsv:1:14: error: the text: a double quote ends the Java string early: write \\\" for a double "
                  "quote (--fix repairs this) [bad-string]\n"},
        rule_case{"unknown_escape", "1\tT\t1\tok\tpath\\q.png\n",
                  "s.tsv:1:14: error: the image name: this backslash does not start a Java escape: write \\\\ for a "
                  "backslash (the escapes are \\b \\t \\n \\f \\r \\s \\\" \\' \\\\ and octal ones) (--fix repairs "
                  "this) [bad-string]\n"},
        rule_case{"backslash_at_the_end", "1\tB\t1\tYes,No,Later\\\n",
                  "s.tsv:1:5: warning: the buttons lead to scene '1', a button scene (line 1), not a choice "
                  "dispatch: the buttons stay on screen and nothing reads them [buttons-without-choice]\n"
                  "s.tsv:1:19: error: the button labels: a \\ at the end of the text escapes the closing double "
                  "quote: write \\\\ for a backslash (--fix repairs this) [bad-string]\n"},
        rule_case{"unicode_escape_quote", "1\tT\t1\tx\\u0022y\n",
                  "s.tsv:1:8: error: the text: \\u0022 is a double quote to javac and ends the string early: write "
                  "\\\" for a double quote [bad-string]\n"},
        rule_case{"malformed_unicode_escape", "1\tT\t1\t\\u12\n",
                  "s.tsv:1:7: error: the text: malformed Unicode escape: \\u takes four hex digits (write \\\\ for a "
                  "backslash) [bad-string]\n"},
        rule_case{"not_utf8", "1\tT\t1\tok\tpic\xff.png\n",
                  "s.tsv:1:13: error: this byte is not UTF-8, and javac -encoding UTF-8 rejects it: save the script "
                  "as UTF-8 (--fix repairs this) [encoding]\n"},
        rule_case{"undefined_next_scene", "1\tT\t99\tHi\n",
                  "s.tsv:1:5: error: scene '99' is not defined by any line: the story freezes there, as every click "
                  "falls through every block; to end the story here, let the scene lead to itself: '1' as its next "
                  "scene [undefined-scene]\n"},
        rule_case{"undefined_choice", "1\tB\t2\ta,b,c\n2\tC\t1,1,9\n",
                  "s.tsv:2:9: error: scene '9' is not defined by any line: the story freezes there, as every click "
                  "falls through every block [undefined-scene]\n"},
        rule_case{"numbers_compared_by_value", "1\tT\t010\tHi\n8\tT\t0x1\tx\n", ""},
        rule_case{"four_choices", "1\tB\t2\ta,b,c\n2\tC\t1,1,1,1\n",
                  "s.tsv:2:11: error: the choice list has 4 items, but there are three buttons: 'jb[ 3 ]' throws "
                  "ArrayIndexOutOfBoundsException on every click of this scene; keep three items (--fix --unsafe-fixes "
                  "repairs this, and changes what the story does) "
                  "[too-many-choices]\n"},
        rule_case{"duplicate_after_return", "1\tT\t2\tHi\n2\tT\t1\tx\n2\tT\t1\ty\n",
                  "s.tsv:3:1: warning: scene '2' is defined again; line 2 runs first and returns, so this block "
                  "never runs [duplicate-scene]\n"},
        rule_case{"duplicate_after_dispatch", "1\tT\t2\tHi\n2\tB\t3\ta,b,c\n3\tC\t1,1,1\n1\tT\t2\tagain\n",
                  "s.tsv:4:1: warning: scene '1' is defined again; line 1 runs first and returns; this block runs "
                  "only when the choice dispatch at line 3 falls through to it [duplicate-scene]\n"},
        rule_case{"duplicate_after_a_dispatch_of_its_own", story + "3\tT\t1\tx\n",
                  "s.tsv:7:1: warning: scene '3' is defined again; line 3 runs first, a choice dispatch that does "
                  "not return: this block runs right after it on a click beside the buttons, and when a choice "
                  "leads back to this scene [duplicate-scene]\n"},
        rule_case{"unreachable", "1\tT\t1\tHi\n2\tT\t1\tx\n",
                  "s.tsv:2:1: warning: scene '2' cannot be reached from the start scene '1': no path of next scenes "
                  "and choices leads here [unreachable-scene]\n"},
        // Line 4 leads into the region that line 2 seemed to begin: the
        // region is said once, where it begins.
        rule_case{"region_begins_later_in_the_script", "1\tT\t1\tHi\n5\tT\t6\tx\n6\tT\t6\ty\n4\tT\t5\tz\n",
                  "s.tsv:4:1: warning: scene '4' cannot be reached from the start scene '1': no path of next scenes "
                  "and choices leads here; neither can the 2 scenes that hang on it, which are not reported one by "
                  "one [unreachable-scene]\n"},
        rule_case{"start_given", "1\tT\t1\tHi\n2\tT\t1\tx\n", "", "2"},
        rule_case{"start_undefined", "1\tT\t1\tHi\n",
                  "s.tsv: error: the start scene '9' is not defined by any line: the story shows nothing "
                  "[undefined-scene]\n",
                  "9"},
        rule_case{"buttons_to_a_text", "1\tT\t2\tHi\n2\tB\t1\tx,y,z\n",
                  "s.tsv:2:5: warning: the buttons lead to scene '1', a text scene (line 1), not a choice dispatch: "
                  "the buttons stay on screen and nothing reads them [buttons-without-choice]\n"},
        rule_case{"dispatch_after_a_text", "1\tT\t2\tHi\n2\tT\t3\tx\n3\tC\t1,2,1\n",
                  "s.tsv:3:1: warning: this choice dispatch is entered from the text scene at line 2, not from a "
                  "button scene: no button is shown, so the story stops here [choice-without-buttons]\n"},
        rule_case{"two_labels", "1\tB\t2\tYes,No\n2\tC\t1,1,1\n",
                  "s.tsv:1:7: warning: the button labels are 2 comma-separated items, not three: the player shows "
                  "one on each of its three buttons, so the third has no label [button-count]\n"},
        rule_case{"two_choices", "1\tB\t2\ta,b,c\n2\tC\t1,1\n",
                  "s.tsv:2:5: warning: the choice list has 2 items, fewer than the three buttons: a button without "
                  "an item does nothing when pressed [button-count]\n"},
        rule_case{"text_after_cr", "1\tT\t1\tHi\rthere\n",
                  "s.tsv:1:9: warning: a CR ends this line's text: the 5 bytes after it are ignored "
                  "[ignored-text]\n"},
        rule_case{"crlf_is_fine", "1\tT\t1\tHi\r\n", ""},
        rule_case{"cr_only_line_ends", "1\tT\t2\tHi\r2\tT\t1\tx\r",
                  "s.tsv:1:5: error: scene '2' is not defined by any line: the story freezes there, as every click "
                  "falls through every block; to end the story here, let the scene lead to itself: '1' as its next "
                  "scene [undefined-scene]\n"
                  "s.tsv:1:9: warning: this line holds more CRs: the file seems to have old Mac line ends (CR "
                  "only), so it reads as one line, and only the text up to the first CR is used; 8 bytes after it "
                  "are ignored. Save it with LF or CR LF line ends (--fix repairs this) [ignored-text]\n"},
        rule_case{"nul_in_line", std::string("1\tT\t1\tHi\0x\n", 11),
                  "s.tsv:1:9: warning: a NUL byte ends this line's text: the byte after it is ignored "
                  "[ignored-text]\n"},
        rule_case{"extra_field", "1\tT\t1\tHi\timg.png\tmore\n",
                  "s.tsv:1:18: warning: a text scene uses five fields: field 6 and any after it are ignored "
                  "[ignored-text]\n"},
        rule_case{"empty_cells_after_the_last_field", "1\tB\t2\ta,b,c\t\t\n2\tC\t1,1,1\t\t\t\n", ""},
        rule_case{"text_after_empty_cells", "1\tB\t2\ta,b,c\t\t\tnote\n2\tC\t1,1,1\n",
                  "s.tsv:1:15: warning: a button scene uses four fields: field 7, and any after it, are ignored "
                  "[ignored-text]\n"},
        rule_case{"missing_image", "1\tT\t1\tHi\tnowhere.png\n",
                  "s.tsv:1:10: warning: the image 'nowhere.png' is not a file in " FIXTURE_DIR
                  ": the player will have no picture to show [missing-image]\n",
                  "", FIXTURE_DIR}),
    [](const testing::TestParamInfo<rule_case>& info) { return std::string(info.param.name); });

// Each scene's lines in script order, however it is spelled, and no line
// of a scene that no line defines or that is no valid identifier.
TEST(story, scene_lines_are_each_scenes_lines_in_order)
{
    // Default options: the start scene is the first line's, 010.
    const check_options options;
    script_checker checker(options);
    memory_input in{std::string("010\tT\t8\ta\n8\tC\t9,9,9\nHALL\tT\t8\tb\n08\tT\t1\tc\n0x8\tB\t8\tx,y,z\n"
                                "HALL\tT\tHALL\td\n")};
    ASSERT_EQ(checker.read(memory_input::read, &in), read_result::done);
    // The sink drops every diagnostic: this test needs only the story, which it reads after
    // finish, as every test here does.
    checker.finish([](void*, const diagnostic&) {}, nullptr);
    const ::story& s = checker.result();
    // Groups line indices by scene index; a scene that only ever appears as a target gets an empty
    // group.
    const ::story::lines_by_scene by = s.scene_lines();
    std::vector<std::vector<std::size_t>> lines;
    // k walks every scene index, including 9 and 1, which no line defines and which therefore give
    // empty spans.
    for (std::uint32_t k = 0; k < s.scenes.size(); ++k) {
        const std::span<const std::size_t> of = by.of(k);
        // Copied into owning vectors so the whole table compares in a single EXPECT_EQ.
        lines.emplace_back(of.begin(), of.end());
    }
    // Scenes in the order they are first named: 8 (010), 9, HALL, 1; line
    // 4's 08 is no int.
    EXPECT_EQ(lines, (std::vector<std::vector<std::size_t>>{{0, 1, 4}, {}, {2, 5}, {}}));
}

TEST(scenecheck, example_story_is_clean)
{
    // Binary mode keeps the bytes as stored, CR included, on any platform.
    std::ifstream in(EXAMPLE_STORY, std::ios::binary);
    const std::string script{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // Stops the test when the file could not be read, so an empty output cannot come from checking
    // an empty script.
    ASSERT_FALSE(script.empty());
    // Default options, no ignored rule: the example has to pass every rule.
    EXPECT_EQ(check(script), "");
}

TEST(scenecheck, images_are_looked_up_by_the_string_value)
{
    // The player loads the file the string names once javac has read its
    // escapes, not the bytes of the field.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("scenecheck-images-" + std::to_string(getpid()));
    // create_directories does not fail when the folder is already there.
    std::filesystem::create_directories(folder);
    for (const char* name : {"aA.png", "caf\\u00e9.png", "tab\there.png", "\xF0\x9F\x98\x80.png"}) {
        // One byte of content: the test needs only that each file exists.
        std::ofstream(folder / name) << "x";
    }
    check_options options;
    options.images = folder.string();
    // Every line defines scene 1 again, so duplicate-scene warnings come out too; the loop below
    // picks only the missing-image ones.
    const std::string missing = check("1\tT\t1\tHi\ta\\u0041.png\n"       // aA.png: there
                                      "1\tT\t1\tHi\tcaf\\u00e9.png\n"     // café.png: missing
                                      "1\tT\t1\tHi\ttab\\there.png\n"     // a TAB in the name: there
                                      "1\tT\t1\tHi\t\\uD83D\\uDE00.png\n" // a pair of surrogates: there
                                      "1\tT\t1\tHi\t\\uD83D.png\n",       // half a pair: no file can match
                                      options);
    // Removed before the expectations run, so the folder goes away even when they fail.
    std::filesystem::remove_all(folder);
    std::string lines;
    // Each missing-image diagnostic ends with its tag, and rfind of s.tsv: before the tag finds
    // where that diagnostic begins.
    for (std::size_t at = missing.find("[missing-image]"); at != std::string::npos;
         at = missing.find("[missing-image]", at + 1)) {
        // The first 8 bytes are s.tsv:N: for a one-digit line number N, which covers all five
        // lines here.
        lines += missing.substr(missing.rfind("s.tsv:", at), 8);
    }
    EXPECT_EQ(lines, "s.tsv:2:s.tsv:5:") << missing;
}

TEST(number_index, numbers_crafted_against_one_key_spread_under_the_next)
{
    // 20,000 numbers crafted against a key to land in the first 1/4096 of
    // any table: under that key they crowd into a few slots, and the probes
    // grow with their square. The next key drawn places them like any.
    const std::uint64_t known = random_key();
    std::vector<std::int32_t> crafted;
    // Only the top 12 of the hash's 64 bits must be zero, so about 1 value in 4096 passes, and the
    // loop tries some 20,000 × 4096 ≈ 82 million values.
    for (std::uint32_t v = 0; crafted.size() < 20000; ++v) {
        if (number_index::keyed_hash(static_cast<std::int32_t>(v), known) >> 52 == 0) {
            crafted.push_back(static_cast<std::int32_t>(v));
        }
    }
    // Builds a fresh index for each key, so the two counts cannot mix; each crafted number is
    // added with its position as its scene.
    const auto probes = [&](std::uint64_t key) {
        number_index index(key);
        for (std::size_t i = 0; i < crafted.size(); ++i) {
            index.find_or_add(crafted[i], static_cast<std::uint32_t>(i));
        }
        return index.probes();
    };
    // More than 50 probes per number on average, over a million in all, shows that the crafting
    // really crowds the table under its own key.
    EXPECT_GT(probes(known), 50 * crafted.size()) << "the crafted numbers must really crowd";
    const std::uint64_t next = random_key();
    // Were the same key drawn again, the second count would crowd as well, and the bound below
    // would fail for that reason alone.
    EXPECT_NE(next, known);
    // Under a fresh key the same 20,000 numbers take fewer than 60,000 probes, under 3 each.
    EXPECT_LT(probes(next), 3 * crafted.size());
}

// Numbers found in the plain array and in the keyed table alike, also when
// the array grows over numbers the table held: each number keeps the scene
// it was first given.
TEST(number_index, every_number_keeps_its_scene_as_the_array_grows)
{
    // A random key, so where numbers land in the table changes from run to run.
    number_index index(random_key());
    std::unordered_map<std::int32_t, std::uint32_t> expected;
    // Checks one number: find_or_add returns the scene the number already has, or gives it next,
    // the count of distinct numbers so far. try_emplace does the same by hand in the map, so the
    // index and the map must agree on every call, new or repeated.
    const auto add = [&](std::int32_t value) {
        const auto next = static_cast<std::uint32_t>(expected.size());
        const std::uint32_t scene = index.find_or_add(value, next);
        const auto [known, added] = expected.try_emplace(value, next);
        // An ASSERT inside a lambda returning void ends only that call, but the failure is
        // recorded, and the message says which value failed and whether it was new.
        ASSERT_EQ(scene, known->second) << value << (added ? " (new)" : " (again)");
    };
    // 3000 comes before the array reaches it, then the array grows past it.
    add(3000);
    for (std::int32_t v = 0; v < 1500; ++v) {
        add(v);
    }
    // Must come back as scene 0 after 0 to 1499 have taken scenes 1 to 1500.
    add(3000);
    // Then a mix: near numbers (the array), far and negative ones (the
    // table), and numbers seen before.
    xorshift random{12345};
    std::size_t near = 0;
    std::size_t far = 0;
    std::size_t negative = 0;
    for (int i = 0; i < 200000; ++i) {
        // Rolls 0 and 1 draw near numbers, 2 a far one and 3 a negative one: with even rolls,
        // half, a quarter and a quarter.
        const std::size_t roll = random.below(4);
        std::int32_t value = 0;
        if (roll < 2) {
            // The bound grows with the count of distinct numbers. With 1501 known it is 4 × 2525 =
            // 10,100, so near draws both repeat numbers held and fall just past them, where the
            // array has to grow.
            value = static_cast<std::int32_t>(random.below(4 * (expected.size() + 1024)));
            ++near;
        } else if (roll == 2) {
            value = static_cast<std::int32_t>(random.below(INT32_MAX));
            ++far;
        } else {
            // The minus one moves the negative draws off 0, which the near draws already cover.
            value = -static_cast<std::int32_t>(random.below(100000)) - 1;
            ++negative;
        }
        add(value);
    }
    // Expected about 100,000, 50,000 and 50,000: the bounds show that each kind of number was
    // really exercised.
    EXPECT_GT(near, 80000U);
    EXPECT_GT(far, 40000U);
    EXPECT_GT(negative, 40000U);
}

TEST(scenecheck, many_faults_of_a_kind_in_a_line_are_counted)
{
    // 1,000 empty choices, each a bad byte before its comma: three of each
    // kind shown, the rest counted from the fourth's column on.
    std::string list;
    // Each item is two bytes, a bad byte and a comma, so after the loop the list ends in a comma,
    // and the 1 appended below makes 1001 items.
    for (int i = 0; i < 1000; ++i) {
        list += "\xFF,";
    }
    const std::string out = check("1\tB\t2\ta,b,c\n2\tC\t" + list + "1\n");
    // Counts the occurrences of a tag anywhere in the output.
    const auto count = [&](const std::string& what) {
        std::size_t n = 0;
        for (std::size_t at = out.find(what); at != std::string::npos; at = out.find(what, at + 1)) {
            ++n;
        }
        return n;
    };
    // Four of each kind: three shown one by one, then one line counting the other 1000 − 3 = 997.
    EXPECT_EQ(count("[bad-scene-id]"), 4U) << out;
    EXPECT_EQ(count("[encoding]"), 4U) << out;
    EXPECT_NE(out.find("s.tsv:2:11: error: 997 more faults of this kind in this line, from here on, are not shown "
                       "[bad-scene-id]"),
              std::string::npos)
        << out;
    // The file reads as Windows-1252 throughout: the counted faults, too,
    // have the repair that makes it UTF-8.
    EXPECT_NE(out.find("s.tsv:2:11: error: 997 more faults of this kind in this line, from here on, are not shown "
                       "(--fix repairs this) [encoding]"),
              std::string::npos)
        << out;
}

TEST(scenecheck, only_what_a_click_runs_makes_scenes_reachable)
{
    // Scene 1 leads to 2, whose buttons lead to 3; each case adds its own lines for scene 3 and
    // after.
    const std::string head = "1\tT\t2\ta\n2\tB\t3\tx,y,z\n";
    struct reach_case {
        const char* name;
        std::string script;
        // Whether scene 5, which each case defines on its last line, is reached.
        bool five_reachable;
    };
    const reach_case cases[] = {
        // Line 4 returns whenever m_scene is 4: line 5 never runs.
        {"after_a_return", head + "3\tC\t4,4,4\n4\tT\t1\tb\n4\tT\t5\tdead\n5\tT\t1\tc\n", false},
        // The dispatch on line 4 sets m_scene to 4 and the click goes on.
        {"fall_through", head + "4\tT\t1\tb\n3\tC\t4,4,4\n4\tT\t5\tlive\n5\tT\t1\tc\n", true},
        // A click beside the buttons leaves m_scene at 3 after the first
        // dispatch, so the second one runs.
        {"after_a_dispatch", head + "3\tC\t1,1,1\n3\tC\t5,5,5\n5\tT\t1\tc\n", true},
        // A dead line's own dispatch leads nowhere either.
        {"chain_of_dead", head + "3\tC\t4,4,4\n4\tT\t1\tb\n4\tB\t6\td,e,f\n6\tC\t5,5,5\n5\tT\t1\tc\n", false},
    };
    const check_options options;
    for (const reach_case& c : cases) {
        // A fresh checker for each case, so no reach carries over between cases.
        script_checker checker(options);
        memory_input in{c.script};
        ASSERT_EQ(checker.read(memory_input::read, &in), read_result::done);
        checker.finish([](void*, const diagnostic&) {}, nullptr);
        const auto& s = checker.result();
        // reachable is indexed by scene index, nonzero when a click can get there; the last line's
        // scene is 5 in every case.
        EXPECT_EQ(s.reachable[s.lines.back().scene] != 0, c.five_reachable) << c.name; // scene 5 is defined last
    }
}

TEST(scenecheck, a_header_row_of_a_later_file_leaves_the_scene_an_earlier_line_defines)
{
    // Read as one story, the second file begins with a header row whose
    // first column reads as the story's start scene: that scene is still
    // defined where the first file defines it.
    const check_options options;
    // One checker reads both inputs as one story; the third argument to read names each file.
    script_checker checker(options);
    memory_input first{"Scene\tT\t2\tHi\n2\tT\t2\tEnd\n"};
    memory_input second{"Scene\tText\tNext\tLabel\n3\tT\t2\tMore\n"};
    // The first input read is file 0 and supplies the story's first line. Its Scene line has the
    // known kind T, so it is a scene and no header row, and it becomes the start scene.
    ASSERT_EQ(checker.read(memory_input::read, &first, "one.tsv"), read_result::done);
    // The second input is file 1; its header row's first column also reads Scene.
    ASSERT_EQ(checker.read(memory_input::read, &second, "two.tsv"), read_result::done);
    std::vector<std::string> found;
    // Records the rule's name, the file index counted from 0, and the line counted from 1.
    checker.finish(
        [](void* context, const diagnostic& d) {
            static_cast<std::vector<std::string>*>(context)->push_back(
                std::string(rule_name(d.what)) + " at " + std::to_string(d.file) + ":" + std::to_string(d.line));
        },
        &found);
    EXPECT_EQ(found, (std::vector<std::string>{"header-row at 1:1", "unreachable-scene at 1:2"}));
    // Line index 0 of the whole story is the first file's first line, so Scene is defined there
    // and not on the header row.
    EXPECT_EQ(checker.result().scenes[checker.result().lines[0].scene].first_definition, 0U);
}

TEST(name_fingerprint, siphash_as_published)
{
    // The reference vectors: key 00 01 .. 0f, messages 00 01 .. of 0, 7, 8
    // and 15 bytes.
    const std::uint64_t k0 = 0x0706050403020100U;
    const std::uint64_t k1 = 0x0F0E0D0C0B0A0908U;
    std::string message;
    // The message bytes 00 to 0e, of which each expectation takes a prefix.
    for (char c = 0; c < 15; ++c) {
        message += c;
    }
    // Lengths 0, 7, 8 and 15 cover an empty message, less than one 8-byte word, exactly one word,
    // and one word with 7 bytes left over.
    EXPECT_EQ(siphash24(k0, k1, std::string_view(message).substr(0, 0)), 0x726FDB47DD0E0E31U);
    EXPECT_EQ(siphash24(k0, k1, std::string_view(message).substr(0, 7)), 0xAB0200F58B01D137U);
    EXPECT_EQ(siphash24(k0, k1, std::string_view(message).substr(0, 8)), 0x93F5F5799A932462U);
    EXPECT_EQ(siphash24(k0, k1, message), 0xA129CA6149BE45E5U);
}

TEST(scenecheck, names_are_told_apart_by_all_their_bytes)
{
    // Long names that differ only at their end, or only in length, are
    // different scenes; the same name is the same scene.
    const std::string a(2000, 'A');
    // A chain 1 → a+x → a+y → a → a+A → 1, where a+A is 2001 A's and differs from a only in
    // length. An empty output needs each name to meet exactly its own definition: two names taken
    // as one would draw a duplicate or an undefined scene.
    const std::string out = check("1\tT\t" + a + "x\tHi\n" + a + "x\tT\t" + a + "y\tHi\n" + a + "y\tT\t" + a +
                                  "\tHi\n" + a + "\tT\t" + a + "A\tHi\n" + a + "A\tT\t1\tThe end\n");
    EXPECT_EQ(out, "") << out;
    // a+y is defined, but a+x, which differs from it only in its last byte, is not.
    const std::string missing = check("1\tT\t" + a + "x\tHi\n" + a + "y\tT\t1\tHi\n");
    EXPECT_NE(missing.find("[undefined-scene]"), std::string::npos) << missing;
}

TEST(scenecheck, ignored_rules_are_not_reported)
{
    check_options options;
    // ignored is indexed by the rule's enum value.
    options.ignored[static_cast<std::size_t>(rule::undefined_scene)] = true;
    // 99 is this script's only fault, the undefined_next_scene case above, so ignoring its rule
    // leaves no output.
    EXPECT_EQ(check("1\tT\t99\tHi\n", options), "");
}

// The example story `copies` times over, its scene numbers shifted by 1000
// for each copy, as bench/java_method_limit.sh makes it.
std::vector<std::string> split_at(const std::string& text, char separator)
{
    // Splits at every separator and keeps empty parts: "4,5,6" gives 4, 5 and 6, "a,,b" keeps its
    // empty middle, a trailing separator gives a trailing empty part, and text without one gives
    // one part, so joined undoes split_at.
    std::vector<std::string> parts;
    std::size_t start = 0;
    // Each search after the first starts just past the separator last used.
    for (std::size_t at = text.find(separator); at != std::string::npos; at = text.find(separator, start)) {
        parts.push_back(text.substr(start, at - start));
        start = at + 1;
    }
    // The text after the last separator, or the whole text when there is none.
    parts.push_back(text.substr(start));
    return parts;
}

std::string joined(const std::vector<std::string>& parts, char separator)
{
    std::string text;
    for (const std::string& part : parts) {
        // Tested by address, so every part but the first gets a separator before it, even when the
        // parts before it are empty: {"", "a"} gives ",a".
        if (!text.empty() || &part != &parts.front()) {
            text += separator;
        }
        text += part;
    }
    return text;
}

std::string shifted(const std::string& id, int by)
{
    // std::stoi throws std::invalid_argument when the text does not begin with a number, so every
    // scene identifier and target in the example must be decimal; "12" shifted by 2000 gives
    // "2012".
    return std::to_string(std::stoi(id) + by);
}

std::string copies_of_the_example(int copies)
{
    // The same file as example_story_is_clean.
    std::ifstream in(EXAMPLE_STORY, std::ios::binary);
    std::vector<std::string> lines;
    // getline drops each line's LF; the loop below puts it back.
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    std::string script;
    for (int c = 0; c < copies; ++c) {
        for (const std::string& line : lines) {
            // f[0] is the line's scene and f[2] its next scene or choice list; the other fields
            // are copied as they are.
            std::vector<std::string> f = split_at(line, '\t');
            f[0] = shifted(f[0], 1000 * c);
            // A text or button line's next scene is a one-item list, so the same loop shifts it.
            std::vector<std::string> next = split_at(f[2], ',');
            for (std::string& id : next) {
                id = shifted(id, 1000 * c);
            }
            f[2] = joined(next, ',');
            // The shifted line, its fields TAB-separated again.
            script += joined(f, '\t');
            script += '\n';
        }
    }
    return script;
}

TEST(scenecheck, method_limit_before_javac_puts_it)
{
    // Measured with javac 17 (bench/java_method_limit.sh): 59 copies of the
    // example story fit into the player's handler (64,974 bytes), 60 do not.
    // Its texts repeat from copy to copy, so javac loads them with the short
    // ldc, which scenecheck cannot count on: it calls the handler full from
    // 58 copies (some 63,900 bytes, 97.5% of the limit), never later than 60.
    check_options options;
    // The shifted copies take no part in this rule, and ignoring it leaves the size of the handler
    // as the test's only subject.
    options.ignored[static_cast<std::size_t>(rule::duplicate_scene)] = true;
    // Each copy links only to its own shifted scenes, so from the second copy on nothing can be
    // reached from scene 1, and every such scene would be reported.
    options.ignored[static_cast<std::size_t>(rule::unreachable_scene)] = true;
    // 57 copies stay under the line the checker draws.
    EXPECT_EQ(check(copies_of_the_example(57), options), "");
    // 58 copies are already reported, one copy before javac itself fails.
    EXPECT_NE(check(copies_of_the_example(58), options).find("[method-too-large]"), std::string::npos);
    const std::string sixty = check(copies_of_the_example(60), options);
    EXPECT_NE(sixty.find("[method-too-large]"), std::string::npos) << sixty;
    // Exactly one line of output at 60 copies: the size report, which holds its advice and its
    // list of scenes in that single line.
    EXPECT_EQ(std::count(sixty.begin(), sixty.end(), '\n'), 1);
    // It says how to go on: split the handler, or move scenes out of it.
    EXPECT_NE(sixty.find("pipe the blocks through scenesplit (scene2java < story.tsv | scenesplit)"), std::string::npos)
        << sixty;
    EXPECT_NE(sixty.find("to keep one handler, move these"), std::string::npos) << sixty;
}

struct id_case {
    const char* field;
    // The expected key_text of the identifier read.
    const char* key; // nullptr: not a scene identifier
};

TEST(read_scene_id, java_int_literals_and_names)
{
    // A number's key is # and its decimal value; a name's key is the name as written, less the
    // characters javac ignores. Traces: 010 is octal 8; 0x80000000 and -0x80000000 both give
    // -2147483648, since a hex, octal or binary Java int literal may fill all 32 bits;
    // 037777777777 is 32 one-bits, so -1; 2147483648 is valid only right after a minus.
    const id_case cases[] = {
        {"12", "#12"},
        {" 12 ", "#12"},
        {"+12", "#12"},
        {"- 12", "#-12"},
        {"0", "#0"},
        {"-0", "#0"},
        {"010", "#8"},
        {"0_7", "#7"},
        {"0__7", "#7"},
        {"00", "#0"},
        {"1_000", "#1000"},
        {"1__0", "#10"},
        {"0x1F", "#31"},
        {"0X1_f", "#31"},
        {"0b101", "#5"},
        {"0xFFFFFFFF", "#-1"},
        {"0x80000000", "#-2147483648"},
        {"-0x80000000", "#-2147483648"},
        {"037777777777", "#-1"},
        {"0b11111111111111111111111111111111", "#-1"},
        {"2147483647", "#2147483647"},
        {"-2147483648", "#-2147483648"},
        {"- 2147483648", "#-2147483648"},
        {"START", "START"},
        {"Scenes.START", "Scenes.START"},
        {"-$x_1", "-$x_1"},
        // Names in any script Java allows, known without the characters
        // javac ignores in them.
        {"\xC3\x89TAGE", "\xC3\x89TAGE"},
        {"A\xC2\xAD"
         "B",
         "AB"},
        {"X\x01Y.Z\x7F", "XY.Z"},
        {"\xF0\x9D\x91\xA5", "\xF0\x9D\x91\xA5"},
        {"\xC2\xAD"
         "AB",
         nullptr},
        {"i\xC2\xAD"
         "nt",
         nullptr},
        {"\xC3\x97", nullptr},
        {"", nullptr},
        {" ", nullptr},
        {"-", nullptr},
        {"08", nullptr},
        {"0_8", nullptr},
        {"09", nullptr},
        {"2147483648", nullptr},
        {"+2147483648", nullptr},
        {"-2147483649", nullptr},
        {"0x100000000", nullptr},
        {"040000000000", nullptr},
        {"0b100000000000000000000000000000000", nullptr},
        {"0x", nullptr},
        {"0x_1", nullptr},
        {"0x1_", nullptr},
        {"1_", nullptr},
        {"0_", nullptr},
        {"0b2", nullptr},
        {"12a", nullptr},
        {"12L", nullptr},
        {"1.5", nullptr},
        {"1e5", nullptr},
        {"1 2", nullptr},
        {"--1", nullptr},
        {"+-1", nullptr},
        {"(5)", nullptr},
        {"2+3", nullptr},
        {"5;", nullptr},
        {"5/**/", nullptr},
        {"true", nullptr},
        {"null", nullptr},
        {"int", nullptr},
        {"_", nullptr},
        {"Scenes.", nullptr},
        {"Scenes..START", nullptr},
        {"Scenes.class", nullptr},
        {"caf\xC3\xA9", "caf\xC3\xA9"},
        // The handler's own names, which the Java reads in place of a
        // scene's, alone, negated, qualified or with a soft hyphen in them;
        // names that only begin like them are scenes.
        {"m_scene", nullptr},
        {"-m_scene", nullptr},
        {"m_\xC2\xADscene", nullptr},
        {"e", nullptr},
        {"jb", nullptr},
        {"jb.length", nullptr},
        {"jl0", nullptr},
        {"jl0.text", nullptr},
        {"image", nullptr},
        {"listener", nullptr},
        {"m_scene2", "m_scene2"},
        {"images", "images"},
        {"Scenes.m_scene", "Scenes.m_scene"},
        {"eb.jb", "eb.jb"},
    };
    for (const id_case& c : cases) {
        field_fault fault;
        // A rejected field leaves its reason in fault.
        const std::optional<scene_id> id = read_scene_id(c.field, fault);
        if (c.key == nullptr) {
            // gtest builds the message only when the expectation fails, that is only when id holds
            // a value, so *id is read only then.
            EXPECT_FALSE(id.has_value()) << "'" << c.field << "' read as " << key_text(*id);
            // Every rejection explains itself.
            EXPECT_FALSE(fault.message.empty()) << c.field;
        } else {
            ASSERT_TRUE(id.has_value()) << "'" << c.field << "': " << fault.message;
            EXPECT_EQ(key_text(*id), c.key) << c.field;
        }
    }
}

struct string_case {
    const char* field;
    // The byte offset within the field where the first fault begins.
    long fault_at; // -1: fine
};

TEST(check_string_literal, escapes_as_javac_reads_them)
{
    const string_case cases[] = {
        {"plain text, 100% sure", -1},
        {R"(say \"hi\")", -1},
        {R"(\b\t\n\f\r\s\'\\)", -1},
        {R"(\0\7\07\377\400)", -1},
        {"\\u0041\\uuu0041", -1},
        {"\\u005cn", -1},
        {"\\u005c\\u005c", -1},
        {"\\u005c\\u0022", -1},
        {"\\\\u0022", -1},
        {"\\\\", -1},
        {"say \"hi\"", 4},
        {"\\q", 0},
        {"ab\\", 2},
        {R"(\\\)", 2},
        {"\\u0022", 0},
        {R"(\\\u0022)", 2},
        {"x\\u000a", 1},
        {"x\\u000D", 1},
        {"\\u12", 0},
        {"\\u12G4", 0},
        {"\\u005c", 0},
        {"\\u005cq", 0},
        {"\\u005cu0041", 0},
        {"\\8", 0},
    };
    for (const string_case& c : cases) {
        // Returns the first fault only, so each case names one offset.
        const std::optional<field_fault> fault = check_string_literal(c.field);
        if (c.fault_at < 0) {
            // fault->message is built only when the expectation fails, that is only when fault
            // holds a value.
            EXPECT_FALSE(fault.has_value()) << "'" << c.field << "': " << fault->message;
        } else {
            ASSERT_TRUE(fault.has_value()) << c.field;
            // The offset must match exactly, not just the fact that a fault was found.
            EXPECT_EQ(fault->at, static_cast<std::size_t>(c.fault_at)) << c.field;
        }
    }
}

TEST(first_invalid_utf8, well_formed_only)
{
    // The expected value is the offset of the first byte of the first ill-formed sequence, -1 when
    // there is none: "a" followed by a lead byte with nothing after it gives 1.
    const std::pair<std::string, long> cases[] = {
        {"plain", -1},
        {"\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80", -1},
        {"\xEF\xBB\xBF", -1},
        {"a\xFF", 1},
        {"a\xC3", 1},
        {"\xC0\xAF", 0},
        {"\xE0\x80\xAF", 0},
        {"\xED\xA0\x80", 0},
        {"\xF4\x90\x80\x80", 0},
        {"\xF0\x9F\x98", 0},
        {"\x80", 0},
    };
    for (const auto& [text, at] : cases) {
        // The offset of the first byte that begins an ill-formed sequence, or empty for
        // well-formed text.
        const std::optional<std::size_t> bad = first_invalid_utf8(text);
        if (at < 0) {
            EXPECT_FALSE(bad.has_value()) << text;
        } else {
            ASSERT_TRUE(bad.has_value()) << text;
            // Checked only after the ASSERT above has stopped the case when bad is empty.
            EXPECT_EQ(*bad, static_cast<std::size_t>(at)) << text;
        }
    }
}

} // namespace
