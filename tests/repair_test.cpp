// scenecheck's repairs in memory: what each repair makes of a script, that a
// second repair changes nothing, that lines without a repair keep every
// byte, and how a file is replaced.

#include "common/text_input.h"
#include "scenecheck/repair_story.h"
#include "scenecheck/replace_file.h"
#include "scenecheck/unified_diff.h"

#include "xorshift.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/xattr.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

repaired_story repaired(const std::string& script, bool unsafe)
{
    const check_options options;
    return repair_story({script}, {"s.tsv"}, options, unsafe);
}

struct repair_case {
    const char* name;
    std::string before;
    std::string safe;   // after --fix
    std::string unsafe; // after --fix --unsafe-fixes
};

void PrintTo(const repair_case& c, std::ostream* os)
{
    *os << c.name;
}

class repair_test : public testing::TestWithParam<repair_case> { };

TEST_P(repair_test, makes_what_the_author_meant_once)
{
    const repair_case& c = GetParam();
    for (const bool unsafe : {false, true}) {
        const repaired_story r = repaired(c.before, unsafe);
        const std::string& expected = unsafe ? c.unsafe : c.safe;
        EXPECT_EQ(r.scripts[0].after, expected) << (unsafe ? "with" : "without") << " unsafe repairs";
        // Nothing with a repair that was to be made is left, and a second
        // repair changes nothing.
        for (const diagnostic& d : r.left) {
            EXPECT_TRUE(d.repairable == repair::none || (d.repairable == repair::unsafe && !unsafe))
                << format_diagnostic("s.tsv", d);
        }
        EXPECT_EQ(repaired(r.scripts[0].after, unsafe).scripts[0].after, r.scripts[0].after);
    }
}

const std::string end_scene = "9\tT\t9\tThe end.\n";

INSTANTIATE_TEST_SUITE_P(
    repairs, repair_test,
    testing::Values(
        repair_case{"clean", "1\tT\t9\tHi\n" + end_scene, "1\tT\t9\tHi\n" + end_scene, "1\tT\t9\tHi\n" + end_scene},
        repair_case{"quotes_escaped", "1\tT\t9\tsay \"hi\"\n" + end_scene, "1\tT\t9\tsay \\\"hi\\\"\n" + end_scene,
                    "1\tT\t9\tsay \\\"hi\\\"\n" + end_scene},
        repair_case{"lone_backslashes_escaped", "1\tT\t9\tC:\\dir\tpath\\q.png\n1\tB\t9\ta,b,c\\\n" + end_scene,
                    "1\tT\t9\tC:\\\\dir\tpath\\\\q.png\n1\tB\t9\ta,b,c\\\\\n" + end_scene,
                    "1\tT\t9\tC:\\\\dir\tpath\\\\q.png\n1\tB\t9\ta,b,c\\\\\n" + end_scene},
        // Escapes javac takes are meant, and a Unicode escape is not the
        // author's backslash: neither is touched.
        repair_case{"escapes_kept", "1\tT\t9\ta\\tb \\\" \\u0041 \\\\ \\101\n" + end_scene,
                    "1\tT\t9\ta\\tb \\\" \\u0041 \\\\ \\101\n" + end_scene,
                    "1\tT\t9\ta\\tb \\\" \\u0041 \\\\ \\101\n" + end_scene},
        repair_case{"quote_made_by_an_escape_kept", "1\tT\t9\tx\\u0022y\n" + end_scene,
                    "1\tT\t9\tx\\u0022y\n" + end_scene, "1\tT\t9\tx\\u0022y\n" + end_scene},
        // A quote beside a + may join strings on purpose.
        repair_case{"joining_quotes_only_unsafe", "1\tT\t9\ta\"+name+\"b\n" + end_scene,
                    "1\tT\t9\ta\"+name+\"b\n" + end_scene, "1\tT\t9\ta\\\"+name+\\\"b\n" + end_scene},
        repair_case{"kinds_upper_cased", "1\tt\t2\tHi\n2\t b\t3\tx,y,z\n3\t  c\t9,9,9\n" + end_scene,
                    "1\tT\t2\tHi\n2\tB\t3\tx,y,z\n3\tC\t9,9,9\n" + end_scene,
                    "1\tT\t2\tHi\n2\tB\t3\tx,y,z\n3\tC\t9,9,9\n" + end_scene},
        repair_case{"kind_word_keeps_its_rest", "1\ttext\t9\tHi\n" + end_scene, "1\tText\t9\tHi\n" + end_scene,
                    "1\tText\t9\tHi\n" + end_scene},
        repair_case{"empty_lines_removed", "\n1\tT\t9\tHi\n\n\r\n" + end_scene + "\n", "1\tT\t9\tHi\n" + end_scene,
                    "1\tT\t9\tHi\n" + end_scene},
        // An empty text before a NUL still holds bytes: not deleted.
        repair_case{"line_with_a_nul_kept", std::string("1\tT\t9\tHi\n\0x\n", 12) + end_scene,
                    std::string("1\tT\t9\tHi\n\0x\n", 12) + end_scene,
                    std::string("1\tT\t9\tHi\n\0x\n", 12) + end_scene},
        // Full width, as an input method types it: the kind's letter and
        // the digits of a scene are written in ASCII.
        repair_case{"full_width_made_ascii", "1\t\xEF\xBC\xB4\t\xEF\xBC\x99\tHi\n9\t \xEF\xBD\x94\t9\tend\n",
                    "1\tT\t9\tHi\n9\tT\t9\tend\n", "1\tT\t9\tHi\n9\tT\t9\tend\n"},
        // Every line ends in LF, the last too: no lone CR is left at the end.
        repair_case{"cr_only_line_ends_made_lf", "1\tT\t2\tHi\r2\tT\t9\tsay \"x\"\r9\tT\t9\tend\r",
                    "1\tT\t2\tHi\n2\tT\t9\tsay \\\"x\\\"\n9\tT\t9\tend\n",
                    "1\tT\t2\tHi\n2\tT\t9\tsay \\\"x\\\"\n9\tT\t9\tend\n"},
        // A last CR before the file's one LF stays, as in CR LF.
        repair_case{"cr_only_line_ends_before_a_last_lf", "1\tT\t2\tHi\r2\tT\t2\tend\r\n",
                    "1\tT\t2\tHi\n2\tT\t2\tend\r\n", "1\tT\t2\tHi\n2\tT\t2\tend\r\n"},
        repair_case{"crlf_kept", "1\tt\t9\tHi\r\n9\tT\t9\tend\r\n", "1\tT\t9\tHi\r\n9\tT\t9\tend\r\n",
                    "1\tT\t9\tHi\r\n9\tT\t9\tend\r\n"},
        // A CR inside a line of LF ends is no line end plainly.
        repair_case{"lone_cr_in_a_line_kept", "1\tT\t9\tHi\rthere\n" + end_scene, "1\tT\t9\tHi\rthere\n" + end_scene,
                    "1\tT\t9\tHi\rthere\n" + end_scene},
        repair_case{"mark_in_mid_file_removed",
                    "\xEF\xBB\xBF"
                    "1\tT\t9\tHi\n\xEF\xBB\xBF" +
                        end_scene,
                    "\xEF\xBB\xBF"
                    "1\tT\t9\tHi\n" +
                        end_scene,
                    "\xEF\xBB\xBF"
                    "1\tT\t9\tHi\n" +
                        end_scene},
        // The mark at the start is kept, and no repair lands in it: in the
        // first line or after it, with LF or CR LF line ends.
        repair_case{"after_a_byte_order_mark",
                    "\xEF\xBB\xBF"
                    "1\tt\t9\tsay \"hi\"\n9\tt\t9\tsay \"x\"\r\n",
                    "\xEF\xBB\xBF"
                    "1\tT\t9\tsay \\\"hi\\\"\n9\tT\t9\tsay \\\"x\\\"\r\n",
                    "\xEF\xBB\xBF"
                    "1\tT\t9\tsay \\\"hi\\\"\n9\tT\t9\tsay \\\"x\\\"\r\n"},
        repair_case{"windows_1252_made_utf8", "1\tT\t9\tCaf\xE9 \x93ol\xE9\x94\n" + end_scene,
                    "1\tT\t9\tCaf\xC3\xA9 \xE2\x80\x9Col\xC3\xA9\xE2\x80\x9D\n" + end_scene,
                    "1\tT\t9\tCaf\xC3\xA9 \xE2\x80\x9Col\xC3\xA9\xE2\x80\x9D\n" + end_scene},
        // UTF-8 beside a byte that is not: no one reading is right.
        repair_case{"mixed_encodings_kept", "1\tT\t9\tCaf\xC3\xA9 caf\xE9\n" + end_scene,
                    "1\tT\t9\tCaf\xC3\xA9 caf\xE9\n" + end_scene, "1\tT\t9\tCaf\xC3\xA9 caf\xE9\n" + end_scene},
        repair_case{"utf16_made_utf8",
                    std::string("\xFF\xFE"
                                "1\0\t\0T\0\t\0"
                                "9\0\t\0\xE9\0\n\0"
                                "9\0\t\0T\0\t\0"
                                "9\0\t\0e\0\n\0",
                                34),
                    "1\tT\t9\t\xC3\xA9\n9\tT\t9\te\n", "1\tT\t9\t\xC3\xA9\n9\tT\t9\te\n"},
        repair_case{"utf16_big_endian_without_its_mark",
                    std::string("\0"
                                "1\0\t\0T\0\t\0"
                                "1\0\t\0H\0i\0\n",
                                18),
                    "1\tT\t1\tHi\n", "1\tT\t1\tHi\n"},
        repair_case{"spreadsheet_cell_unquoted", "1\tT\t9\t\"He said \"\"run\"\"\"\n" + end_scene,
                    "1\tT\t9\tHe said \\\"run\\\"\n" + end_scene, "1\tT\t9\tHe said \\\"run\\\"\n" + end_scene},
        // A file quoted throughout: every cell out of its quotes, and then
        // the faults the quotes hid (a bare backslash), in one --fix; a
        // quote the cell escapes already is kept as it is.
        repair_case{"quoted_throughout_unquoted",
                    "\"1\"\t\"T\"\t9\t\"He said \"\"run\"\" \\\"\"x\\\"\" \\d\"\n9\t\"T\"\t9\t\"End\"\n",
                    "1\tT\t9\tHe said \\\"run\\\" \\\"x\\\" \\\\d\n9\tT\t9\tEnd\n",
                    "1\tT\t9\tHe said \\\"run\\\" \\\"x\\\" \\\\d\n9\tT\t9\tEnd\n"},
        // TABs an editor turned into spaces: TABs again before the text,
        // and before a picture's name after two blanks or more; a name
        // after one blank is the text's last word.
        repair_case{"expanded_tabs_only_unsafe", "1   T   9   A door.    door.png\n9   T   9   See photo.png\n",
                    "1   T   9   A door.    door.png\n9   T   9   See photo.png\n",
                    "1\tT\t9\tA door.\tdoor.png\n9\tT\t9\tSee photo.png\n"},
        // Partly quoted: the quotes may be the author's own.
        repair_case{"partly_quoted_only_unsafe", "1\t\"T\"\t9\t\"Hi\"\n9\tT\t9\tEnd\n",
                    "1\t\"T\"\t9\t\"Hi\"\n9\tT\t9\tEnd\n", "1\tT\t9\tHi\n9\tT\t9\tEnd\n"},
        // Quotes around a cell with none inside may be the author's own.
        repair_case{"quoted_cell_without_quotes_only_unsafe", "1\tT\t9\t\"Hello\"\n" + end_scene,
                    "1\tT\t9\t\"Hello\"\n" + end_scene, "1\tT\t9\tHello\n" + end_scene},
        repair_case{"header_row_only_unsafe", "id\tkind\tnext\ttext\n1\tT\t9\tHi\n" + end_scene,
                    "id\tkind\tnext\ttext\n1\tT\t9\tHi\n" + end_scene, "1\tT\t9\tHi\n" + end_scene},
        repair_case{"empty_image_only_unsafe", "1\tT\t9\tHi\t\t\t\n" + end_scene, "1\tT\t9\tHi\t\t\t\n" + end_scene,
                    "1\tT\t9\tHi\n" + end_scene},
        // The TAB goes only when nothing after it would become the image.
        repair_case{"empty_image_before_more_text_kept", "1\tT\t9\tHi\t\tnote\n" + end_scene,
                    "1\tT\t9\tHi\t\tnote\n" + end_scene, "1\tT\t9\tHi\t\tnote\n" + end_scene},
        repair_case{"fourth_choice_only_unsafe",
                    "1\tB\t2\ta,b,c\n2\tC\t3,4,9,5,6\n3\tT\t9\tx\n4\tT\t9\ty\n5\tT\t9\tz\n6\tT\t9\tw\n" + end_scene,
                    "1\tB\t2\ta,b,c\n2\tC\t3,4,9,5,6\n3\tT\t9\tx\n4\tT\t9\ty\n5\tT\t9\tz\n6\tT\t9\tw\n" + end_scene,
                    "1\tB\t2\ta,b,c\n2\tC\t3,4,9\n3\tT\t9\tx\n4\tT\t9\ty\n5\tT\t9\tz\n6\tT\t9\tw\n" + end_scene},
        repair_case{"guessed_scene_only_unsafe", "1\tT\t 1177\tHi\n117\tT\t117\tend\n",
                    "1\tT\t 1177\tHi\n117\tT\t117\tend\n", "1\tT\t117\tHi\n117\tT\t117\tend\n"}),
    [](const testing::TestParamInfo<repair_case>& info) { return std::string(info.param.name); });

TEST(repair, the_lines_an_unsafe_repair_touched_are_named)
{
    // What --diff marks: the header row (after a byte order mark, too) and
    // the fourth choice, not the kind a safe repair upper-cased.
    for (const std::string mark : {"", "\xEF\xBB\xBF"}) {
        std::string script = mark;
        script += "id\tkind\tnext\ttext\n1\tB\t2\ta,b,c\n2\tc\t9,9,9,9\n";
        script += end_scene;
        const repaired_story r = repaired(script, true);
        EXPECT_EQ(r.scripts[0].unsafe_lines, (std::vector<bool>{true, false, true, false, false}))
            << r.scripts[0].after;
    }
}

TEST(repair, every_counted_fault_of_a_line_is_repaired)
{
    // Past the first three of a rule in a line faults are only counted;
    // their repairs are made all the same.
    std::string text;
    for (int i = 0; i < 1000; ++i) {
        text += "\"\\d";
    }
    const repaired_story r = repaired("1\tT\t9\t" + text + "\n" + end_scene, false);
    std::string escaped;
    for (int i = 0; i < 1000; ++i) {
        escaped += R"(\"\\d)";
    }
    EXPECT_EQ(r.scripts[0].after, "1\tT\t9\t" + escaped + "\n" + end_scene);
    EXPECT_EQ(r.scripts[0].repairs, 2000U);
}

TEST(repair, a_byte_order_mark_inside_a_windows_1252_file_is_repaired_in_one_run)
{
    // The mark is the one well-formed multibyte sequence that keeps the
    // file from reading as Windows-1252: once it is gone, the same run
    // re-encodes the file, and nothing is left for a second.
    const repaired_story r = repaired("1\tT\t2\tCaf\xE9 au lait\n\xEF\xBB\xBF"
                                      "2\tT\t1\tBye\n",
                                      false);
    EXPECT_EQ(r.scripts[0].after, "1\tT\t2\tCaf\xC3\xA9 au lait\n2\tT\t1\tBye\n");
    EXPECT_TRUE(r.scripts[0].reencoded_from_windows_1252);
    EXPECT_TRUE(r.left.empty()) << format_diagnostic("s.tsv", r.left.front());
    EXPECT_EQ(repaired(r.scripts[0].after, false).scripts[0].after, r.scripts[0].after);
}

TEST(repair, a_second_repair_of_random_scripts_changes_nothing)
{
    // Scripts drawn from the pieces that repairs touch and that interact:
    // byte order marks inside the file, Windows-1252 and UTF-8 bytes, bare
    // quotes and backslashes, lower-case kinds, CR line ends, empty lines.
    const std::vector<std::string> pieces{
        "\xEF\xBB\xBF", "\xE9", "\xC3\xA9", "\"", "\\", "\\u0041", "t", "T", "b", "B", "c",
        "\t",           "\n",   "\r\n",     "\r", "1",  "2",       "9", ",", "a", " "};
    xorshift random{0x9E3779B97F4A7C15ULL};
    const auto draw = [&random](std::size_t n) { return random.below(n); };
    std::size_t mark_inside_windows_1252 = 0;
    std::size_t changed = 0;
    for (int k = 0; k < 1500; ++k) {
        // Most lines look like scenes, so that repairs have fields to work on.
        std::string script;
        for (std::size_t line = draw(5) + 1; line > 0; --line) {
            script +=
                std::to_string(draw(3) + 1) + "\t" + pieces[6 + draw(6)] + "\t" + std::to_string(draw(3) + 1) + "\t";
            for (std::size_t n = draw(6); n > 0; --n) {
                script += pieces[draw(pieces.size())];
            }
            script += draw(4) == 0 ? "\r\n" : "\n";
        }
        const std::size_t mark = script.find("\xEF\xBB\xBF");
        mark_inside_windows_1252 +=
            mark != std::string::npos && mark > 0 && script.find('\xE9') != std::string::npos ? 1 : 0;
        for (const bool unsafe : {false, true}) {
            const std::string once = repaired(script, unsafe).scripts[0].after;
            changed += once != script ? 1 : 0;
            ASSERT_EQ(repaired(once, unsafe).scripts[0].after, once) << testing::PrintToString(script);
        }
    }
    // The shape that once needed a second run is drawn, and often enough.
    EXPECT_GT(mark_inside_windows_1252, 50U);
    EXPECT_GT(changed, 1500U);
}

// The lines (from 1) a first round of repairs would touch.
std::vector<bool> touched_lines(const std::string& before, std::size_t lines)
{
    check_options every;
    every.every_fix = true;
    script_checker checker(every);
    text_input in{before};
    checker.read(text_input::read, &in);
    std::vector<bool> touched(lines + 2, false);
    checker.finish(
        [](void* c, const diagnostic& d) {
            auto& t = *static_cast<std::vector<bool>*>(c);
            for (const fix& f : d.fixes) {
                for (std::size_t l = f.line; l <= f.end_line && l < t.size(); ++l) {
                    t[l] = true;
                }
            }
        },
        &touched);
    return touched;
}

TEST(repair, lines_without_a_repair_keep_every_byte)
{
    // The author stories: every line that no repair touches is in the
    // repaired script as it was, in its order, so its Java is the same.
    for (const char* name : {"spreadsheet_export", "named_scenes", "one_typo", "typo_to_a_scene", "chapter1",
                             "chapter2", "comma_separated"}) {
        const std::string before = slurp(std::string(FIXTURE_DIR "/authors/") + name + ".tsv");
        std::vector<std::string> all;
        std::istringstream lines(before);
        for (std::string line; std::getline(lines, line);) {
            all.push_back(line + "\n");
        }
        const std::vector<bool> touched = touched_lines(before, all.size());
        for (const bool unsafe : {false, true}) {
            const std::string after = repaired(before, unsafe).scripts[0].after;
            std::size_t at = 0;
            for (std::size_t l = 0; l < all.size(); ++l) {
                if (touched[l + 1]) {
                    continue;
                }
                // In order, whole, in the repaired script.
                const std::size_t found = after.find(all[l], at);
                ASSERT_NE(found, std::string::npos) << name << ": lost or changed: " << all[l];
                ASSERT_TRUE(found == 0 || after[found - 1] == '\n') << name << ": " << all[l];
                at = found + all[l].size();
            }
        }
    }
}

TEST(unified_diff, marks_the_hunks_it_is_told_to)
{
    const std::string before = "a\nb\nc\nd\ne\nf\ng\nh\ni\nj\nk\nl\n";
    const std::string after = "a\nB\nc\nd\ne\nf\ng\nh\ni\nj\nl\nm";
    const std::string diff = unified_diff(
        "x.tsv", before, after, [](std::size_t line) { return line == 10; }, "unsafe");
    EXPECT_EQ(diff, "--- x.tsv\n+++ x.tsv\n"
                    "@@ -1,5 +1,5 @@\n a\n-b\n+B\n c\n d\n e\n"
                    "@@ -8,5 +8,5 @@ unsafe\n h\n i\n j\n-k\n l\n+m\n\\ No newline at end of file\n");
    EXPECT_EQ(unified_diff(
                  "x.tsv", before, before, [](std::size_t) { return false; }, ""),
              "");
}

// A folder of its own for a test's files.
std::filesystem::path fresh_folder(const std::string& name)
{
    std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("scenecheck-repair-" + name + "-" + std::to_string(getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
}

TEST(replace_file, keeps_the_mode_and_follows_a_link)
{
    const std::filesystem::path folder = fresh_folder("mode");
    const std::string file = (folder / "story.tsv").string();
    std::ofstream(file) << "old\n";
    std::filesystem::permissions(file, std::filesystem::perms(0640));
    std::filesystem::create_symlink("story.tsv", folder / "link.tsv");
    std::string text;
    file_identity identity;
    ASSERT_FALSE(read_whole_file((folder / "link.tsv").string(), text, identity));
    EXPECT_EQ(text, "old\n");
    EXPECT_FALSE(replace_file((folder / "link.tsv").string(), "new\n", identity));
    EXPECT_TRUE(std::filesystem::is_symlink(folder / "link.tsv"));
    EXPECT_EQ(slurp(file), "new\n");
    EXPECT_EQ(std::filesystem::status(file).permissions() & std::filesystem::perms::all, std::filesystem::perms(0640));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()), 2)
        << "a new file was left behind";
    std::filesystem::remove_all(folder);
}

// Another program at work on a file while it is repaired.
struct another_program {
    std::string file;
    static void save(void* context)
    {
        const std::string& f = static_cast<another_program*>(context)->file;
        std::ofstream(f + ".saved") << "saved by another program\n";
        std::filesystem::rename(f + ".saved", f);
    }
    static void append(void* context)
    {
        std::ofstream(static_cast<another_program*>(context)->file, std::ios::app) << "appended\n";
    }
};

// The names in a folder.
std::size_t files_in(const std::filesystem::path& folder)
{
    return static_cast<std::size_t>(
        std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()));
}

TEST(replace_file, a_file_with_other_names_is_written_where_it_is)
{
    const std::filesystem::path folder = fresh_folder("links");
    const std::string file = (folder / "story.tsv").string();
    std::ofstream(file) << "old text\n";
    std::filesystem::create_hard_link(file, folder / "chapter.tsv");
    const auto inode = [](const std::filesystem::path& f) {
        struct stat info { };
        EXPECT_EQ(stat(f.c_str(), &info), 0);
        return info.st_ino;
    };
    const ino_t before = inode(file);
    std::string text;
    file_identity identity;
    ASSERT_FALSE(read_whole_file(file, text, identity));
    EXPECT_FALSE(replace_file(file, "new\n", identity));
    EXPECT_EQ(slurp(file), "new\n");
    EXPECT_EQ(slurp((folder / "chapter.tsv").string()), "new\n");
    EXPECT_EQ(inode(file), before);
    EXPECT_EQ(files_in(folder), 2U) << "the old text was left beside it";
    // Appended to meanwhile: left as it now is.
    ASSERT_FALSE(read_whole_file(file, text, identity));
    another_program writer{file};
    const std::optional<std::string> failed =
        replace_file(file, "repaired\n", identity, another_program::append, &writer);
    ASSERT_TRUE(failed);
    EXPECT_NE(failed->find("changed while it was being repaired"), std::string::npos) << *failed;
    EXPECT_EQ(slurp(file), "new\nappended\n");
    EXPECT_EQ(files_in(folder), 2U);
    std::filesystem::remove_all(folder);
}

TEST(replace_file, keeps_the_extended_attributes)
{
    const std::filesystem::path folder = fresh_folder("attributes");
    const std::string file = (folder / "story.tsv").string();
    std::ofstream(file) << "old\n";
    if (setxattr(file.c_str(), "user.scene2java.note", "kept", 4, 0) != 0) {
        std::filesystem::remove_all(folder);
        GTEST_SKIP() << "no user attributes on " << folder << ": " << std::strerror(errno);
    }
    std::string text;
    file_identity identity;
    ASSERT_FALSE(read_whole_file(file, text, identity));
    EXPECT_FALSE(replace_file(file, "new\n", identity));
    EXPECT_EQ(slurp(file), "new\n");
    char value[16] = {};
    EXPECT_EQ(getxattr(file.c_str(), "user.scene2java.note", value, sizeof value), 4);
    EXPECT_EQ(std::string(value), "kept");
    std::filesystem::remove_all(folder);
}

TEST(replace_file, leaves_a_file_changed_meanwhile_as_it_now_is)
{
    // Another program saves the file, or appends a line to it, just before
    // the repaired text would take its place.
    const struct {
        void (*change)(void* context);
        const char* now;
    } cases[] = {{another_program::save, "saved by another program\n"}, {another_program::append, "old\nappended\n"}};
    for (const auto& c : cases) {
        const std::filesystem::path folder = fresh_folder("meanwhile");
        const std::string file = (folder / "story.tsv").string();
        std::ofstream(file) << "old\n";
        std::string text;
        file_identity identity;
        ASSERT_FALSE(read_whole_file(file, text, identity));
        another_program other{file};
        const std::optional<std::string> failed = replace_file(file, "repaired\n", identity, c.change, &other);
        ASSERT_TRUE(failed);
        EXPECT_NE(failed->find("changed while it was being repaired"), std::string::npos) << *failed;
        EXPECT_EQ(slurp(file), c.now);
        EXPECT_EQ(files_in(folder), 1U) << "a new file was left behind";
        std::filesystem::remove_all(folder);
    }
}

} // namespace
