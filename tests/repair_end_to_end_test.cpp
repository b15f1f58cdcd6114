// scenecheck --fix, --diff and --fixits as an author runs them: in place,
// in a pipe, as a diff that patch applies, and with the writing failing
// (a folder the user may not write, a full disk), the original intact.

#include "process.h"

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const std::string fixtures = FIXTURE_DIR;

process_result scenecheck(const std::vector<std::string>& args, const std::string& input = "/dev/null")
{
    std::vector<std::string> argv{SCENECHECK_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    return run_captured(argv, input);
}

// A fresh folder for a test, readable by anyone.
fs::path fresh_folder(const std::string& name)
{
    fs::path folder = temporary_path("repair-" + name);
    fs::remove_all(folder);
    fs::create_directories(folder);
    fs::permissions(folder, fs::perms(0755));
    return folder;
}

const std::string broken = "1\tt\t2\tsay \"hi\"\n\n2\tT\t2\tC:\\dir\n";
const std::string mended = "1\tT\t2\tsay \\\"hi\\\"\n2\tT\t2\tC:\\\\dir\n";

TEST(repair_run, fix_repairs_in_place_and_a_second_fix_changes_nothing)
{
    const fs::path folder = fresh_folder("in-place");
    const std::string file = (folder / "story.tsv").string();
    write_file(file, broken);
    fs::permissions(file, fs::perms(0640));
    const process_result first = scenecheck({"--fix", file});
    EXPECT_EQ(first.status, 0) << first.out << first.err;
    EXPECT_EQ(read_file(file), mended);
    EXPECT_EQ(first.out, "");
    EXPECT_NE(first.err.find("5 repairs made"), std::string::npos) << first.err;
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms(0640));
    const process_result second = scenecheck({"--fix", file});
    EXPECT_EQ(second.status, 0);
    EXPECT_EQ(second.err, "");
    EXPECT_EQ(read_file(file), mended);
    fs::remove_all(folder);
}

TEST(repair_run, fix_reports_what_is_left_as_a_plain_run_would)
{
    // The header row changes what the story does: only reported.
    const fs::path folder = fresh_folder("left");
    const std::string file = (folder / "story.tsv").string();
    write_file(file, "id\tkind\tnext\ttext\n1\tt\t1\tHi\n");
    const process_result fixed = scenecheck({"--fix", file});
    EXPECT_EQ(fixed.status, 1);
    EXPECT_EQ(read_file(file), "id\tkind\tnext\ttext\n1\tT\t1\tHi\n");
    EXPECT_EQ(fixed.out, scenecheck({file}).out);
    EXPECT_NE(fixed.out.find("(--fix --unsafe-fixes repairs this, and changes what the story does) [header-row]"),
              std::string::npos)
        << fixed.out;
    const process_result unsafe = scenecheck({"--fix", "--unsafe-fixes", file});
    EXPECT_EQ(unsafe.status, 0) << unsafe.out;
    EXPECT_EQ(read_file(file), "1\tT\t1\tHi\n");
    fs::remove_all(folder);
}

TEST(repair_run, fix_from_standard_input_writes_the_script_to_standard_output)
{
    const fs::path folder = fresh_folder("pipe");
    const std::string input = (folder / "in.tsv").string();
    write_file(input, "1\tT\t9\tHi\n");
    const process_result fixed = [&] {
        write_file(input, broken + "3\tT\t9\tlost\n");
        return scenecheck({"--fix"}, input);
    }();
    EXPECT_EQ(fixed.status, 1);
    EXPECT_EQ(fixed.out, mended + "3\tT\t9\tlost\n");
    // What is left goes to standard error, as the script has the output.
    EXPECT_NE(fixed.err.find("<stdin>:3:5: error: scene '9' is not defined"), std::string::npos) << fixed.err;
    fs::remove_all(folder);
}

TEST(repair_run, fix_in_a_pipe_passes_on_a_script_with_nothing_to_repair)
{
    // Whatever is or is not repaired, the whole script comes out, and the
    // report goes to standard error; "-" is standard input too.
    struct pipe_case {
        const char* name;
        std::string script;
        int status;
        const char* reported; // on standard error; empty: nothing
    };
    const std::vector<pipe_case> cases{
        {"clean", "1\tT\t2\tHi\n2\tT\t2\tThe end.\n", 0, ""},
        {"warning_only", "1\tT\t1\tHi\n2\tT\t2\tLost.\n", 0, "<stdin>:2:1: warning: scene '2' cannot be reached"},
        {"unrepairable_error", "1\tT\t9\tHi\n", 1, "<stdin>:1:5: error: scene '9' is not defined"},
        {"empty", "", 0, ""},
    };
    const fs::path folder = fresh_folder("pipe-nothing");
    const std::string input = (folder / "in.tsv").string();
    for (const pipe_case& c : cases) {
        write_file(input, c.script);
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"--fix"}, std::vector<std::string>{"--fix", "-"}}) {
            const process_result r = scenecheck(args, input);
            EXPECT_EQ(r.status, c.status) << c.name << r.err;
            EXPECT_EQ(r.out, c.script) << c.name;
            if (*c.reported == '\0') {
                EXPECT_EQ(r.err, "") << c.name;
            } else {
                EXPECT_NE(r.err.find(c.reported), std::string::npos) << c.name << ": " << r.err;
            }
        }
    }
    fs::remove_all(folder);
}

TEST(repair_run, only_a_regular_file_its_owner_may_write_is_rewritten)
{
    // A named pipe stays a pipe, with no writer waited for; a file whose
    // owner took away the write permission stays as it is, even for root.
    const fs::path folder = fresh_folder("not-rewritten");
    const std::string pipe = (folder / "pipe.tsv").string();
    ASSERT_EQ(mkfifo(pipe.c_str(), 0644), 0) << std::strerror(errno);
    const process_result from_pipe = scenecheck({"--fix", pipe});
    EXPECT_EQ(from_pipe.status, 2);
    EXPECT_NE(from_pipe.err.find("pipe.tsv: not a regular file"), std::string::npos) << from_pipe.err;
    EXPECT_TRUE(fs::is_fifo(pipe));

    const std::string locked = (folder / "locked.tsv").string();
    write_file(locked, broken);
    fs::permissions(locked, fs::perms(0444));
    const process_result from_locked = scenecheck({"--fix", locked});
    EXPECT_EQ(from_locked.status, 2);
    EXPECT_NE(from_locked.err.find("locked.tsv: its owner may not write it"), std::string::npos) << from_locked.err;
    EXPECT_EQ(from_locked.err.find("made"), std::string::npos) << "says it repaired: " << from_locked.err;
    EXPECT_EQ(read_file(locked), broken);
    EXPECT_EQ(fs::status(locked).permissions() & fs::perms::all, fs::perms(0444));
    // Both as they were, and nothing else in the folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 2);
    // --diff changes nothing, so it reads them.
    EXPECT_EQ(scenecheck({"--diff", locked}).status, 1);
    fs::remove_all(folder);
}

TEST(repair_run, a_name_too_long_for_its_temporary_file_is_repaired)
{
    // The new file's name beside a 250-byte name is cut short to fit; what
    // is said is only what happened.
    const fs::path folder = fresh_folder("long-name");
    const std::string file = (folder / (std::string(246, 'a') + ".tsv")).string();
    write_file(file, broken);
    const process_result r = scenecheck({"--fix", file});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(file), mended);
    EXPECT_NE(r.err.find("5 repairs made"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("not repaired"), std::string::npos) << r.err;
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
    fs::remove_all(folder);
}

TEST(repair_run, diff_is_what_patch_applies_and_changes_nothing)
{
    const fs::path folder = fresh_folder("diff");
    for (const char* name : {"spreadsheet_export.tsv", "named_scenes.tsv", "one_typo.tsv"}) {
        for (const bool unsafe : {false, true}) {
            const std::string original = read_file(fixtures + "/authors/" + name);
            const std::string a = (folder / name).string();
            write_file(a, original);
            std::vector<std::string> args{"--diff", name};
            std::vector<std::string> fix{"--fix", a};
            if (unsafe) {
                args.insert(args.begin(), "--unsafe-fixes");
                fix.insert(fix.begin(), "--unsafe-fixes");
            }
            // Run where the file is, as patch -p0 takes the names.
            std::string command = "cd '" + folder.string() + "' && '" SCENECHECK_BINARY "'";
            for (const std::string& arg : args) {
                command += " '" + arg + "'";
            }
            const process_result diff = run_captured({"/bin/sh", "-c", command}, "/dev/null");
            EXPECT_EQ(read_file(a), original) << "--diff changed " << name;
            write_file((folder / "d.patch").string(), diff.out);
            const process_result patched =
                run_captured({"/bin/sh", "-c", "cd '" + folder.string() + "' && patch -s -p0 < d.patch"}, "/dev/null");
            EXPECT_EQ(patched.status, 0) << patched.out << patched.err << diff.out;
            const std::string by_patch = read_file(a);
            write_file(a, original);
            scenecheck(fix);
            EXPECT_EQ(by_patch, read_file(a)) << name << (unsafe ? " with" : " without") << " unsafe repairs";
            EXPECT_EQ(diff.status, by_patch == original ? 0 : 1) << name;
            // A hunk that changes what the story does says so (each of
            // these stories has one).
            EXPECT_EQ(diff.out.find("@@ changes what the story does") != std::string::npos, unsafe) << diff.out;
        }
    }
    fs::remove_all(folder);
}

TEST(repair_run, fixits_follow_their_diagnostics_as_editors_parse_them)
{
    const fs::path folder = fresh_folder("fixits");
    const std::string file = (folder / "s.tsv").string();
    write_file(file, "1\tt\t1\ta\"b\\c\n");
    const process_result plain = scenecheck({"--fixits", file});
    EXPECT_EQ(plain.status, 1);
    const std::string& f = file;
    EXPECT_EQ(plain.out,
              f +
                  ":1:3: error: no known kind 't': only the first byte counts, and it must be T, B or C; the block is "
                  "left open and the Java will not compile; write T (--fix repairs this) [open-block]\n"
                  "fix-it:\"" +
                  f + "\":{1:3-1:4}:\"T\"\n" + f +
                  ":1:8: error: the text: a double quote ends the Java string early: write \\\" for a double quote "
                  "(--fix repairs this) [bad-string]\n"
                  "fix-it:\"" +
                  f + "\":{1:8-1:8}:\"\\\\\"\n" + f +
                  ":1:10: error: the text: this backslash does not start a Java escape: write \\\\ for a backslash "
                  "(the escapes are \\b \\t \\n \\f \\r \\s \\\" \\' \\\\ and octal ones) (--fix repairs this) "
                  "[bad-string]\n"
                  "fix-it:\"" +
                  f + "\":{1:10-1:10}:\"\\\\\"\n");
    fs::remove_all(folder);
}

TEST(repair_run, options_that_cannot_go_together_are_refused)
{
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--fix", "--diff"},
                                                 {"--fix", "--map"},
                                                 {"--unsafe-fixes"},
                                                 {"--fixits", "--diff"}}) {
        const process_result r = scenecheck(args);
        EXPECT_EQ(r.status, 2) << args[0];
        EXPECT_NE(r.err.find("Try 'scenecheck --help'"), std::string::npos) << r.err;
    }
}

// The original is intact, nothing new is left in its folder, and the run
// said why and ended with status 2.
void expect_untouched(const process_result& r, const fs::path& folder, const std::string& file,
                      const std::string& original, const std::string& why)
{
    EXPECT_EQ(r.status, 2) << r.out << r.err;
    EXPECT_NE(r.err.find("not repaired: "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(why), std::string::npos) << r.err;
    EXPECT_EQ(read_file(file), original);
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1) << "a new file was left";
}

TEST(repair_run, a_folder_the_user_may_not_write_leaves_the_file_intact)
{
    const fs::path folder = fresh_folder("read-only");
    const std::string file = (folder / "story.tsv").string();
    write_file(file, broken);
    fs::permissions(file, fs::perms(0644));
    fs::permissions(folder, fs::perms(0555));
    // Root may write anywhere: the program runs as nobody then, from a
    // copy that nobody may run (the build may be in root's own folder).
    const fs::path bin = fresh_folder("read-only-bin");
    fs::copy_file(SCENECHECK_BINARY, bin / "scenecheck");
    fs::permissions(bin / "scenecheck", fs::perms(0755));
    std::vector<std::string> argv{(bin / "scenecheck").string(), "--fix", file};
    if (geteuid() == 0) {
        argv.insert(argv.begin(),
                    {"/bin/sh", "-c", "exec setpriv --reuid=65534 --regid=65534 --clear-groups \"$@\"", "nobody"});
    }
    const process_result r = run_captured(argv, "/dev/null");
    expect_untouched(r, folder, file, broken, "Permission denied");
    fs::permissions(folder, fs::perms(0755));
    fs::remove_all(folder);
    fs::remove_all(bin);
}

// `count` lines of 16 bytes, each 18 when repaired (its two quotes escaped).
std::string quoted_lines(int count)
{
    std::string lines;
    for (int i = 0; i < count; ++i) {
        lines += "1\tT\t1\tsay \"hi\"\n";
    }
    return lines;
}

TEST(repair_run, a_file_size_limit_leaves_the_file_intact)
{
    // Writing past the limit fails (EFBIG) as a full disk would, halfway.
    const fs::path folder = fresh_folder("size-limit");
    const std::string file = (folder / "story.tsv").string();
    const std::string big = quoted_lines(2000);
    write_file(file, big);
    const process_result r =
        run_captured({"/bin/sh", "-c", "trap '' XFSZ; ulimit -f 40; exec '" SCENECHECK_BINARY "' --fix '" + file + "'"},
                     "/dev/null");
    expect_untouched(r, folder, file, big, "File too large");
    fs::remove_all(folder);
}

TEST(repair_run, a_file_with_other_names_that_cannot_be_written_over_is_written_back)
{
    // 32,000 bytes, 36,000 repaired, under a limit of 33,792: the old text
    // is kept beside it, the new one fails halfway, and the old goes back.
    const fs::path folder = fresh_folder("linked-size-limit");
    const std::string file = (folder / "story.tsv").string();
    const std::string big = quoted_lines(2000);
    write_file(file, big);
    fs::create_hard_link(file, folder / "chapter.tsv");
    const process_result r =
        run_captured({"/bin/sh", "-c", "trap '' XFSZ; ulimit -f 66; exec '" SCENECHECK_BINARY "' --fix '" + file + "'"},
                     "/dev/null");
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find("not repaired: cannot write the repaired text over it: File too large; it is as it was"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(read_file(file), big);
    EXPECT_EQ(read_file((folder / "chapter.tsv").string()), big);
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 2) << "the old text was left";
    fs::remove_all(folder);
}

TEST(repair_run, a_full_disk_leaves_the_file_intact)
{
    if (geteuid() != 0) {
        GTEST_SKIP() << "a small file system of its own needs root to mount; the size limit test stands in";
    }
    const fs::path folder = fresh_folder("full-disk");
    if (mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=64k") != 0) {
        GTEST_SKIP() << "cannot mount a small tmpfs here: " << std::strerror(errno);
    }
    fs::permissions(folder, fs::perms(0755));
    const std::string file = (folder / "story.tsv").string();
    std::string big;
    while (big.size() < std::size_t{40} * 1024) {
        big += "1\tT\t1\tsay \"hi\"\n";
    }
    write_file(file, big);
    const process_result r = scenecheck({"--fix", file});
    expect_untouched(r, folder, file, big, "No space left on device");
    umount(folder.c_str());
    fs::remove_all(folder);
}

} // namespace
