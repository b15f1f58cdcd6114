/*
 * Turns scenecheck's command line into settings. getopt_long hands each option to take_option,
 * which either sets a field of settings, checking some values through take_ignored, take_images or
 * take_map_view, or ends the run with an exit status: 0 after printing help, the version or the
 * rule list, 2 on a bad option or value. parse then collects the files and refuses actions that do
 * not go together before defaulting to standard input.
 */
#include "scenecheck/cli/options.h"

#include "common/java_syntax.h"
#include "scenecheck/rules.h"

#include <getopt.h>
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
    "  --split             the blocks go through scenesplit: the method limit is\n"
    "                      that of one block, not of the whole handler\n"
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
    "  -h, --help          show this help and exit\n"
    "  --version           show the version and exit\n"
    "\n";
// Printed after the rule names, which come between the two halves of the usage text.
constexpr std::string_view usage_end = "\n"
                                       "Diagnostics go to standard output; a count of them, when there are any,\n"
                                       "to standard error.\n"
                                       "\n"
                                       "Exit status: 0 no errors, 1 errors (or warnings with --werror),\n"
                                       "2 a bad option, or a file that could not be read or repaired.\n"
                                       "With --diff: 0 nothing to repair, 1 repairs shown, 2 trouble.\n";

// Status 2 is the usage text's status for a bad option.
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
        // When no comma is left, the length npos takes the rest of the list. Example: for "a,b"
        // the first pass takes a (start 0, comma 1), the second b from start 2.
        const std::string_view name = list.substr(start, comma == std::string_view::npos ? comma : comma - start);
        const std::optional<rule> r = rule_by_name(name);
        // An unknown name ends the run even when earlier names were already marked ignored.
        if (!r) {
            return usage_error("--ignore: no rule named '" + std::string(name) + "'");
        }
        // ignored is indexed by the rule's enumerator value.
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
    // stat follows links, so a link to a folder is accepted.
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
        // The centre is only checked for form here; whether some line defines it is known after
        // the files are read.
        if (!read_scene_id(value, fault)) {
            return usage_error("--around: " + fault.message);
        }
        s.around = value;
        return std::nullopt;
    }
    std::size_t depth = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), depth);
    // from_chars takes no sign or blanks, and the end test rejects trailing text, so "3x" and "-1"
    // both fail; a number too big for std::size_t fails with result_out_of_range.
    if (error != std::errc() || end != value.data() + value.size() || value.empty()) {
        return usage_error("--depth: '" + std::string(value) + "' is not a number of steps");
    }
    s.depth = depth;
    // depth_given lets parse refuse --depth without --map even when its value equals the default.
    s.depth_given = true;
    return std::nullopt;
}

// The options, for getopt_long: each long option by its name (any
// unambiguous abbreviation of it, its value after = or as the next
// argument), and -h.
enum option_id : int {
    // -h comes back as its character; the long options start at 256, above any character value, so
    // no id collides with a short option or with '?'.
    help = 'h',
    first_long = 256,
    version = first_long,
    list,
    start,
    images,
    ignore,
    werror,
    one_story,
    fix,
    diff,
    unsafe_fixes,
    fixits,
    map,
    lsp,
    around,
    depth,
    split,
};

// No entry sets a flag, so getopt_long returns each entry's id; the all-zero entry ends the table.
const option long_options[] = {
    {"start", required_argument, nullptr, start},
    {"images", required_argument, nullptr, images},
    {"ignore", required_argument, nullptr, ignore},
    {"werror", no_argument, nullptr, werror},
    {"one-story", no_argument, nullptr, one_story},
    {"split", no_argument, nullptr, split},
    {"fix", no_argument, nullptr, fix},
    {"diff", no_argument, nullptr, diff},
    {"unsafe-fixes", no_argument, nullptr, unsafe_fixes},
    {"fixits", no_argument, nullptr, fixits},
    {"map", no_argument, nullptr, map},
    {"lsp", no_argument, nullptr, lsp},
    {"around", required_argument, nullptr, around},
    {"depth", required_argument, nullptr, depth},
    {"list-rules", no_argument, nullptr, list},
    {"help", no_argument, nullptr, help},
    {"version", no_argument, nullptr, version},
    {nullptr, 0, nullptr, 0},
};

// Takes one option and its value; an exit status when the run ends here.
std::optional<int> take_option(int id, std::string_view value, settings& s, output_buffer& out)
{
    switch (id) {
    case help:
    case version:
    case list: {
        // Rule names are wrapped at 72 columns between the two halves of the usage text.
        const std::string text = id == help ? std::string(usage_start) + rule_names_wrapped(72) + std::string(usage_end)
                                 : id == list ? list_rules()
                                              : "scenecheck " SCENE2JAVA_VERSION "\n";
        out.put(text.data(), text.size());
        // The text is flushed before the exit, so a failed write shows up here and turns into
        // status 2.
        return out.flush() ? 0 : 2; // main reports the failure
    }
    case start: {
        field_fault fault;
        if (!read_scene_id(value, fault)) {
            return usage_error("--start: " + fault.message);
        }
        // The value is stored as given once it reads as a scene identifier.
        s.check.start = value;
        return std::nullopt;
    }
    case images:
        // An empty value is refused before stat, with a message of its own.
        if (value.empty()) {
            return usage_error("--images: no folder given");
        }
        return take_images(value, s);
    case around:
        return take_map_view("--around", value, s);
    case depth:
        return take_map_view("--depth", value, s);
    case ignore:
        return take_ignored(value, s);
    case split:
        s.check.split = true;
        return std::nullopt;
    default:
        break;
    }
    // The plain switches, each paired with the settings member it sets through a pointer to
    // member.
    for (const auto& [flag, field] :
         {std::pair{werror, &settings::werror}, std::pair{map, &settings::map},
          std::pair{one_story, &settings::one_story}, std::pair{fix, &settings::fix}, std::pair{diff, &settings::diff},
          std::pair{unsafe_fixes, &settings::unsafe_fixes}, std::pair{fixits, &settings::fixits},
          std::pair{lsp, &settings::lsp}}) {
        if (id == flag) {
            s.*field = true;
            return std::nullopt;
        }
    }
    // getopt_long has said what is wrong.
    std::fputs("Try 'scenecheck --help' for more information.\n", stderr);
    return 2;
}

} // namespace

// Reads the command line; an exit status when the run ends here.
std::optional<int> parse(int argc, char** argv, settings& s, output_buffer& out)
{
    // getopt_long's own messages name the program as argv[0] does: by its
    // name, not by the path it was started by.
    static char program[] = "scenecheck";
    // The static array keeps the name valid for the whole run, as argv's strings are.
    argv[0] = program;
    // opterr lets getopt_long print its messages itself.
    opterr = 1;
    // Scanning begins at argv[1].
    optind = 1;
    for (int id = 0; (id = getopt_long(argc, argv, "h", long_options, nullptr)) != -1;) {
        if (const std::optional<int> status =
                take_option(id, optarg != nullptr ? std::string_view(optarg) : std::string_view(), s, out)) {
            return status;
        }
    }
    // What is left are files; - is standard input, and -- has ended the
    // options, so a file may begin with a dash.
    for (int i = optind; i < argc; ++i) {
        s.files.emplace_back(argv[i]);
    }
    // Checked only after all options are read, as --map may come after --around or --depth.
    if ((!s.around.empty() || s.depth_given) && !s.map) {
        return usage_error("--around and --depth draw part of the map: give --map too");
    }
    // Counting the four actions as integers finds any two given together.
    if (static_cast<int>(s.fix) + static_cast<int>(s.diff) + static_cast<int>(s.map) + static_cast<int>(s.fixits) > 1) {
        return usage_error("--fix, --diff, --fixits and --map do different things: give one of them");
    }
    // This comes before the default file is added below, so --lsp with no files passes.
    if (s.lsp && (s.fix || s.diff || s.map || s.fixits || !s.files.empty())) {
        return usage_error("--lsp speaks with an editor on standard input and output: give no files or actions");
    }
    if (s.unsafe_fixes && !s.fix && !s.diff && !s.fixits) {
        return usage_error("--unsafe-fixes says which repairs to make: give --fix, --diff or --fixits too");
    }
    if (s.files.empty()) {
        // The name - is shown as <stdin> in messages.
        s.files.emplace_back("-");
    }
    return std::nullopt;
}
