// Runs the built scenesplit on what the built scene2java writes: options,
// exit statuses, refusals and failures to read or write.

#include "process.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Runs scenesplit with `args` on the file `input`.
process_result scenesplit(const std::vector<std::string>& args, const std::string& input,
                          const std::string& output = {})
{
    std::vector<std::string> argv{SCENESPLIT_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    return run_captured(argv, input, output);
}

// scene2java's output for `script`, in a file.
std::string blocks_of(const std::string& name, const std::string& script)
{
    const std::string tsv = temporary_path(name + ".tsv");
    write_file(tsv, script);
    std::string java = temporary_path(name + ".java");
    const process_result r = run_scene2java(tsv, {}, java);
    EXPECT_EQ(r.status, 0);
    unlink(tsv.c_str());
    return java;
}

TEST(scenesplit_program, options)
{
    struct option_case {
        std::vector<std::string> args;
        int status;
        std::string out_starts;
        std::string err;
    };
    const option_case cases[] = {
        {{"--help"}, 0, "Usage: scenesplit [OPTION]...\n", ""},
        {{"--version"}, 0, "scenesplit 1.0.0\n", ""},
        {{"--blocks=0"},
         2,
         "",
         "scenesplit: --blocks: not a number of blocks, 1 or more: '0'\nTry 'scenesplit --help' for more "
         "information.\n"},
        {{"--blocks=x"}, 2, "", "scenesplit: --blocks: not a number of blocks, 1 or more: 'x'\n"},
        {{"--blocks=99999999999999999999999"}, 2, "", "scenesplit: --blocks: not a number of blocks"},
        {{"--parts=1"}, 2, "", "scenesplit: --parts: not a number from 2 to 512: '1'\n"},
        {{"--parts=513"}, 2, "", "scenesplit: --parts: not a number from 2 to 512: '513'\n"},
        {{"--blocks"}, 2, "", "scenesplit: unknown option: '--blocks'\n"},
        {{"story.tsv"}, 2, "", "scenesplit: unknown option: 'story.tsv'\n"},
        {{"--blocks=1", "--parts=512"}, 0, "{ // ", ""},
    };
    for (const option_case& c : cases) {
        const process_result r = scenesplit(c.args, "/dev/null");
        EXPECT_EQ(r.status, c.status) << c.args.front();
        EXPECT_EQ(r.out.substr(0, c.out_starts.size()), c.out_starts) << c.args.front();
        EXPECT_EQ(r.err.substr(0, c.err.size()), c.err) << c.args.front();
        if (c.status == 2) {
            EXPECT_EQ(r.out, "");
        }
    }
}

TEST(scenesplit_program, splits_the_example_story_and_nothing_else)
{
    const std::string java = blocks_of("example", read_file(EXAMPLE_STORY));
    const process_result r = scenesplit({"--blocks=5"}, java);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out.substr(0, 2), "{ ");
    EXPECT_EQ(r.out.substr(r.out.size() - 2), "}\n");
    // Every block, byte for byte and in order, between the parts' own lines.
    std::string blocks;
    std::size_t at = 0;
    const std::string opening = "if( m_scene == ";
    for (std::size_t start = r.out.find(opening); start != std::string::npos; start = r.out.find(opening, at)) {
        at = r.out.find("\n}\n", start) + 3;
        blocks += r.out.substr(start, at - start);
    }
    EXPECT_EQ(blocks, read_file(java));
    unlink(java.c_str());
}

TEST(scenesplit_program, refuses_input_that_is_cut_short)
{
    struct refusal {
        std::string name;
        std::string java;
        std::string err;
    };
    const std::string open = blocks_of("open", "1\tT\t2\tHi\n2\tT\t3\n3\tT\t1\tBye\n");
    const std::string complete = blocks_of("complete", "1\tT\t2\tHi\n");
    std::string cut = read_file(complete);
    cut.pop_back();
    const std::string no_line_feed = temporary_path("no_line_feed.java");
    write_file(no_line_feed, cut);
    const refusal cases[] = {
        {"a line cut short", open,
         "scenesplit: block 2 (line 9 of the input): left open: the next block begins here, so line 2 of the script "
         "is cut short or has no kind (T, B or C)\n"},
        {"no last line feed", no_line_feed,
         "scenesplit: block 1 (line 6 of the input): the input ends inside a line: it was cut short\n"},
        {"not scene2java's", EXAMPLE_STORY,
         "scenesplit: block 1 (line 1 of the input): not what scene2java writes: a block begins with \"if( m_scene "
         "== \" and ends with \" ){\"\n"},
    };
    for (const refusal& c : cases) {
        const process_result r = scenesplit({}, c.java);
        EXPECT_EQ(r.status, 1) << c.name;
        EXPECT_EQ(r.err, c.err) << c.name;
    }
    unlink(open.c_str());
    unlink(complete.c_str());
    unlink(no_line_feed.c_str());
}

TEST(scenesplit_program, empty_input_gives_an_empty_body)
{
    const process_result r = scenesplit({}, "/dev/null");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "{ // the story's blocks, split by scenesplit into parts that javac takes one by one\n}\n");
}

TEST(scenesplit_program, read_and_write_errors_are_reported)
{
    const std::string java = blocks_of("errors", "1\tT\t2\tHi\n");
    const process_result full = scenesplit({}, java, "/dev/full");
    EXPECT_EQ(full.status, 1);
    EXPECT_EQ(full.err, "scenesplit: write error: No space left on device\n");
    const process_result help = scenesplit({"--help"}, java, "/dev/full");
    EXPECT_EQ(help.status, 1);
    EXPECT_EQ(help.err, "scenesplit: write error: No space left on device\n");
    const process_result folder = scenesplit({}, "/");
    EXPECT_EQ(folder.status, 1);
    EXPECT_EQ(folder.err, "scenesplit: read error: Is a directory\n");
    unlink(java.c_str());
}

TEST(scenesplit_program, a_block_too_long_for_memory_is_reported)
{
#if defined(SCENE2JAVA_SANITIZED)
    GTEST_SKIP() << "the sanitizers need more address space than the limit leaves";
#else
    // With its address space limited to 64 MiB, the program cannot hold a
    // block with a 96 MB text: it must say so and exit 1, not abort.
    const std::string path = temporary_path("huge_block.java");
    write_file(path, "if( m_scene == 1 ){\n\tm_scene = 2;\n\tsetText( jl0, \"" + std::string(96U << 20, 'h') +
                         "\" );\n\trepaint();\n\treturn;\n}\n");
    const std::string err_path = temporary_path("stderr");
    const int in = open_checked(path, O_RDONLY);
    const int out = open_checked("/dev/null", O_WRONLY);
    const int err = open_checked(err_path, O_WRONLY | O_CREAT | O_TRUNC);
    const exit_state r = wait_program(start_program({SCENESPLIT_BINARY}, {in, out, err}, 64UL << 20));
    close(in);
    close(out);
    close(err);
    unlink(path.c_str());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(read_file(err_path), "scenesplit: block too long: Cannot allocate memory\n");
    unlink(err_path.c_str());
#endif
}

} // namespace
