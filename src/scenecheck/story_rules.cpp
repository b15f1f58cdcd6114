/*
 * Checks a parsed story as a whole once its lines are in. It settles the start scene, marks what
 * the start reaches and finds choice dispatches entered from lines other than button scenes. It
 * then walks the lines in order, merging the diagnostics held for each line with what the story
 * says of it: duplicate, unreachable and undefined scenes, buttons nothing reads, and a handler
 * grown too large. Each line's diagnostics are emitted sorted by column. finish() drives all of
 * this and reads per-scene data that spans the whole story.
 */
#include "script_check.h"

#include "java_syntax.h"

#include <algorithm>

std::span<const scene_reference> story::next_of(const scene_line& l) const
{
    // A line's next scenes are a contiguous slice of the shared references array: l.references
    // entries starting at first_reference.
    return {references.data() + l.first_reference, l.references};
}

std::string script_checker::resolve_start()
{
    story& s = story_;
    if (!options_.start.empty()) {
        field_fault fault;
        if (const std::optional<scene_id> id = read_scene_id(options_.start, fault)) {
            s.start = scene_of(*id, options_.start);
            return options_.start;
        }
    } else if (!s.lines.empty() && s.lines.front().scene != no_scene) {
        s.start = s.lines.front().scene;
        return s.shown(s.start);
    }
    return {};
}

std::vector<std::size_t> script_checker::entries_without_buttons() const
{
    const story& s = story_;
    // Only the first definition of a dispatch scene gets an entry, and since i only rises, min
    // keeps the earliest entering line.
    std::vector<std::size_t> entered_from(s.lines.size(), SIZE_MAX); // per dispatch: the line that enters it
    for (std::size_t i = 0; i < s.lines.size(); ++i) {
        const scene_line& l = s.lines[i];
        // Incomplete lines are not judged, and button scenes are the expected way into a dispatch,
        // so neither counts.
        if (!l.complete || l.kind == 'B') {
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

void script_checker::story_diagnostics(std::size_t i, const finishing& f, std::vector<diagnostic>& here) const
{
    const story& s = story_;
    const scene_line& l = s.lines[i];
    const auto say = [&](std::size_t column, rule what, std::string message) {
        here.push_back({l.line, column, what, std::move(message)});
    };
    const auto shown = [&](std::uint32_t scene) { return quoted(s.shown(scene)); };
    const auto line_of = [&](std::size_t index) { return std::to_string(s.lines[index].line); };
    // first is SIZE_MAX for a line without a scene, which skips both the duplicate and the
    // unreachable check.
    const std::size_t first = l.scene == no_scene ? SIZE_MAX : s.scenes[l.scene].first_definition;
    if (first != SIZE_MAX && first != i && !ignored(rule::duplicate_scene)) {
        std::string message = "scene " + shown(l.scene) + " is defined again; line " + line_of(first) + " runs first";
        // finish() updates last_dispatch_to only after this call, so via always names an earlier
        // line. via > first means a dispatch sits between the two definitions and can fall through
        // to this one.
        const std::size_t via = f.last_dispatch_to[l.scene];
        if (s.lines[first].kind == 'C') {
            message += ", a choice dispatch that does not return: this block runs right after it on a click beside "
                       "the buttons, and when a choice leads back to this scene";
        } else if (via != SIZE_MAX && via > first) {
            message += " and returns; this block runs only when the choice dispatch at line " + line_of(via) +
                       " falls through to it";
        } else {
            message += " and returns, so this block never runs";
        }
        say(1, rule::duplicate_scene, std::move(message));
    } else if (first == i && !s.reachable[l.scene] && !ignored(rule::unreachable_scene)) {
        say(1, rule::unreachable_scene,
            "scene " + shown(l.scene) + " cannot be reached from the start scene " + quoted(f.start_shown) +
                ": no path of next scenes and choices leads here");
    }
    // entered_from is keyed by line, so only a dispatch's first definition can carry this.
    if (const std::size_t from = f.entered_from[i]; from != SIZE_MAX && !ignored(rule::choice_without_buttons)) {
        say(1, rule::choice_without_buttons,
            "this choice dispatch is entered from the " + kind_name(s.lines[from].kind) + " at line " + line_of(from) +
                ", not from a button scene: no button is shown, so the story stops here");
    }
    // The checks above apply to any line; the reference checks below need a complete one.
    if (!l.complete) {
        return;
    }
    for (const scene_reference& r : s.next_of(l)) {
        if (r.scene != no_scene && s.definition(r.scene) == nullptr && !ignored(rule::undefined_scene)) {
            std::string message = "scene " + shown(r.scene) +
                                  " is not defined by any line: the story freezes there, as every click falls "
                                  "through every block";
            if (l.kind == 'T' && l.scene != no_scene) {
                // The usual way to end a story: its last text stays on screen.
                message +=
                    "; to end the story here, let the scene lead to itself: " + shown(l.scene) + " as its next scene";
            }
            say(r.column, rule::undefined_scene, std::move(message));
        }
    }
    // front() needs a reference, so this relies on every complete button line having at least one
    // next scene.
    const scene_line* target = l.kind == 'B' ? s.definition(s.next_of(l).front().scene) : nullptr;
    if (target != nullptr && target->kind != 'C' && !ignored(rule::buttons_without_choice)) {
        say(s.next_of(l).front().column, rule::buttons_without_choice,
            "the buttons lead to scene " + shown(s.next_of(l).front().scene) + ", a " + kind_name(target->kind) +
                " (line " + std::to_string(target->line) +
                "), not a choice dispatch: the buttons stay on screen and nothing reads them");
    }
}

void script_checker::finish(emit_fn emit, void* context)
{
    story& s = story_;
    finishing f;
    f.start_shown = resolve_start();
    // Reported at line and column 0, ahead of every line's diagnostics, since it belongs to no
    // line.
    if (s.start != no_scene && s.definition(s.start) == nullptr && !ignored(rule::undefined_scene)) {
        emit(context, {0, 0, rule::undefined_scene,
                       "the start scene " + quoted(f.start_shown) +
                           " is not defined by any line: the story shows "
                           "nothing"});
    }
    // Must come before the loop, as story_diagnostics reads s.reachable.
    mark_reachable();
    f.entered_from = entries_without_buttons();
    f.last_dispatch_to.assign(s.scenes.size(), SIZE_MAX);

    // Line by line: what the line itself showed, then what the story says
    // of it, ordered by column.
    std::size_t next_found = 0;
    std::vector<diagnostic> here;
    for (std::size_t i = 0; i < s.lines.size(); ++i) {
        const scene_line& l = s.lines[i];
        here.clear();
        // This relies on held_ being in line order, so one cursor walks it once across the whole
        // loop. A line's held diagnostics are pushed before its story ones.
        for (; next_found < held_.size() && held_[next_found].line == l.line; ++next_found) {
            const held_diagnostic& h = held_[next_found];
            here.push_back({h.line, h.column, h.what, held_messages_.substr(h.message_at, h.message_size)});
        }
        story_diagnostics(i, f, here);
        // The check compares first_over() with i + 1. With 10 lines and first_over() at 7, the
        // report lands on i = 6 and asks to move 10 - 6 = 4 scenes.
        if (handler_.first_over() == i + 1 && !ignored(rule::method_too_large)) {
            here.push_back({l.line, 1, rule::method_too_large,
                            "the blocks take up to " + std::to_string(handler_.bytes()) +
                                " bytes of bytecode, and one Java method holds 65535 (javac: code too large); the "
                                "handler is full from here: pipe the blocks through scenesplit (scene2java < "
                                "story.tsv | scenesplit), which splits them into parts that javac takes, or, to "
                                "keep one handler, move these " +
                                std::to_string(s.lines.size() - i) + " scenes, or more, to a second handler"});
        }
        // Recorded after story_diagnostics, so a dispatch counts only for definitions on later
        // lines.
        if (l.complete && l.kind == 'C') {
            for (const scene_reference& r : s.next_of(l)) {
                if (r.scene != no_scene) {
                    f.last_dispatch_to[r.scene] = i;
                }
            }
        }
        // stable_sort keeps held diagnostics ahead of story ones that share a column.
        if (here.size() > 1) {
            std::stable_sort(here.begin(), here.end(),
                             [](const diagnostic& a, const diagnostic& b) { return a.column < b.column; });
        }
        for (const diagnostic& d : here) {
            emit(context, d);
        }
    }
}
