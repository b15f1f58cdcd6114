// Runs the built scenesplit on what the built scene2java writes: options,
// exit statuses, refusals and failures to read or write.

#include "process.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>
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
        {{"--blocks"},
         2,
         "",
         "scenesplit: option '--blocks' requires an argument\nTry 'scenesplit --help' for more information.\n"},
        {{"story.tsv"},
         2,
         "",
         "scenesplit: extra operand 'story.tsv'\nTry 'scenesplit --help' for more information.\n"},
        {{"--frobnicate"}, 2, "", "scenesplit: unrecognized option '--frobnicate'\n"},
        {{"--help=yes"}, 2, "", "scenesplit: option '--help' doesn't allow an argument\n"},
        {{"-x"}, 2, "", "scenesplit: invalid option -- 'x'\n"},
        {{"-h"}, 0, "Usage: scenesplit [OPTION]...\n", ""},
        {{"--he"}, 0, "Usage: scenesplit [OPTION]...\n", ""},
        {{"--ver"}, 0, "scenesplit 1.0.0\n", ""},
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

// A value after = or as the next argument, and a long option cut short
// where no other begins the same, are one option, as GNU tools take them.
TEST(scenesplit_program, option_values_and_abbreviations_are_one_option)
{
    const std::string java = blocks_of("example", read_file(EXAMPLE_STORY));
    const process_result plain = scenesplit({"--blocks=1", "--parts=2"}, java);
    ASSERT_EQ(plain.status, 0) << plain.err;
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--blocks", "1", "--parts", "2"}, std::vector<std::string>{"--bl=1", "--pa=2"},
          std::vector<std::string>{"--b", "1", "--p", "2"},
          std::vector<std::string>{"--parts=2", "--blocks=1", "--"}}) {
        const process_result r = scenesplit(args, java);
        EXPECT_EQ(r.status, 0) << args.front() << ": " << r.err;
        EXPECT_EQ(r.out, plain.out) << args.front();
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

// scenecheck --split says method-too-large exactly where scenesplit
// refuses a block as too large for any method: choice lists around the
// size where one block stops fitting a part, and a story past one method's
// limit as a whole, which scenesplit takes.
TEST(scenesplit_program, scenecheck_split_refuses_what_scenesplit_refuses)
{
    const auto story = [](int choices) {
        std::string list = "3";
        for (int i = 1; i < choices; ++i) {
            list += ",3";
        }
        return "1\tB\t2\ta,b,c\n2\tC\t" + list + "\n3\tT\t3\tThe end.\n";
    };
    int refused = 0;
    for (int choices = 760; choices <= 790; choices += 2) {
        const std::string script = story(choices);
        const process_result split = scenesplit({}, blocks_of("choices", script));
        const std::string tsv = temporary_path("choices.tsv");
        write_file(tsv, script);
        const process_result check =
            run_captured({SCENECHECK_BINARY, "--split", "--ignore=too-many-choices", tsv}, "/dev/null");
        unlink(tsv.c_str());
        EXPECT_EQ(split.status != 0, check.out.find("[method-too-large]") != std::string::npos)
            << choices << " choices: " << split.err << check.out;
        refused += split.status != 0 ? 1 : 0;
    }
    // The sizes tried reach over the edge: some fit, some do not.
    EXPECT_GT(refused, 0);
    EXPECT_LT(refused, 16);

    // Past one method's limit as a whole: method-too-large without --split
    // only.
    std::string many;
    for (int scene = 1; scene <= 3000; ++scene) {
        many += std::to_string(scene) + "\tT\t" + std::to_string(scene % 3000 + 1) + "\tA scene of the story.\n";
    }
    const std::string tsv = temporary_path("many.tsv");
    write_file(tsv, many);
    EXPECT_NE(run_captured({SCENECHECK_BINARY, tsv}, "/dev/null").out.find("[method-too-large]"), std::string::npos);
    const process_result split_check = run_captured({SCENECHECK_BINARY, "--split", tsv}, "/dev/null");
    EXPECT_EQ(split_check.status, 0) << split_check.out;
    unlink(tsv.c_str());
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

// The blocks of a story of `scenes` scenes, in a file: some 170 bytes each.
std::string long_story_blocks(const std::string& name, int scenes)
{
    std::string script;
    for (int i = 1; i <= scenes; ++i) {
        script += std::to_string(i) + "\tT\t" + std::to_string(i % scenes + 1) + "\tscene " + std::to_string(i) +
                  " of a story long enough to be read in several windows\n";
    }
    return blocks_of(name, script);
}

// Runs scenesplit with standard input `in` (left open) and the output
// captured; what it wrote to standard output and error.
process_result scenesplit_from(int in)
{
    const std::string out_path = temporary_path("stdout");
    const std::string err_path = temporary_path("stderr");
    const int out = open_checked(out_path, O_WRONLY | O_CREAT | O_TRUNC);
    const int err = open_checked(err_path, O_WRONLY | O_CREAT | O_TRUNC);
    process_result r;
    static_cast<exit_state&>(r) = wait_program(start_program({SCENESPLIT_BINARY}, {in, out, err}));
    close(out);
    close(err);
    r.out = read_file(out_path);
    r.err = read_file(err_path);
    unlink(out_path.c_str());
    unlink(err_path.c_str());
    return r;
}

// A file is mapped, a pipe read: the same body either way, from where the
// file's offset stands, which is left at the end as reading leaves it.
TEST(scenesplit_program, a_file_and_a_pipe_give_the_same_body)
{
    const std::string java = long_story_blocks("windows", 60000);
    const std::string blocks = read_file(java);
    ASSERT_GT(blocks.size(), std::size_t{8} << 20); // past two windows of 4 MiB
    int ends[2];
    ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
    // The writer stays ahead of scenesplit, whose output goes to a file.
    // Should scenesplit stop early, the writer's next write fails (EPIPE,
    // its SIGPIPE blocked) instead of waiting for ever.
    std::thread writer([&blocks, fd = ends[1]] {
        sigset_t pipe_signal;
        sigemptyset(&pipe_signal);
        sigaddset(&pipe_signal, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
        for (std::size_t at = 0; at < blocks.size();) {
            const ssize_t put = write(fd, blocks.data() + at, blocks.size() - at);
            if (put <= 0) {
                break;
            }
            at += static_cast<std::size_t>(put);
        }
        close(fd);
    });
    const process_result piped = scenesplit_from(ends[0]);
    close(ends[0]);
    writer.join();
    const process_result mapped = scenesplit({}, java);
    EXPECT_EQ(piped.status, 0);
    EXPECT_EQ(mapped.status, 0);
    EXPECT_EQ(mapped.err, "");
    EXPECT_EQ(mapped.out, piped.out);

    // From the 1000th block on: the body of the rest alone.
    const std::size_t start = blocks.find("if( m_scene == 1000 ){");
    const std::string rest = temporary_path("rest.java");
    write_file(rest, blocks.substr(start));
    const int in = open_checked(java, O_RDONLY);
    ASSERT_EQ(lseek(in, static_cast<off_t>(start), SEEK_SET), static_cast<off_t>(start));
    const process_result from_offset = scenesplit_from(in);
    EXPECT_EQ(lseek(in, 0, SEEK_CUR), static_cast<off_t>(blocks.size()));
    close(in);
    EXPECT_EQ(from_offset.status, 0);
    EXPECT_EQ(from_offset.out, scenesplit({}, rest).out);
    unlink(rest.c_str());
    unlink(java.c_str());
}

void cut_short_while_split(const std::string& option)
{
    const std::string java = long_story_blocks("cut", 20000);
    const int in = open_checked(java, O_RDONLY);
    const std::string err_path = temporary_path("stderr");
    const int err = open_checked(err_path, O_WRONLY | O_CREAT | O_TRUNC);
    int ends[2];
    ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
    const pid_t child = start_program({SCENESPLIT_BINARY, option}, {in, ends[1], err});
    close(ends[1]);
    // Wait until the pipe is full (what it holds stops growing): scenesplit
    // is then stopped in a write, early in the file.
    int queued = 0;
    for (int waited = 0, still = 0; waited < 1000 && still < 10; ++waited) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        int now = 0;
        ASSERT_EQ(ioctl(ends[0], FIONREAD, &now), 0);
        still = now >= 32768 && now == queued ? still + 1 : 0;
        queued = now;
    }
    ASSERT_GE(queued, 32768) << "scenesplit never filled the pipe";
    ASSERT_EQ(truncate(java.c_str(), 0), 0);
    std::string out;
    char buffer[65536];
    for (ssize_t got = 0; (got = read(ends[0], buffer, sizeof buffer)) > 0;) {
        out.append(buffer, static_cast<std::size_t>(got));
    }
    const exit_state r = wait_program(child);
    close(ends[0]);
    close(in);
    close(err);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(read_file(err_path),
              "scenesplit: read error: standard input was cut short, or failed, while it was read\n");
    EXPECT_FALSE(out.ends_with("\n}\n")) << "the body must be left open";
    unlink(err_path.c_str());
    unlink(java.c_str());
}

// Another program cuts the file short while scenesplit has it mapped: a
// read error, status 1, and a body left open, never a crash; with parts of
// many blocks, written straight from the file, and of one block each.
TEST(scenesplit_program, a_file_cut_short_while_it_is_split_is_a_read_error)
{
    for (const char* blocks : {"--blocks=100000", "--blocks=1"}) {
        SCOPED_TRACE(blocks);
        cut_short_while_split(blocks);
    }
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
