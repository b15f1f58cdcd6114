#include "scenecheck/story_clicks.h"

#include <algorithm>
#include <unordered_map>
#include <utility>

click_model::click_model(const story& s, std::optional<bool> several) : s_(s)
{
    if (several) {
        several_ = *several;
    }
    for (std::size_t i = 0; i < s.lines.size() && !several_ && !several; ++i) {
        const std::uint32_t scene = s.lines[i].scene;
        several_ = scene != no_scene && s.scenes[scene].first_definition != i;
    }
    if (several_) {
        by_scene_ = s.scene_lines();
    }
}

std::size_t click_model::block_after(std::uint32_t scene, std::size_t from) const
{
    if (scene == no_scene) {
        return SIZE_MAX;
    }
    if (several_) {
        const std::span<const std::size_t> lines = by_scene_.of(scene);
        const auto found = std::lower_bound(lines.begin(), lines.end(), from);
        return found == lines.end() ? SIZE_MAX : *found;
    }
    const std::size_t only = s_.scenes[scene].first_definition;
    return only != SIZE_MAX && only >= from ? only : SIZE_MAX;
}

bool click_model::dispatch(std::size_t i, play_state& state, click_source source) const
{
    // One test per item, of the button pressed; the fourth item's test
    // reads past the three buttons and throws.
    const std::span<const scene_reference> next = s_.next_of(s_.lines[i]);
    const std::size_t tested = std::min<std::size_t>(next.size(), 3);
    const auto pressed = static_cast<std::size_t>(source) - 1;
    if (source != click_source::window && pressed < tested) {
        state.scene = next[pressed].scene;
        state.buttons = false;
    }
    return next.size() <= 3;
}

click_result click_model::click(play_state& state, click_source source, std::uint64_t* hits) const
{
    click_result result;
    // The blocks before `i` have been passed; none after it may be for the
    // scene set.
    for (std::size_t i = block_after(state.scene, 0); i != SIZE_MAX; i = block_after(state.scene, i + 1)) {
        const scene_line& l = s_.lines[i];
        if (hits != nullptr) {
            ++hits[i];
        }
        if (l.kind == 'T' || l.kind == 'B') {
            const std::span<const scene_reference> next = s_.next_of(l);
            state.scene = next.empty() ? no_scene : next[0].scene;
            state.buttons = state.buttons || l.kind == 'B';
            result.shown = i;
            return result;
        }
        if (!dispatch(i, state, source)) {
            result.thrown = i;
            return result;
        }
    }
    return result;
}

namespace {

std::size_t state_slot(const play_state& p)
{
    return static_cast<std::size_t>(p.scene) * 2 + (p.buttons ? 1 : 0);
}

// The states from which a state marked in `good` can be reached, marked
// in it too, going back along the edges.
void mark_leading_to(const exploration& e, std::vector<std::uint8_t>& good)
{
    const std::size_t n = e.states.size();
    std::vector<std::uint32_t> first(n + 1, 0); // the edges into each state, as ranges of `from`
    for (const std::uint32_t to : e.next) {
        ++first[to + 1];
    }
    for (std::size_t k = 1; k <= n; ++k) {
        first[k] += first[k - 1];
    }
    std::vector<std::uint32_t> from(first[n]);
    std::vector<std::uint32_t> fill(first.begin(), first.end() - 1);
    for (std::size_t k = 0; k < n; ++k) {
        for (std::size_t c = 0; c < e.clicks_of(k); ++c) {
            from[fill[e.to(k, c)]++] = static_cast<std::uint32_t>(k);
        }
    }
    std::vector<std::uint32_t> todo;
    for (std::size_t k = 0; k < n; ++k) {
        if (good[k] != 0) {
            todo.push_back(static_cast<std::uint32_t>(k));
        }
    }
    while (!todo.empty()) {
        const std::uint32_t to = todo.back();
        todo.pop_back();
        for (std::uint32_t k = first[to]; k < first[to + 1]; ++k) {
            if (good[from[k]] == 0) {
                good[from[k]] = 1;
                todo.push_back(from[k]);
            }
        }
    }
}

// A way out passes back along the edges. Most stories lead forward, to
// states found later: a few passes from the last state back settle them,
// and only what is still open after those needs the reversed edges.
void pass_way_out_back(const exploration& e, std::vector<std::uint8_t>& way_out)
{
    constexpr int quick_passes = 3;
    bool settled = false;
    for (int pass = 0; pass < quick_passes && !settled; ++pass) {
        settled = true;
        bool open_above = false; // a state after this one is still without a way out
        for (std::size_t k = way_out.size(); k-- > 0;) {
            for (std::size_t c = 0; c < e.clicks_of(k) && way_out[k] == 0; ++c) {
                way_out[k] = way_out[e.to(k, c)];
            }
            // A state after it, passed already, may lead here.
            settled = settled && !(way_out[k] != 0 && open_above);
            open_above = open_above || way_out[k] == 0;
        }
    }
    if (!settled) {
        mark_leading_to(e, way_out);
    }
}

// Each trap once, at the first of its states reached: what a trapped state
// leads to is trapped too.
void gather_traps(exploration& e)
{
    std::vector<std::uint8_t> covered(e.states.size(), 0);
    std::vector<std::uint32_t> todo;
    for (std::size_t k = 0; k < e.states.size(); ++k) {
        if (!e.trapped(k) || covered[k] != 0) {
            continue;
        }
        e.trap_entries.push_back(static_cast<std::uint32_t>(k));
        std::uint32_t size = 0;
        covered[k] = 1;
        todo.push_back(static_cast<std::uint32_t>(k));
        while (!todo.empty()) {
            const std::uint32_t at = todo.back();
            todo.pop_back();
            ++size;
            for (std::size_t c = 0; c < e.clicks_of(at); ++c) {
                const std::uint32_t to = e.to(at, c);
                if (covered[to] == 0) {
                    covered[to] = 1;
                    todo.push_back(to);
                }
            }
        }
        e.trap_sizes.push_back(size);
    }
}

void find_traps(exploration& e)
{
    const std::size_t n = e.states.size();
    std::vector<std::uint8_t> way_out(n, 0);
    bool all_out = true;
    constexpr auto exits = exploration::ending_bit | exploration::frozen_bit | exploration::restarts_bit;
    for (std::size_t k = 0; k < n; ++k) {
        way_out[k] = (e.flags[k] & exits) != 0 ? 1 : 0;
        all_out = all_out && way_out[k] != 0;
    }
    if (all_out) {
        return;
    }
    pass_way_out_back(e, way_out);
    bool any_trapped = false;
    for (std::size_t k = 0; k < n; ++k) {
        if (way_out[k] == 0) {
            e.flags[k] |= exploration::trapped_bit;
            any_trapped = true;
        }
    }
    if (any_trapped) {
        gather_traps(e);
    }
}

// The line shown on the click that entered each trap, per state (SIZE_MAX
// for the rest): from the first state, in the order reached, that leads to
// its entry.
std::vector<std::size_t> entering_lines(const click_model& clicks, const exploration& e)
{
    std::vector<std::size_t> entered(e.states.size(), SIZE_MAX);
    std::vector<std::uint8_t> is_entry(e.states.size(), 0);
    for (const std::uint32_t entry : e.trap_entries) {
        is_entry[entry] = 1;
    }
    for (std::size_t k = 0; k < e.states.size(); ++k) {
        for (std::size_t c = 0; c < e.clicks_of(k); ++c) {
            const std::uint32_t to = e.to(k, c);
            if (is_entry[to] != 0 && to != k && !e.trapped(k)) {
                is_entry[to] = 0;
                play_state p = e.states[k];
                entered[to] = clicks.click(p, static_cast<click_source>(c)).shown;
            }
        }
    }
    return entered;
}

} // namespace

std::vector<std::array<std::size_t, 3>> trap_lines(const click_model& clicks, const exploration& e)
{
    const std::vector<std::size_t> entered = entering_lines(clicks, e);
    std::vector<std::array<std::size_t, 3>> all;
    for (const std::uint32_t entry : e.trap_entries) {
        // The lines its clicks show, breadth first from where it is
        // entered (the first 64 of its states are enough to name it).
        std::vector<std::size_t> inside;
        std::vector<std::uint32_t> queue{entry};
        for (std::size_t q = 0; q < queue.size() && q < 64; ++q) {
            for (std::size_t c = 0; c < e.clicks_of(queue[q]); ++c) {
                const std::uint32_t to = e.to(queue[q], c);
                play_state p = e.states[queue[q]];
                const std::size_t shown = clicks.click(p, static_cast<click_source>(c)).shown;
                if (shown != SIZE_MAX && std::find(inside.begin(), inside.end(), shown) == inside.end()) {
                    inside.push_back(shown);
                }
                if (std::find(queue.begin(), queue.end(), to) == queue.end()) {
                    queue.push_back(to);
                }
            }
        }
        // The line shown on entering it comes first when the loop shows it again.
        const auto first = std::find(inside.begin(), inside.end(), entered[entry]);
        if (first != inside.end()) {
            std::rotate(inside.begin(), first, first + 1);
        }
        std::array<std::size_t, 3> lines{SIZE_MAX, SIZE_MAX, SIZE_MAX};
        std::copy_n(inside.begin(), std::min(inside.size(), lines.size()), lines.begin());
        all.push_back(lines);
    }
    return all;
}

namespace {

// Finds the states of a story one by one, and what each click does there.
class explorer {
public:
    explorer(const click_model& clicks, std::uint32_t start, exploration& e, std::uint64_t* hits)
        : clicks_(clicks), start_(start), e_(e), hits_(hits),
          index_(clicks.model().scenes.size() * 2, exploration::none)
    {
        // At most two states a scene: room for them all at once, which
        // costs address space rather than memory until they are reached.
        const std::size_t most = index_.size();
        e.states.reserve(most);
        e.flags.reserve(most);
        e.first_edge.reserve(most + 1);
        state_of({start, false});
    }

    // Each state's clicks in turn, in the order the states are reached.
    void run()
    {
        for (std::size_t k = 0; k < e_.states.size(); ++k) {
            visit(k);
        }
        e_.first_edge.push_back(static_cast<std::uint32_t>(e_.next.size()));
        count_chain_lines();
    }

private:
    // Where a press that runs on from dispatch to dispatch ends: the same
    // for every state that sends it there, so followed once.
    struct chain_end {
        std::uint32_t scene = no_scene; // what m_scene is left as
        bool pressed = false;           // some dispatch on the way took the press, hiding the buttons
        std::size_t shown = SIZE_MAX;   // the text or button line that ended the click
        std::size_t thrown = SIZE_MAX;  // or the dispatch whose fourth item threw
        std::size_t next = SIZE_MAX;    // the dispatch it runs on to (for the lines run)
        std::uint64_t uses = 0;         // the clicks that came here, counted into hits at the end
    };

    static std::uint64_t chain_key(std::size_t line, click_source c)
    {
        return static_cast<std::uint64_t>(line) * click_sources + static_cast<std::uint64_t>(c);
    }

    // The click as click_model::click makes it, but that a run of two
    // dispatches or more is looked up rather than walked again.
    click_result click(play_state& state, click_source c)
    {
        click_result r;
        const std::vector<scene_line>& lines = clicks_.model().lines;
        std::size_t i = clicks_.block_after(state.scene, 0);
        for (int blocks = 0; i != SIZE_MAX; ++blocks, i = clicks_.block_after(state.scene, i + 1)) {
            if (lines[i].kind == 'C' && blocks == 1) {
                chain_end& end = chain(i, c);
                end.uses += hits_ != nullptr ? 1 : 0;
                state.scene = end.scene;
                state.buttons =
                    (end.shown != SIZE_MAX && lines[end.shown].kind == 'B') || (state.buttons && !end.pressed);
                r.shown = end.shown;
                r.thrown = end.thrown;
                return r;
            }
            if (hits_ != nullptr) {
                ++hits_[i];
            }
            if (lines[i].kind != 'C') {
                const std::span<const scene_reference> next = clicks_.model().next_of(lines[i]);
                state.scene = next.empty() ? no_scene : next[0].scene;
                state.buttons = state.buttons || lines[i].kind == 'B';
                r.shown = i;
                return r;
            }
            if (!clicks_.dispatch(i, state, c)) {
                r.thrown = i;
                return r;
            }
        }
        return r;
    }

    // The end of the run from dispatch line `first` on, for source `c`:
    // followed to its end or to a run already known, then known for each
    // dispatch on the way.
    chain_end& chain(std::size_t first, click_source c)
    {
        if (const auto known = chains_.find(chain_key(first, c)); known != chains_.end()) {
            return known->second;
        }
        const std::vector<scene_line>& lines = clicks_.model().lines;
        path_.clear();
        chain_end tail;
        for (std::size_t d = first;;) {
            play_state p{lines[d].scene, true};
            const bool goes_on = clicks_.dispatch(d, p, c);
            path_.emplace_back(d, !p.buttons);
            if (!goes_on) {
                tail = {p.scene, false, SIZE_MAX, d, SIZE_MAX, 0};
                break;
            }
            const std::size_t k = clicks_.block_after(p.scene, d + 1);
            if (k == SIZE_MAX || lines[k].kind != 'C') {
                std::uint32_t scene = p.scene;
                if (k != SIZE_MAX) {
                    const std::span<const scene_reference> next = clicks_.model().next_of(lines[k]);
                    scene = next.empty() ? no_scene : next[0].scene;
                }
                tail = {scene, false, k, SIZE_MAX, SIZE_MAX, 0};
                break;
            }
            if (const auto known = chains_.find(chain_key(k, c)); known != chains_.end()) {
                tail = known->second;
                tail.next = k;
                break;
            }
            d = k;
        }
        // From the last dispatch back: each ends where the one after it does.
        for (std::size_t j = path_.size(); j-- > 0;) {
            chain_end here = tail;
            here.pressed = tail.pressed || path_[j].second;
            here.uses = 0;
            chains_[chain_key(path_[j].first, c)] = here;
            tail = here;
            tail.next = path_[j].first;
        }
        return chains_[chain_key(first, c)];
    }

    // Each run's clicks counted on its lines, first dispatch first: what
    // came to a dispatch went on to the next, or to the line that ended it.
    void count_chain_lines()
    {
        if (hits_ == nullptr || chains_.empty()) {
            return;
        }
        std::vector<std::uint64_t> keys;
        keys.reserve(chains_.size());
        for (const auto& [key, end] : chains_) {
            keys.push_back(key);
        }
        std::sort(keys.begin(), keys.end());
        for (const std::uint64_t key : keys) {
            const chain_end& end = chains_[key];
            hits_[key / click_sources] += end.uses;
            if (end.next != SIZE_MAX) {
                chains_[chain_key(end.next, static_cast<click_source>(key % click_sources))].uses += end.uses;
            } else if (end.shown != SIZE_MAX) {
                hits_[end.shown] += end.uses;
            }
        }
    }

    std::uint32_t state_of(const play_state& p)
    {
        std::uint32_t& at = index_[state_slot(p)];
        if (at == exploration::none) {
            at = static_cast<std::uint32_t>(e_.states.size());
            e_.states.push_back(p);
        }
        return at;
    }

    void visit(std::size_t k)
    {
        const play_state here = e_.states[k];
        bool still = true;
        bool any_shown = false;
        std::uint8_t flags = 0;
        e_.first_edge.push_back(static_cast<std::uint32_t>(e_.next.size()));
        for (std::size_t c = 0; c < (here.buttons ? click_sources : 1); ++c) {
            play_state after = here;
            const click_result r = click(after, static_cast<click_source>(c));
            // A scene no valid identifier names cannot be set: nothing is
            // run past an error, and such a story is not played.
            const std::uint32_t to = after.scene == no_scene ? static_cast<std::uint32_t>(k) : state_of(after);
            e_.next.push_back(to);
            const bool shows = r.shown != SIZE_MAX;
            if (shows && clicks_.model().lines[r.shown].scene == start_) {
                flags |= exploration::restarts_bit;
            }
            if (shows || to != k) {
                flags |= static_cast<std::uint8_t>(exploration::changes_bit << c);
            }
            still = still && to == k;
            any_shown = any_shown || shows;
        }
        if (still) {
            flags |= any_shown ? exploration::ending_bit : exploration::frozen_bit;
        }
        e_.flags.push_back(flags);
    }

    const click_model& clicks_;
    std::uint32_t start_;
    exploration& e_;
    std::uint64_t* hits_;
    std::vector<std::uint32_t> index_;                    // per scene and buttons: its state, once reached
    std::unordered_map<std::uint64_t, chain_end> chains_; // by chain_key of its first dispatch
    std::vector<std::pair<std::size_t, bool>> path_; // a run being followed: each dispatch, and if it took the press
};

} // namespace

exploration explore(const click_model& clicks, std::uint32_t start, bool count_hits)
{
    exploration e;
    if (count_hits) {
        e.hits.assign(clicks.model().lines.size(), 0);
    }
    explorer(clicks, start, e, count_hits ? e.hits.data() : nullptr).run();
    find_traps(e);
    return e;
}
