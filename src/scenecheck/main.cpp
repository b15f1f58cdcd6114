// scenecheck: reads scene scripts as scene2java does and tells their author
// what will not compile and what will break when the story is played,
// repairs them, draws the story as a graph, or serves an editor. The
// commands are in cli/.

#include "common/descriptor_io.h"
#include "common/output_buffer.h"
#include "scenecheck/cli/command.h"
#include "scenecheck/cli/options.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>
#include <span>
#include <string>

namespace {

// "1 error", "2 warnings".
std::string counted(std::size_t n, const char* what)
{
    return std::to_string(n) + " " + what + (n == 1 ? "" : "s");
}

} // namespace

int main(int argc, char** argv)
{
    descriptor target{STDOUT_FILENO};
    char storage[std::size_t{64} * 1024];
    output_buffer out(storage, sizeof storage, write_descriptor, &target);

    settings s;
    if (const std::optional<int> status = parse(argc, argv, s, out)) {
        if (out.failed()) { // --help or --version could not be written
            std::fprintf(stderr, "scenecheck: write error: %s\n", std::strerror(target.error));
        }
        return *status;
    }
    if (s.lsp) {
        return serve_editor();
    }
    int status = 0;
    tally count;
    // Each file its own story, or all of them one.
    const std::size_t stories = s.one_story ? 1 : s.files.size();
    for (std::size_t k = 0; k < stories; ++k) {
        const std::span<const std::string> files =
            s.one_story ? std::span<const std::string>(s.files) : std::span<const std::string>(&s.files[k], 1);
        outcome result = outcome::unreadable;
        try {
            result = s.fix || s.diff ? repair_files(files, s, out, count)
                     : s.map         ? map_story(files, s, out)
                                     : check_story(files, s, out, count);
        } catch (const std::bad_alloc&) {
            // What was found so far is dropped with the story it belongs to.
            std::fprintf(stderr, "scenecheck: %s: %s\n", shown_name(files.back()).c_str(), std::strerror(ENOMEM));
        }
        switch (result) {
        case outcome::clean:
            break;
        case outcome::failed:
            status = std::max(status, 1);
            break;
        case outcome::unreadable:
            status = 2;
            break;
        }
        if (!out.flush()) {
            std::fprintf(stderr, "scenecheck: write error: %s\n", std::strerror(target.error));
            return 2;
        }
    }
    if (count.errors + count.warnings > 0) {
        std::fprintf(stderr, "%s and %s in %s\n", counted(count.errors, "error").c_str(),
                     counted(count.warnings, "warning").c_str(), counted(count.files, "file").c_str());
    }
    return status;
}
