// The rules of the story as a whole, once every line is read:
// undefined-scene, duplicate-scene, unreachable-scene,
// buttons-without-choice, choice-without-buttons and method-too-large; and
// the end of a check, every diagnostic in line order.

#include "scenecheck/script_check.h"

#include "common/java_syntax.h"
#include "scenecheck/story_clicks.h"
#include "scenecheck/suggestions.h"

#include <algorithm>

// The result holds, for scene k, the indices of its lines in out.lines from out.first[k] up to
// out.first[k + 1]. For example, lines with scenes 1, 0, none, 1 give out.first = {0, 1, 3} and
// out.lines = {1, 0, 3}.
story::lines_by_scene story::scene_lines() const
{
    // A counting sort by scene, stable: each scene's lines stay in order.
    lines_by_scene out;
    // Each scene's count goes one slot to the right, so after the running sums below out.first[k]
    // is where scene k begins and out.first.back() is the total.
    out.first.assign(scenes.size() + 1, 0);
    for (const scene_line& l : lines) {
        if (l.scene != no_scene) {
            ++out.first[l.scene + 1];
        }
    }
    for (std::size_t k = 1; k < out.first.size(); ++k) {
        out.first[k] += out.first[k - 1];
    }
    // Only lines with a scene are placed; lines of no scene appear nowhere in the result.
    out.lines.resize(out.first.back());
    // A write cursor for each scene, starting at that scene's first slot and moving one slot per
    // line placed.
    std::vector<std::size_t> next(out.first.begin(), out.first.end() - 1);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].scene != no_scene) {
            out.lines[next[lines[i].scene]++] = i;
        }
    }
    return out;
}

std::string story::place(std::size_t line, std::size_t from) const
{
    // upper_bound finds the first file that starts after l, so the file before it is the one
    // holding l.
    const auto file_of = [&](std::size_t l) {
        return static_cast<std::size_t>(std::upper_bound(file_starts.begin(), file_starts.end(), l) -
                                        file_starts.begin()) -
               1;
    };
    // With no file starts recorded, the story-wide number is the only one there is.
    if (file_starts.empty()) {
        return "line " + std::to_string(line);
    }
    const std::size_t file = file_of(line);
    std::string said = "line " + std::to_string(line - file_starts[file] + 1);
    // From nowhere (SIZE_MAX), a line is named with its file when there are several.
    if (file < file_names.size() && (from == SIZE_MAX ? file_names.size() > 1 : file != file_of(from))) {
        said += " of " + file_names[file];
    }
    return said;
}

// Gives the scene number for a written name only when the name reads as a scene id and some line
// defines that scene; otherwise it gives nothing.
std::optional<std::uint32_t> script_checker::defined_scene(std::string_view written)
{
    field_fault fault;
    const std::optional<scene_id> id = read_scene_id(written, fault);
    if (!id) {
        return std::nullopt;
    }
    const std::uint32_t scene = scene_of(*id, written);
    if (story_.definition(scene) == nullptr) {
        return std::nullopt;
    }
    return scene;
}

// Sets s.start and returns the start's name as it is shown, or an empty string when there is none.
// A start given in the options is returned as written even if no line defines it, and finish
// reports that case.
std::string script_checker::resolve_start()
{
    story& s = story_;
    if (!options_.start.empty()) {
        field_fault fault;
        if (const std::optional<scene_id> id = read_scene_id(options_.start, fault)) {
            s.start = scene_of(*id, options_.start);
            return options_.start;
        }
        // A start option that does not read as a scene id leaves s.start as it was.
        return {};
    }
    // The first line that is a scene: a header row is not.
    const auto first = std::find_if(s.lines.begin(), s.lines.end(), [](const scene_line& l) { return !l.quiet; });
    if (first != s.lines.end() && first->scene != no_scene) {
        s.start = first->scene;
        return s.shown(s.start);
    }
    return {};
}

// Indexed by line: for the first definition of each choice dispatch, the earliest complete line
// that leads to it other than a button scene. Lines that lead nowhere like this keep SIZE_MAX.
std::vector<std::size_t> script_checker::entries_without_buttons() const
{
    const story& s = story_;
    std::vector<std::size_t> entered_from(s.lines.size(), SIZE_MAX); // per dispatch: the line that enters it
    for (std::size_t i = 0; i < s.lines.size(); ++i) {
        const scene_line& l = s.lines[i];
        // A button scene is the expected way into a dispatch. Incomplete or quiet lines have next
        // scenes that cannot be relied on.
        if (!l.complete || l.kind == 'B' || l.quiet) {
            continue;
        }
        for (const scene_reference& r : s.next_of(l)) {
            const scene_line* target = s.definition(r.scene);
            if (target != nullptr && target->kind == 'C' && target->complete) {
                std::size_t& from = entered_from[s.scenes[r.scene].first_definition];
                from = std::min(from, i);
            }
        }
    }
    return entered_from;
}

// Explains which definition wins and when this later block can still run, depending on the first
// definition's kind and on the dispatches seen so far.
std::string script_checker::duplicate_message(std::size_t i, const finishing& f) const
{
    const story& s = story_;
    const scene_line& l = s.lines[i];
    const std::size_t first = s.scenes[l.scene].first_definition;
    const auto line_of = [&](std::size_t index) { return s.place(s.lines[index].line, l.line); };
    // Named as this line writes it; the line that runs first may write it otherwise.
    const auto again = s.spelled_again.find(i);
    std::string message = "scene " +
                          (again != s.spelled_again.end() ? quoted(again->second) : quoted(s.shown(l.scene))) +
                          " is defined again; " + line_of(first);
    if (again != s.spelled_again.end()) {
        message += ", which writes it " + quoted(s.shown(l.scene)) + ",";
    }
    message += " runs first";
    // This holds only dispatches at or before the current line, because finish calls note_dispatch
    // after story_diagnostics for each line.
    const std::size_t via = f.last_dispatch_to[l.scene];
    if (s.lines[first].kind == 'C') {
        message += ", a choice dispatch that does not return: this block runs right after it on a click beside "
                   "the buttons, and when a choice leads back to this scene";
    } else if (via != SIZE_MAX && via > first) {
        message +=
            " and returns; this block runs only when the choice dispatch at " + line_of(via) + " falls through to it";
    } else {
        message += " and returns, so this block never runs";
    }
    return message;
}

std::string script_checker::unreachable_message(std::uint32_t scene, const finishing& f) const
{
    // Said once for a region, where it begins.
    std::string message = "scene " + quoted(story_.shown(scene)) + " cannot be reached from the start scene " +
                          quoted(f.start_shown) + ": no path of next scenes and choices leads here";
    // region_size counts the other scenes of the region; at 0 nothing is added.
    if (const std::size_t more = f.region_size[scene]; more == 1) {
        message += "; neither can the scene that hangs on it, which is not reported on its own";
    } else if (more > 1) {
        message +=
            "; neither can the " + std::to_string(more) + " scenes that hang on it, which are not reported one by one";
    }
    return message;
}

// At most one hint about what was meant is added, tried in order: a close spelling of an
// unreachable scene, then digits for look-alike letters, then how to end the story on a text
// scene.
std::string script_checker::undefined_message(const scene_line& l, std::uint32_t scene,
                                              std::optional<std::uint32_t> meant) const
{
    const story& s = story_;
    const auto shown = [&](std::uint32_t x) { return quoted(s.shown(x)); };
    std::string message = "scene " + shown(scene) +
                          " is not defined by any line: the story freezes there, as every click falls through every "
                          "block";
    if (meant) {
        message += "; did you mean " + shown(*meant) + "? It is defined at " +
                   s.place(s.lines[s.scenes[*meant].first_definition].line, l.line) + ", and no path reaches it";
    } else if (const std::optional<std::int32_t> digits = letters_as_digits(s.shown(scene));
               digits && s.definition(numbers_.find(*digits)) != nullptr) {
        message += "; did you mean " + quoted(std::to_string(*digits)) + "? The letters O and l look like the digits " +
                   "0 and 1, and scene " + std::to_string(*digits) + " is defined at " +
                   s.place(s.definition(numbers_.find(*digits))->line, l.line);
    } else if (l.kind == 'T' && l.scene != no_scene) {
        // The usual way to end a story: its last text stays on screen.
        message += "; to end the story here, let the scene lead to itself: " + shown(l.scene) + " as its next scene";
    }
    // The run-together hint is tried only for a choice line that names a single scene, as a list
    // that lost its commas does.
    if (l.kind == 'C' && l.references == 1) {
        if (const std::string run = run_together(scene); !run.empty()) {
            message += "; it reads as the choices " + run +
                       " run together, as a spreadsheet writes a choice list typed into a column of numbers: format "
                       "that column as text, and type the list again";
        }
    }
    return message;
}

// Tries the shortest first part first, and for each first part tries three parts before two. For
// example, 100200 gives "100,200" when only 100 and 200 are defined; the same string is returned
// before a later split is looked at.
std::string script_checker::run_together(std::uint32_t scene) const
{
    // A sheet reads "100,200,300" typed into a number column as one number
    // and drops the commas: its digits split into two or three scenes that
    // lines define, each without a leading 0.
    const scene_info& info = story_.scenes[scene];
    // A value below 10 has a single digit and cannot split.
    if (!info.number || info.value < 10) {
        return {};
    }
    const std::string digits = std::to_string(info.value);
    const auto defined = [&](std::string_view part) {
        std::int32_t value = 0;
        return plain_decimal(part, value) && story_.definition(numbers_.find(value)) != nullptr;
    };
    const std::string_view all = digits;
    for (std::size_t first = 1; first < all.size(); ++first) {
        if (!defined(all.substr(0, first))) {
            continue;
        }
        for (std::size_t second = first + 1; second < all.size(); ++second) {
            if (defined(all.substr(first, second - first)) && defined(all.substr(second))) {
                return std::string(all.substr(0, first)) + ',' + std::string(all.substr(first, second - first)) + ',' +
                       std::string(all.substr(second));
            }
        }
        if (defined(all.substr(first))) {
            return std::string(all.substr(0, first)) + ',' + std::string(all.substr(first));
        }
    }
    return {};
}

// One diagnostic for each next scene of the line that no line defines, with a guess at the meant
// scene when finishing::guess finds one.
void script_checker::undefined_diagnostics(const scene_line& l, const finishing& f, std::vector<diagnostic>& here) const
{
    const story& s = story_;
    for (const scene_reference& r : s.next_of(l)) {
        if (r.scene != no_scene && s.definition(r.scene) == nullptr && !ignored(rule::undefined_scene)) {
            const std::optional<std::uint32_t> meant = f.guess(s, r.scene);
            here.push_back({l.line,
                            r.column,
                            rule::undefined_scene,
                            undefined_message(l, r.scene, meant),
                            0,
                            repair::none,
                            {},
                            0,
                            {}});
            // The repair writes the guess in its place, when it can be
            // written as it is shown (a long name is shown cut short).
            field_fault fault;
            const std::string written = meant ? s.shown(*meant) : std::string();
            if (meant) {
                here.back().related_line = s.lines[s.scenes[*meant].first_definition].line;
                here.back().related_note = "the scene it may have meant";
            }
            // A width of UINT32_MAX marks a reference with no known extent in the line, so there
            // is nothing to replace. The repair is only a guess, so it is never marked safe.
            if (meant && r.width < UINT32_MAX && read_scene_id(written, fault, {})) {
                here.back().repairable = repair::unsafe;
                // The edit itself is attached only when fixes were asked for; the diagnostic says
                // it is repairable either way.
                if (options_.fixits || options_.every_fix) {
                    here.back().fixes.push_back({l.line, r.column, l.line, r.column + r.width, written});
                }
            }
        }
    }
}

// Adds, for one line, what the story as a whole says of it: a duplicate or an unreachable first
// definition, a dispatch entered without buttons, then, for complete lines, undefined next scenes
// and buttons that lead to no dispatch.
void script_checker::story_diagnostics(std::size_t i, const finishing& f, std::vector<diagnostic>& here) const
{
    const story& s = story_;
    const scene_line& l = s.lines[i];
    if (l.quiet) {
        return;
    }
    const auto say = [&](std::size_t column, rule what, std::string message) {
        here.push_back({l.line, column, what, std::move(message), 0, repair::none, {}, 0, {}});
    };
    const std::size_t first = l.scene == no_scene ? SIZE_MAX : s.scenes[l.scene].first_definition;
    if (first != SIZE_MAX && first != i && !ignored(rule::duplicate_scene)) {
        say(1, rule::duplicate_scene, duplicate_message(i, f));
        here.back().related_line = s.lines[first].line;
        here.back().related_note = "the line that defines it first";
    } else if (first == i && s.reachable[l.scene] == 0 && f.region_size[l.scene] != SIZE_MAX &&
               !ignored(rule::unreachable_scene)) {
        say(1, rule::unreachable_scene, unreachable_message(l.scene, f));
    }
    if (const std::size_t from = f.entered_from[i]; from != SIZE_MAX && !ignored(rule::choice_without_buttons)) {
        say(1, rule::choice_without_buttons,
            "this choice dispatch is entered from the " + kind_name(s.lines[from].kind) + " at " +
                s.place(s.lines[from].line, l.line) +
                ", not from a button scene: no button is shown, so the story stops here");
        here.back().related_line = s.lines[from].line;
        here.back().related_note = "the line that enters it";
    }
    // Next scenes of an incomplete line are not read, so no rule below applies to it.
    if (!l.complete) {
        return;
    }
    undefined_diagnostics(l, f, here);
    // The first next scene of a button line is where its buttons lead.
    const scene_line* target = l.kind == 'B' ? s.definition(s.next_of(l).front().scene) : nullptr;
    if (target != nullptr && target->kind != 'C' && !ignored(rule::buttons_without_choice)) {
        say(s.next_of(l).front().column, rule::buttons_without_choice,
            "the buttons lead to scene " + quoted(s.shown(s.next_of(l).front().scene)) + ", a " +
                kind_name(target->kind) + " (" + s.place(target->line, l.line) +
                "), not a choice dispatch: the buttons stay on screen and nothing reads them");
    }
}

namespace {

// A diagnostic and its repair at the lines of its own file, which starts
// `before` lines into the story.
void to_file_lines(diagnostic& d, std::size_t before, std::size_t after)
{
    // `before` is the story line just ahead of the file. A related line outside the file becomes
    // 0, meaning none: with before = 39 and after = 90, 45 becomes 6 and 95 becomes 0.
    d.line -= before;
    // A second place in another file is not said.
    d.related_line = d.related_line > before && d.related_line < after ? d.related_line - before : 0;
    for (fix& e : d.fixes) {
        e.line -= before;
        e.end_line -= before;
    }
}

} // namespace

// Records, for each scene a complete choice dispatch names, the latest such line seen so far;
// duplicate_message reads it.
void script_checker::note_dispatch(std::size_t i, finishing& f) const
{
    const scene_line& l = story_.lines[i];
    if (l.complete && l.kind == 'C') {
        for (const scene_reference& r : story_.next_of(l)) {
            if (r.scene != no_scene) {
                f.last_dispatch_to[r.scene] = i;
            }
        }
    }
}

// confirm_headers comes first because it quiets header lines and moves first definitions, which
// the start, reachability and every story rule below depend on.
void script_checker::finish(emit_fn emit, void* context)
{
    story& s = story_;
    confirm_headers();
    // Each diagnostic's edits together, in the order they were found.
    std::stable_sort(held_edits_.begin(), held_edits_.end(),
                     [](const held_edit& a, const held_edit& b) { return a.owner < b.owner; });
    // Everything later steps share: start name, entries, dispatches so far, regions and traps.
    finishing f;
    f.start_shown = resolve_start();
    if (s.start != no_scene && s.definition(s.start) == nullptr && !ignored(rule::undefined_scene)) {
        emit(context, {0,
                       0,
                       rule::undefined_scene,
                       "the start scene " + quoted(f.start_shown) +
                           " is not defined by any line: the story shows "
                           "nothing",
                       0,
                       repair::none,
                       {},
                       0,
                       {}});
    }
    mark_reachable();
    f.entered_from = entries_without_buttons();
    f.last_dispatch_to.assign(s.scenes.size(), SIZE_MAX);
    f.region_size = unreachable_regions();
    // Traps are looked for only from a start that some line defines.
    if (!ignored(rule::no_ending) && s.definition(s.start) != nullptr) {
        f.traps = find_traps();
    }

    // Each diagnostic at its own file's line.
    std::size_t file = 0;
    const auto emit_at_home = [&](diagnostic& d) {
        // Diagnostics come in line order, so the file index only moves forward.
        while (file + 1 < s.file_starts.size() && s.file_starts[file + 1] <= d.line) {
            ++file;
        }
        d.file = file;
        to_file_lines(d, s.file_starts[file] - 1, file + 1 < s.file_starts.size() ? s.file_starts[file + 1] : SIZE_MAX);
        emit(context, d);
    };

    // Line by line: what the line itself showed, then what the story says
    // of it, ordered by column.
    std::size_t next_found = 0;
    std::vector<diagnostic> here;
    for (std::size_t i = 0; i < s.lines.size(); ++i) {
        const scene_line& l = s.lines[i];
        here.clear();
        // held_ is kept in line order, so the held diagnostics of each line follow directly after
        // those of the line before.
        for (; next_found < held_.size() && held_[next_found].line == l.line; ++next_found) {
            const held_diagnostic& h = held_[next_found];
            here.push_back({h.line,
                            h.column,
                            h.what,
                            held_messages_.substr(h.message_at, h.message_size),
                            0,
                            h.repairable,
                            fixes_of(h.number),
                            0,
                            {}});
        }
        story_diagnostics(i, f, here);
        for (; f.next_trap < f.traps.size() && f.traps[f.next_trap].first == i; ++f.next_trap) {
            here.push_back(
                {l.line, 1, rule::no_ending, std::move(f.traps[f.next_trap].second), 0, repair::none, {}, 0, {}});
        }
        // Mentions are consumed in order as the lines pass; the check skips the call once all are
        // used.
        if (f.next_octal < octal_mentions_.size()) { // most stories have none
            octal_diagnostics(l.line, f, here);
        }
        // large_blocks_ has entries only from note_split_block. Without --split the whole handler
        // is measured instead, and once, at the line where it first runs over.
        if (!large_blocks_.empty() && !ignored(rule::method_too_large)) { // only with --split
            split_limit_diagnostic(i, here);
        } else if (handler_.first_over() == i + 1 && !options_.split && !ignored(rule::method_too_large)) {
            here.push_back({l.line,
                            1,
                            rule::method_too_large,
                            handler_full_message(s.lines.size() - i),
                            0,
                            repair::none,
                            {},
                            0,
                            {}});
        }
        // After this line's own diagnostics, so a duplicate sees only the dispatches at or before
        // it.
        note_dispatch(i, f);
        // Stable, so at the same column held diagnostics stay ahead of what the story says.
        std::stable_sort(here.begin(), here.end(),
                         [](const diagnostic& a, const diagnostic& b) { return a.column < b.column; });
        for (diagnostic& d : here) {
            emit_at_home(d);
        }
    }
}

// Returns one message for each line where a trap is entered, sorted by line, for finish to give
// out as it passes those lines.
std::vector<std::pair<std::size_t, std::string>> script_checker::find_traps() const
{
    const story& s = story_;
    const click_model clicks(s, duplicates_);
    // Each trap entry from this exploration of the clicks from the start becomes one message.
    const exploration e = explore(clicks, s.start, false);
    std::vector<std::pair<std::size_t, std::string>> traps;
    const std::vector<std::array<std::size_t, 3>> shown = trap_lines(clicks, e);
    for (std::size_t t = 0; t < e.trap_entries.size(); ++t) {
        const std::array<std::size_t, 3>& lines = shown[t];
        std::string names;
        std::size_t named = 0;
        for (const std::size_t i : lines) {
            if (i != SIZE_MAX) {
                names += (named > 0 ? ", " : "") + quoted(s.shown(s.lines[i].scene));
                ++named;
            }
        }
        // A trap is placed at the first of its shown lines, or else at the first definition of the
        // scene its entry state is in.
        const std::size_t home =
            lines[0] != SIZE_MAX ? lines[0] : s.scenes[e.states[e.trap_entries[t]].scene].first_definition;
        // At most three lines are shown, so three named scenes mean the cycle may go on past them.
        traps.emplace_back(home, "from here the reader goes round " + (named == 1 ? "this scene" : "scenes " + names) +
                                     (named == 3 ? " and on" : "") +
                                     " and cannot leave: no click leads to an ending (a scene that leads to itself) "
                                     "or back to the start scene");
    }
    // Stable sort, then unique, keeps only the first trap found for each line.
    std::stable_sort(traps.begin(), traps.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    traps.erase(
        std::unique(traps.begin(), traps.end(), [](const auto& a, const auto& b) { return a.first == b.first; }),
        traps.end());
    return traps;
}

// rest counts this line and every line after it, the scenes to move to a second handler.
std::string script_checker::handler_full_message(std::size_t rest) const
{
    return "the blocks take up to " + std::to_string(handler_.bytes()) +
           " bytes of bytecode, and one Java method holds 65535 (javac: code too large); the handler is full from "
           "here: pipe the blocks through scenesplit (scene2java < story.tsv | scenesplit), which splits them into "
           "parts that javac takes, or, to keep one handler, move " +
           (rest == 1 ? std::string("this scene") : "these " + std::to_string(rest) + " scenes") +
           ", or more, to a second handler";
}

// The spellings are built on the first call and reused for every later undefined scene of the same
// check.
std::optional<std::uint32_t> script_checker::finishing::guess(const story& s, std::uint32_t scene) const
{
    // Built at the first scene no line defines, from the scenes where an
    // unreachable region begins: what was meant is one of them.
    if (!spellings) {
        spellings.emplace(random_key());
        for (std::size_t x = 0; x < region_size.size(); ++x) {
            // Only scenes where an unreachable region begins and that a line defines can be
            // offered, since a scene that was meant but misspelled is reached by nothing else.
            if (region_size[x] != SIZE_MAX && s.scenes[x].first_definition != SIZE_MAX) {
                spellings->add(s.shown(static_cast<std::uint32_t>(x)), static_cast<std::uint32_t>(x));
            }
        }
        spellings->build();
    }
    return spellings->guess(s.shown(scene));
}

// Mentions on lines before this one are stepped past unsaid. A mention is said only when its
// decimal reading names a scene some line defines: "010" reads as scene 8, so it is said when
// scene 10 is defined.
void script_checker::octal_diagnostics(std::size_t line, finishing& f, std::vector<diagnostic>& here) const
{
    for (; f.next_octal < octal_mentions_.size() && octal_mentions_[f.next_octal].line <= line; ++f.next_octal) {
        const octal_mention& o = octal_mentions_[f.next_octal];
        if (o.line != line || ignored(rule::octal_scene)) {
            continue;
        }
        const std::uint32_t meant = numbers_.find(o.decimal);
        const scene_line* defined = story_.definition(meant);
        if (defined == nullptr) {
            continue;
        }
        here.push_back({line,
                        o.column,
                        rule::octal_scene,
                        quoted(o.written) + " starts with 0, which makes it an octal number: scene " +
                            std::to_string(o.value) + ", not scene " + std::to_string(o.decimal) + ", which " +
                            story_.place(defined->line, line) + " defines; write " + std::to_string(o.value) +
                            " for scene " + std::to_string(o.value) + ", or " + std::to_string(o.decimal) +
                            " for scene " + std::to_string(o.decimal),
                        0,
                        repair::none,
                        {},
                        defined->line,
                        "the scene its digits name"});
    }
}
