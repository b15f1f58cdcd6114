#pragma once

#include "scenesplit/class_file_cost.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

// A block read whole: its size in bytes, its lines and what it costs.
struct common_block {
    std::size_t size = 0; // 0: not read here
    std::uint64_t lines = 0;
    class_file_cost cost;
};

// Reads the block at the start of `input` in one pass, when it has the
// shape nearly every block of a story has: each scene a decimal number, and
// the whole block within `input`. Anything else (a name, a negative number,
// a fault, a block that goes on past the input) gives size 0, and the
// caller reads the block line by line, the reading that can say what is
// wrong. Where both read a block, they agree on all three figures.
common_block read_common_block(std::string_view input);
