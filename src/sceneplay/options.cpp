/*
 * Reads sceneplay's command line into play_settings with getopt_long. Each option passes through
 * take_option, which either stores its value and lets parsing go on (nullopt) or gives the exit
 * status at once: 0 after --help or --version, 2 after a usage error. set_mode lets at most one of
 * the mode options be chosen. Checks that depend on several options, such as --seed needing
 * --random, wait until parse has seen them all, so options may come in any order; the operands
 * then become the story's files, "-" when none are given.
 */
#include "sceneplay/options.h"

#include "common/java_syntax.h"

#include <getopt.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace {

constexpr const char* usage = R"(Usage: sceneplay [OPTION]... [FILE]...
Plays a scene script's story as the generated Java plays it, from the
script itself: the FILEs are read as one story (none, or -: standard input).

  (no option)          play in the terminal, or lines in and out in a pipe:
                       Enter clicks the window, 1 to 3 press a button,
                       b takes the last click back, r starts again, q quits
      --start=ID       start before scene ID (default: the first line's)
      --clicks=SEQ     play the clicks of SEQ after the starting click (w the
                       window, 1 to 3 a button, comma-separated) and write the
                       screen after each click as a JSON object on a line
      --clicks-from=FILE  the same, the clicks one a line in FILE (# comments)
      --test           the FILEs are story tests: play each one's clicks and
                       check what it says must show; report like a compiler
      --explore        visit every state the story can reach; report the
                       scenes never shown, endings, frozen states, traps,
                       buttons that do nothing, and how often each line ran
      --random=N       play N random play-throughs and report how often each
                       line ran
      --seed=S         the seed of --random (default: drawn, and reported)
  -h, --help           show this help and exit
      --version        show the version and exit

Exit status: 0 done; 1 a story test failed, or the story has errors that
keep its Java from compiling; 2 a bad option, a file that cannot be read,
a bad story test, or a click on a button that does not show.
)";

constexpr std::uint64_t most_plays = 1000000000;

// Always gives 2, so a caller can return it directly as the exit status.
std::optional<int> usage_error(const std::string& message)
{
    std::fprintf(stderr, "sceneplay: %s\nTry 'sceneplay --help' for more information.\n", message.c_str());
    return 2;
}

// Long-only ids start at 256, above any byte getopt_long returns for a short option, so they
// cannot collide with 'h' or with '?'.
enum option_id : int {
    help = 'h',
    version = 256,
    start,
    clicks,
    clicks_from,
    test,
    explore,
    random,
    seed,
};

// The all-null last entry ends the table; with a null flag pointer, getopt_long returns each
// option's id as its value.
const option long_options[] = {
    {"start", required_argument, nullptr, start},
    {"clicks", required_argument, nullptr, clicks},
    {"clicks-from", required_argument, nullptr, clicks_from},
    {"test", no_argument, nullptr, test},
    {"explore", no_argument, nullptr, explore},
    {"random", required_argument, nullptr, random},
    {"seed", required_argument, nullptr, seed},
    {"help", no_argument, nullptr, help},
    {"version", no_argument, nullptr, version},
    {nullptr, 0, nullptr, 0},
};

// Accepts only a whole run of decimal digits that fits in 64 bits: "12x", "-3", "+3", " 3" and ""
// all give nullopt, and so does any value past 2^64 - 1.
std::optional<std::uint64_t> number(std::string_view value)
{
    std::uint64_t n = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), n);
    if (error != std::errc() || end != value.data() + value.size() || value.empty()) {
        return std::nullopt;
    }
    return n;
}

// Play is the default, so the first mode option always passes; giving the same one again passes
// too, and any second, different one is an error.
std::optional<int> set_mode(play_settings& s, play_mode mode)
{
    if (s.mode != play_mode::play && s.mode != mode) {
        return usage_error(
            "--clicks, --clicks-from, --test, --explore and --random do different things: give one of them");
    }
    s.mode = mode;
    return std::nullopt;
}

std::optional<int> take_option(int id, std::string_view value, play_settings& s)
{
    switch (id) {
    case help:
    case version:
        // Both end the program with status 0, unless standard output could not take the text.
        std::fputs(id == help ? usage : "sceneplay " SCENE2JAVA_VERSION "\n", stdout);
        if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
            std::fprintf(stderr, "sceneplay: write error: %s\n", std::strerror(errno));
            return 2;
        }
        return 0;
    case start: {
        field_fault fault;
        // A bad ID is refused here, with the fault's own message, before any file is read.
        if (!read_scene_id(value, fault)) {
            return usage_error("--start: " + fault.message);
        }
        s.start = value;
        return std::nullopt;
    }
    case clicks:
    case clicks_from:
        // Both at once would leave one of them unplayed.
        if (s.mode == play_mode::clicks) {
            return usage_error("--clicks and --clicks-from both give the clicks: give one of them, once");
        }
        // play_scripted chooses between the two by whether clicks_from is empty, so an empty file
        // name would make it read --clicks instead.
        if (id == clicks_from && value.empty()) {
            return usage_error("--clicks-from: no file given");
        }
        (id == clicks ? s.clicks : s.clicks_from) = value;
        return set_mode(s, play_mode::clicks);
    case test:
        return set_mode(s, play_mode::test);
    case explore:
        return set_mode(s, play_mode::explore);
    case random: {
        // Past a billion no run ends, and the counts could pass 2^64.
        const std::optional<std::uint64_t> n = number(value);
        if (!n || *n == 0 || *n > most_plays) {
            return usage_error("--random: " + quoted(excerpt(value, 40)) +
                               " is not a number of play-throughs from 1 to 1000000000");
        }
        s.plays = *n;
        return set_mode(s, play_mode::random);
    }
    case seed:
        // Any 64-bit value, 0 included, is a seed; whether --random was given is checked in parse
        // once every option is seen.
        s.seed = number(value);
        if (!s.seed) {
            return usage_error("--seed: " + quoted(excerpt(value, 40)) + " is not a number");
        }
        return std::nullopt;
    default:
        // getopt_long has said what is wrong.
        std::fputs("Try 'sceneplay --help' for more information.\n", stderr);
        return 2;
    }
}

} // namespace

std::optional<int> parse(int argc, char** argv, play_settings& s)
{
    // getopt_long's messages name the program, not the path it was started by.
    static char program[] = "sceneplay";
    // The string is static, so argv[0] still points at it after parse returns.
    argv[0] = program;
    opterr = 1;
    // optind goes back to 1 so the scan starts at the first argument; opterr on lets getopt_long
    // print its own message for an unknown option or a missing value.
    optind = 1;
    for (int id = 0; (id = getopt_long(argc, argv, "h", long_options, nullptr)) != -1;) {
        if (const std::optional<int> status =
                take_option(id, optarg != nullptr ? std::string_view(optarg) : std::string_view(), s)) {
            return status;
        }
    }
    // getopt_long leaves the operands from optind on, so each of them is taken as a story file.
    for (int i = optind; i < argc; ++i) {
        s.files.emplace_back(argv[i]);
    }
    if (s.seed && s.mode != play_mode::random) {
        return usage_error("--seed is the seed of --random: give --random too");
    }
    if (s.mode == play_mode::test && s.files.empty()) {
        return usage_error("--test: no story test given");
    }
    if (s.mode == play_mode::test && !s.start.empty()) {
        return usage_error("--test: a story test says where it starts itself ('start ID')");
    }
    // With no file named, the story is read from standard input.
    if (s.files.empty()) {
        s.files.emplace_back("-");
    }
    return std::nullopt;
}
