#pragma once

#include "common/output_buffer.h"
#include "scenecheck/script_check.h"

#include <string>
#include <string_view>

// Writes the story as a Graphviz DOT graph: a node per scene (text scenes,
// button scenes and choice dispatches drawn differently, the start marked,
// scenes no line defines in red, unreachable ones in grey) and an edge per
// next scene and choice, in script order; a scene whose line has an error
// outlined in red, and a legend. It goes out as it is made: what
// is held at a time is one piece, not the graph.
// What a map shows: the whole story, or the scenes within `depth` steps
// of one, either way, with stubs for the edges that leave them.
struct map_view {
    std::uint32_t around = no_scene;
    std::size_t depth = 3;
};
void write_story_map(const story& s, std::string_view name, output_buffer& sink, const map_view& view = {});
