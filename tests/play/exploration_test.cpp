// The exploration of a story against a brute-force walk: the states that
// every click sequence of each length reaches, found level by level with a
// plain interpreter that runs the lines in script order, as the handler
// does; and from there the endings, frozen states, traps and lines never
// run.

#include "memory_input.h"
#include "scenecheck/story_clicks.h"
#include "xorshift.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace {

struct read_story {
    check_options options;
    script_checker checker{options};
    explicit read_story(const std::string& script)
    {
        memory_input in{script};
        EXPECT_EQ(checker.read(memory_input::read, &in), read_result::done);
        checker.finish([](void*, const diagnostic&) {}, nullptr);
    }
    [[nodiscard]] const story& model() const { return checker.result(); }
};

using state = std::pair<std::uint32_t, bool>;

// One click, the plain way: every line in script order, each one whose
// scene is the one set.
struct plain_click {
    std::size_t shown = SIZE_MAX;
    std::set<std::size_t> ran;
};
plain_click click_plainly(const story& s, state& p, int source)
{
    plain_click r;
    for (std::size_t i = 0; i < s.lines.size(); ++i) {
        const scene_line& l = s.lines[i];
        if (l.scene != p.first) {
            continue;
        }
        r.ran.insert(i);
        const auto next = s.next_of(l);
        if (l.kind != 'C') {
            p.first = next[0].scene;
            p.second = p.second || l.kind == 'B';
            r.shown = i;
            return r;
        }
        for (std::size_t k = 0; k < next.size() && k < 3; ++k) {
            if (source == static_cast<int>(k) + 1) {
                p.first = next[k].scene;
                p.second = false;
            }
        }
        if (next.size() > 3) {
            return r;
        }
    }
    return r;
}

std::vector<int> sources(const state& p)
{
    return p.second ? std::vector<int>{0, 1, 2, 3} : std::vector<int>{0};
}

// What the brute force finds.
struct found {
    std::set<state> reached, endings, frozen, trapped;
    std::set<std::size_t> never_run;
};

// The states after every sequence of clicks, level by level (the states
// after k clicks), for enough levels that no new state can appear; and the
// lines any of those clicks ran.
void reach_level_by_level(const story& s, found& f)
{
    std::set<state> level{{s.start, false}};
    f.reached = level;
    std::set<std::size_t> ran;
    const std::size_t levels = 2 * s.scenes.size() + 2;
    for (std::size_t k = 0; k < levels; ++k) {
        std::set<state> after;
        for (const state& p : level) {
            for (const int c : sources(p)) {
                state q = p;
                const plain_click r = click_plainly(s, q, c);
                ran.insert(r.ran.begin(), r.ran.end());
                after.insert(q);
            }
        }
        f.reached.insert(after.begin(), after.end());
        level = after;
    }
    for (std::size_t i = 0; i < s.lines.size(); ++i) {
        if (!ran.contains(i)) {
            f.never_run.insert(i);
        }
    }
}

// Whether some sequence of clicks, of any length up to the number of
// states, leads from `p` to one of `exits`.
bool leads_out(const story& s, const found& f, const state& p, const std::set<state>& exits)
{
    std::set<state> now{p};
    bool out = exits.contains(p);
    for (std::size_t k = 0; k < f.reached.size() && !out; ++k) {
        std::set<state> next;
        for (const state& x : now) {
            for (const int c : sources(x)) {
                state q = x;
                click_plainly(s, q, c);
                next.insert(q);
                out = out || exits.contains(q);
            }
        }
        now = next;
    }
    return out;
}

found brute_force(const story& s)
{
    found f;
    reach_level_by_level(s, f);
    std::set<state> exits;
    for (const state& p : f.reached) {
        bool still = true;
        bool shows = false;
        bool restarts = false;
        for (const int c : sources(p)) {
            state q = p;
            const plain_click r = click_plainly(s, q, c);
            still = still && q == p;
            shows = shows || r.shown != SIZE_MAX;
            restarts = restarts || (r.shown != SIZE_MAX && s.lines[r.shown].scene == s.start);
        }
        if (still) {
            (shows ? f.endings : f.frozen).insert(p);
        }
        if (still || restarts) {
            exits.insert(p);
        }
    }
    for (const state& p : f.reached) {
        if (!leads_out(s, f, p, exits)) {
            f.trapped.insert(p);
        }
    }
    return f;
}

found explored(const story& s)
{
    const click_model clicks(s);
    const exploration e = explore(clicks, s.start);
    found f;
    for (std::size_t k = 0; k < e.states.size(); ++k) {
        const state p{e.states[k].scene, e.states[k].buttons};
        f.reached.insert(p);
        if (e.ending(k)) {
            f.endings.insert(p);
        }
        if (e.frozen(k)) {
            f.frozen.insert(p);
        }
        if (e.trapped(k)) {
            f.trapped.insert(p);
        }
    }
    for (std::size_t i = 0; i < e.hits.size(); ++i) {
        if (e.hits[i] == 0) {
            f.never_run.insert(i);
        }
    }
    // Each trap is entered once, and holds the states it is said to.
    std::size_t in_traps = 0;
    for (const std::uint32_t size : e.trap_sizes) {
        in_traps += size;
    }
    EXPECT_EQ(in_traps, f.trapped.size());
    return f;
}

// A small story: 2 to 5 scenes, text, button and choice lines leading
// among them and to one scene no line defines, some defined twice.
std::string small_story(xorshift& random)
{
    const std::size_t n = 2 + random.below(4);
    std::string script;
    const auto put = [&](std::initializer_list<std::string_view> pieces) {
        for (const std::string_view piece : pieces) {
            script.append(piece);
        }
    };
    const auto target = [&] { return std::to_string(1 + random.below(n + 1)); }; // n + 1: no line defines it
    for (std::size_t k = 1; k <= n; ++k) {
        const std::size_t kind = random.below(3);
        const std::string id = std::to_string(k);
        if (kind == 0 || k == 1) {
            put({id, "\tT\t", target(), "\ttext\n"});
        } else if (kind == 1) {
            put({id, "\tB\t", target(), "\ta,b,c\n"});
        } else {
            const std::size_t items = 1 + random.below(4);
            put({id, "\tC\t", target()});
            for (std::size_t i = 1; i < items; ++i) {
                put({",", target()});
            }
            put({"\n"});
        }
        if (random.below(6) == 0) {
            put({id, "\tT\t", target(), "\tagain\n"});
        }
    }
    return script;
}

TEST(Exploration, FindsWhatABruteForceWalkFinds)
{
    xorshift random{0x5CE7E91A7ULL};
    std::map<std::string, std::size_t> drawn;
    for (int round = 0; round < 2000; ++round) {
        const std::string script = small_story(random);
        const read_story r(script);
        const story& s = r.model();
        ASSERT_NE(s.definition(s.start), nullptr) << script;
        const found expected = brute_force(s);
        const found got = explored(s);
        EXPECT_EQ(got.reached, expected.reached) << script;
        EXPECT_EQ(got.endings, expected.endings) << script;
        EXPECT_EQ(got.frozen, expected.frozen) << script;
        EXPECT_EQ(got.trapped, expected.trapped) << script;
        EXPECT_EQ(got.never_run, expected.never_run) << script;
        drawn["an ending"] += expected.endings.empty() ? 0 : 1;
        drawn["a frozen state"] += expected.frozen.empty() ? 0 : 1;
        drawn["a trap"] += expected.trapped.empty() ? 0 : 1;
        drawn["a line never run"] += expected.never_run.empty() ? 0 : 1;
        drawn["buttons showing"] +=
            std::count_if(expected.reached.begin(), expected.reached.end(), [](const state& p) { return p.second; }) > 0
                ? 1
                : 0;
    }
    // The stories drawn have each of these, many times over.
    for (const char* what : {"an ending", "a frozen state", "a trap", "a line never run", "buttons showing"}) {
        EXPECT_GE(drawn[what], 20U) << "too few stories with " << what;
    }
}

// A chain of dispatches that a press runs through, entered at every link
// from button scenes written above it: each link's items lead on down the
// chain, back up to a button scene, or (now and then) past the three
// buttons, and some scenes are defined again, as dispatches or texts.
std::string chain_story(xorshift& random)
{
    // Built by appending: g++ 12 warns of overlapping copies, wrongly, in
    // chains of +.
    const std::size_t n = 3 + random.below(30);
    std::string script = "S\tT\tB0\tgo\n";
    const auto put = [&](std::initializer_list<std::string_view> pieces) {
        for (const std::string_view piece : pieces) {
            script.append(piece);
        }
    };
    for (std::size_t k = 0; k <= n; ++k) {
        put({"B", std::to_string(k), "\tB\t", std::to_string(k), "\ta,b,c\n"});
    }
    for (std::size_t k = 0; k < n; ++k) {
        const std::string id = std::to_string(k);
        put({id, "\tC\t"});
        const std::size_t items = 1 + random.below(random.below(8) == 0 ? 4 : 3);
        for (std::size_t i = 0; i < items; ++i) {
            const std::size_t to = k + 1 + random.below(n - k);
            put({i > 0 ? "," : "", random.below(3) == 0 ? "B" : "", std::to_string(to)});
        }
        put({"\n"});
        // Defined again: a press its first list lacks runs on to the next
        // list of the scene, and maybe on again.
        if (random.below(6) == 0) {
            if (random.below(2) == 0) {
                put({id, "\tC\t", std::to_string(n), "\n"});
            }
            put({id, "\tC\tB", std::to_string(k + 1), ",", std::to_string(k + 1), ",", std::to_string(n), "\n"});
        }
        if (random.below(10) == 0) {
            put({id, "\tT\t", id, "\tagain\n"});
        }
    }
    put({std::to_string(n), "\tT\t", std::to_string(n), "\tThe end.\n"});
    return script;
}

// Every click from every state explored leads where a plain click leads,
// and the lines each click ran are counted as the plain clicks run them.
void expect_plain_clicks(const story& s, const std::string& script)
{
    const click_model clicks(s);
    const exploration e = explore(clicks, s.start);
    std::vector<std::uint64_t> hits(s.lines.size(), 0);
    for (std::size_t k = 0; k < e.states.size(); ++k) {
        const state p{e.states[k].scene, e.states[k].buttons};
        const std::vector<int> from = sources(p);
        ASSERT_EQ(e.clicks_of(k), from.size()) << script;
        for (const int c : from) {
            state q = p;
            for (const std::size_t i : click_plainly(s, q, c).ran) {
                ++hits[i];
            }
            const play_state to = e.states[e.to(k, static_cast<std::size_t>(c))];
            EXPECT_EQ(state(to.scene, to.buttons), q.first == no_scene ? p : q) << script;
        }
    }
    EXPECT_EQ(e.hits, hits) << script;
}

TEST(Exploration, EveryClickGoesAndRunsAsAPlainClick)
{
    xorshift random{0xC4A1135ULL};
    for (int round = 0; round < 1000; ++round) {
        for (const std::string& script : {small_story(random), chain_story(random)}) {
            const read_story r(script);
            expect_plain_clicks(r.model(), script);
        }
    }
}

struct trap_case {
    const char* name;
    const char* script;
    std::size_t traps;
    std::size_t line; // where the first is said (a line index), when there is one
};

class ExplorationCases : public testing::TestWithParam<trap_case> { };

TEST_P(ExplorationCases, SaysEachTrapOnceWhereTheReaderEntersIt)
{
    const read_story r(GetParam().script);
    const click_model clicks(r.model());
    const exploration e = explore(clicks, r.model().start);
    ASSERT_EQ(e.trap_entries.size(), GetParam().traps);
    if (GetParam().traps > 0) {
        EXPECT_EQ(trap_lines(clicks, e)[0][0], GetParam().line);
    }
}

INSTANTIATE_TEST_SUITE_P(Stories, ExplorationCases,
                         testing::Values(trap_case{"an_ending", "1\tT\t2\ta\n2\tT\t2\tThe end\n", 0, 0},
                                         trap_case{"begins_again", "1\tT\t2\ta\n2\tT\t1\tagain\n", 0, 0},
                                         trap_case{"two_scenes_round", "1\tT\t2\ta\n2\tT\t3\tb\n3\tT\t2\tc\n", 1, 1},
                                         // The dispatch before its target: the click shows line 3's text at once.
                                         trap_case{"entered_by_a_choice",
                                                   "1\tB\t2\tx,y,z\n2\tC\t3,9,9\n3\tT\t4\tloop\n4\tT\t3\tround\n"
                                                   "9\tT\t9\tend\n",
                                                   1, 2},
                                         // Shown again through a second definition of the start scene.
                                         trap_case{"start_shown_again",
                                                   "1\tT\t2\tHi\n2\tB\t3\ta,b,c\n3\tC\t1,1,1\n1\tT\t2\tagain\n", 0, 0},
                                         // Buttons that stay: the start scene shows again with them.
                                         trap_case{"buttons_stay", "1\tT\t2\tHi\n2\tB\t1\tx,y,z\n", 0, 0},
                                         // Two loops, one behind each button.
                                         trap_case{"two_traps",
                                                   "1\tB\t2\tx,y,z\n2\tC\t3,5,9\n3\tT\t4\ta\n4\tT\t3\tb\n5\tT\t6\tc\n"
                                                   "6\tT\t5\td\n9\tT\t9\tend\n",
                                                   2, 2}),
                         [](const testing::TestParamInfo<trap_case>& info) { return std::string(info.param.name); });

} // namespace
