// scenesplit: reads what scene2java writes and writes a handler body that
// stands in its place, split so that javac takes a story of any length.

#include "common/descriptor_io.h"
#include "common/output_buffer.h"
#include "scenesplit/mapped_file.h"
#include "scenesplit/part_writer.h"
#include "scenesplit/split_stream.h"

#include <csignal>
#include <unistd.h>

#include <cerrno>
#include <charconv>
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
                                        "  --help       show this help and exit\n"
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

// Reads the command line; an exit status when the run ends here.
std::optional<int> parse(int argc, char** argv, split_limits& limits, output_buffer& out, const descriptor& target)
{
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "--version") {
            const std::string_view text = arg == "--help" ? usage_text : "scenesplit " SCENE2JAVA_VERSION "\n";
            out.put(text.data(), text.size());
            if (!out.flush()) {
                std::fprintf(stderr, "scenesplit: write error: %s\n", std::strerror(target.error));
                return 1;
            }
            return 0;
        }
        if (arg.starts_with("--blocks=")) {
            const std::optional<std::uint64_t> n = number_in(arg.substr(9));
            if (!n || *n == 0) {
                return usage_error("--blocks: not a number of blocks, 1 or more: '" + std::string(arg.substr(9)) + "'");
            }
            limits.blocks_per_part = *n;
        } else if (arg.starts_with("--parts=")) {
            const std::optional<std::uint64_t> n = number_in(arg.substr(8));
            if (!n || *n < min_units_per_class || *n > max_units_per_class) {
                return usage_error("--parts: not a number from 2 to 512: '" + std::string(arg.substr(8)) + "'");
            }
            limits.units_per_class = *n;
        } else {
            return usage_error("unknown option: '" + std::string(arg) + "'");
        }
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
