#include "scenecheck/cli/options.h"

#include "common/java_syntax.h"
#include "scenecheck/rules.h"

#include <sys/stat.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <utility>

namespace {

// The usage text, around the rules' names.
constexpr std::string_view usage_start =
    "Usage: scenecheck [OPTION]... [FILE]...\n"
    "Check scene scripts as scene2java reads them: what will not compile, and\n"
    "what breaks when the story is played. With no FILE, or when FILE is -,\n"
    "read standard input.\n"
    "\n"
    "  --start=ID          the scene the story starts at (default: the first line's)\n"
    "  --images=DIR        also check that every image name is a file in DIR\n"
    "  --ignore=RULE[,RULE]...  do not report these rules\n"
    "  --werror            fail on warnings too\n"
    "  --one-story         check the files as one story, as if joined (cat FILE...)\n"
    "  --fix               repair what has one right repair, in place (from standard\n"
    "                      input: to standard output), then report what is left\n"
    "  --diff              print those repairs as a unified diff; change nothing\n"
    "  --unsafe-fixes      with --fix, --diff or --fixits: also the repairs that\n"
    "                      change what the story does\n"
    "  --fixits            print each repair after its diagnostic, as editors parse it\n"
    "  --map               print the story as a Graphviz DOT graph instead\n"
    "  --lsp               be a language server for an editor, on standard input\n"
    "                      and output\n"
    "  --around=ID         with --map, draw only the scenes near scene ID\n"
    "  --depth=N           how near: N steps either way (default 3)\n"
    "  --list-rules        list the rules: name, error or warning, what each finds\n"
    "  --help              show this help and exit\n"
    "  --version           show the version and exit\n"
    "\n";
constexpr std::string_view usage_end = "\n"
                                       "Diagnostics go to standard output; a count of them, when there are any,\n"
                                       "to standard error.\n"
                                       "\n"
                                       "Exit status: 0 no errors, 1 errors (or warnings with --werror),\n"
                                       "2 a bad option, or a file that could not be read or repaired.\n"
                                       "With --diff: 0 nothing to repair, 1 repairs shown, 2 trouble.\n";

int usage_error(const std::string& message)
{
    std::fprintf(stderr, "scenecheck: %s\nTry 'scenecheck --help' for more information.\n", message.c_str());
    return 2;
}

// Takes a list of rules not to report; an exit status when one is unknown.
std::optional<int> take_ignored(std::string_view list, settings& s)
{
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = list.find(',', start);
        const std::string_view name = list.substr(start, comma == std::string_view::npos ? comma : comma - start);
        const std::optional<rule> r = rule_by_name(name);
        if (!r) {
            return usage_error("--ignore: no rule named '" + std::string(name) + "'");
        }
        s.check.ignored[static_cast<std::size_t>(*r)] = true;
        if (comma == std::string_view::npos) {
            return std::nullopt;
        }
        start = comma + 1;
    }
}

// Takes the folder of images; an exit status when it is no folder.
std::optional<int> take_images(std::string_view value, settings& s)
{
    // A folder that is not there would make every image a warning.
    s.check.images = value;
    struct stat info { };
    if (stat(s.check.images.c_str(), &info) != 0) {
        return usage_error("--images: " + s.check.images + ": " + std::strerror(errno));
    }
    if (!S_ISDIR(info.st_mode)) {
        return usage_error("--images: " + s.check.images + ": not a folder");
    }
    return std::nullopt;
}

// Takes --around or --depth; an exit status when its value is no good.
std::optional<int> take_map_view(std::string_view name, std::string_view value, settings& s)
{
    if (name == "--around") {
        field_fault fault;
        if (!read_scene_id(value, fault)) {
            return usage_error("--around: " + fault.message);
        }
        s.around = value;
        return std::nullopt;
    }
    std::size_t depth = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), depth);
    if (error != std::errc() || end != value.data() + value.size() || value.empty()) {
        return usage_error("--depth: '" + std::string(value) + "' is not a number of steps");
    }
    s.depth = depth;
    s.depth_given = true;
    return std::nullopt;
}

// Takes one option; an exit status when the run ends here.
std::optional<int> take_option(std::string_view arg, settings& s, output_buffer& out)
{
    const std::size_t equals = arg.find('=');
    const std::string_view name = arg.substr(0, equals);
    const bool has_value = equals != std::string_view::npos;
    const std::string_view value = has_value ? arg.substr(equals + 1) : std::string_view();
    if (arg == "--help" || arg == "--version" || arg == "--list-rules") {
        const std::string text = arg == "--help"
                                     ? std::string(usage_start) + rule_names_wrapped(72) + std::string(usage_end)
                                 : arg == "--list-rules" ? list_rules()
                                                         : "scenecheck " SCENE2JAVA_VERSION "\n";
        out.put(text.data(), text.size());
        return out.flush() ? 0 : 2; // main reports the failure
    }
    for (const auto& [flag, field] :
         {std::pair{"--werror", &settings::werror}, std::pair{"--map", &settings::map},
          std::pair{"--one-story", &settings::one_story}, std::pair{"--fix", &settings::fix},
          std::pair{"--diff", &settings::diff}, std::pair{"--unsafe-fixes", &settings::unsafe_fixes},
          std::pair{"--fixits", &settings::fixits}, std::pair{"--lsp", &settings::lsp}}) {
        if (arg == flag) {
            s.*field = true;
            return std::nullopt;
        }
    }
    if (name == "--start" && has_value) {
        field_fault fault;
        if (!read_scene_id(value, fault)) {
            return usage_error("--start: " + fault.message);
        }
        s.check.start = value;
        return std::nullopt;
    }
    if (name == "--images" && has_value && !value.empty()) {
        return take_images(value, s);
    }
    if ((name == "--around" || name == "--depth") && has_value) {
        return take_map_view(name, value, s);
    }
    if (name == "--ignore" && has_value) {
        return take_ignored(value, s);
    }
    return usage_error("unknown option or missing value: '" + std::string(arg) + "'");
}

} // namespace

// Reads the command line; an exit status when the run ends here.
std::optional<int> parse(int argc, char** argv, settings& s, output_buffer& out)
{
    bool options_done = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (options_done || arg == "-" || !arg.starts_with("-")) {
            s.files.emplace_back(arg);
        } else if (arg == "--") {
            options_done = true;
        } else if (const std::optional<int> status = take_option(arg, s, out)) {
            return status;
        }
    }
    if ((!s.around.empty() || s.depth_given) && !s.map) {
        return usage_error("--around and --depth draw part of the map: give --map too");
    }
    if (static_cast<int>(s.fix) + static_cast<int>(s.diff) + static_cast<int>(s.map) + static_cast<int>(s.fixits) > 1) {
        return usage_error("--fix, --diff, --fixits and --map do different things: give one of them");
    }
    if (s.lsp && (s.fix || s.diff || s.map || s.fixits || !s.files.empty())) {
        return usage_error("--lsp speaks with an editor on standard input and output: give no files or actions");
    }
    if (s.unsafe_fixes && !s.fix && !s.diff && !s.fixits) {
        return usage_error("--unsafe-fixes says which repairs to make: give --fix, --diff or --fixits too");
    }
    if (s.files.empty()) {
        s.files.emplace_back("-");
    }
    return std::nullopt;
}
