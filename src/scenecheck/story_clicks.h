#pragma once

// What a click does in the generated handler, on the story model: the
// blocks run in script order, those whose scene is the one set; a text or
// button block returns, a choice dispatch does not. And every state a
// story can reach, explored click by click.

#include "scenecheck/script_check.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

// What a click leaves that the next click depends on: the scene set, and
// whether the buttons show (a button scene shows all three, a dispatch
// whose button was pressed hides all three).
struct play_state {
    std::uint32_t scene = no_scene;
    bool buttons = false;
    friend bool operator==(const play_state&, const play_state&) = default;
};

// What was clicked: the window, or button 0, 1 or 2.
enum class click_source : std::uint8_t { window, button0, button1, button2 };
inline constexpr std::size_t click_sources = 4;

// What one click ran that shows.
struct click_result {
    std::size_t shown = SIZE_MAX;  // the text or button line that ran (its index), if one did
    std::size_t thrown = SIZE_MAX; // a dispatch with a fourth item: jb[ 3 ] threw there, ending the click
};

class click_model {
public:
    // `several`, when known: whether some scene has more than one line.
    explicit click_model(const story& s, std::optional<bool> several = std::nullopt);

    // One click from `state`, which it changes as the handler changes
    // m_scene and the buttons. `hits`, when given, counts each line run
    // (one per story line).
    click_result click(play_state& state, click_source source, std::uint64_t* hits = nullptr) const;

    [[nodiscard]] const story& model() const { return s_; }

    // The first line at or after `from` that is a block of `scene`; SIZE_MAX
    // when there is none.
    [[nodiscard]] std::size_t block_after(std::uint32_t scene, std::size_t from) const;

    // What the dispatch at line `i` does to `state` when `source` was
    // clicked; false when its fourth item's test threw, ending the click.
    bool dispatch(std::size_t i, play_state& state, click_source source) const;

private:
    const story& s_;
    // Each scene's lines, when some scene has more than one; else each
    // scene's first definition is its only line.
    story::lines_by_scene by_scene_;
    bool several_ = false;
};

// Every state a story reaches from its start, and what each click does there.
struct exploration {
    static constexpr std::uint32_t none = UINT32_MAX;
    std::vector<play_state> states; // in the order first reached; states[0]: before the starting click
    // Per state, from first_edge[k]: the state each of its clicks leads to
    // (the window's, then each button's when they show).
    std::vector<std::uint32_t> first_edge;
    std::vector<std::uint32_t> next;
    std::vector<std::uint64_t> hits; // when counted, per story line: the clicks among all that ran it
    // Per state, what its clicks found, a bit each (see below).
    std::vector<std::uint8_t> flags;
    // The state each trap is entered at: the first of it reached, one per
    // trap (what it reaches is of the same trap).
    std::vector<std::uint32_t> trap_entries;
    std::vector<std::uint32_t> trap_sizes; // and the states each one holds

    static constexpr std::uint8_t ending_bit = 1;   // every click leaves it as it is, and some click shows a scene
    static constexpr std::uint8_t frozen_bit = 2;   // every click leaves it as it is, and none shows anything
    static constexpr std::uint8_t restarts_bit = 4; // some click shows the start scene again
    static constexpr std::uint8_t trapped_bit = 8;  // no ending, frozen state or restart can be reached from it
    static constexpr std::uint8_t changes_bit = 16; // and up, per click source: it shows something or changes the state

    // The clicks of state k, and where click source c leads (none when it
    // is not a click there).
    [[nodiscard]] std::size_t clicks_of(std::size_t k) const { return first_edge[k + 1] - first_edge[k]; }
    [[nodiscard]] std::uint32_t to(std::size_t k, std::size_t c) const
    {
        return c < clicks_of(k) ? next[first_edge[k] + c] : none;
    }
    [[nodiscard]] bool ending(std::size_t k) const { return (flags[k] & ending_bit) != 0; }
    [[nodiscard]] bool frozen(std::size_t k) const { return (flags[k] & frozen_bit) != 0; }
    [[nodiscard]] bool trapped(std::size_t k) const { return (flags[k] & trapped_bit) != 0; }
    [[nodiscard]] bool changes(std::size_t k, std::size_t source) const
    {
        return (flags[k] & (changes_bit << source)) != 0;
    }
};

// Per trap, the first three lines its own clicks show (SIZE_MAX when they
// show fewer), in the order they reach them; first the one shown on
// entering it, when the loop shows it again. The first is where the trap
// is said.
std::vector<std::array<std::size_t, 3>> trap_lines(const click_model& clicks, const exploration& e);

// Explores the story from `start` (a scene a line defines), counting the
// lines each click runs when `count_hits`. Linear in the states and lines:
// a chain of dispatches that one press runs through is followed once per
// button, whatever the number of states that enter it.
exploration explore(const click_model& clicks, std::uint32_t start, bool count_hits = true);
