#include "sceneplay/played_story.h"

#include "common/descriptor_io.h"
#include "common/field_splitter.h"
#include "common/java_syntax.h"
#include "common/line_text.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

// The errors a story plays in spite of, as the example player's build
// compiles it: a scene no line defines (its number compiles, and the build
// declares every name), a fourth choice (jb[ 3 ] compiles, and throws when
// clicked), and a handler too large (the build splits it).
bool compiles_anyway(rule r)
{
    return r == rule::undefined_scene || r == rule::too_many_choices || r == rule::method_too_large;
}

// The errors said before the story is refused; scenecheck says them all.
constexpr std::size_t errors_said = 10;

} // namespace

played_story::played_story(const std::vector<std::string>& files, const std::string& start)
{
    options_.start = start;
    options_.ignored[static_cast<std::size_t>(rule::method_too_large)] = true;
    // Warnings are not said here, and --explore finds the traps itself.
    options_.ignored[static_cast<std::size_t>(rule::no_ending)] = true;
    checker_ = std::make_unique<script_checker>(options_);
    for (const std::string& file : files) {
        readable_ = read_file(file) && readable_;
    }
    line_starts_.push_back(bytes_.size());
    struct said {
        played_story& p;
        std::size_t errors = 0;
    } context{*this};
    checker_->finish(
        [](void* c, const diagnostic& d) {
            auto* s = static_cast<said*>(c);
            if (!is_error(d.what) || compiles_anyway(d.what)) {
                return;
            }
            if (s->errors++ < errors_said) {
                s->p.complaints_ += format_diagnostic(s->p.names_[d.file], d);
            }
        },
        &context);
    if (context.errors > errors_said) {
        complaints_ += "(and " + std::to_string(context.errors - errors_said) + " more errors)\n";
    }
    const story& s = model();
    bool starts = true;
    if (readable_ && context.errors == 0 && s.definition(s.start) == nullptr) {
        const std::string named = !start.empty() ? quoted(start) : s.start != no_scene ? quoted(s.shown(s.start)) : "";
        complaints_ += s.lines.empty() ? std::string("the story has no scenes\n")
                                       : "no line defines the start scene " + named + "\n";
        starts = false;
    }
    playable_ = readable_ && starts && context.errors == 0;
    if (playable_) {
        clicks_ = std::make_unique<click_model>(s);
    }
}

bool played_story::read_file(const std::string& file)
{
    const bool standard_input = file == "-";
    names_.push_back(standard_input ? "<stdin>" : file);
    descriptor source{standard_input ? STDIN_FILENO : open(file.c_str(), O_RDONLY | O_CLOEXEC)};
    if (source.fd < 0) {
        complaints_ += file + ": " + std::strerror(errno) + "\n";
        names_.pop_back();
        return false;
    }
    // The bytes are kept as the checker reads them.
    struct tee {
        descriptor* from;
        std::string* into;
    } reading{&source, &bytes_};
    const std::size_t first = bytes_.size();
    const read_result result = checker_->read(
        [](void* context, char* buffer, std::size_t capacity) {
            auto* t = static_cast<tee*>(context);
            const long got = read_descriptor(t->from, buffer, capacity);
            if (got > 0) {
                t->into->append(buffer, static_cast<std::size_t>(got));
            }
            return got;
        },
        &reading, names_.back());
    if (!standard_input) {
        close(source.fd);
    }
    index_lines(first, bytes_.size());
    if (result != read_result::done) {
        complaints_ +=
            names_.back() + ": " +
            (result == read_result::out_of_memory ? std::string("line too long: Cannot allocate memory")
                                                  : std::string("read error: ") + std::strerror(source.error)) +
            "\n";
        return false;
    }
    return true;
}

void played_story::index_lines(std::size_t from, std::size_t to)
{
    // A byte order mark at a file's start is not part of its first line.
    if (to - from >= 3 && std::memcmp(bytes_.data() + from, "\xEF\xBB\xBF", 3) == 0) {
        from += 3;
    }
    std::size_t at = from;
    while (at < to) {
        line_starts_.push_back(at);
        const void* end = std::memchr(bytes_.data() + at, '\n', to - at);
        at = end == nullptr ? to : static_cast<std::size_t>(static_cast<const char*>(end) - bytes_.data()) + 1;
    }
}

std::string played_story::scene_value(std::uint32_t scene) const
{
    const story& s = model();
    if (scene == no_scene) {
        return {};
    }
    if (s.scenes[scene].number) {
        return std::to_string(s.scenes[scene].value);
    }
    if (s.scenes[scene].first_definition != SIZE_MAX) {
        return std::string(name_written(scene));
    }
    // Looked for once: a story that freezes there shows it click after click.
    const auto [known, added] = undefined_names_.try_emplace(scene);
    if (added) {
        known->second = name_written(scene);
    }
    return known->second;
}

std::string_view played_story::name_written(std::uint32_t scene) const
{
    // Whole, as the script writes it (the model keeps only the start of it,
    // for messages): where a line defines it, else where one leads to it.
    const story& s = model();
    std::string_view written;
    if (const std::size_t first = s.scenes[scene].first_definition; first != SIZE_MAX) {
        const std::string_view line = line_bytes(first);
        written = line.substr(0, line.find('\t'));
    }
    for (std::size_t i = 0; i < s.lines.size() && written.empty(); ++i) {
        const std::span<const scene_reference> next = s.next_of(s.lines[i]);
        const auto to =
            std::find_if(next.begin(), next.end(), [&](const scene_reference& r) { return r.scene == scene; });
        if (to != next.end()) {
            written = line_bytes(i).substr(to->column - 1, to->width);
        }
    }
    const std::size_t begin = written.find_first_not_of(" \t\f");
    return begin == std::string_view::npos ? written
                                           : written.substr(begin, written.find_last_not_of(" \t\f") - begin + 1);
}

std::string_view played_story::line_bytes(std::size_t index) const
{
    const std::size_t number = model().lines[index].line; // from 1
    const std::size_t begin = line_starts_[number - 1];
    const void* feed = std::memchr(bytes_.data() + begin, '\n', line_starts_[number] - begin);
    const std::size_t end = feed == nullptr ? line_starts_[number]
                                            : static_cast<std::size_t>(static_cast<const char*>(feed) - bytes_.data());
    return line_text(std::string_view(bytes_).substr(begin, end - begin));
}

shown_fields played_story::shown(std::size_t index) const
{
    // Split as scene2java splits it: at TABs, in the line's text.
    std::string line(line_bytes(index));
    char* ends[5];
    const std::size_t count = split_fields(line.data(), line.size(), '\t', ends, 5);
    const auto field = [&](std::size_t k) {
        const char* from = k == 0 ? line.data() : ends[k - 1] + 1;
        const std::string_view raw(from, static_cast<std::size_t>(ends[k] - from));
        std::optional<std::string> value = string_value(raw);
        return value ? std::move(*value) : std::string(raw);
    };
    shown_fields f;
    if (count >= 4) {
        f.text = field(3);
    }
    if (count >= 5 && model().lines[index].kind == 'T') {
        f.image = field(4);
    }
    return f;
}

std::string played_story::where(std::size_t index) const
{
    const story& s = model();
    const std::size_t number = s.lines[index].line;
    std::size_t file = 0;
    while (file + 1 < s.file_starts.size() && s.file_starts[file + 1] <= number) {
        ++file;
    }
    return names_[file] + ":" + std::to_string(number - s.file_starts[file] + 1);
}
