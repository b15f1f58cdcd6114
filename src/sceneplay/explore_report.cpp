/*
 * Turns an exploration of every reachable state, or a run of seeded random play-throughs, into
 * report lines in the author's own file and line numbers. report_exploration explores once, works
 * out for each state the line whose click first reached it, and hands that to report_states and
 * the trap loop so each message can point somewhere. report_random_plays explores only to index
 * the states, then replays clicks and counts the lines itself. Both end with put_hits, which maps
 * the story's running line numbers back to positions in each file through file_starts. All output
 * goes to the one output_buffer, in the order it is written.
 */
#include "sceneplay/explore_report.h"

#include "common/java_syntax.h"

#include <charconv>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Writes through the buffer's pointer-and-size call, so the text needs no terminating null.
void put(output_buffer& out, std::string_view text)
{
    out.put(text.data(), text.size());
}

// A scene as the author wrote it, in quotes.
std::string named(const played_story& played, std::uint32_t scene)
{
    return quoted(played.model().shown(scene));
}

// Where a state is said: the line of its scene's first block; for a scene
// no line defines, the line whose click first set it.
std::size_t home_of(const story& s, const play_state& p, std::size_t entered_by)
{
    // SIZE_MAX in first_definition marks a scene no line defines; entered_by is then given back,
    // and it may itself be SIZE_MAX.
    return s.scenes[p.scene].first_definition != SIZE_MAX ? s.scenes[p.scene].first_definition : entered_by;
}

// What the state shows by its buttons, for a message.
std::string_view with_buttons(const play_state& p)
{
    return p.buttons ? " with the buttons showing" : "";
}

// Per line, the count: "FILE:LINE: ran N", written without a string per
// line, as a story may have millions.
void put_hits(const played_story& played, const std::vector<std::uint64_t>& hits, output_buffer& out)
{
    const story& s = played.model();
    std::size_t file = 0;
    // The file index only moves forward, so each line's file is found in a single pass when the
    // lines come in order of their numbers.
    for (std::size_t i = 0; i < hits.size(); ++i) {
        const std::size_t number = s.lines[i].line;
        while (file + 1 < s.file_starts.size() && s.file_starts[file + 1] <= number) {
            ++file;
        }
        const std::string& name = played.names()[file];
        out.put(name.data(), name.size());
        // Twenty digits at most each.
        char line_number[24] = {':'};
        const char* end =
            std::to_chars(line_number + 1, line_number + sizeof line_number, number - s.file_starts[file] + 1).ptr;
        out.put(line_number, static_cast<std::size_t>(end - line_number));
        char count[32] = {':', ' ', 'r', 'a', 'n', ' '};
        // The six leading bytes hold ": ran "; the digits go after them, with the last byte kept
        // back for the line feed written below.
        char* const count_end = std::to_chars(count + 6, count + sizeof count - 1, hits[i]).ptr;
        *count_end = '\n';
        out.put(count, static_cast<std::size_t>(count_end + 1 - count));
    }
}

// splitmix64: a fixed sequence for a seed, on any machine.
struct random_bits {
    std::uint64_t state;
    // Adds a fixed step to the state and mixes the result, so the same seed gives the same
    // sequence every time.
    std::uint64_t next()
    {
        std::uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30U)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27U)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31U);
    }
    // One of n, for n a power of two: no bias.
    std::uint64_t below(std::uint64_t n) { return next() & (n - 1); }
};

} // namespace

namespace {

// The lines no click runs; how many.
std::size_t report_never_run(const played_story& played, const exploration& e, output_buffer& out)
{
    const story& s = played.model();
    std::size_t never = 0;
    for (std::size_t i = 0; i < s.lines.size(); ++i) {
        // A zero count means no click from any reached state ran the line; the counts are the
        // exploration's own.
        if (e.hits[i] == 0) {
            ++never;
            put(out, played.where(i) + ": never runs: no click reaches this " + kind_name(s.lines[i].kind) +
                         " of scene " + named(played, s.lines[i].scene) + "\n");
        }
    }
    return never;
}

// The endings, frozen states and buttons that do nothing, state by state;
// how many endings.
std::size_t report_states(const played_story& played, const exploration& e, const std::vector<std::size_t>& entered_by,
                          output_buffer& out)
{
    const story& s = played.model();
    std::size_t endings = 0;
    for (std::size_t k = 0; k < e.states.size(); ++k) {
        const play_state& p = e.states[k];
        // Made only for a state that is said.
        const auto where = [&] {
            // A state whose scene no line defines, and that no other state's click reaches with a
            // defined line, falls back to the first file's name alone.
            const std::size_t home = home_of(s, p, entered_by[k]);
            return home == SIZE_MAX ? played.names()[0] : played.where(home);
        };
        if (e.ending(k)) {
            ++endings;
            put(out, where() + ": an ending: at scene " + named(played, p.scene) + std::string(with_buttons(p)) +
                         " every click leaves the story as it is\n");
        } else if (e.frozen(k) && k != 0) {
            put(out, where() + ": frozen: at scene " + named(played, p.scene) + std::string(with_buttons(p)) +
                         (s.definition(p.scene) == nullptr ? ", which no line defines," : "") +
                         " no click shows anything or changes the scene\n");
        } else {
            // Click 0, the one used when no buttons show, is skipped; each button from 1 on that
            // leaves the state as it is gets its own line.
            for (std::size_t c = 1; c < e.clicks_of(k); ++c) {
                if (!e.changes(k, c)) {
                    put(out, where() + ": button " + std::to_string(c) + " does nothing at scene " +
                                 named(played, p.scene) + "\n");
                }
            }
        }
    }
    return endings;
}

} // namespace

void report_exploration(const played_story& played, output_buffer& out)
{
    const story& s = played.model();
    const exploration e = explore(played.clicks(), played.start());
    // The line whose click first reached each state.
    std::vector<std::size_t> entered_by(e.states.size(), SIZE_MAX);
    // Sources are taken in index order, so each state keeps the line of the lowest-index state
    // that reaches it; a click back to the same state does not count.
    for (std::size_t k = 0; k < e.states.size(); ++k) {
        for (std::size_t c = 0; c < e.clicks_of(k); ++c) {
            const std::uint32_t to = e.to(k, c);
            if (entered_by[to] == SIZE_MAX && to != k) {
                // No fallback is given here: if the source's scene has no defining line the entry
                // stays SIZE_MAX, and a later source may still fill it.
                entered_by[to] = home_of(s, e.states[k], SIZE_MAX);
            }
        }
    }
    const std::size_t never = report_never_run(played, e, out);
    const std::size_t endings = report_states(played, e, entered_by, out);
    // One entry per trap, in the order of trap_entries; its first slot is a line that shows the
    // trap, or SIZE_MAX, in which case the trap's entry state is placed as any other state is.
    const std::vector<std::array<std::size_t, 3>> trap_shows = trap_lines(played.clicks(), e);
    for (std::size_t t = 0; t < e.trap_entries.size(); ++t) {
        const play_state& p = e.states[e.trap_entries[t]];
        const std::size_t shown = trap_shows[t][0];
        const std::size_t home = shown != SIZE_MAX ? shown : home_of(s, p, entered_by[e.trap_entries[t]]);
        put(out, played.where(home) + ": a trap: from here (scene " + named(played, p.scene) + " set" +
                     std::string(with_buttons(p)) +
                     ") no click leads to an ending or back to the start scene; it holds " +
                     std::to_string(e.trap_sizes[t]) + " state" + (e.trap_sizes[t] == 1 ? "" : "s") + "\n");
    }
    // The ending and never-run counts come from the two reports above, so those must run before
    // this line.
    put(out, std::to_string(e.states.size()) + " states reached from scene " + named(played, played.start()) + ": " +
                 std::to_string(endings) + " ending" + (endings == 1 ? "" : "s") + ", " +
                 std::to_string(e.trap_entries.size()) + " trap" + (e.trap_entries.size() == 1 ? "" : "s") + ", " +
                 std::to_string(never) + " line" + (never == 1 ? "" : "s") + " never run\n");
    put(out, "how often each line ran, of every click from every state:\n");
    put_hits(played, e.hits, out);
}

void report_random_plays(const played_story& played, std::uint64_t plays, std::uint64_t seed, output_buffer& out)
{
    const story& s = played.model();
    // Only where each state stands is wanted: the play-throughs count the lines.
    const exploration e = explore(played.clicks(), played.start(), false);
    // Two slots per scene, one with the buttons hidden and one with them showing: scene 7 with
    // buttons is slot 15. Slots stay none for states the exploration did not reach.
    std::vector<std::uint32_t> state_index(s.scenes.size() * 2, exploration::none);
    for (std::size_t k = 0; k < e.states.size(); ++k) {
        state_index[static_cast<std::size_t>(e.states[k].scene) * 2 + (e.states[k].buttons ? 1 : 0)] =
            static_cast<std::uint32_t>(k);
    }
    std::vector<std::uint64_t> hits(s.lines.size(), 0);
    random_bits bits{seed};
    std::uint64_t ended = 0;
    std::uint64_t froze = 0;
    std::uint64_t again = 0;
    std::uint64_t round = 0;
    std::uint64_t clicks = 0;
    for (std::uint64_t n = 0; n < plays; ++n) {
        play_state p{played.start(), false};
        // The starting click on the window runs before the loop and is not counted in clicks.
        played.clicks().click(p, click_source::window, hits.data());
        for (std::uint64_t k = 0;; ++k) {
            // The checks come in a fixed order: the limit is tested first, so a play is cut after
            // most_clicks clicks even when it stands at an ending, and a state that is both an
            // ending and state 0 counts as ended.
            if (k == most_clicks) {
                ++round;
                break;
            }
            const std::uint32_t at = state_index[static_cast<std::size_t>(p.scene) * 2 + (p.buttons ? 1 : 0)];
            if (e.ending(at)) {
                ++ended;
                break;
            }
            if (at == 0) {
                ++again; // the story begins again: a play-through is over
                break;
            }
            if (e.frozen(at)) {
                ++froze;
                break;
            }
            // With no buttons showing only the window can be clicked; otherwise one of
            // click_sources is drawn, which below can do only when that count is a power of two.
            const auto c = static_cast<click_source>(p.buttons ? bits.below(click_sources) : 0);
            played.clicks().click(p, c, hits.data());
            ++clicks;
        }
    }
    put(out, std::to_string(plays) + " play-throughs of random clicks (seed " + std::to_string(seed) + "), " +
                 std::to_string(clicks) + " clicks after the starting ones: " + std::to_string(ended) +
                 " reached an ending, " + std::to_string(again) + " came back to the start, " + std::to_string(froze) +
                 " froze, " + std::to_string(round) + " went on past " + std::to_string(most_clicks) +
                 " clicks\nhow often each line ran:\n");
    put_hits(played, hits, out);
}
