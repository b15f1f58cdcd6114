// scenecheck: reads scene scripts as scene2java does and tells their author
// what will not compile and what will break when the story is played, or
// draws the story as a graph.

#include "common/descriptor_io.h"
#include "common/java_syntax.h"
#include "common/line_reader.h"
#include "common/output_buffer.h"
#include "scenecheck/lsp/language_server.h"
#include "scenecheck/lsp/message_reader.h"
#include "scenecheck/repair_story.h"
#include "scenecheck/replace_file.h"
#include "scenecheck/script_check.h"
#include "scenecheck/story_map.h"
#include "scenecheck/unified_diff.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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

struct settings {
    check_options check;
    bool werror = false;
    bool map = false;
    bool one_story = false;
    bool fix = false;
    bool diff = false;
    bool unsafe_fixes = false;
    bool fixits = false;
    bool lsp = false;
    std::string around; // with --map: the scene whose neighbourhood is drawn
    std::size_t depth = 3;
    bool depth_given = false;
    std::vector<std::string> files;
};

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

void put(output_buffer& out, std::string_view text)
{
    out.put(text.data(), text.size());
}

enum class outcome { clean, failed, unreadable };

// What a run has found, for its closing count.
struct tally {
    std::size_t errors = 0;
    std::size_t warnings = 0;
    std::size_t files = 0;
};

// A file as messages name it.
std::string shown_name(const std::string& file)
{
    return file == "-" ? "<stdin>" : file;
}

// The edits of a diagnostic's repair, when it is one to show.
void put_fixes(output_buffer& out, const std::string& name, const diagnostic& d, bool unsafe)
{
    if (repair_wanted(d.repairable, unsafe)) {
        for (const fix& f : d.fixes) {
            put(out, format_fix(name, f));
        }
    }
}

// Reads one file into the checker; false, and said why, when it could not.
bool read_file(const std::string& file, script_checker& checker)
{
    const bool standard_input = file == "-";
    const std::string name = shown_name(file);
    descriptor source{standard_input ? STDIN_FILENO : open(file.c_str(), O_RDONLY | O_CLOEXEC)};
    if (source.fd < 0) {
        std::fprintf(stderr, "scenecheck: %s: %s\n", file.c_str(), std::strerror(errno));
        return false;
    }
    const read_result read = checker.read(read_descriptor, &source, name);
    if (!standard_input) {
        close(source.fd);
    }
    if (read != read_result::done) {
        std::fprintf(stderr, "scenecheck: %s: %s\n", name.c_str(),
                     read == read_result::out_of_memory
                         ? "line too long: Cannot allocate memory"
                         : (std::string("read error: ") + std::strerror(source.error)).c_str());
        return false;
    }
    return true;
}

// Checks files as one story and writes its diagnostics or its map.
outcome check_story(std::span<const std::string> files, const settings& s, output_buffer& out, tally& count)
{
    check_options options = s.check;
    options.keep_texts = s.map;
    options.fixits = s.fixits;
    script_checker checker(options);
    bool unreadable = false;
    std::vector<std::string> names;
    for (const std::string& file : files) {
        if (read_file(file, checker)) {
            names.push_back(shown_name(file));
        } else {
            unreadable = true;
        }
    }
    if (names.empty()) {
        return outcome::unreadable;
    }
    if (s.map) {
        checker.finish([](void*, const diagnostic&) {}, nullptr);
        map_view view;
        view.depth = s.depth;
        if (!s.around.empty()) {
            const std::optional<std::uint32_t> centre = checker.defined_scene(s.around);
            if (!centre) {
                std::fprintf(stderr, "scenecheck: --around: no line defines scene '%s'\n", s.around.c_str());
                return outcome::unreadable;
            }
            view.around = *centre;
        }
        write_story_map(checker.result(), names.size() == 1 ? names.front() : std::string("story"), out, view);
        return unreadable ? outcome::unreadable : outcome::clean;
    }
    struct printing {
        const std::vector<std::string>& names;
        const settings& s;
        output_buffer& out;
        tally& count;
        bool failed = false;
    } printer{names, s, out, count};
    checker.finish(
        [](void* context, const diagnostic& d) {
            auto* p = static_cast<printing*>(context);
            const bool error = is_error(d.what);
            ++(error ? p->count.errors : p->count.warnings);
            p->failed = p->failed || error || p->s.werror;
            put(p->out, format_diagnostic(p->names[d.file], d));
            put_fixes(p->out, p->names[d.file], d, p->s.unsafe_fixes);
        },
        &printer);
    count.files += names.size();
    if (unreadable) {
        return outcome::unreadable;
    }
    return printer.failed ? outcome::failed : outcome::clean;
}

// Reads the files of a story whole, each one that is to be rewritten only
// when it may be (a regular file its owner may write); false, and said
// why, when one could not be.
bool read_whole(std::span<const std::string> files, bool to_rewrite, std::vector<std::string>& texts,
                std::vector<file_identity>& identities)
{
    texts.resize(files.size());
    identities.resize(files.size());
    for (std::size_t k = 0; k < files.size(); ++k) {
        const std::optional<std::string> failed = files[k] == "-"
                                                      ? read_whole_input(texts[k])
                                                      : read_whole_file(files[k], texts[k], identities[k], to_rewrite);
        if (failed) {
            std::fprintf(stderr, "scenecheck: %s: %s\n", shown_name(files[k]).c_str(), failed->c_str());
            return false;
        }
    }
    return true;
}

// What repairing a script did, on standard error.
void say_repaired(const std::string& name, const repaired_script& r, bool diff)
{
    if (!r.not_reencoded.empty()) {
        std::fprintf(stderr, "scenecheck: %s: saved as UTF-16, but not made UTF-8: %s\n", name.c_str(),
                     r.not_reencoded.c_str());
    }
    if (diff || (r.repairs == 0 && !r.reencoded_from_utf16 && !r.reencoded_from_windows_1252)) {
        return;
    }
    const char* encoding = r.reencoded_from_utf16          ? "made UTF-8 from UTF-16; "
                           : r.reencoded_from_windows_1252 ? "made UTF-8 from Windows-1252; "
                                                           : "";
    std::fprintf(stderr, "scenecheck: %s: %s%zu repair%s made\n", name.c_str(), encoding, r.repairs,
                 r.repairs == 1 ? "" : "s");
}

// A script's repairs as a diff (--diff).
void put_diff(output_buffer& out, const std::string& file, const repaired_script& r)
{
    if (r.reencoded_from_utf16) {
        std::fprintf(stderr,
                     "scenecheck: %s: saved as UTF-16: --fix makes it UTF-8, which a diff of its lines cannot show\n",
                     shown_name(file).c_str());
        return;
    }
    put(out, unified_diff(
                 file, r.before, r.after,
                 [&](std::size_t line) { return line < r.unsafe_lines.size() && r.unsafe_lines[line]; },
                 "changes what the story does (--unsafe-fixes)"));
}

// What is left after repairs, as a check of the repaired scripts reports
// it, to `out`, or to standard error when `out` is null (the script itself
// went to standard output); whether it fails the run.
bool report_left(const std::vector<diagnostic>& left, const std::vector<std::string>& names, const settings& s,
                 output_buffer* out, tally& count)
{
    bool failed = false;
    for (const diagnostic& d : left) {
        const bool error = is_error(d.what);
        ++(error ? count.errors : count.warnings);
        failed = failed || error || s.werror;
        const std::string line = format_diagnostic(names[d.file], d);
        if (out == nullptr) {
            std::fputs(line.c_str(), stderr);
        } else {
            put(*out, line);
        }
    }
    return failed;
}

// Repairs the files of one story (--fix), or shows the repairs (--diff).
outcome repair_files(std::span<const std::string> files, const settings& s, output_buffer& out, tally& count)
{
    std::vector<std::string> texts;
    std::vector<file_identity> identities;
    if (!read_whole(files, s.fix, texts, identities)) {
        return outcome::unreadable;
    }
    std::vector<std::string> names(files.size());
    std::transform(files.begin(), files.end(), names.begin(), shown_name);
    const repaired_story story = repair_story(std::move(texts), names, s.check, s.unsafe_fixes);
    bool changed = false;
    bool trouble = false;
    // Standard input's script goes to standard output whether or not it
    // was repaired: a pipe must not lose it. What is left then goes to
    // standard error.
    const bool to_output = s.fix && std::find(files.begin(), files.end(), "-") != files.end();
    for (std::size_t k = 0; k < files.size(); ++k) {
        const repaired_script& r = story.scripts[k];
        trouble = trouble || !r.not_reencoded.empty();
        if (s.fix && files[k] == "-") {
            say_repaired(names[k], r, false);
            put(out, r.after);
            continue;
        }
        if (r.after == r.before) {
            say_repaired(names[k], r, s.diff);
            continue;
        }
        changed = true;
        if (s.diff) {
            say_repaired(names[k], r, true);
            put_diff(out, files[k], r);
        } else if (const std::optional<std::string> failed = replace_file(files[k], r.after, identities[k])) {
            std::fprintf(stderr, "scenecheck: %s: not repaired: %s\n", names[k].c_str(), failed->c_str());
            trouble = true;
        } else {
            say_repaired(names[k], r, false);
        }
    }
    if (s.diff) {
        return trouble ? outcome::unreadable : changed ? outcome::failed : outcome::clean;
    }
    const bool failed = report_left(story.left, names, s, to_output ? nullptr : &out, count);
    count.files += files.size();
    return trouble ? outcome::unreadable : failed ? outcome::failed : outcome::clean;
}

// Sends one message, framed; false when the client is gone.
bool send(descriptor& client, const std::string& body)
{
    // One write for a message of the usual size, which the editor then
    // reads at once; a larger one (a story's diagnostics may be tens of
    // megabytes) is written from where it is, not copied again.
    std::string framed = "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
    if (body.size() <= std::size_t{64} * 1024) {
        framed += body;
        return write_descriptor(&client, framed.data(), framed.size());
    }
    return write_descriptor(&client, framed.data(), framed.size()) &&
           write_descriptor(&client, body.data(), body.size());
}

// Whether the client has sent more than has been read: on a pipe or a
// socket (a file is always "ready", and holds what it holds).
bool input_waiting(int fd)
{
    struct stat info { };
    if (fstat(fd, &info) != 0 || !(S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode))) {
        return false;
    }
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, 0) > 0 && (p.revents & POLLIN) != 0;
}

// Answers every whole message that has come, so that a change followed by
// more is not checked before the last of them; an exit status when the
// session ends here.
std::optional<int> answer_messages(language_server& server, message_reader& reader, int input, descriptor& client)
{
    std::vector<std::pair<message_reader::result, std::string>> messages;
    std::string body;
    std::string fault;
    for (message_reader::result r = reader.next(body, fault); r != message_reader::result::none;
         r = reader.next(body, fault)) {
        messages.emplace_back(r, r == message_reader::result::body ? std::move(body) : std::move(fault));
    }
    for (std::size_t k = 0; k < messages.size(); ++k) {
        const bool more_waiting = k + 1 < messages.size() || input_waiting(input);
        std::vector<std::string> replies;
        try {
            replies = messages[k].first == message_reader::result::body
                          ? server.take(messages[k].second, more_waiting)
                          : std::vector<std::string>{language_server::framing_fault(messages[k].second)};
        } catch (const std::bad_alloc&) {
            std::fprintf(stderr, "scenecheck: a message: %s\n", std::strerror(ENOMEM));
        }
        std::string().swap(messages[k].second);
        if (!std::all_of(replies.begin(), replies.end(),
                         [&](const std::string& reply) { return send(client, reply); })) {
            return 1;
        }
        if (const std::optional<int> status = server.exit_status()) {
            return status;
        }
    }
    return std::nullopt;
}

// Serves an editor until it says exit: 0 after a shutdown request, 1
// without one, at the end of input, or when the client cannot be written.
int serve_editor()
{
    // An editor that goes away is an end like any other, not a signal.
    std::signal(SIGPIPE, SIG_IGN);
    language_server server(SCENE2JAVA_VERSION);
    message_reader reader;
    descriptor input{STDIN_FILENO};
    descriptor client{STDOUT_FILENO};
    std::vector<char> buffer(std::size_t{64} * 1024);
    for (;;) {
        const long got = read_descriptor(&input, buffer.data(), buffer.size());
        if (got <= 0) {
            if (got < 0) {
                std::fprintf(stderr, "scenecheck: read error: %s\n", std::strerror(input.error));
            }
            return 1;
        }
        reader.feed(std::string_view(buffer.data(), static_cast<std::size_t>(got)));
        if (const std::optional<int> status = answer_messages(server, reader, input.fd, client)) {
            return *status;
        }
    }
}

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
            result = s.fix || s.diff ? repair_files(files, s, out, count) : check_story(files, s, out, count);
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
