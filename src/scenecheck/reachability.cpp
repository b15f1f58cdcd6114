#include "scenecheck/script_check.h"

#include <algorithm>

namespace {

// Follows what the clicks of a story run, line by line.
class click_follower {
public:
    // `several`: some scene is defined by more than one line.
    click_follower(story& s, bool several) : s_(s)
    {
        if (several) {
            index_lines();
        }
    }

    // With m_scene == scene, the blocks after line `after` (all, when
    // SIZE_MAX) run up to and including the first of its lines that
    // returns. A line already found to run has been followed from there.
    void enter(std::uint32_t scene, std::size_t after)
    {
        if (first_of_.empty()) {
            const std::size_t only = s_.scenes[scene].first_definition;
            if (only != SIZE_MAX && (after == SIZE_MAX || only > after)) {
                runs_line(only);
            }
            return;
        }
        const auto begin = lines_of_.begin() + static_cast<std::ptrdiff_t>(first_of_[scene]);
        const auto end = lines_of_.begin() + static_cast<std::ptrdiff_t>(first_of_[scene + 1]);
        for (auto i = after == SIZE_MAX ? begin : std::upper_bound(begin, end, after); i != end; ++i) {
            if (!runs_line(*i) || s_.lines[*i].kind != 'C') { // a text or button block returns
                break;
            }
        }
    }

    // Follows every line found to run until none is left.
    void follow()
    {
        while (!runs_.empty()) {
            const std::size_t i = runs_.back();
            runs_.pop_back();
            const scene_line& l = s_.lines[i];
            for (const scene_reference& r : s_.next_of(l)) {
                if (r.scene == no_scene) {
                    continue;
                }
                s_.reachable[r.scene] = 1;
                enter(r.scene, SIZE_MAX); // the next click
                if (l.kind == 'C') {
                    enter(r.scene, i); // this click goes on after the dispatch
                }
            }
        }
    }

private:
    // Marks a line as run; false when it was already.
    bool runs_line(std::size_t i)
    {
        if (s_.live[i] != 0) {
            return false;
        }
        s_.live[i] = 1;
        runs_.push_back(i);
        return true;
    }

    // Each scene's lines in script order, as ranges of one array.
    void index_lines()
    {
        first_of_.assign(s_.scenes.size() + 1, 0);
        for (const scene_line& l : s_.lines) {
            if (l.scene != no_scene) {
                ++first_of_[l.scene + 1];
            }
        }
        for (std::size_t k = 1; k < first_of_.size(); ++k) {
            first_of_[k] += first_of_[k - 1];
        }
        lines_of_.resize(first_of_.back());
        std::vector<std::size_t> next(first_of_.begin(), first_of_.end() - 1);
        for (std::size_t i = 0; i < s_.lines.size(); ++i) {
            if (s_.lines[i].scene != no_scene) {
                lines_of_[next[s_.lines[i].scene]++] = i;
            }
        }
    }

    story& s_;
    std::vector<std::size_t> first_of_; // empty when each scene has one line at most
    std::vector<std::size_t> lines_of_;
    std::vector<std::size_t> runs_; // lines found to run, still to follow
};

} // namespace

void script_checker::mark_reachable()
{
    story& s = story_;
    // A script has no computed jumps, so this is exact but for a dispatch,
    // which is taken to leave any of its choices, or its own scene, behind.
    const bool judged = s.definition(s.start) != nullptr;
    s.reachable.assign(s.scenes.size(), judged ? 0 : 1);
    s.live.assign(s.lines.size(), judged ? 0 : 1);
    if (!judged) {
        return;
    }
    click_follower clicks(s, duplicates_);
    s.reachable[s.start] = 1;
    clicks.enter(s.start, SIZE_MAX);
    clicks.follow();
}

namespace {

// The edges among the unreachable scenes of a story, per scene, as ranges
// of one array.
struct unreachable_graph {
    const story& s;
    std::vector<std::size_t> first_edge;
    std::vector<std::uint32_t> edges;

    [[nodiscard]] bool unreachable(std::uint32_t scene) const
    {
        return scene != no_scene && s.reachable[scene] == 0 && s.scenes[scene].first_definition != SIZE_MAX;
    }

    explicit unreachable_graph(const story& of) : s(of), first_edge(of.scenes.size() + 1, 0)
    {
        for (const scene_line& l : s.lines) {
            if (!l.quiet && unreachable(l.scene)) {
                first_edge[l.scene + 1] += l.references;
            }
        }
        for (std::size_t k = 1; k < first_edge.size(); ++k) {
            first_edge[k] += first_edge[k - 1];
        }
        edges.assign(first_edge.back(), no_scene);
        std::vector<std::size_t> filled(first_edge.begin(), first_edge.end() - 1);
        for (const scene_line& l : s.lines) {
            if (!l.quiet && unreachable(l.scene)) {
                for (const scene_reference& r : s.next_of(l)) {
                    edges[filled[l.scene]++] = r.scene;
                }
            }
        }
    }
};

// Claims for the region that begins at `root` every unreachable scene it
// reaches that no region has claimed, and takes in the regions whose
// beginnings it reaches; `size` and `owner` as unreachable_regions keeps them.
void claim_region(const unreachable_graph& g, std::uint32_t root, std::vector<std::size_t>& size,
                  std::vector<std::uint32_t>& owner)
{
    owner[root] = root;
    size[root] = 0;
    std::vector<std::uint32_t> queue{root};
    while (!queue.empty()) {
        const std::uint32_t x = queue.back();
        queue.pop_back();
        for (std::size_t k = g.first_edge[x]; k < g.first_edge[x + 1]; ++k) {
            const std::uint32_t y = g.edges[k];
            if (!g.unreachable(y)) {
                continue;
            }
            if (owner[y] == no_scene) {
                owner[y] = root;
                ++size[root];
                queue.push_back(y);
            } else if (owner[y] == y && y != root) { // an earlier region's beginning
                size[root] += size[y] + 1;
                size[y] = SIZE_MAX;
                owner[y] = root;
            }
        }
    }
}

} // namespace

std::vector<std::size_t> script_checker::unreachable_regions() const
{
    // Per scene: SIZE_MAX, or, where an unreachable region begins, how
    // many more scenes hang on it; empty when every scene is reachable. Each unreachable scene is claimed by the
    // first region, in script order, that reaches it; a region that
    // reaches where an earlier one began takes it in, so that every region
    // is said once, at a scene nothing else unreachable leads to.
    const story& s = story_;
    if (std::all_of(s.reachable.begin(), s.reachable.end(), [](std::uint8_t r) { return r != 0; })) {
        return {}; // the usual story: no region
    }
    std::vector<std::size_t> size(s.scenes.size(), SIZE_MAX);
    const unreachable_graph g(s);
    std::vector<std::uint32_t> owner(s.scenes.size(), no_scene);
    for (std::size_t i = 0; i < s.lines.size(); ++i) {
        const std::uint32_t root = s.lines[i].scene;
        if (!s.lines[i].quiet && g.unreachable(root) && s.scenes[root].first_definition == i &&
            owner[root] == no_scene) {
            claim_region(g, root, size, owner);
        }
    }
    return size;
}
