#include "scenecheck/repair_story.h"

#include "common/text_input.h"
#include "scenecheck/file_encoding.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace {

// One edit placed in a script's bytes; its text is in the round's texts.
struct placed_edit {
    std::size_t begin;
    std::size_t end;
    std::size_t text_at;
    std::size_t text_size;
    bool unsafe;
};

// A round's edits: per script, and the texts they write, one after another
// (a story may have millions of edits: each holds no string of its own).
struct round_edits {
    std::vector<std::vector<placed_edit>> of;
    std::string texts;
};

// Where each line of a script starts; the reader drops a byte order mark
// at the very start, so the first line's columns count after it.
std::vector<std::size_t> line_starts(std::string_view text)
{
    std::vector<std::size_t> starts{text.starts_with("\xEF\xBB\xBF") ? std::size_t{3} : 0};
    for (const char* at = text.data();
         (at = static_cast<const char*>(
              std::memchr(at, '\n', text.size() - static_cast<std::size_t>(at - text.data())))) != nullptr;) {
        ++at;
        starts.push_back(static_cast<std::size_t>(at - text.data()));
    }
    return starts;
}

std::size_t offset_of(const std::vector<std::size_t>& starts, std::size_t size, std::size_t line, std::size_t column)
{
    if (line == 0 || line > starts.size()) {
        return size;
    }
    return std::min(size, starts[line - 1] + column - 1);
}

// The line (from 0) an offset is in.
std::size_t line_of(const std::vector<std::size_t>& starts, std::size_t offset)
{
    // A byte order mark before the first line is in it.
    const auto after = std::upper_bound(starts.begin(), starts.end(), offset);
    return after == starts.begin() ? 0 : static_cast<std::size_t>(after - starts.begin()) - 1;
}

// A script's state between rounds: its text, and per line the line of the
// script as read that it came from.
struct script_state {
    std::string text;
    std::vector<std::size_t> origin;
};

// Applies the edits that do not overlap one before them; how many it
// applied. Those left out are found again in the next round.
std::size_t apply(script_state& s, std::vector<placed_edit>& edits, std::string_view texts, repaired_script& out)
{
    std::stable_sort(edits.begin(), edits.end(),
                     [](const placed_edit& a, const placed_edit& b) { return a.begin < b.begin; });
    const std::vector<std::size_t> starts = line_starts(s.text);
    std::string text;
    text.reserve(s.text.size() + s.text.size() / 16);
    std::vector<std::size_t> origin;
    bool pending = true; // a new line begun, its origin not yet known
    const auto take_origin = [&](std::size_t old_line) {
        if (pending) {
            origin.push_back(s.origin[std::min(old_line, s.origin.size() - 1)]);
            pending = false;
        }
    };
    // Copies the script's bytes [from, to), line by line.
    const auto copy = [&](std::size_t from, std::size_t to) {
        while (from < to) {
            take_origin(line_of(starts, from));
            const void* lf = std::memchr(s.text.data() + from, '\n', to - from);
            const std::size_t end =
                lf == nullptr ? to : static_cast<std::size_t>(static_cast<const char*>(lf) - s.text.data()) + 1;
            text.append(s.text, from, end - from);
            pending = lf != nullptr;
            from = end;
        }
    };
    std::size_t at = 0;
    std::size_t applied = 0;
    const placed_edit* last = nullptr;
    for (const placed_edit& e : edits) {
        if (e.begin < at || (last != nullptr && e.begin == last->begin && e.begin == e.end && last->end == e.end)) {
            continue; // overlaps, or inserts again where one was inserted
        }
        copy(at, e.begin);
        const std::size_t first = line_of(starts, e.begin);
        if (e.unsafe) {
            const std::size_t final = line_of(starts, e.end == e.begin ? e.end : e.end - 1);
            for (std::size_t l = first; l <= final && l < s.origin.size(); ++l) {
                out.unsafe_lines[s.origin[l]] = true;
            }
        }
        for (const char c : texts.substr(e.text_at, e.text_size)) {
            take_origin(first);
            text += c;
            pending = c == '\n';
        }
        at = e.end;
        last = &e;
        ++applied;
    }
    copy(at, s.text.size());
    take_origin(s.origin.size() - 1);
    s.text.swap(text);
    s.origin.swap(origin);
    return applied;
}

// Makes a script UTF-8 when it reads as Windows-1252, as the checker tells
// it; its lines stay the lines they were.
void reencode_windows_1252(script_state& s, repaired_script& out, const check_options& options)
{
    if (options.ignored[static_cast<std::size_t>(rule::encoding)]) {
        return;
    }
    windows_1252_reading reading;
    reading.feed(s.text);
    if (reading.verdict()) {
        s.text = utf8_from_windows_1252(s.text);
        out.reencoded_from_windows_1252 = true;
    }
}

// Makes a script UTF-8 when it is saved in UTF-16 or reads as
// Windows-1252, as the checker tells them.
void reencode(script_state& s, repaired_script& out, const check_options& options)
{
    if (options.ignored[static_cast<std::size_t>(rule::encoding)]) {
        return;
    }
    const std::string_view text = s.text;
    const std::string_view first_line = text.substr(0, text.find('\n'));
    if (const std::optional<utf16_order> order = utf16_order_of(first_line)) {
        if (std::optional<std::string> utf8 = utf8_from_utf16(text, *order, out.not_reencoded)) {
            s.text = std::move(*utf8);
            out.reencoded_from_utf16 = true;
        }
        return;
    }
    reencode_windows_1252(s, out, options);
}

} // namespace

namespace {

// The scripts as read, each made UTF-8 where it has to be.
std::vector<script_state> first_states(std::vector<std::string>& scripts, repaired_story& result,
                                       const check_options& options)
{
    std::vector<script_state> states(scripts.size());
    result.scripts.resize(scripts.size());
    for (std::size_t k = 0; k < scripts.size(); ++k) {
        const std::size_t lines = line_starts(scripts[k]).size();
        result.scripts[k].before = std::move(scripts[k]);
        result.scripts[k].unsafe_lines.assign(lines, false);
        states[k].text = result.scripts[k].before;
        reencode(states[k], result.scripts[k], options);
        // A line made UTF-8 comes from the line it was.
        states[k].origin.resize(line_starts(states[k].text).size());
        for (std::size_t l = 0; l < states[k].origin.size(); ++l) {
            states[k].origin[l] = std::min(l, lines - 1);
        }
    }
    return states;
}

// One round: the scripts checked as one story, and its repairs placed in
// their bytes. A diagnostic whose repair is placed is not kept (a story
// may have millions): `found` gets the others, or all when `keep_all`.
round_edits one_round(const std::vector<script_state>& states, const std::vector<std::string>& names,
                      const check_options& every, bool keep_all, std::vector<diagnostic>& found)
{
    script_checker checker(every);
    for (std::size_t k = 0; k < states.size(); ++k) {
        text_input in{states[k].text};
        checker.read(text_input::read, &in, names[k]);
    }
    struct placing {
        const std::vector<script_state>& states;
        std::vector<std::vector<std::size_t>> starts;
        bool unsafe;
        bool keep_all;
        round_edits edits;
        std::vector<diagnostic>& found;
    } p{states, std::vector<std::vector<std::size_t>>(states.size()), every.unsafe_repairs, keep_all, {}, found};
    p.edits.of.resize(states.size());
    if (states.size() == 1) {
        p.edits.of.front().reserve(checker.edits_kept());
    }
    for (std::size_t k = 0; k < states.size(); ++k) {
        p.starts[k] = line_starts(states[k].text);
    }
    checker.finish(
        [](void* context, const diagnostic& d) {
            auto& p = *static_cast<placing*>(context);
            const bool placed = !d.fixes.empty() && repair_wanted(d.repairable, p.unsafe);
            if (placed) {
                const std::size_t size = p.states[d.file].text.size();
                for (const fix& f : d.fixes) {
                    p.edits.of[d.file].push_back({offset_of(p.starts[d.file], size, f.line, f.column),
                                                  offset_of(p.starts[d.file], size, f.end_line, f.end_column),
                                                  p.edits.texts.size(), f.text.size(), d.repairable == repair::unsafe});
                    p.edits.texts += f.text;
                }
            }
            if (!placed || p.keep_all) {
                p.found.push_back(d);
            }
        },
        &p);
    return std::move(p.edits);
}

} // namespace

repaired_story repair_story(std::vector<std::string> scripts, const std::vector<std::string>& names,
                            const check_options& options, bool unsafe)
{
    repaired_story result;
    std::vector<script_state> states = first_states(scripts, result, options);
    check_options every = options;
    every.every_fix = true;
    every.unsafe_repairs = unsafe;
    // A repair may let more of a line be read (a CR-only file is one line
    // until its line ends are made LF): round after round, until none is
    // left. Few are ever needed; the bound keeps a repair that undid
    // another from going on.
    constexpr int most_rounds = 16;
    for (int round = 0;; ++round) {
        std::vector<diagnostic> found;
        // The last round's diagnostics are all that is left.
        const bool last = round >= most_rounds;
        every.quiet_repairs = !last;
        round_edits edits = one_round(states, names, every, last, found);
        std::size_t applied = 0;
        for (std::size_t k = 0; k < states.size() && round < most_rounds; ++k) {
            const std::size_t here = apply(states[k], edits.of[k], edits.texts, result.scripts[k]);
            result.scripts[k].repairs += here;
            applied += here;
        }
        // A file may read as Windows-1252 only once a repair has taken out
        // what kept it from doing so (a byte order mark inside it): one
        // --fix reaches what a second would not change.
        for (std::size_t k = 0; k < states.size() && applied == 0 && round < most_rounds; ++k) {
            if (!result.scripts[k].reencoded_from_utf16 && !result.scripts[k].reencoded_from_windows_1252 &&
                result.scripts[k].not_reencoded.empty()) {
                reencode_windows_1252(states[k], result.scripts[k], options);
                applied += result.scripts[k].reencoded_from_windows_1252 ? 1 : 0;
            }
        }
        if (applied == 0) {
            result.left = std::move(found);
            break;
        }
    }
    for (std::size_t k = 0; k < states.size(); ++k) {
        result.scripts[k].after = std::move(states[k].text);
    }
    return result;
}
