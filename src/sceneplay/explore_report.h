#pragma once

// What --explore and --random report, in the author's line numbers.

#include "common/output_buffer.h"
#include "sceneplay/played_story.h"

#include <cstdint>

// Every state the story reaches: the lines never run, the endings, the
// frozen states, the traps, the buttons that do nothing, and per line the
// clicks among all that ran it.
void report_exploration(const played_story& played, output_buffer& out);

// `plays` play-throughs of random clicks (each ends at an ending or a
// frozen state, or after `most_clicks`); per line, how often it ran.
void report_random_plays(const played_story& played, std::uint64_t plays, std::uint64_t seed, output_buffer& out);

// The clicks a random play-through goes on for at most, when it reaches no
// ending: a trap never ends.
inline constexpr std::uint64_t most_clicks = 10000;
