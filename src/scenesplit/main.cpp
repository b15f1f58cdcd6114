// scenesplit: reads what scene2java writes and writes a handler body that
// stands in its place, split so that javac takes a story of any length.

#include "common/descriptor_io.h"
#include "common/output_buffer.h"
#include "scenesplit/mapped_file.h"
#include "scenesplit/part_writer.h"
#include "scenesplit/split_stream.h"

#include <getopt.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace {

constexpr std::string_view usage_text = "Usage: scenesplit [OPTION]...\n"
                                        "Read the blocks that scene2java writes on standard input and write, on\n"
                                        "standard output, a handler body that stands in their place: the same\n"
                                        "story, split into parts that each fit one Java method and class.\n"
                                        "\n"
                                        "  scene2java < story.tsv | scenesplit > Handler.inc\n"
                                        "\n"
                                        "  --blocks=N   at most N blocks in one part (default: as many as fit)\n"
                                        "  --parts=N    at most N parts, or groups of parts, in one class\n"
                                        "               (2 to 512, default 64)\n"
                                        "  -h, --help   show this help and exit\n"
                                        "  --version    show the version and exit\n"
                                        "\n"
                                        "Exit status: 0 the body was written, 1 the input is not what scene2java\n"
                                        "writes (a block left open, among others) or could not be read, or the\n"
                                        "output could not be written, 2 a bad option.\n";

int usage_error(const std::string& message)
{
    std::fprintf(stderr, "scenesplit: %s\nTry 'scenesplit --help' for more information.\n", message.c_str());
    return 2;
}

std::optional<std::uint64_t> number_in(std::string_view text)
{
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

enum option_id : int { help = 'h', version = 256, blocks, parts };

const option long_options[] = {
    {"blocks", required_argument, nullptr, blocks},
    {"parts", required_argument, nullptr, parts},
    {"help", no_argument, nullptr, help},
    {"version", no_argument, nullptr, version},
    {nullptr, 0, nullptr, 0},
};

// Takes one option and its value; an exit status when the run ends here.
std::optional<int> take_option(int id, std::string_view value, split_limits& limits, output_buffer& out,
                               const descriptor& target)
{
    switch (id) {
    case help:
    case version: {
        const std::string_view text = id == help ? usage_text : "scenesplit " SCENE2JAVA_VERSION "\n";
        out.put(text.data(), text.size());
        if (!out.flush()) {
            std::fprintf(stderr, "scenesplit: write error: %s\n", std::strerror(target.error));
            return 1;
        }
        return 0;
    }
    case blocks: {
        const std::optional<std::uint64_t> n = number_in(value);
        if (!n || *n == 0) {
            return usage_error("--blocks: not a number of blocks, 1 or more: '" + std::string(value) + "'");
        }
        limits.blocks_per_part = *n;
        return std::nullopt;
    }
    case parts: {
        const std::optional<std::uint64_t> n = number_in(value);
        if (!n || *n < min_units_per_class || *n > max_units_per_class) {
            return usage_error("--parts: not a number from 2 to 512: '" + std::string(value) + "'");
        }
        limits.units_per_class = *n;
        return std::nullopt;
    }
    default:
        // getopt_long has said what is wrong.
        std::fputs("Try 'scenesplit --help' for more information.\n", stderr);
        return 2;
    }
}

// Reads the command line; an exit status when the run ends here.
std::optional<int> parse(int argc, char** argv, split_limits& limits, output_buffer& out, const descriptor& target)
{
    // getopt_long's own messages name the program by its name, not by the
    // path it was started by.
    static char program[] = "scenesplit";
    argv[0] = program;
    opterr = 1;
    optind = 1;
    for (int id = 0; (id = getopt_long(argc, argv, "h", long_options, nullptr)) != -1;) {
        if (const std::optional<int> status = take_option(
                id, optarg != nullptr ? std::string_view(optarg) : std::string_view(), limits, out, target)) {
            return status;
        }
    }
    // The blocks come on standard input only.
    if (optind < argc) {
        return usage_error("extra operand '" + std::string(argv[optind]) + "'");
    }
    return std::nullopt;
}

constexpr std::string_view input_lost_message =
    "scenesplit: read error: standard input was cut short, or failed, while it was read\n";

// A mapped input file that is cut short by another program, or fails on
// its device, while it is read: the bytes are gone, and the body written so
// far is left open, so it cannot compile.
extern "C" void input_lost(int /*signal*/)
{
    [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, input_lost_message.data(), input_lost_message.size());
    _exit(1);
}

int fail(const std::string& what)
{
    std::fprintf(stderr, "scenesplit: %s\n", what.c_str());
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    descriptor target{STDOUT_FILENO};
    char storage[std::size_t{64} * 1024];
    output_buffer out(storage, sizeof storage, write_descriptor, &target);

    split_limits limits;
    if (const std::optional<int> status = parse(argc, argv, limits, out, target)) {
        return *status;
    }

    struct sigaction on_lost_input { };
    on_lost_input.sa_handler = input_lost;
    sigaction(SIGBUS, &on_lost_input, nullptr);

    // A file is mapped rather than copied in; anything else is read.
    descriptor source{STDIN_FILENO};
    std::string fault;
    split_result result = split_mapped_file(source.fd, out, limits, fault, source.error);
    if (result == split_result::not_mapped) {
        result = split_stream(read_descriptor, &source, out, limits, fault);
    }
    switch (result) {
    case split_result::done:
        return 0;
    case split_result::refused:
        return fail(fault);
    case split_result::read_failed:
        return fail(std::string("read error: ") + std::strerror(source.error));
    case split_result::write_failed:
        // Blocks are written straight from the mapped input: a write that
        // cannot read them means the input was lost, as above.
        if (target.error == EFAULT) {
            std::fwrite(input_lost_message.data(), 1, input_lost_message.size(), stderr);
            return 1;
        }
        return fail(std::string("write error: ") + std::strerror(target.error));
    case split_result::out_of_memory:
        return fail("block too long: " + std::string(std::strerror(ENOMEM)));
    case split_result::not_mapped:
        break;
    }
    return 1;
}
