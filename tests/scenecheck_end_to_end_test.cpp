// Runs the built scenecheck: options, files and standard input, exit
// statuses, and the story map as Graphviz reads it.

#include "process.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const std::string fixtures = FIXTURE_DIR;
const std::string story = EXAMPLE_STORY;

// Runs scenecheck with `args`, standard input from `input` (a path, or
// /dev/null), and both outputs captured.
process_result scenecheck(const std::vector<std::string>& args, const std::string& input = "/dev/null")
{
    std::vector<std::string> argv{SCENECHECK_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    return run_captured(argv, input);
}

// The length of the UTF-8 sequence a byte starts; 0 when it starts none.
std::size_t sequence_length(unsigned char b)
{
    if (b < 0x80) {
        return 1;
    }
    if (b >= 0xC2 && b <= 0xDF) {
        return 2;
    }
    if (b >= 0xE0 && b <= 0xEF) {
        return 3;
    }
    return b >= 0xF0 && b <= 0xF4 ? 4 : 0;
}

// Whether every byte is part of a UTF-8 sequence (XML, as SVG is, must be).
bool well_formed_utf8(const std::string& text)
{
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = sequence_length(static_cast<unsigned char>(text[i]));
        if (length == 0 || i + length > text.size()) {
            return false;
        }
        for (std::size_t k = 1; k < length; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) {
                return false;
            }
        }
        i += length;
    }
    return true;
}

std::string script_file(const std::string& name, const std::string& text)
{
    std::string path = temporary_path(name);
    write_file(path, text);
    return path;
}

TEST(scenecheck_program, example_story_is_clean)
{
    const process_result r = scenecheck({story});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
}

TEST(scenecheck_program, exit_status_follows_errors_and_warnings)
{
    const std::string error = script_file("error.tsv", "1\tT\t2\tHi\n");
    const std::string warning = script_file("warning.tsv", "1\tT\t1\tHi\n2\tT\t1\tx\n");
    struct run_case {
        std::vector<std::string> args;
        int status;
    };
    const run_case cases[] = {
        {{error}, 1},
        {{warning}, 0},
        {{"--werror", warning}, 1},
        {{"--ignore=unreachable-scene", "--werror", warning}, 0},
        {{"--ignore=undefined-scene", error}, 0},
        {{"--map", error}, 0},
        {{story, error}, 1},
    };
    for (const run_case& c : cases) {
        const process_result r = scenecheck(c.args);
        EXPECT_EQ(r.status, c.status) << c.args.front() << "\n" << r.out << r.err;
    }
    // --werror changes the status only: a warning keeps its label.
    const process_result r = scenecheck({"--werror", warning});
    EXPECT_NE(r.out.find(": warning: "), std::string::npos) << r.out;
    unlink(error.c_str());
    unlink(warning.c_str());
}

TEST(scenecheck_program, files_and_standard_input_are_named_in_order)
{
    const std::string a = script_file("a.tsv", "1\tT\t2\tHi\n");
    const process_result r = scenecheck({a, "-", "--ignore=unreachable-scene"}, a);
    EXPECT_EQ(r.status, 1);
    const std::string message = "1:5: error: scene '2' is not defined by any line: the story freezes there, as every "
                                "click falls through every block; to end the story here, let the scene lead to "
                                "itself: '1' as its next scene [undefined-scene]\n";
    EXPECT_EQ(r.out, a + ":" + message + "<stdin>:" + message);
    const process_result piped = scenecheck({}, a);
    EXPECT_EQ(piped.out, "<stdin>:" + message);
    unlink(a.c_str());
}

// A value after = or as the next argument, a long option cut short where
// no other begins the same, and -h, as GNU tools take them; -- ends the
// options.
TEST(scenecheck_program, option_values_and_abbreviations_are_one_option)
{
    // Started at scene 2, scene 1 is unreachable.
    const std::string two = script_file("two.tsv", "1\tT\t2\ta\n2\tT\t2\tb\n");
    const process_result plain = scenecheck({"--start=2", "--ignore=unreachable-scene", "--werror", two});
    const process_result unreached = scenecheck({"--start=2", two});
    ASSERT_EQ(plain.status, 0) << plain.err;
    ASSERT_NE(unreached.out, "") << "the start must make scenes unreachable, or the test shows nothing";
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--start", "2", two}, std::vector<std::string>{"--sta=2", two},
          std::vector<std::string>{two, "--st", "2"}}) {
        const process_result r = scenecheck(args);
        EXPECT_EQ(r.status, 0) << args.front();
        EXPECT_EQ(r.out, unreached.out) << args.front();
    }
    const process_result ignored = scenecheck({"--ig", "unreachable-scene", "--we", "--start", "2", two});
    EXPECT_EQ(ignored.status, 0) << ignored.err;
    EXPECT_EQ(ignored.out, plain.out);
    EXPECT_EQ(scenecheck({"-h"}).out, scenecheck({"--help"}).out);
    EXPECT_EQ(scenecheck({"--list"}).out, scenecheck({"--list-rules"}).out);
    // After --, --fix is a file's name.
    const process_result named = scenecheck({"--", "--fix"});
    EXPECT_EQ(named.status, 2);
    EXPECT_EQ(named.err, "scenecheck: --fix: No such file or directory\n");
}

TEST(scenecheck_program, usage_and_read_errors_exit_with_2)
{
    const std::string bad = script_file("bad.tsv", "1\tT\t2\tHi\n");
    struct usage_case {
        std::vector<std::string> args;
        std::string err;
    };
    const usage_case cases[] = {
        {{"--frobnicate"},
         "scenecheck: unrecognized option '--frobnicate'\n"
         "Try 'scenecheck --help' for more information.\n"},
        {{"--i=x"},
         "scenecheck: option '--i=x' is ambiguous; possibilities: '--images' '--ignore'\n"
         "Try 'scenecheck --help' for more information.\n"},
        {{"--fix=yes"},
         "scenecheck: option '--fix' doesn't allow an argument\n"
         "Try 'scenecheck --help' for more information.\n"},
        {{"-x"},
         "scenecheck: invalid option -- 'x'\n"
         "Try 'scenecheck --help' for more information.\n"},
        {{"--images="},
         "scenecheck: --images: no folder given\n"
         "Try 'scenecheck --help' for more information.\n"},
        {{"--ignore=no-such-rule"},
         "scenecheck: --ignore: no rule named 'no-such-rule'\n"
         "Try 'scenecheck --help' for more information.\n"},
        {{"--start=1.5"},
         "scenecheck: --start: the scene identifier '1.5' is not a Java int: a scene is a Java "
         "int, a number or the name of an int constant\n"
         "Try 'scenecheck --help' for more information.\n"},
        {{"--start"},
         "scenecheck: option '--start' requires an argument\n"
         "Try 'scenecheck --help' for more information.\n"},
        {{"--map", "--depth=three", story},
         "scenecheck: --depth: 'three' is not a number of steps\n"
         "Try 'scenecheck --help' for more information.\n"},
        {{"--map", "--around=1.5", story},
         "scenecheck: --around: the scene identifier '1.5' is not a Java int: a scene is a Java int, a number or "
         "the name of an int constant\n"
         "Try 'scenecheck --help' for more information.\n"},
        {{"--map", "--around=999", story}, "scenecheck: --around: no line defines scene '999'\n"},
        {{"--around=42", story},
         "scenecheck: --around and --depth draw part of the map: give --map too\n"
         "Try 'scenecheck --help' for more information.\n"},
        // A folder of images that is not one would make every image a warning.
        {{"--images=" + fixtures + "/no-such-folder"},
         "scenecheck: --images: " + fixtures +
             "/no-such-folder: No such file or directory\n"
             "Try 'scenecheck --help' for more information.\n"},
        {{"--images=" + story},
         "scenecheck: --images: " + story +
             ": not a folder\n"
             "Try 'scenecheck --help' for more information.\n"},
    };
    for (const usage_case& c : cases) {
        const process_result r = scenecheck(c.args);
        EXPECT_EQ(r.status, 2) << c.args.front();
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err);
    }
    // A file that cannot be read is reported; the others are still checked.
    const process_result r = scenecheck({fixtures + "/no-such-file.tsv", fixtures, bad});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "scenecheck: " + fixtures + "/no-such-file.tsv: No such file or directory\nscenecheck: " +
                         fixtures + ": read error: Is a directory\n1 error and 0 warnings in 1 file\n");
    EXPECT_NE(r.out.find(bad + ":1:5: error: "), std::string::npos) << r.out;
    unlink(bad.c_str());
}

TEST(scenecheck_program, help_and_version)
{
    const process_result help = scenecheck({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("Usage: scenecheck [OPTION]... [FILE]...\n", 0), 0U);
    const process_result version = scenecheck({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind("scenecheck ", 0), 0U);
}

TEST(scenecheck_program, write_error_is_reported)
{
    // Diagnostics, a map, the help and the version: each said on standard
    // error when it cannot be written.
    const std::string bad = script_file("bad.tsv", "1\tT\t2\tHi\n");
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{SCENECHECK_BINARY, "--help"},
                                               {SCENECHECK_BINARY, "--version"},
                                               {SCENECHECK_BINARY, bad},
                                               {SCENECHECK_BINARY, "--map", bad}}) {
        const std::string err_path = temporary_path("stderr");
        const int in = open_checked("/dev/null", O_RDONLY);
        const int full = open_checked("/dev/full", O_WRONLY);
        const int err = open_checked(err_path, O_WRONLY | O_CREAT | O_TRUNC);
        const exit_state end = wait_program(start_program(args, {in, full, err}));
        for (const int fd : {in, full, err}) {
            close(fd);
        }
        EXPECT_EQ(end.status, 2) << args[1];
        EXPECT_EQ(read_file(err_path), "scenecheck: write error: No space left on device\n") << args[1];
        unlink(err_path.c_str());
    }
    unlink(bad.c_str());
}

TEST(scenecheck_program, a_file_fares_as_the_same_bytes_through_a_pipe)
{
#if defined(SCENE2JAVA_SANITIZED)
    GTEST_SKIP() << "the sanitizers need more address space than the limit leaves";
#else
    // One 40 MB text in 160 MiB of address space: the line fits, so the
    // verdict is the same from a file and from a pipe (nothing is reserved
    // from a file's size).
    const std::string script = "1\tT\t1\t" + std::string(40U << 20, 'x') + "\n";
    const std::string path = script_file("long.tsv", script);
    std::vector<exit_state> ends;
    for (const bool piped : {false, true}) {
        const std::string err_path = temporary_path("stderr");
        int feed[2] = {-1, -1};
        ASSERT_EQ(pipe2(feed, O_CLOEXEC), 0); // the child must not hold the write end
        const int in = piped ? feed[0] : open_checked("/dev/null", O_RDONLY);
        const int out = open_checked("/dev/null", O_WRONLY);
        const int err = open_checked(err_path, O_WRONLY | O_CREAT | O_TRUNC);
        const std::vector<std::string> argv =
            piped ? std::vector<std::string>{SCENECHECK_BINARY} : std::vector<std::string>{SCENECHECK_BINARY, path};
        const pid_t child = start_program(argv, {in, out, err}, 160UL << 20);
        for (const int fd : {feed[0], in, out, err}) {
            close(fd);
        }
        if (piped) {
            for (std::size_t at = 0; at < script.size();) {
                const ssize_t n = write(feed[1], script.data() + at, script.size() - at);
                ASSERT_GT(n, 0);
                at += static_cast<std::size_t>(n);
            }
        }
        close(feed[1]);
        ends.push_back(wait_program(child));
        const std::string said = read_file(err_path);
        EXPECT_EQ(said.find("Cannot allocate memory"), std::string::npos) << (piped ? "pipe: " : "file: ") << said;
        unlink(err_path.c_str());
    }
    unlink(path.c_str());
    // The text is too long for a Java constant: an error, from both.
    EXPECT_EQ(ends[0].status, 1);
    EXPECT_EQ(ends[1].status, 1);
#endif
}

TEST(scenecheck_program, out_of_memory_is_reported)
{
#if defined(SCENE2JAVA_SANITIZED)
    GTEST_SKIP() << "the sanitizers need more address space than the limit leaves";
#else
    // Two million scenes do not fit into 64 MiB: said, with status 2, and
    // no abort.
    std::string script;
    for (int i = 0; i < 2000000; ++i) {
        script += std::to_string(i);
        script += "\tT\t1\tx\n";
    }
    const std::string path = script_file("many.tsv", script);
    const std::string err_path = temporary_path("stderr");
    const int in = open_checked("/dev/null", O_RDONLY);
    const int out = open_checked("/dev/null", O_WRONLY);
    const int err = open_checked(err_path, O_WRONLY | O_CREAT | O_TRUNC);
    const exit_state end = wait_program(start_program({SCENECHECK_BINARY, path}, {in, out, err}, 64UL << 20));
    for (const int fd : {in, out, err}) {
        close(fd);
    }
    EXPECT_EQ(end.status, 2);
    EXPECT_EQ(end.signal, 0);
    EXPECT_EQ(read_file(err_path), "scenecheck: " + path + ": Cannot allocate memory\n");
    unlink(path.c_str());
    unlink(err_path.c_str());
#endif
}

TEST(scenecheck_program, files_as_one_story_and_the_count_on_standard_error)
{
    const std::string one = fixtures + "/authors/chapter1.tsv";
    const std::string two = fixtures + "/authors/chapter2.tsv";
    // Each chapter alone lacks what the other defines.
    const process_result apart = scenecheck({one, two});
    EXPECT_EQ(apart.status, 1);
    EXPECT_NE(apart.out.find(one + ":3:5: error: scene '10' is not defined"), std::string::npos) << apart.out;
    EXPECT_EQ(apart.err, "3 errors and 2 warnings in 2 files\n");
    // Joined, they are one story: a scene defined in both is named with
    // the file of its first definition.
    const process_result joined = scenecheck({"--one-story", one, two});
    EXPECT_EQ(joined.status, 0);
    EXPECT_EQ(joined.out, two + ":5:1: warning: scene '2' is defined again; line 2 of " + one +
                              " runs first and returns; this block runs only when the choice dispatch at line 3 of " +
                              one + " falls through to it [duplicate-scene]\n");
    EXPECT_EQ(joined.err, "0 errors and 1 warning in 2 files\n");
    // A story with nothing to say says nothing, on either output.
    const process_result clean = scenecheck({story});
    EXPECT_EQ(clean.status, 0);
    EXPECT_EQ(clean.out + clean.err, "");
}

TEST(scenecheck_program, map_is_a_graph_that_dot_reads)
{
    const process_result r = scenecheck({"--map", story});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.rfind("digraph \"" + story + "\" {\n", 0), 0U);
    // Labelled choices: the button scene's labels on its dispatch's edges.
    EXPECT_NE(r.out.find("n5 -> n6 [label=\"Up the stair\"];"), std::string::npos) << r.out;
    const std::string broken_path = script_file("broken.tsv", "1\tT\t9\tHi\n2\tT\t1\tx\n");
    const process_result broken = scenecheck({"--map", "-"}, broken_path);
    unlink(broken_path.c_str());
    EXPECT_NE(broken.out.find("u1 [label=\"9\\n(not defined)\""), std::string::npos) << broken.out;
    EXPECT_NE(broken.out.find("fillcolor=\"grey90\""), std::string::npos) << broken.out;
    // A file name that is not UTF-8 is cleaned like every text.
    const std::string odd_path = script_file("odd\xFF\x01name.tsv", "1\tT\t1\tHi\n");
    const process_result odd = scenecheck({"--map", odd_path});
    unlink(odd_path.c_str());
    std::string cleaned = odd_path;
    cleaned.replace(cleaned.find("\xFF\x01"), 2, "??");
    EXPECT_EQ(odd.out.rfind("digraph \"" + cleaned + "\" {\n", 0), 0U) << odd.out;
    // Near the dispatch 42: its button scene 41 and its three choices,
    // with stubs where the edges leave them; scene 1 is far.
    const process_result near = scenecheck({"--map", "--around=42", "--depth=1", story});
    EXPECT_EQ(near.status, 0) << near.err;
    for (const char* node : {"n15 [label=\"41", "n16 [label=\"42", "n17 [label=\"50", "n14 [label=\"40 ...\""}) {
        EXPECT_NE(near.out.find(node), std::string::npos) << node << "\n" << near.out;
    }
    EXPECT_EQ(near.out.find("n1 ["), std::string::npos) << near.out;
    // A line with an error is marked on the map.
    const std::string faulty_path = script_file("faulty.tsv", "1\tT\t2\tHi\n2\tt\t2\tx\n");
    const process_result faulty = scenecheck({"--map", faulty_path});
    unlink(faulty_path.c_str());
    EXPECT_NE(faulty.out.find("n2 [label=\"2\\nx\\n(error at line 2)\", shape=box, style=\"rounded\", color=red"),
              std::string::npos)
        << faulty.out;
#if defined(DOT_EXECUTABLE)
    for (const std::string& graph : {r.out, broken.out, odd.out, near.out, faulty.out}) {
        const std::string graph_path = script_file("map.dot", graph);
        const std::string svg_path = temporary_path("map.svg");
        const int in = open_checked(graph_path, O_RDONLY);
        const int out = open_checked(svg_path, O_WRONLY | O_CREAT | O_TRUNC);
        const exit_state end = wait_program(start_program({DOT_EXECUTABLE, "-Tsvg"}, {in, out, STDERR_FILENO}));
        close(in);
        close(out);
        EXPECT_EQ(end.status, 0);
        const std::string svg = read_file(svg_path);
        EXPECT_NE(svg.find("<svg"), std::string::npos);
        EXPECT_TRUE(well_formed_utf8(svg)) << svg;
        unlink(graph_path.c_str());
        unlink(svg_path.c_str());
    }
#else
    GTEST_SKIP() << "no Graphviz dot: the map was not drawn";
#endif
}

// scenecheck --split refuses a story exactly when scenesplit refuses its
// blocks: names the split body declares (also with a soft hyphen, which
// javac ignores in a name), texts whose Unicode escapes write a backslash,
// a quote or a line end, and what both take.
TEST(scenecheck_program, split_check_refuses_what_scenesplit_refuses)
{
    const struct {
        const char* script;
        bool refused;
    } cases[] = {
        {"1\tT\t2\tHi\n2\tT\t2\tEnd\n", false},
        {"1\tT\t2\tx\\u005c\\u005cy\n2\tT\t2\tEnd\n", true},
        {"1\tT\t2\tsay \\u0022hi\\u0022\n2\tT\t2\tEnd\n", true},
        {"1\tT\t2\tone\\u000atwo\n2\tT\t2\tEnd\n", true},
        {"1\tT\t2\tcaf\\u00e9 \\\\ ok\n2\tT\t2\tEnd\n", false},
        {"1\tT\t$P1\tHi\n$P1\tT\t$P1\tEnd\n", true},
        {"1\tT\t$1_1\tHi\n$1_1\tT\t$1_1\tEnd\n", true},
        {"1\tT\tsceneSplitRanOff\tHi\nsceneSplitRanOff\tT\tsceneSplitRanOff\tEnd\n", true},
        {"1\tT\tscene\xC2\xADSplitRanOff\tHi\nscene\xC2\xADSplitRanOff\tT\tsceneSplitRanOff\tEnd\n", true},
        {"1\tT\t$P\tHi\n$P\tT\t$P\tEnd\n", false},
        {"1\tT\tP1\tHi\nP1\tT\tP1\tEnd\n", false},
    };
    for (const auto& c : cases) {
        const std::string story = script_file("split.tsv", c.script);
        const process_result split = run_captured(
            {"/bin/sh", "-c", "'" SCENE2JAVA_BINARY "' < \"$1\" | '" SCENESPLIT_BINARY "' > /dev/null", "split", story},
            "/dev/null");
        const process_result checked = scenecheck({"--split", story});
        EXPECT_EQ(split.status != 0, c.refused) << c.script << split.err;
        EXPECT_EQ(checked.status != 0, c.refused) << c.script << checked.out;
        EXPECT_EQ(checked.out.find("[split-refused]") != std::string::npos, c.refused) << c.script << checked.out;
    }
}

// A message framed as the language server protocol frames it.
std::string framed(const std::string& body)
{
    return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

TEST(scenecheck_program, language_server_ends_as_the_protocol_says)
{
    const std::string initialize = framed(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{}})");
    const std::string open = framed(R"({"jsonrpc":"2.0","method":"textDocument/didOpen","params":{"textDocument":)"
                                    R"({"uri":"file:///s.tsv","version":1,"text":"1\tt\t1\tHi\n"}}})");
    const std::string shutdown = framed(R"({"jsonrpc":"2.0","id":2,"method":"shutdown"})");
    const std::string exit = framed(R"({"jsonrpc":"2.0","method":"exit"})");
    // shutdown, then exit: 0, every reply framed, the diagnostics among them.
    const process_result polite =
        scenecheck({"--lsp"}, script_file("lsp_polite", initialize + open + "garbage\r\n\r\n" + shutdown + exit));
    EXPECT_EQ(polite.status, 0) << polite.err;
    EXPECT_NE(polite.out.find("\"code\":\"open-block\""), std::string::npos) << polite.out;
    EXPECT_NE(polite.out.find("\"code\":-32700"), std::string::npos) << "the framing fault is answered";
    EXPECT_NE(polite.out.find("{\"id\":2,\"jsonrpc\":\"2.0\",\"result\":null}"), std::string::npos) << polite.out;
    // exit without shutdown, or the end of input: 1.
    EXPECT_EQ(scenecheck({"--lsp"}, script_file("lsp_exit", initialize + exit)).status, 1);
    EXPECT_EQ(scenecheck({"--lsp"}, script_file("lsp_end", initialize + open)).status, 1);
    // An editor that has gone away (its end of the pipe closed): status 1,
    // not a signal.
    int to_editor[2];
    ASSERT_EQ(pipe(to_editor), 0);
    close(to_editor[0]);
    const int in = open_checked(script_file("lsp_gone", initialize + open + shutdown + exit), O_RDONLY);
    const exit_state gone =
        wait_program(start_program({SCENECHECK_BINARY, "--lsp"}, {in, to_editor[1], STDERR_FILENO}));
    close(in);
    close(to_editor[1]);
    EXPECT_EQ(gone.status, 1);
    EXPECT_EQ(gone.signal, 0);
    // Files or actions beside it are a usage error.
    EXPECT_EQ(scenecheck({"--lsp", "story.tsv"}).status, 2);
    EXPECT_EQ(scenecheck({"--lsp", "--fix"}).status, 2);
}

// A language server session read from a file: what it wrote, and how it
// ended; with `address_space`, under that limit.
process_result serve(const std::string& name, const std::string& messages, unsigned long address_space = 0)
{
    const std::string input = script_file(name + ".in", messages);
    process_result r = run_captured({SCENECHECK_BINARY, "--lsp"}, input, {}, address_space);
    unlink(input.c_str());
    return r;
}

std::string request(int id, const std::string& method, const std::string& params = "{}")
{
    return framed(R"({"jsonrpc":"2.0","id":)" + std::to_string(id) + R"(,"method":")" + method + R"(","params":)" +
                  params + "}");
}

TEST(scenecheck_program, language_server_answers_every_request_after_a_bad_header)
{
    // Each bad header is followed by a body, as a client with a wrong
    // length sends it; the 20 requests after it are all answered.
    for (const std::string bad : {"Content-Length: -5", "Content-Length: +2", "Content-Length: 99999999999",
                                  "Content-Type: text", "Content-Length: 3"}) {
        std::string session =
            request(1, "initialize") + bad + "\r\n\r\n" + R"({"jsonrpc":"2.0","id":99,"method":"shutdown"})";
        for (int id = 2; id < 22; ++id) {
            session += request(id, "textDocument/documentSymbol", R"({"textDocument":{"uri":"file:///none.tsv"}})");
        }
        session += request(22, "shutdown") + framed(R"({"jsonrpc":"2.0","method":"exit"})");
        const process_result r = serve("lsp_bad_header", session);
        EXPECT_EQ(r.status, 0) << bad << ": " << r.err;
        for (int id = 2; id < 22; ++id) {
            EXPECT_NE(r.out.find("\"id\":" + std::to_string(id) + ","), std::string::npos) << bad << ": request " << id;
        }
        EXPECT_NE(r.out.find("\"code\":-32700"), std::string::npos) << bad << ": the fault is answered";
    }
}

TEST(scenecheck_program, language_server_out_of_memory_goes_on_serving)
{
#if defined(SCENE2JAVA_SANITIZED)
    GTEST_SKIP() << "the sanitizers need more address space than the limits leave";
#else
    // 200,000 lines each with a bare quote: 200,000 diagnostics. Under each
    // limit the server answers the hover (a result, or an error when the
    // check did not fit) and the shutdown, and ends as the protocol says.
    std::string text;
    for (int i = 1; i <= 200000; ++i) {
        text += std::to_string(i) + R"(\tT\t)" + std::to_string(i + 1) + R"(\tsay \"x\n)";
    }
    const std::string session =
        request(1, "initialize") +
        framed(R"({"jsonrpc":"2.0","method":"textDocument/didOpen","params":{"textDocument":{"uri":"file:///big.tsv",)"
               R"("version":1,"text":")" +
               text + R"("}}})") +
        request(2, "textDocument/hover",
                R"({"textDocument":{"uri":"file:///big.tsv"},"position":{"line":5,"character":5}})") +
        request(3, "shutdown") + framed(R"({"jsonrpc":"2.0","method":"exit"})");
    for (const unsigned long mib : {120UL, 200UL, 300UL, 600UL, 1024UL}) {
        const process_result r = serve("lsp_memory", session, mib << 20);
        EXPECT_EQ(r.signal, 0) << mib << " MiB";
        EXPECT_EQ(r.status, 0) << mib << " MiB: " << r.err.substr(0, 500);
        EXPECT_NE(r.out.find("\"id\":2,"), std::string::npos) << mib << " MiB: the hover is answered";
        EXPECT_NE(r.out.find("{\"id\":3,\"jsonrpc\":\"2.0\",\"result\":null}"), std::string::npos) << mib << " MiB";
    }
    // With room enough, the diagnostics are all published and the hover has its answer.
    const process_result roomy = serve("lsp_memory", session, 1024UL << 20);
    EXPECT_NE(roomy.out.find("**scene 7**"), std::string::npos);
#endif
}

TEST(scenecheck_program, language_server_skips_a_message_it_has_no_room_to_hold)
{
#if defined(SCENE2JAVA_SANITIZED)
    GTEST_SKIP() << "the sanitizers need more address space than the limits leave";
#else
    // A 120 MB message in too little address space, whether it runs out
    // while the message comes (100 MiB) or once it has come whole (200 and
    // 230 MiB), is said and skipped, not an abort; the requests after it
    // are answered, those that came with its end too.
    std::string huge = R"({"jsonrpc":"2.0","method":"textDocument/didOpen","params":{"textDocument":{"uri":)"
                       R"("file:///huge.tsv","version":1,"text":")";
    huge.append(120U << 20, 'x');
    huge += R"("}}})";
    const std::string session = request(1, "initialize") + framed(huge) + request(2, "shutdown") +
                                framed(R"({"jsonrpc":"2.0","method":"exit"})");
    for (const unsigned long mib : {100UL, 200UL, 230UL}) {
        const process_result r = serve("lsp_huge", session, mib << 20);
        EXPECT_EQ(r.signal, 0) << mib << " MiB";
        EXPECT_EQ(r.status, 0) << mib << " MiB: " << r.err.substr(0, 500);
        EXPECT_NE(r.err.find("scenecheck: a message: Cannot allocate memory: it is skipped"), std::string::npos)
            << mib << " MiB: " << r.err;
        EXPECT_NE(r.out.find("{\"id\":2,\"jsonrpc\":\"2.0\",\"result\":null}"), std::string::npos)
            << mib << " MiB: " << r.out.substr(0, 500);
    }
#endif
}

} // namespace
